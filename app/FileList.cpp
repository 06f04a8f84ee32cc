/*
 * Keeps a recently used list in memory and moves it to and from a settings store. The entries sit
 * in one vector with the newest at index 0, so adding works at the front and trimming cuts the
 * oldest from the back. Loading and saving share one naming scheme, and pruning tests the entries
 * against the file system as it is at that moment.
 */
#include "app/FileList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/Errors.h"
#include "app/SettingsStorage.h"
#include "base/Utils.h"
#include "platform/Folders.h"

namespace qm {

namespace {
// Index 0 gives "A"; the highest index in use, 29, gives "^", so the names run on past "Z".
std::string ValueName(int index) { return std::string(1, static_cast<char>('A' + index)); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// What changing into the folder needs, tested without changing the process's current folder.
bool CanEnterFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

const std::string& TFileList::Get(int i) const {
  if (i < 0 || i >= Count()) RaiseIndexError("File", i, Count(), "Get", "TFileList");
  return FStrings[static_cast<size_t>(i)];
}

void TFileList::LoadFromStore(TSettingsStorage& store) {
  FStrings.clear();
  const int count = store.ReadInteger("Count", 0, 0, kMaxCount);
  for (int i = 0; i < count; ++i) {
    std::string value = store.ReadString(ValueName(i), "");
    if (!value.empty()) FStrings.push_back(std::move(value));
  }
}

void TFileList::SaveToStore(TSettingsStorage& store) const {
  const int count = std::min(Count(), kMaxCount);
  store.WriteInteger("Count", count);
  for (int i = 0; i < count; ++i) store.WriteString(ValueName(i), FStrings[static_cast<size_t>(i)]);
}

void TFileList::Add(const std::string& path, int docsToKeep) {
  const auto found = std::find(FStrings.begin(), FStrings.end(), path);
  if (found != FStrings.end())
    FStrings.erase(found);
  else
    Trim(docsToKeep - 1);
  // With docsToKeep 5 and five entries, a new path first cuts the list to four, then makes it five
  // again; a listed path just moves to the front. With 0, Trim clamps -1 to 0 and a new path
  // empties the list.
  if (docsToKeep > 0) FStrings.insert(FStrings.begin(), path);
}

void TFileList::Trim(int n) {
  const size_t keep = static_cast<size_t>(std::max(n, 0));
  if (FStrings.size() > keep) FStrings.resize(keep);
}

void TFileList::RemoveObsolete() {
  std::erase_if(FStrings, [this](const std::string& path) {
    if (FKind == TFileListKind::Files) return !FileExists(path);
    return !CanEnterFolder(path) && !IsRemovableDrive(path);
  });
}

}  // namespace qm
