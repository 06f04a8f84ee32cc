/*
 * Writes a block to the descriptor in as many system calls as it takes, or throws.
 */
#include "formats/RtfSink.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "base/Errors.h"

namespace qm {

void TRtfFileSink::Write(const char* data, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(FFd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      throw EQuillmar(std::string("Error writing file: ") + std::strerror(errno));
    }
    // Without this a zero return would repeat the loop forever.
    if (done == 0) throw EQuillmar("Error writing file: nothing written");
    data += done;
    n -= static_cast<size_t>(done);
  }
}

}  // namespace qm
