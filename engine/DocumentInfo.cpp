/*
 * Turns the system clock into local time as a fractional day count.
 */
#include "engine/DocumentInfo.h"


#include <ctime>

namespace qm {

double NowAsDateTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Adding the UTC offset makes the whole day change at local midnight.
  const double seconds = static_cast<double>(ts.tv_sec + local.tm_gmtoff) + ts.tv_nsec / 1e9;
  constexpr double UnixEpochDay = 25569.0;  // 1970-01-01 counted from 1899-12-30
  return UnixEpochDay + seconds / 86400.0;
}

}  // namespace qm
