/*
 * Reserves a new file name beside the document by creating an empty file, then hands that path to
 * the caller's save routine and turns its exceptions into an error text.
 */
#include "editing/EmergencySave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "base/ResConst.h"

namespace qm {

std::string ReserveEmergencyName(const std::string& fileName) {
  if (fileName.empty()) return "";
  const std::filesystem::path path(fileName);
  const std::string ext = path.extension().string();
  const std::string stem = (path.parent_path() / path.stem()).string();
  const std::string base = FormatMsg(3820, stem);
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = base + (n == 1 ? "" : " " + std::to_string(n)) + ext;
    // O_EXCL makes the test for an existing file and the creation one step, so two processes can't
    // reserve the same name.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // A taken name leads to the next number; other errors, such as a missing permission, would
    // come back for each try.
    if (errno != EEXIST) return "";
  }
  return "";
}

TEmergencySaveResult EmergencySave(const std::string& fileName,
                                   const std::function<void(const std::string& path)>& save) {
  TEmergencySaveResult r;
  r.Path = ReserveEmergencyName(fileName);
  if (r.Path.empty()) {
    r.Error = fileName.empty() ? "The document has no file name" : std::strerror(errno);
    return r;
  }
  try {
    save(r.Path);
    r.Saved = true;
  } catch (const std::exception& e) {
    r.Error = e.what();
  } catch (...) {
    r.Error = "Unknown error";
  }
  if (!r.Saved) {
    std::error_code ec;
    // A partly written file is kept after a failure. If the size can't be read, file_size gives
    // the largest value and not 0, so the file stays as well.
    if (std::filesystem::exists(r.Path, ec) && std::filesystem::file_size(r.Path, ec) == 0)
      std::filesystem::remove(r.Path, ec);
  }
  return r;
}

}  // namespace qm
