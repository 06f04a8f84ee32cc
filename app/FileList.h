// TFileList: a most-recently-used list of folders or files, newest first, kept in a settings
// store as Count and one value per entry named "A", "B", ...
#pragma once

#include <string>
#include <vector>

namespace qm {

class TSettingsStorage;

enum class TFileListKind { Folders, Files };

class TFileList {
public:
  static constexpr int kMaxCount = 30;

  explicit TFileList(TFileListKind kind) : FKind(kind) {}

  TFileListKind Kind() const { return FKind; }
  int Count() const { return static_cast<int>(FStrings.size()); }
  const std::string& Get(int i) const;
  const std::vector<std::string>& Strings() const { return FStrings; }
  void Clear() { FStrings.clear(); }

  // Replaces the list by the store's entries (from its current key); empty values are skipped.
  void LoadFromStore(TSettingsStorage& store);
  // Writes Count and the entries (at most kMaxCount) to the store's current key.
  void SaveToStore(TSettingsStorage& store) const;
  // A present path (exact match) is taken out; otherwise the list is trimmed to docsToKeep - 1.
  // Then, when docsToKeep > 0, the path goes to the front.
  void Add(const std::string& path, int docsToKeep);
  // Deletes entries from the end while more than n remain.
  void Trim(int n);
  // Files: drops entries whose file is gone. Folders: drops folders that cannot be entered,
  // except on removable drives.
  void RemoveObsolete();

private:
  TFileListKind FKind;
  std::vector<std::string> FStrings;
};

}  // namespace qm
