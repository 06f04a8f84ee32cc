// The compound-file reader: small files built here (versions 3 and 4, mini and big streams, a
// storage), each damaged in one way, and the Word files of the shared corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "formats/CompoundFile.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Reserved values of FAT and MiniFAT entries: the end of a chain, an unused sector and a sector
// that holds the FAT itself. The first two also stand for "none" in start sectors and directory
// links.
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSect = 0xFFFFFFFD;

// Writes little-endian, as the format stores its numbers, and drops the bits above 16. The caller
// must make sure that both bytes lie inside the vector.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The term i * 7 alone repeats after 256 bytes, so every 512-byte sector would look alike. Adding
// i / 251 separates them: with seed 1, byte 0 is 1 and byte 512 is 3. A reader that takes sectors
// in the wrong order is thereby noticed.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return v;
}

// A compound file with one FAT sector: sector 0 the FAT, then the directory, the MiniFAT, the mini
// stream and the big streams, each chain in ascending sectors. Children of a storage are chained by
// their right siblings. Entry i of the directory is node i (0 the root).
struct TBuilder {
  // Parent is an index into Nodes. Start is filled in by Build and counts mini sectors for data
  // under 4096 bytes, ordinary sectors from there on; an empty stream keeps kEnd.
  struct TNode {
    std::string Name;  // ASCII
    bool Storage = false;
    std::vector<uint8_t> Data;
    size_t Parent = 0;
    uint32_t Start = kEnd;
  };
  int Version = 3;
  // The root is entered as its own parent. Build looks for children from node 1 on, so the root is
  // never linked below itself.
  std::vector<TNode> Nodes{TNode{"Root Entry", true, {}, 0, kEnd}};
  // Where things went.
  uint32_t DirStart = 0, MiniFatStart = kEnd, MiniStreamStart = kEnd;
  // Filled by Build. The helpers below that write to it work only after that, and the damage cases
  // change it directly.
  std::vector<uint8_t> Bytes;

  explicit TBuilder(int version) : Version(version) {}
  size_t SectorSize() const { return Version == 3 ? 512 : 4096; }
  // Returns the node number, which later calls use as the parent. The parent must be a storage:
  // Build links no children below a stream, so such an entry could not be reached.
  size_t Add(std::string name, bool storage, std::vector<uint8_t> data = {}, size_t parent = 0) {
    Nodes.push_back({std::move(name), storage, std::move(data), parent, kEnd});
    return Nodes.size() - 1;
  }
  // The header takes up the first sector-sized block, hence the + 1: sector 0 starts at byte 512
  // in version 3 and at 4096 in version 4.
  size_t SectorAt(uint32_t id) const { return (id + 1) * SectorSize(); }
  size_t FatAt(uint32_t id) const { return SectorAt(0) + id * 4; }
  // Counts straight on from the first directory sector, which is right because Build places the
  // directory sectors next to each other.
  size_t EntryAt(size_t i) const { return SectorAt(DirStart) + i * 128; }
  void SetFat(uint32_t id, uint32_t v) { Put32(Bytes, FatAt(id), v); }
  // Changes just the size recorded in the directory entry. The chain stays as it was, so the two
  // can be made to disagree.
  void SetSize(size_t entry, uint32_t low, uint32_t high = 0) {
    Put32(Bytes, EntryAt(entry) + 120, low);
    Put32(Bytes, EntryAt(entry) + 124, high);
  }

  // The vectors sectors and fat must grow in step, because entry n of the FAT describes sector n.
  // Chains are laid out first, since directory entries and header need their start sectors; those
  // are written last.
  std::vector<uint8_t>& Build() {
    const size_t ss = SectorSize();
    std::vector<uint32_t> fat, miniFat;
    std::vector<std::vector<uint8_t>> sectors;
    // Appends a run of entries, each naming the next, and returns the first. With one entry in the
    // table and a count of 3 it adds 2, 3 and the end mark and returns 1. A count of 0 adds
    // nothing and returns kEnd.
    auto chain = [&](size_t count, std::vector<uint32_t>& table) {
      const auto start = static_cast<uint32_t>(table.size());
      for (size_t i = 0; i < count; ++i)
        table.push_back(i + 1 == count ? kEnd : static_cast<uint32_t>(table.size() + 1));
      return count == 0 ? kEnd : start;
    };
    fat.push_back(kFatSect);
    // Holds the place of the FAT, whose contents are known only after the last chain has been
    // added.
    sectors.emplace_back(ss, 0xFF);
    // The directory.
    const size_t dirSectors = (Nodes.size() * 128 + ss - 1) / ss;
    // Entries are 128 bytes: the seven nodes of the sample take 896 bytes, which is two sectors in
    // version 3 and one in version 4.
    DirStart = chain(dirSectors, fat);
    sectors.resize(sectors.size() + dirSectors, std::vector<uint8_t>(ss, 0));
    // The mini stream and its MiniFAT.
    std::vector<uint8_t> mini;
    for (TNode& n : Nodes) {
      // 4096 bytes is the first size kept in ordinary sectors. Empty streams get no chain in
      // either pass.
      if (n.Storage || n.Data.empty() || n.Data.size() >= 4096) continue;
      // Rounds up to 64-byte mini sectors: 300 bytes need 5.
      n.Start = chain((n.Data.size() + 63) / 64, miniFat);
      mini.insert(mini.end(), n.Data.begin(), n.Data.end());
      // Pads to a full mini sector, 300 bytes to 320, so that the next stream begins where its
      // MiniFAT number says.
      mini.resize((mini.size() + 63) / 64 * 64, 0);
    }
    if (!miniFat.empty()) {
      const size_t n = (miniFat.size() * 4 + ss - 1) / ss;
      MiniFatStart = chain(n, fat);
      // The rest of the last MiniFAT sector is marked free: in version 3, 5 used entries are
      // filled up to 128.
      miniFat.resize(n * ss / 4, kFree);
      for (size_t s = 0; s < n; ++s) {
        std::vector<uint8_t> sector(ss);
        for (size_t i = 0; i < ss / 4; ++i) Put32(sector, i * 4, miniFat[s * ss / 4 + i]);
        sectors.push_back(sector);
      }
      const size_t m = (mini.size() + ss - 1) / ss;
      MiniStreamStart = chain(m, fat);
      // The padded length is also what the root entry records below as the size of the mini
      // stream.
      mini.resize(m * ss, 0);
      for (size_t s = 0; s < m; ++s) sectors.emplace_back(mini.begin() + static_cast<ptrdiff_t>(s * ss),
                                                          mini.begin() + static_cast<ptrdiff_t>((s + 1) * ss));
    }
    // The root entry has no data of its own; its start sector is that of the mini stream, or kEnd
    // if there are no small streams.
    Nodes[0].Start = MiniStreamStart;
    // Big streams come last, so the last one ends the file. The truncation test depends on this
    // when it cuts bytes off the end.
    for (TNode& n : Nodes) {
      if (n.Storage || n.Data.size() < 4096) continue;
      const size_t count = (n.Data.size() + ss - 1) / ss;
      n.Start = chain(count, fat);
      std::vector<uint8_t> padded = n.Data;
      padded.resize(count * ss, 0);
      for (size_t s = 0; s < count; ++s) sectors.emplace_back(padded.begin() + static_cast<ptrdiff_t>(s * ss),
                                                              padded.begin() + static_cast<ptrdiff_t>((s + 1) * ss));
    }
    // One FAT sector describes 128 sectors in version 3 and 1024 in version 4. The loop below
    // writes no entries beyond that.
    EXPECT_LE(fat.size(), ss / 4) << "the builder writes one FAT sector";
    for (size_t i = 0; i < ss / 4; ++i) Put32(sectors[0], i * 4, i < fat.size() ? fat[i] : kFree);

    // Directory entries; the children of each storage chained through right siblings.
    std::vector<uint8_t> dir(dirSectors * ss, 0);
    for (size_t i = 0; i < Nodes.size(); ++i) {
      const size_t at = i * 128;
      const TNode& n = Nodes[i];
      // Names are stored as 16-bit characters, so ASCII is widened. The name field has 64 bytes
      // with its terminator, which leaves room for 31 characters; a longer name would run into the
      // fields behind it.
      for (size_t k = 0; k < n.Name.size(); ++k) Put16(dir, at + k * 2, static_cast<uint8_t>(n.Name[k]));
      // The length is in bytes and counts the terminator: "1Table" gives (6 + 1) * 2 = 14.
      Put16(dir, at + 64, static_cast<uint32_t>((n.Name.size() + 1) * 2));
      // The entry types are 5 for the root, 1 for a storage and 2 for a stream.
      dir[at + 66] = i == 0 ? 5 : n.Storage ? 1 : 2;
      // Left sibling, right sibling and child start out as none; the next loop fills in the links
      // that are needed.
      Put32(dir, at + 68, kFree);
      Put32(dir, at + 72, kFree);
      Put32(dir, at + 76, kFree);
      Put32(dir, at + 116, n.Start);
      Put32(dir, at + 120, static_cast<uint32_t>(i == 0 ? mini.size() : n.Data.size()));
    }
    for (size_t p = 0; p < Nodes.size(); ++p) {
      size_t last = 0;
      for (size_t c = 1; c < Nodes.size(); ++c) {
        if (Nodes[c].Parent != p || !Nodes[p].Storage) continue;
        // The first child goes into the parent's child field at 76, each later one into the right
        // sibling field at 72 of the child before it. For the sample's root that gives child 1,
        // then 1 to 2, 2 to 3 and 3 to 4. A last of 0 can mean "no child yet" because node 0 is
        // never a child.
        Put32(dir, (last == 0 ? p * 128 + 76 : last * 128 + 72), static_cast<uint32_t>(c));
        last = c;
      }
    }
    for (size_t s = 0; s < dirSectors; ++s)
      sectors[DirStart + s].assign(dir.begin() + static_cast<ptrdiff_t>(s * ss),
                                   dir.begin() + static_cast<ptrdiff_t>((s + 1) * ss));

    // The header.
    Bytes.assign(ss, 0);
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(sig), std::end(sig), Bytes.begin());
    Put16(Bytes, 24, 0x3E);
    Put16(Bytes, 26, static_cast<uint32_t>(Version));
    Put16(Bytes, 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 is 512 bytes, 12 is 4096, and the 6 below is 64
    // for mini sectors.
    Put16(Bytes, 30, Version == 3 ? 9 : 12);
    Put16(Bytes, 32, 6);
    // Version 3 leaves the number of directory sectors at 0; version 4 records it.
    Put32(Bytes, 40, Version == 3 ? 0 : static_cast<uint32_t>(dirSectors));
    Put32(Bytes, 44, 1);
    Put32(Bytes, 48, DirStart);
    Put32(Bytes, 56, 4096);
    Put32(Bytes, 60, MiniFatStart);
    Put32(Bytes, 64, MiniFatStart == kEnd ? 0 : 1);
    Put32(Bytes, 68, kEnd);
    // The first of the header's 109 FAT slots names sector 0. The others are free, and the DIFAT
    // start above is kEnd because one FAT sector needs no further list.
    Put32(Bytes, 76, 0);
    for (size_t i = 1; i < 109; ++i) Put32(Bytes, 76 + i * 4, kFree);
    for (const auto& s : sectors) Bytes.insert(Bytes.end(), s.begin(), s.end());
    return Bytes;
  }
};

// Node numbers of the sample file.
enum { kWordDocument = 1, kTable = 2, kEmpty = 3, kPool = 4, kObject = 5, kNative = 6 };

// The order of the Add calls must match the node numbers above. The sizes cover the different
// storage forms: several sectors, mini sectors, an empty stream, and exactly 4096 bytes, the
// smallest size outside the mini stream.
TBuilder Sample(int version) {
  TBuilder b(version);
  b.Add("WordDocument", false, Pattern(version == 3 ? 5000 : 10000, 1));
  b.Add("1Table", false, Pattern(300, 2));
  b.Add("Data", false);
  const size_t pool = b.Add("ObjectPool", true);
  const size_t object = b.Add("_1234", true, {}, pool);
  b.Add("\x01Ole10Native", false, Pattern(4096, 3), object);
  b.Build();
  return b;
}

// Gives a storage as "name/" and a stream as "name:size", each followed by a space, so a listing
// can be compared as one string, order included.
std::string Describe(const std::vector<TCompoundEntryInfo>& entries) {
  std::string s;
  for (const auto& e : entries) s += e.Name + (e.IsStorage ? "/" : ":" + std::to_string(e.Size)) + " ";
  return s;
}

TEST(CompoundFile, ReadsBackStreamsAndStorages) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    TBuilder b = Sample(version);
    TCompoundFile f;
    std::string error;
    ASSERT_TRUE(f.Open(b.Bytes, error)) << error;
    b.Bytes.assign(b.Bytes.size(), 0);  // the reader keeps its own copy

    std::vector<uint8_t> out;
    // One stream in ordinary sectors, one in the mini stream and one without data.
    for (size_t node : {kWordDocument, kTable, kEmpty}) {
      EXPECT_TRUE(f.ReadStream(b.Nodes[node].Name, out, error)) << error;
      EXPECT_EQ(out, b.Nodes[node].Data) << b.Nodes[node].Name;
    }
    // Each part of a path is matched without regard to case, the storages as well as the stream.
    EXPECT_TRUE(f.ReadStream("objectpool/_1234/\x01OLE10NATIVE", out, error)) << error;
    EXPECT_EQ(out, b.Nodes[kNative].Data);

    EXPECT_TRUE(f.HasStream("WORDDOCUMENT"));
    EXPECT_FALSE(f.HasStream("ObjectPool"));
    EXPECT_TRUE(f.HasStorage("ObjectPool/_1234"));
    EXPECT_FALSE(f.HasStream("0Table"));
    // A stream has nothing below it, and empty parts of a path are not skipped: a leading,
    // trailing or doubled slash makes the lookup fail.
    EXPECT_FALSE(f.HasStream("WordDocument/x"));
    EXPECT_FALSE(f.HasStream(""));
    EXPECT_FALSE(f.HasStream("WordDocument/"));
    EXPECT_FALSE(f.HasStream("/WordDocument"));
    EXPECT_FALSE(f.HasStream("ObjectPool//_1234/\x01Ole10Native"));
    EXPECT_FALSE(f.ReadStream("ObjectPool", out, error));
    EXPECT_NE(error.find("ObjectPool"), std::string::npos) << error;

    std::vector<TCompoundEntryInfo> list;
    ASSERT_TRUE(f.ListStorage("", list));
    // The entries come in the order they were added, because Build links them through right
    // siblings alone. Just the direct children are listed, so "_1234" does not appear.
    EXPECT_EQ(Describe(list), std::string("WordDocument:") + (version == 3 ? "5000" : "10000") +
                                  " 1Table:300 Data:0 ObjectPool/ ");
    ASSERT_TRUE(f.ListStorage("ObjectPool/_1234", list));
    EXPECT_EQ(Describe(list), "\x01Ole10Native:4096 ");
    EXPECT_FALSE(f.ListStorage("WordDocument", list));
    EXPECT_FALSE(f.ListStorage("Nothing", list));
  }
}

// Version 3 keeps only the low 32 bits of a size; version 4 takes all 64, which this chain cannot hold.
TEST(CompoundFile, HighSizeBitsOnlyCountInVersion4) {
  for (int version : {3, 4}) {
    TBuilder b = Sample(version);
    // Sets bit 32 of the size. Version 4 then sees 4294967296 + 10000 bytes, while version 3 still
    // sees 5000.
    b.SetSize(kWordDocument, static_cast<uint32_t>(b.Nodes[kWordDocument].Data.size()), 1);
    TCompoundFile f;
    std::string error;
    // Opening succeeds in both versions, since a stream's size is held against its chain only when
    // that stream is read.
    ASSERT_TRUE(f.Open(b.Bytes, error)) << error;
    std::vector<uint8_t> out;
    EXPECT_EQ(f.ReadStream("WordDocument", out, error), version == 3) << version;
    if (version == 4) {
      EXPECT_NE(error.find("larger than its chain"), std::string::npos) << error;
    }
  }
}

// A short last sector reads as zero-filled; a chain reaching a sector the file lacks is refused.
TEST(CompoundFile, TruncatedFile) {
  TBuilder b(3);
  b.Add("WordDocument", false, Pattern(5000, 1));
  b.Build();
  // The stream ends the file: 5000 bytes in 10 sectors, 120 of them padding.
  std::vector<uint8_t> cut(b.Bytes.begin(), b.Bytes.end() - 200);
  TCompoundFile f;
  std::string error;
  ASSERT_TRUE(f.Open(cut, error)) << error;
  std::vector<uint8_t> out;
  ASSERT_TRUE(f.ReadStream("WordDocument", out, error)) << error;
  std::vector<uint8_t> expected = b.Nodes[kWordDocument].Data;
  // Of the 200 bytes cut off, 120 were padding and 80 belonged to the stream, so its last 80 bytes
  // must read as zero.
  std::fill(expected.end() - 80, expected.end(), 0);
  EXPECT_EQ(out, expected);

  // Now 600 bytes are gone, more than one 512-byte sector, so the last sector of the chain is
  // missing altogether. The FAT and the directory lie further forward and still let the file open.
  cut.resize(cut.size() - 400);
  ASSERT_TRUE(f.Open(cut, error)) << error;
  EXPECT_FALSE(f.ReadStream("WordDocument", out, error));
  EXPECT_NE(error.find("past the end"), std::string::npos) << error;
  // The vector held the result of the successful read above, so a failed read is seen to clear it.
  EXPECT_TRUE(out.empty());
}

TEST(CompoundFile, DamagedFilesAreRefused) {
  struct TCase {
    const char* What;
    std::function<void(TBuilder&)> Damage;
    const char* Stream;  // nullptr: Open itself refuses
    const char* Error;
  };
  const auto firstOf = [](TBuilder& b, size_t node) { return b.Nodes[node].Start; };
  // The sizes sit just past a limit: 10 * 512 + 1 is one byte more than the ten sectors of
  // WordDocument, 5 * 64 + 1 one more than the five mini sectors of 1Table. The FAT loop sends the
  // sixth sector of the chain back to its third, and the MiniFAT loop sends the second mini sector
  // back to the first.
  const std::vector<TCase> cases = {
      {"not a compound file", [](TBuilder& b) { b.Bytes[3] = 0; }, nullptr, "Not a compound file"},
      {"byte order", [](TBuilder& b) { Put16(b.Bytes, 28, 0xFEFF); }, nullptr, "byte order"},
      {"version 3 with 4096-byte sectors", [](TBuilder& b) { Put16(b.Bytes, 30, 12); }, nullptr, "Unsupported"},
      {"mini stream cutoff", [](TBuilder& b) { Put32(b.Bytes, 56, 8192); }, nullptr, "cutoff"},
      {"FAT loop", [&](TBuilder& b) { b.SetFat(firstOf(b, kWordDocument) + 5, firstOf(b, kWordDocument) + 2); },
       "WordDocument", "loops"},
      {"chain past the end", [&](TBuilder& b) { b.SetFat(firstOf(b, kWordDocument) + 3, 5000); }, "WordDocument",
       "past the end"},
      {"chain into a free sector", [&](TBuilder& b) { b.SetFat(firstOf(b, kWordDocument), kFree); },
       "WordDocument", "free or reserved"},
      {"stream larger than its chain", [](TBuilder& b) { b.SetSize(kWordDocument, 10 * 512 + 1); }, "WordDocument",
       "larger than its chain"},
      {"mini stream larger than its chain", [](TBuilder& b) { b.SetSize(kTable, 5 * 64 + 1); }, "1Table",
       "larger than its chain"},
      {"MiniFAT loop",
       [](TBuilder& b) { Put32(b.Bytes, b.SectorAt(b.MiniFatStart) + (b.Nodes[kTable].Start + 1) * 4, 0); },
       "1Table", "loops"},
      {"name without its terminator", [](TBuilder& b) { Put16(b.Bytes, b.EntryAt(kTable) + 12, 'x'); }, nullptr,
       "terminator"},
      {"odd name length", [](TBuilder& b) { Put16(b.Bytes, b.EntryAt(kTable) + 64, 13); }, nullptr, "length"},
      {"name longer than 64 bytes", [](TBuilder& b) { Put16(b.Bytes, b.EntryAt(kTable) + 64, 66); }, nullptr,
       "length"},
      {"directory loop", [](TBuilder& b) { Put32(b.Bytes, b.EntryAt(kEmpty) + 72, kWordDocument); }, nullptr,
       "loops"},
      {"sibling past the directory", [](TBuilder& b) { Put32(b.Bytes, b.EntryAt(kEmpty) + 68, 4000); }, nullptr,
       "past the directory"},
      {"unused entry in the tree", [](TBuilder& b) { b.Bytes[b.EntryAt(kEmpty) + 66] = 0; }, nullptr, "type"},
      {"directory chain loop", [](TBuilder& b) { b.SetFat(b.DirStart, b.DirStart); }, nullptr, "loops"},
      {"FAT sector outside the file", [](TBuilder& b) { Put32(b.Bytes, 76, 900); }, nullptr, "outside the file"},
      {"more FAT sectors than the file", [](TBuilder& b) { Put32(b.Bytes, 44, 100000); }, nullptr, "more sectors"},
      {"DIFAT ends early", [](TBuilder& b) { Put32(b.Bytes, 44, 110); b.Bytes.resize(b.Bytes.size() + 100 * 512); },
       nullptr, "DIFAT ends early"},
      // 109 FAT sectors in the header and 127 in a DIFAT sector that names itself as the next one.
      {"DIFAT loop",
       [](TBuilder& b) {
         // Number of the first sector appended below. The division also counts the header, hence
         // the - 1, and it must be done before the resize.
         const auto added = static_cast<uint32_t>(b.Bytes.size() / 512 - 1);
         // The count of 300 FAT sectors claimed next has to fit into the file, or it would be
         // refused for being too large before the DIFAT is followed.
         b.Bytes.resize(b.Bytes.size() + 300 * 512);
         Put32(b.Bytes, 44, 300);
         // Points the remaining header slots at sector 0, so they name a sector that exists.
         for (size_t i = 1; i < 109; ++i) Put32(b.Bytes, 76 + i * 4, 0);
         Put32(b.Bytes, 68, added);
         // The last of the 128 entries in a DIFAT sector names the next one. The header and this
         // sector supply 109 + 127 = 236 of the 300 numbers, so the reader must follow the link
         // and comes back to the same sector.
         Put32(b.Bytes, b.SectorAt(added) + 127 * 4, added);
       },
       nullptr, "DIFAT chain loops"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from a newly built file, so damage does not add up.
    TBuilder b = Sample(3);
    c.Damage(b);
    TCompoundFile f;
    std::string error;
    const bool opened = f.Open(b.Bytes, error);
    if (c.Stream == nullptr) {
      EXPECT_FALSE(opened);
      // After a refused Open the object counts as closed, and lookups on it simply find nothing.
      EXPECT_FALSE(f.IsOpen());
      EXPECT_FALSE(f.HasStream("WordDocument"));
    } else {
      ASSERT_TRUE(opened) << error;
      std::vector<uint8_t> out;
      EXPECT_FALSE(f.ReadStream(c.Stream, out, error));
      // This stream has a chain of its own in the FAT, so damage to another stream must not affect
      // it.
      EXPECT_TRUE(f.ReadStream("ObjectPool/_1234/\x01Ole10Native", out, error)) << "other streams still read";
    }
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}

// A file that cannot be opened gives an empty vector and no error of its own.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads every stream below a storage; the number read.
int ReadAll(const TCompoundFile& f, const std::string& path) {
  std::vector<TCompoundEntryInfo> list;
  // A path that cannot be listed counts as no streams.
  if (!f.ListStorage(path, list)) return 0;
  int n = 0;
  for (const auto& e : list) {
    // Names directly below the root get no slash in front, because a path with a leading slash is
    // not found.
    const std::string child = path.empty() ? e.Name : path + "/" + e.Name;
    if (e.IsStorage) {
      n += ReadAll(f, child);
      continue;
    }
    std::vector<uint8_t> out;
    std::string error;
    if (f.ReadStream(child, out, error)) {
      EXPECT_EQ(out.size(), e.Size) << child;
      ++n;
    } else {
      // A stream that cannot be read is not a failure here, as long as the reader gives a reason.
      // This lets the test of damaged files use the function too.
      EXPECT_FALSE(error.empty());
    }
  }
  return n;
}

TEST(CompoundFile, CorpusWordFiles) {
  const fs::path root = fs::path(QM_TEST_CORPUS) / "doc";
  // The corpus is optional, so a missing folder skips the test.
  if (!fs::is_directory(root)) GTEST_SKIP() << "no Word corpus at " << root << " (optional test data)";
  struct TFolder {
    const char* Name;
    uint16_t Magic;
  };
  for (const TFolder folder : {TFolder{"word6", 0xA5DC}, TFolder{"word97", 0xA5EC}}) {
    int files = 0;
    for (const auto& e : fs::directory_iterator(root / folder.Name)) {
      std::string ext = e.path().extension().string();
      // Files ending in ".DOC" count as well.
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext != ".doc") continue;
      SCOPED_TRACE(e.path().filename().string());
      ++files;
      TCompoundFile f;
      std::string error;
      ASSERT_TRUE(f.Open(ReadFile(e.path()), error)) << error;
      std::vector<uint8_t> word;
      ASSERT_TRUE(f.ReadStream("WordDocument", word, error)) << error;
      ASSERT_GE(word.size(), 2u);
      // The first two bytes are read as a little-endian number: 0xEC followed by 0xA5 gives
      // 0xA5EC. The shift binds more tightly than the |, so no parentheses are needed.
      EXPECT_EQ(word[0] | word[1] << 8, folder.Magic);
      // Asks for at least one readable stream besides WordDocument.
      EXPECT_GE(ReadAll(f, ""), 2);
    }
    // An empty or nearly empty folder would otherwise pass without testing anything; at least six
    // files are required.
    EXPECT_GT(files, 5) << folder.Name;
  }
}

TEST(CompoundFile, CorpusDamagedFilesOpenOrAreRefused) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "doc" / "bad";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no Word corpus at " << folder << " (optional test data)";
  int refused = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    SCOPED_TRACE(e.path().filename().string());
    TCompoundFile f;
    std::string error;
    if (f.Open(ReadFile(e.path()), error)) {
      // The count does not matter, since a damaged file may have lost any number of streams. The
      // checks inside ReadAll still apply.
      ReadAll(f, "");
    } else {
      EXPECT_FALSE(error.empty());
      ++refused;
    }
  }
  // At least one file must be refused, or the check of the error text above would never have run.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace qm
