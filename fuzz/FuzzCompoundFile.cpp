// Opens arbitrary bytes as a compound file and reads every stream its directory lists. A stream that
// reads must have the size listed (where its name is plain and unique, so that the path names it
// alone); a refusal must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "formats/CompoundFile.h"

namespace {

std::string Key(const std::string& name) {
  std::string k;
  for (char c : name) {
    if (c == '/' || c == '\0' || static_cast<unsigned char>(c) >= 0x80) return {};
    k += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return k;
}

bool Unique(const std::vector<qm::TCompoundEntryInfo>& list, const std::string& name) {
  const std::string key = Key(name);
  if (key.empty()) return false;
  int n = 0;
  for (const auto& e : list) n += Key(e.Name) == key;
  return n == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::TCompoundFile file;
  std::string error;
  if (!file.Open({data, size}, error)) {
    if (error.empty()) abort();
    return 0;
  }
  // Storages are walked without recursion (a damaged file may nest them deeply), each path once, and
  // no more of them than a file this size can hold (names the same but for case reach one storage).
  std::vector<std::string> storages{""};
  std::set<std::string> seen;
  size_t walked = 0;
  std::vector<qm::TCompoundEntryInfo> list;
  std::vector<uint8_t> stream;
  while (!storages.empty()) {
    const std::string path = storages.back();
    storages.pop_back();
    if (!seen.insert(path).second || ++walked > size / 128) continue;
    if (!file.ListStorage(path, list)) continue;  // a name holding '/' cannot be reached by path
    for (const qm::TCompoundEntryInfo& e : list) {
      const std::string child = path.empty() ? e.Name : path + "/" + e.Name;
      if (e.IsStorage) {
        storages.push_back(child);
      } else if (file.ReadStream(child, stream, error)) {
        if (stream.size() != e.Size && Unique(list, e.Name)) abort();
      } else if (error.empty()) {
        abort();
      }
    }
  }
  return 0;
}
