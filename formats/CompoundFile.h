// A read-only compound file (OLE structured storage, the published CFB layout, versions 3 and 4):
// the header, the DIFAT, the FAT, the MiniFAT with its mini stream, and the directory tree of storages
// and streams. The file's bytes are copied at Open, so the caller's buffer may go away afterwards.
// Every chain is bounded by the sectors the file has, every sector id is checked, loops are found with
// a visited bitmap and every stream size is checked against what its chain holds; a damaged file is
// refused with an error text. A short last sector (a truncated file) reads as if zero-filled; a chain
// that reaches past the file's last sector is refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A child of a storage.
struct TCompoundEntryInfo {
  std::string Name;  // UTF-8
  bool IsStorage = false;
  uint64_t Size = 0;  // of a stream; 0 for a storage
};

class TCompoundFile {
public:
  // Reads the structure of the file (copied); false with a text in error when it is not a compound
  // file or is damaged. Streams are read on demand.
  bool Open(std::span<const uint8_t> file, std::string& error);
  bool IsOpen() const { return FOpen; }

  // Paths name an entry below the root, storages separated by '/': "WordDocument",
  // "ObjectPool/_1234/\x01Ole10Native" (UTF-8; names compared case-insensitively).
  bool HasStream(std::string_view path) const;
  bool HasStorage(std::string_view path) const;
  // The whole stream; false with a text in error when it is missing or its chain is damaged.
  bool ReadStream(std::string_view path, std::vector<uint8_t>& out, std::string& error) const;
  // The children of a storage ("" is the root) in directory order; false when there is no such storage.
  bool ListStorage(std::string_view path, std::vector<TCompoundEntryInfo>& out) const;

private:
  struct TEntry {
    std::u16string Name;
    uint8_t Type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t Start = 0;
    uint64_t Size = 0;
    std::vector<uint32_t> Children;
  };

  uint32_t SectorCount() const;
  bool ReadDifat(std::vector<uint32_t>& fatSectors, std::string& error) const;
  bool Chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t limit, std::vector<uint32_t>& out,
             std::string& error) const;
  bool ReadSectors(std::span<const uint32_t> chain, uint64_t size, std::vector<uint8_t>& out) const;
  bool ReadDirectory(std::string& error);
  int32_t Find(std::string_view path) const;

  std::vector<uint8_t> FData;
  uint32_t FSectorShift = 9;
  uint32_t FVersion = 3;
  std::vector<uint32_t> FFat;
  std::vector<uint32_t> FMiniFat;
  std::vector<uint8_t> FMiniStream;
  std::vector<TEntry> FEntries;
  bool FOpen = false;
};

}  // namespace qm
