// Picture files turned into document pictures: every corpus metafile and picture that should load
// does, with its kind and sizes; the damaged ones are refused with the file's name and a reason.
// Made-up files cover what the corpus lacks: resolutions, BMP through a decoder, transparency.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "formats/PictureFile.h"
#include "formats/PngWriter.h"
#include "platform/PictureCodec.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Both corpus tests skip when their folder under this root is absent. Once it is there, its bad
// subfolder must exist too, and pcx and tga for the pictures, since directory_iterator throws on a
// missing path.
const fs::path kCorpus = fs::path(QM_TEST_CORPUS);

// Converting char to uint8_t keeps the bit pattern, so bytes from 0x80 up still compare equal to
// PictureData.
Bytes FileBytes(const fs::path& file) {
  const std::string s = test::ReadAll(file.string());
  return Bytes(s.begin(), s.end());
}

// Expects success or refusal as ok says; a refusal must give the file's name and an opening
// bracket before its reason. These are EXPECTs, so e is returned even after a mismatch and the
// caller's own checks still run.
TEmbeddedData Load(const fs::path& file, bool ok = true) {
  TEmbeddedData e;
  std::string error;
  EXPECT_EQ(LoadPictureFile(file.string(), e, error), ok) << error;
  if (!ok) {
    EXPECT_NE(error.find(file.filename().string()), std::string::npos) << error;
    EXPECT_NE(error.find(" ("), std::string::npos) << error;  // and why
  }
  return e;
}

// Reads four bytes, highest first, without a bounds check: the caller must know that they exist.
// Widening to uint32_t before the shift keeps a byte of 0x80 or more out of the sign bit of an
// int.
uint32_t BE32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PictureFile, CorpusMetafiles) {
  const fs::path dir = kCorpus / "metafiles";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no metafile corpus at " << dir;
  // Frames in 0.01 mm; placeable bounds at their units per inch; a plain WMF's window in twips.
  struct TCase { const char* name; int32_t kind, width, height, goalWidth, goalHeight; };
  // Each goal size is the size before it turned into twips, size * 1440 / 2540 rounded: 5464 gives
  // 3097.7, so 3098.
  const TCase cases[] = {
      {"tika__testEMF.emf", pkEmf, 5464, 3385, 3098, 1919},
      {"poi__wrench.emf", pkEmf, 5938, 3594, 3366, 2038},
      {"poi__SimpleEMF_mac.emf", pkEmf, 20952, 29663, 11878, 16817},
      {"tika__testWMF.wmf", pkWmf, 4101, 2540, 2325, 1440},
      {"poi__60677.wmf", pkWmf, 44803, 30233, 25400, 17140},
      {"poi__santa.wmf", pkWmf, 4788, 5136, 2714, 2912},
      {"poi__testException2.doc-2.wmf", pkWmf, 781, 321, 443, 182},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TEmbeddedData e = Load(dir / c.name);
    EXPECT_EQ(e.PictureKind, c.kind);
    EXPECT_EQ(e.Width, c.width);
    EXPECT_EQ(e.Height, c.height);
    EXPECT_EQ(e.GoalWidth, c.goalWidth);
    EXPECT_EQ(e.GoalHeight, c.goalHeight);
    EXPECT_EQ(e.ScaleX, 100);
    EXPECT_EQ(e.ScaleY, 100);
  }
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // The bad subfolder is one of these entries; it is walked separately below, where loading must
    // fail.
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes file = FileBytes(entry.path());
    const TEmbeddedData e = Load(entry.path());
    ++loaded;
    EXPECT_GT(e.GoalWidth, 0);
    EXPECT_GT(e.GoalHeight, 0);
    // 31680 twips are 22 inches at 1440 an inch, the longest side a loaded picture may get.
    EXPECT_LE(std::max(e.GoalWidth, e.GoalHeight), 31680);
    // The comparison is case-sensitive and whatever is not .emf is checked as a WMF, so a file
    // added as .EMF would fail here.
    if (entry.path().extension() == ".emf") {
      EXPECT_EQ(e.PictureKind, pkEmf);
      EXPECT_EQ(e.PictureData, file);
    } else {
      // Kept without the placeable header, as a document stores it.
      EXPECT_EQ(e.PictureKind, pkWmf);
      EXPECT_EQ(e.MappingMode, 8);
      // The placeable key 0x9AC6CDD7 is stored low byte first, and its header takes 22 bytes. A
      // plain WMF starts with its type, 1 or 2, so two bytes are enough to tell them apart.
      const bool placeable = file[0] == 0xD7 && file[1] == 0xCD;
      EXPECT_EQ(e.PictureData, Bytes(file.begin() + (placeable ? 22 : 0), file.end()));
    }
  }
  // Without a minimum, a folder that lost its files would pass with nothing tested.
  EXPECT_GE(loaded, 19);
  for (const auto& entry : fs::directory_iterator(dir / "bad")) {
    SCOPED_TRACE(entry.path().filename().string());
    Load(entry.path(), false);
  }
}

// The size of a picture from its PNG twin's header, or from a "WxH" in its name.
bool ExpectedSize(const fs::path& file, int32_t& w, int32_t& h) {
  const std::string stem = file.stem().string();
  // For cat.pcx the twins tried are cat.netpbm.png, then cat.pcx.png. The first one found decides,
  // and the name is searched only when neither exists.
  for (const fs::path& twin : {file.parent_path() / (stem + ".netpbm.png"), fs::path(file.string() + ".png")})
    if (fs::exists(twin)) {
      // The signature takes 8 bytes, then the IHDR length and type 4 each, which puts the width at
      // 16 and the height at 20.
      const Bytes png = FileBytes(twin);
      w = static_cast<int32_t>(BE32(png, 16));
      h = static_cast<int32_t>(BE32(png, 20));
      return true;
    }
  std::smatch m;
  // A stem such as a__127x64_b gives 127 and 64. The underscore after the height is required, so a
  // stem that ends with the size does not match.
  if (std::regex_search(stem, m, std::regex("__(\\d+)x(\\d+)_"))) {
    w = std::stoi(m[1]);
    h = std::stoi(m[2]);
    return true;
  }
  return false;
}

TEST(PictureFile, CorpusBitmaps) {
  const fs::path dir = kCorpus / "images";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no picture corpus at " << dir;
  int checked = 0, sized = 0;
  for (const char* folder : {"pcx", "tga"})
    for (const auto& entry : fs::directory_iterator(dir / folder)) {
      const std::string ext = entry.path().extension().string();
      // The PNG twins are loaded as pictures in their own right; files with other extensions are
      // passed over.
      if (ext != ".pcx" && ext != ".tga" && ext != ".png") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const TEmbeddedData e = Load(entry.path());
      ++checked;
      EXPECT_EQ(e.PictureKind, pkPng);
      // This must be an ASSERT, because BE32 below reads bytes 16 to 23 unchecked.
      ASSERT_GE(e.PictureData.size(), 24u);
      EXPECT_EQ(BE32(e.PictureData, 16), static_cast<uint32_t>(e.Width));
      EXPECT_EQ(BE32(e.PictureData, 20), static_cast<uint32_t>(e.Height));
      if (ext == ".png") {
        EXPECT_EQ(e.PictureData, FileBytes(entry.path()));  // kept as it is
      }
      // One pixel is then 1440 / 96 = 15 twips. The plain product holds up to 2112 pixels a side,
      // where it reaches the limit of 31680.
      if (ext != ".pcx") {
        // No resolution given: 96 per inch.
        EXPECT_EQ(e.GoalWidth, e.Width * 15);
        EXPECT_EQ(e.GoalHeight, e.Height * 15);
      }
      int32_t w = 0, h = 0;
      // A picture with neither a twin nor a size in its name is not counted in sized, so the
      // minimum below shows that the lookup still finds sizes.
      if (ext != ".png" && ExpectedSize(entry.path(), w, h)) {
        ++sized;
        EXPECT_EQ(e.Width, w);
        EXPECT_EQ(e.Height, h);
      }
    }
  EXPECT_GE(checked, 60);
  EXPECT_GE(sized, 20);
  // PCX files give their resolution: 100 pixels at 72 dpi, 447 at 298.
  const TEmbeddedData cat = Load(dir / "pcx" / "tika__testPCX.pcx");
  // 100 * 1440 / 72 = 2000 twips, and for the second file 447 * 1440 / 298 = 2160.
  EXPECT_EQ(cat.GoalWidth, 2000);
  EXPECT_EQ(cat.GoalHeight, 1500);
  const TEmbeddedData pil = Load(dir / "pcx" / "pillow__pil184.pcx");
  EXPECT_EQ(pil.GoalWidth, 2160);
  EXPECT_EQ(pil.GoalHeight, 696);

  int refused = 0;
  for (const auto& entry : fs::directory_iterator(dir / "bad")) {
    SCOPED_TRACE(entry.path().filename().string());
    Load(entry.path(), false);
    ++refused;
  }
  EXPECT_GE(refused, 14);
}

// ---- made-up files ----

void PutBE32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A PNG with a pHYs chunk after its header.
Bytes PngWithResolution(uint32_t perMetreX, uint32_t perMetreY, uint8_t unit) {
  TBitmap bmp{30, 20, std::vector<uint32_t>(600, 0xFF808080)};
  Bytes png = EncodePng(bmp, 1);
  Bytes chunk;
  // The chunk length counts the data alone: two densities of 4 bytes and the unit byte.
  PutBE32(chunk, 9);
  // Looping over a std::string leaves out the terminating zero that a loop over the literal itself
  // would add to the type.
  for (char c : std::string("pHYs")) chunk.push_back(static_cast<uint8_t>(c));
  PutBE32(chunk, perMetreX);
  PutBE32(chunk, perMetreY);
  chunk.push_back(unit);
  // The CRC covers type and data but not the length, hence 4 + 9 = 13 bytes from offset 4.
  PutBE32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, 13)));
  // 33 is where IHDR ends: 8 bytes of signature, 8 of length and type, 13 of data and 4 of CRC.
  // pHYs has to stand before the first IDAT.
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

// The headers of a JPEG (no scan): JFIF density, then the frame.
Bytes JpegHeaders(int units, int densityX, int densityY, int width, int height) {
  // The APP0 length of 16 includes its own two bytes but not the marker, so this part with the
  // start marker is 20 bytes long.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, static_cast<uint8_t>(units),
             static_cast<uint8_t>(densityX >> 8), static_cast<uint8_t>(densityX), static_cast<uint8_t>(densityY >> 8),
             static_cast<uint8_t>(densityY), 0, 0};
  // The frame header holds the height before the width. Its length of 11 fits exactly one colour
  // component.
  const Bytes sof = {0xFF, 0xC0, 0, 11, 8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                     static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0};
  b.insert(b.end(), sof.begin(), sof.end());
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// Loads from memory, where name is only a hint to the kind of the data. The reason must be empty
// on success and filled on refusal.
TEmbeddedData FromBytes(const Bytes& data, const std::string& name, bool ok = true) {
  TEmbeddedData e;
  std::string reason;
  EXPECT_EQ(PictureFromData(data, name, e, reason), ok) << reason;
  EXPECT_EQ(reason.empty(), ok) << reason;
  return e;
}

TEST(PictureFile, ResolutionOfKeptFiles) {
  struct TCase { Bytes data; int32_t kind, width, height, goalWidth, goalHeight; };
  // Goal sizes are pixels * 1440 / dpi: 30 pixels at 300 dpi give 144. 40 dots per cm are 101.6
  // dpi, so 100 pixels give 1417. In the last row 3000 pixels at 72 dpi would be 60000 twips; both
  // sides shrink by 31680 / 60000, which takes the height from 2000 to 1056.
  const TCase cases[] = {
      {PngWithResolution(11811, 11811, 1), pkPng, 30, 20, 144, 96},        // 300 dpi
      {PngWithResolution(2835, 5669, 1), pkPng, 30, 20, 600, 200},         // 72 x 144 dpi
      {PngWithResolution(11811, 11811, 0), pkPng, 30, 20, 450, 300},       // aspect only: 96 dpi
      {PngWithResolution(1, 1, 1), pkPng, 30, 20, 450, 300},               // absurd: 96 dpi
      {JpegHeaders(1, 300, 300, 600, 150), pkJpeg, 600, 150, 2880, 720},   // dots per inch
      {JpegHeaders(2, 40, 40, 100, 200), pkJpeg, 100, 200, 1417, 2835},    // dots per cm
      {JpegHeaders(0, 1, 1, 64, 32), pkJpeg, 64, 32, 960, 480},            // aspect only
      {JpegHeaders(1, 72, 72, 3000, 100), pkJpeg, 3000, 100, 31680, 1056}, // past 22 inches: shrunk
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.width << "x" << c.height);
    const TEmbeddedData e = FromBytes(c.data, "picture.bin");
    EXPECT_EQ(e.PictureKind, c.kind);
    EXPECT_EQ(e.Width, c.width);
    EXPECT_EQ(e.Height, c.height);
    EXPECT_EQ(e.GoalWidth, c.goalWidth);
    EXPECT_EQ(e.GoalHeight, c.goalHeight);
    // The bytes stay untouched even where the picture is shrunk: only the goal sizes change.
    EXPECT_EQ(e.PictureData, c.data);
  }
}

// A test decoder for BMP files (through the DIB decoder), standing in for the program's.
class TBmpDecoder : public IPictureDecoder {
public:
  // Registers itself for its own lifetime. The destructor sets no decoder instead of restoring an
  // earlier one, so two of these must not overlap.
  TBmpDecoder() { SetPictureDecoder(this); }
  ~TBmpDecoder() override { SetPictureDecoder(nullptr); }
  bool Decode(std::span<const uint8_t> data, int32_t, int32_t, TBitmap& out, std::string& error) override {
    if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') {
      error = "not a BMP";
      return false;
    }
    // The 14 bytes skipped are the BMP file header. Its pixel offset is not used, so the pixels
    // must follow the info header directly, as Bmp32 lays them out.
    return DecodePackedDib(data.subspan(14), out, &error);
  }
};

// A 32-bit BMP, 2 x 2, bottom row first, with the resolution in pixels per metre.
Bytes Bmp32(int32_t perMetre, uint8_t alpha) {
  // 54 bytes are the 14 of the file header and the 40 of the info header; numbers are stored low
  // byte first.
  Bytes b(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + 16);
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  b[26] = 1;
  b[28] = 32;
  put32(38, static_cast<uint32_t>(perMetre));
  put32(42, static_cast<uint32_t>(perMetre));
  // The bytes are blue, green, red, alpha. The four pixels are equal, so a test on them cannot
  // show the row order.
  for (int i = 0; i < 4; ++i) b.insert(b.end(), {0x10, 0x20, 0x30, alpha});
  return b;
}

TEST(PictureFile, BitmapsBecomePngThroughTheDecoder) {
  // Without a decoder a BMP cannot be read.
  FromBytes(Bmp32(3780, 255), "a.bmp", false);
  // The refusal above must run before this line, which makes BMP files readable until the test
  // ends.
  TBmpDecoder decoder;
  const TEmbeddedData opaque = FromBytes(Bmp32(3780, 255), "a.bmp");  // 96 dpi
  EXPECT_EQ(opaque.PictureKind, pkPng);
  EXPECT_EQ(opaque.Width, 2);
  EXPECT_EQ(opaque.GoalWidth, 30);
  // Byte 25 is the PNG colour type, after the 16 bytes before the IHDR data, 8 of size and 1 of
  // bit depth.
  ASSERT_GE(opaque.PictureData.size(), 26u);
  EXPECT_EQ(opaque.PictureData[25], 2);  // RGB
  const TEmbeddedData dense = FromBytes(Bmp32(11811, 255), "a.bmp");  // 300 dpi
  // 2 * 1440 / 300 = 9.6, rounded up to 10.
  EXPECT_EQ(dense.GoalWidth, 10);
}

TEST(PictureFile, KindsAndRefusals) {
  // By content whatever the name; Targa only by its extension.
  const Bytes png = PngWithResolution(0, 0, 0);
  EXPECT_EQ(DetectPictureFile(png, "x.bmp"), TPictureFileType::Png);
  EXPECT_EQ(DetectPictureFile(JpegHeaders(0, 1, 1, 1, 1), "x"), TPictureFileType::Jpeg);
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(DetectPictureFile(gif, "x.png"), TPictureFileType::Gif);
  // Icons and cursors differ only in the type at byte 2: 1 or 2.
  const Bytes ico = {0, 0, 1, 0, 1, 0}, cur = {0, 0, 2, 0, 1, 0};
  EXPECT_EQ(DetectPictureFile(ico, "x"), TPictureFileType::Icon);
  EXPECT_EQ(DetectPictureFile(cur, "x"), TPictureFileType::Cursor);
  const Bytes ani = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'};
  EXPECT_EQ(DetectPictureFile(ani, "x"), TPictureFileType::AnimatedCursor);
  // Zero bytes carry no signature, so the extension alone decides, in either case of letters.
  const Bytes tga(40, 0);
  EXPECT_EQ(DetectPictureFile(tga, "x.TGA"), TPictureFileType::Targa);
  EXPECT_EQ(DetectPictureFile(tga, "x.dat"), TPictureFileType::Unknown);

  struct TBad { Bytes data; const char* name; };
  // 20 bytes end right after the width, inside the header.
  Bytes cutPng(png.begin(), png.begin() + 20);
  Bytes hugePng = png;
  hugePng[16] = 0x7F;  // 2 billion pixels wide
  Bytes noFrame = JpegHeaders(0, 1, 1, 5, 5);
  // Keeps the start marker and the JFIF part, then closes the file, so nothing gives a size.
  noFrame.resize(20);
  noFrame.insert(noFrame.end(), {0xFF, 0xD9});
  const Bytes emptyAni = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'};
  // The LIST size is 0xFFFFFFF0. Added in 32 bits, 12 + 8 + 0xFFFFFFF0 wraps to 4, so a walk over
  // the chunks would go backwards and might never end.
  Bytes loopingAni = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'C', 'O', 'N', 'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF};
  // A plain WMF header whose records set no window: no size to give it.
  Bytes wmf = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
  const TBad bad[] = {{{}, "empty.png"},          {cutPng, "cut.png"},  {hugePng, "huge.png"},
                      {noFrame, "a.jpg"},         {emptyAni, "a.ani"},  {loopingAni, "b.ani"},
                      {wmf, "a.wmf"},             {tga, "zero.tga"},    {Bytes(300, 'x'), "text.png"}};
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.name);
    FromBytes(b.data, b.name, false);
  }
}

TEST(PictureFile, FileErrorsNameTheFile) {
  test::TTestFolder dir;
  TEmbeddedData e;
  // The string is reused, but each call is checked for a different file name, so text left from
  // the first cannot satisfy the second.
  std::string error;
  EXPECT_FALSE(LoadPictureFile(dir / "missing.png", e, error));
  EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
  test::WriteAll(dir / "notes.png", "just some text, not a picture at all");
  EXPECT_FALSE(LoadPictureFile(dir / "notes.png", e, error));
  EXPECT_NE(error.find("notes.png"), std::string::npos) << error;
  EXPECT_NE(error.find("not a picture"), std::string::npos) << error;
  EXPECT_TRUE(IsPictureFileName("/a/b.JPEG"));
  EXPECT_TRUE(IsPictureFileName("x.ani"));
  EXPECT_FALSE(IsPictureFileName("x.rtf"));
  // Without a dot this is a bare name, not an extension.
  EXPECT_FALSE(IsPictureFileName("png"));
}

}  // namespace
}  // namespace qm
