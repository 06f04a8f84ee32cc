// Emergency saving of a document whose change failed half-way: under a new name beside the file,
// never over an existing file.
#pragma once

#include <functional>
#include <string>

namespace qm {

// "NAME_Emergency saving.EXT" (the message's pattern) for the first free name; from the second
// try on a counter is added: "NAME_Emergency saving 2.EXT". The chosen name is reserved by
// creating it empty. Empty when no name could be reserved.
std::string ReserveEmergencyName(const std::string& fileName);

struct TEmergencySaveResult {
  bool Saved = false;
  std::string Path;   // where it went (or was meant to go)
  std::string Error;  // why it failed
};

// Saves through `save` (the program's save routine, writing the given path) under a reserved
// name. A failure is reported, and the empty reserved file removed.
TEmergencySaveResult EmergencySave(const std::string& fileName,
                                   const std::function<void(const std::string& path)>& save);

}  // namespace qm
