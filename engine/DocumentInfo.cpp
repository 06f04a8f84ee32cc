#include "engine/DocumentInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace qm {

std::string UserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return {};
  return found->pw_name;
}

double NowAsDateTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const double seconds = static_cast<double>(ts.tv_sec + local.tm_gmtoff) + ts.tv_nsec / 1e9;
  constexpr double UnixEpochDay = 25569.0;  // 1970-01-01 counted from 1899-12-30
  return UnixEpochDay + seconds / 86400.0;
}

}  // namespace qm
