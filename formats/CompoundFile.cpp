/*
 * Reads a compound file held in memory: a small file system of storages and streams whose data lie
 * in chained sectors. Open copies the file, then builds the FAT, the directory tree, the MiniFAT
 * and the mini stream in that order, since each step needs the ones before it. Afterwards Find
 * walks the tree by path, and the other queries start from the entry index it returns. Chain turns
 * a start sector into a checked list of ids, and ReadSectors copies bytes for such a list.
 * Failures are reported as false with a message, or as -1 from Find.
 */
#include "formats/CompoundFile.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifatCount = 109;
// Sector ids above this are markers, such as end of chain or free, and never positions in the
// file.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniSectorShift = 6;
constexpr uint32_t kMiniSectorSize = 1u << kMiniSectorShift;
// Streams of at least this size use ordinary sectors and the FAT; smaller ones use the mini stream
// and the MiniFAT.
constexpr uint64_t kMiniStreamCutoff = 4096;
constexpr size_t kEntrySize = 128;
// Bounds the memory a directory may claim: this many entries of 128 bytes are 128 MB.
constexpr size_t kMaxEntries = 1u << 20;

constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, so a top byte of 0x80 or more does not reach the sign bit
// of an int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// The result is false in every case, so a caller can report and fail in one return statement.
bool Damaged(std::string& error, const char* what) {
  error = std::string("Damaged compound file: ") + what;
  return false;
}

// Simple upper-casing of a UTF-16 code unit: ASCII and Latin-1 letters.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // 0xF7 is the division sign, which would otherwise turn into the multiplication sign 0xD7. 0xFF
  // stays as it is because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD (which no name of ours holds).
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    char32_t c = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b < 0xF5) {
      const size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
      // 0x07 for four.
      char32_t v = b & (0x3F >> (len - 1));
      size_t k = 1;
      while (k < len && i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80)
        v = v << 6 | (static_cast<uint8_t>(s[i + k++]) & 0x3F);
      // A broken sequence is consumed up to the first byte that does not continue it, so decoding
      // resumes there and the broken part yields one U+FFFD.
      n = k;
      // Even a complete sequence is refused when it encodes a surrogate, passes U+10FFFF or is
      // longer than its value needs.
      if (k == len && v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000) &&
          v >= (len == 2 ? 0x80u : len == 3 ? 0x800u : 0x10000u))
        c = v;
    }
    i += n;
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which splits into the pair D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Shifts bind tighter than the OR here: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate joins only with a low one right after it, and the increment in the next
    // line consumes that unit as well.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace

uint32_t TCompoundFile::SectorCount() const {
  const uint64_t sectorSize = uint64_t{1} << FSectorShift;
  // Beyond its meaning for a file without sectors, this check keeps the unsigned subtraction below
  // from wrapping.
  if (FData.size() <= sectorSize) return 0;
  // The header takes the first sector; a short last one counts (read as zero-filled).
  const uint64_t n = (FData.size() - sectorSize + sectorSize - 1) >> FSectorShift;
  // With 512-byte sectors, a file of 1300 bytes gives 2: one full sector and one of 276 bytes. The
  // cap keeps every id below the count clear of the markers.
  return static_cast<uint32_t>(std::min<uint64_t>(n, kMaxRegSect));
}

// State is reset first and FOpen is set only as the last step, because the lookups rely on
// everything read here having passed its checks.
bool TCompoundFile::Open(std::span<const uint8_t> file, std::string& error) {
  *this = TCompoundFile();
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kSignature, sizeof kSignature) != 0) {
    error = "Not a compound file";
    return false;
  }
  const uint8_t* h = file.data();
  FVersion = U16(h + 26);
  FSectorShift = U16(h + 30);
  if (U16(h + 28) != 0xFFFE) return Damaged(error, "the byte order mark is not FFFE");
  // Only two pairs are accepted: version 3 with 512-byte sectors and version 4 with 4096-byte
  // sectors. The later shifts depend on this.
  if (!((FVersion == 3 && FSectorShift == 9) || (FVersion == 4 && FSectorShift == 12))) {
    error = "Unsupported compound file: version " + std::to_string(FVersion) + " with sector shift " +
            std::to_string(FSectorShift);
    return false;
  }
  if (U16(h + 32) != kMiniSectorShift) return Damaged(error, "the mini sector shift is not 6");
  if (U32(h + 56) != kMiniStreamCutoff) return Damaged(error, "the mini stream cutoff is not 4096");
  // The header fills a whole sector, so version 4 needs 4096 bytes here although 512 passed the
  // first check.
  if (file.size() < (size_t{1} << FSectorShift)) return Damaged(error, "the header is cut short");
  // The object works on its own copy, so the caller's buffer need not outlive this call.
  FData.assign(file.begin(), file.end());

  std::vector<uint32_t> fatSectors;
  if (!ReadDifat(fatSectors, error)) return false;
  const uint32_t perSector = (1u << FSectorShift) / 4;
  const uint32_t sectors = SectorCount();
  FFat.reserve(fatSectors.size() * perSector);
  std::vector<uint8_t> buffer;
  for (uint32_t s : fatSectors) {
    // ReadSectors zero-fills what lies past the end instead of failing, so the range must be
    // checked before it.
    if (s >= sectors) return Damaged(error, "a FAT sector lies outside the file");
    ReadSectors({&s, 1}, uint64_t{1} << FSectorShift, buffer);
    // The FAT sectors are joined in DIFAT order, which makes FFat[id] the successor of sector id.
    for (uint32_t i = 0; i < perSector; ++i) FFat.push_back(U32(buffer.data() + i * 4));
  }

  if (!ReadDirectory(error)) return false;

  // The MiniFAT and the mini stream (the root entry's stream).
  std::vector<uint32_t> chain;
  const uint32_t miniFatStart = U32(FData.data() + 60);
  // Either marker means there is no MiniFAT. The table then stays empty, and a small stream that
  // names a mini sector fails in Chain.
  if (miniFatStart != kEndOfChain && miniFatStart != kFreeSect) {
    if (!Chain(FFat, miniFatStart, sectors, chain, error)) return false;
    ReadSectors(chain, static_cast<uint64_t>(chain.size()) << FSectorShift, buffer);
    FMiniFat.resize(buffer.size() / 4);
    for (size_t i = 0; i < FMiniFat.size(); ++i) FMiniFat[i] = U32(buffer.data() + i * 4);
  }
  // ReadDirectory fails on an empty directory, so entry 0 exists here.
  const TEntry& root = FEntries[0];
  if (root.Size > 0) {
    if (!Chain(FFat, root.Start, sectors, chain, error)) return false;
    // Checked here because the result of the ReadSectors call below is not looked at.
    if (root.Size > static_cast<uint64_t>(chain.size()) << FSectorShift)
      return Damaged(error, "the mini stream is larger than its chain");
    ReadSectors(chain, root.Size, FMiniStream);
  }
  FOpen = true;
  return true;
}

bool TCompoundFile::ReadDifat(std::vector<uint32_t>& fatSectors, std::string& error) const {
  const uint32_t sectors = SectorCount();
  const uint32_t fatCount = U32(FData.data() + 44);
  if (fatCount == 0) return Damaged(error, "there is no FAT");
  // Besides catching a bad header, this bounds the lists built from the count by the size of the
  // file.
  if (fatCount > sectors) return Damaged(error, "the FAT has more sectors than the file");
  for (uint32_t i = 0; i < std::min(fatCount, kHeaderDifatCount); ++i)
    fatSectors.push_back(U32(FData.data() + 76 + i * 4));
  // The rest in chained DIFAT sectors: the last entry of each is the next one's id.
  const uint32_t perSector = (1u << FSectorShift) / 4 - 1;
  std::vector<bool> visited(sectors);
  uint32_t id = U32(FData.data() + 68);
  std::vector<uint8_t> buffer;
  // The header holds up to 109 ids, so the DIFAT chain is not looked at for smaller counts. With
  // 512-byte sectors, 300 FAT sectors take 109 from the header, 127 from the first DIFAT sector
  // and 64 from the second.
  while (fatSectors.size() < fatCount) {
    if (id == kEndOfChain || id == kFreeSect) return Damaged(error, "the DIFAT ends early");
    if (id >= sectors) return Damaged(error, "a DIFAT sector lies outside the file");
    if (visited[id]) return Damaged(error, "the DIFAT chain loops");
    visited[id] = true;
    ReadSectors({&id, 1}, uint64_t{1} << FSectorShift, buffer);
    for (uint32_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(U32(buffer.data() + i * 4));
    id = U32(buffer.data() + perSector * 4);
  }
  return true;
}

// Follows the table from start until the end marker. A start that is already the marker gives an
// empty chain and succeeds, so callers compare sizes themselves.
bool TCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t limit,
                          std::vector<uint32_t>& out, std::string& error) const {
  out.clear();
  // Sized to the smaller of the two bounds, so the one range check below covers both the read of
  // table[id] and the position of the sector in the file.
  std::vector<bool> visited(std::min<size_t>(limit, table.size()));
  for (uint32_t id = start; id != kEndOfChain; id = table[id]) {
    if (id > kMaxRegSect) return Damaged(error, "a chain holds a free or reserved sector");
    if (id >= visited.size()) return Damaged(error, "a chain points past the end of the file");
    // Without this a cycle would never end; with it a chain holds each sector once at most.
    if (visited[id]) return Damaged(error, "a chain loops");
    visited[id] = true;
    out.push_back(id);
  }
  return true;
}

// The first size bytes of the sectors of the chain (size no more than the chain holds); a short last
// sector is zero-filled.
bool TCompoundFile::ReadSectors(std::span<const uint32_t> chain, uint64_t size,
                                std::vector<uint8_t>& out) const {
  const size_t sectorSize = size_t{1} << FSectorShift;
  // This guard is the only failure, and it comes before the allocation, so a false size cannot
  // claim memory beyond the chain's.
  if (size > static_cast<uint64_t>(chain.size()) * sectorSize) return false;
  out.assign(static_cast<size_t>(size), 0);
  size_t done = 0;
  for (uint32_t id : chain) {
    if (done >= out.size()) break;
    // Sector 0 follows the header, hence the one added: with 512-byte sectors, id 2 starts at byte
    // 1536.
    const uint64_t at = (static_cast<uint64_t>(id) + 1) << FSectorShift;
    const size_t n = std::min(sectorSize, out.size() - done);
    if (at < FData.size())
      std::memcpy(out.data() + done, FData.data() + at, std::min<uint64_t>(n, FData.size() - at));
    done += n;
  }
  return true;
}

bool TCompoundFile::ReadDirectory(std::string& error) {
  std::vector<uint32_t> chain;
  if (!Chain(FFat, U32(FData.data() + 48), SectorCount(), chain, error)) return false;
  // Each 512-byte sector holds 4 entries, and a 4096-byte one holds 32.
  const size_t count = (chain.size() << FSectorShift) / kEntrySize;
  if (count == 0) return Damaged(error, "there is no directory");
  if (count > kMaxEntries) return Damaged(error, "the directory has too many entries");
  std::vector<uint8_t> dir;
  ReadSectors(chain, static_cast<uint64_t>(chain.size()) << FSectorShift, dir);
  // Indexes match the ids on disk. Slots the tree does not reach keep their default value and are
  // not validated.
  FEntries.assign(count, TEntry());

  std::vector<bool> visited(count);
  // Indexes dir and FEntries without a range check, so the id must be checked before the call.
  auto parse = [&](uint32_t id, bool root) {
    const uint8_t* e = dir.data() + id * kEntrySize;
    TEntry& entry = FEntries[id];
    entry.Type = e[66];
    if (root ? entry.Type != kTypeRoot : entry.Type != kTypeStorage && entry.Type != kTypeStream)
      return Damaged(error, "a directory entry has a wrong type");
    // The root's name is never looked up, and some writers leave it unterminated.
    if (!root) {
      // The length counts bytes including the terminator: "abc" has 8, and the loop below stops
      // before the last two.
      const uint16_t length = U16(e + 64);
      if (length < 2 || length > 64 || length % 2 != 0) return Damaged(error, "a name has a wrong length");
      if (U16(e + length - 2) != 0) return Damaged(error, "a name has no terminator");
      for (uint16_t i = 0; i + 2 < length; i += 2) entry.Name.push_back(static_cast<char16_t>(U16(e + i)));
    }
    entry.Start = U32(e + 116);
    // Version 3 files keep only the low 32 bits of a size.
    entry.Size = FVersion == 3 ? U32(e + 120) : U64(e + 120);
    // A storage has no data of its own, so whatever its size field holds is dropped.
    if (entry.Type == kTypeStorage) entry.Size = 0;
    return true;
  };
  if (!parse(0, true)) return false;
  visited[0] = true;

  // Each storage's children: its red-black tree of siblings, walked in order; every entry is reached
  // once at most.
  std::vector<uint32_t> storages{0}, stack;
  // Storages wait in a list and siblings on an explicit stack, so a deep or lopsided tree does not
  // deepen the call stack.
  while (!storages.empty()) {
    const uint32_t parent = storages.back();
    storages.pop_back();
    const uint8_t* p = dir.data() + parent * kEntrySize;
    // Offset 76 holds the root of the tree of this storage's children.
    uint32_t id = U32(p + 76);
    stack.clear();
    while (id != kNoStream || !stack.empty()) {
      if (id != kNoStream) {
        if (id >= count) return Damaged(error, "a directory entry points past the directory");
        // The marks are shared by all storages, so an entry that two of them claim is refused just
        // like a cycle.
        if (visited[id]) return Damaged(error, "the directory tree loops");
        visited[id] = true;
        if (!parse(id, false)) return false;
        stack.push_back(id);
        id = U32(dir.data() + id * kEntrySize + 68);  // left sibling
        continue;
      }
      id = stack.back();
      stack.pop_back();
      // An entry is added once its left side is done and before its right side, which gives the
      // children in tree order.
      FEntries[parent].Children.push_back(id);
      if (FEntries[id].Type == kTypeStorage) storages.push_back(id);
      id = U32(dir.data() + id * kEntrySize + 72);  // right sibling
    }
  }
  return true;
}

// Returns an index into FEntries, or -1. An empty path gives 0, the root, while a leading, doubled
// or trailing slash fails.
int32_t TCompoundFile::Find(std::string_view path) const {
  if (!FOpen) return -1;
  uint32_t at = 0;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::u16string name = FromUtf8(path.substr(0, slash));
    if (name.empty()) return -1;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (slash != std::string_view::npos && path.empty()) return -1;
    // A stream can only be the last part of a path.
    if (FEntries[at].Type == kTypeStream) return -1;
    const auto& children = FEntries[at].Children;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](uint32_t c) { return SameName(FEntries[c].Name, name); });
    if (it == children.end()) return -1;
    at = *it;
  }
  return static_cast<int32_t>(at);
}

bool TCompoundFile::HasStream(std::string_view path) const {
  const int32_t i = Find(path);
  // Index 0 is the root, which is never a stream, so this also rejects an empty path.
  return i > 0 && FEntries[static_cast<size_t>(i)].Type == kTypeStream;
}

bool TCompoundFile::HasStorage(std::string_view path) const {
  const int32_t i = Find(path);
  // The root counts as a storage, so an empty path succeeds once a file is open.
  return i >= 0 && FEntries[static_cast<size_t>(i)].Type != kTypeStream;
}

bool TCompoundFile::ReadStream(std::string_view path, std::vector<uint8_t>& out, std::string& error) const {
  out.clear();
  const int32_t i = Find(path);
  if (i <= 0 || FEntries[static_cast<size_t>(i)].Type != kTypeStream) {
    error = "The compound file has no stream \"" + std::string(path) + "\"";
    return false;
  }
  const TEntry& e = FEntries[static_cast<size_t>(i)];
  // The start sector of an empty stream is not examined, so whatever it holds does no harm.
  if (e.Size == 0) return true;
  std::vector<uint32_t> chain;
  if (e.Size >= kMiniStreamCutoff) {
    // Chains of streams are checked here and not in Open, so a damaged stream fails alone and the
    // others stay readable.
    if (!Chain(FFat, e.Start, SectorCount(), chain, error)) return false;
    if (!ReadSectors(chain, e.Size, out)) return Damaged(error, "a stream is larger than its chain");
    return true;
  }
  // A small stream lies in the mini stream, in 64-byte sectors.
  const auto miniSectors = static_cast<uint32_t>((FMiniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize);
  if (!Chain(FMiniFat, e.Start, miniSectors, chain, error)) return false;
  // Must come before the allocation and the copy: a chain that is too short would otherwise leave
  // a zeroed tail and still report success.
  if (e.Size > static_cast<uint64_t>(chain.size()) * kMiniSectorSize)
    return Damaged(error, "a stream is larger than its chain");
  out.assign(static_cast<size_t>(e.Size), 0);
  size_t done = 0;
  for (uint32_t id : chain) {
    if (done >= out.size()) break;
    const size_t at = static_cast<size_t>(id) * kMiniSectorSize;
    // Chain kept id below miniSectors, so at lies inside the mini stream and the subtraction
    // cannot wrap. Bytes missing from a short last mini sector stay zero.
    const size_t n = std::min<size_t>({kMiniSectorSize, out.size() - done, FMiniStream.size() - at});
    std::memcpy(out.data() + done, FMiniStream.data() + at, n);
    // Advances by a whole mini sector even after a short copy, so the next piece lands at its
    // proper offset.
    done += kMiniSectorSize;
  }
  return true;
}

// Lists direct children only, with names in UTF-8. A name holding a lone surrogate comes out with
// U+FFFD, so it may not lead back to its entry through Find.
bool TCompoundFile::ListStorage(std::string_view path, std::vector<TCompoundEntryInfo>& out) const {
  out.clear();
  const int32_t i = Find(path);
  if (i < 0 || FEntries[static_cast<size_t>(i)].Type == kTypeStream) return false;
  for (uint32_t c : FEntries[static_cast<size_t>(i)].Children) {
    const TEntry& e = FEntries[c];
    out.push_back({ToUtf8(e.Name), e.Type == kTypeStorage, e.Type == kTypeStream ? e.Size : 0});
  }
  return true;
}

}  // namespace qm
