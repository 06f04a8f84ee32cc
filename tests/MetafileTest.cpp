// The metafile parser, the DIB decoder and the metafile player on small hand-made WMF and EMF
// pictures, damaged ones, and the third-party metafiles of the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/FakeFontBackend.h"
#include "services/Metafile.h"
#include "services/MetafilePlayer.h"
#include "tests/MetafileCanvas.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::TPictureCanvas;
using test::TPictureOp;
using TBytes = std::vector<uint8_t>;

// Appends the low 16 bits, low byte first. Negative values come out in two's complement: -5 is
// written as FB FF.
void Put16(TBytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Takes 64 bits so that signed values and unsigned ones such as 0xFFFFFFF0 can both be passed
// without narrowing. The low 32 bits are written, low byte first: -1002 becomes 16 FC FF FF.
void Put32(TBytes& b, int64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Writes the bit pattern of the float and not its numeric value: 1.0f is 0x3F800000, stored as 00
// 00 80 3F. Going through memcpy avoids reading the float through a pointer of another type.
void PutF(TBytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, v);
}

// A WMF made of records of 16-bit words (parameters in file order).
class TWmf {
public:
  // WMF stores most parameters in the reverse of the API order, so a rectangle is given as bottom,
  // right, top, left, and a point as y, x.
  TWmf& Rec(uint16_t function, std::initializer_list<int> words) { return Raw(function, Words(words)); }
  TWmf& Raw(uint16_t function, const TBytes& params) {
    TBytes r;
    // The size counts 16-bit words and includes the three words of the size and function fields. A
    // rectangle with four parameters is therefore 3 + 4 = 7 words.
    Put32(r, static_cast<int64_t>(3 + (params.size() + 1) / 2));
    Put16(r, function);
    r.insert(r.end(), params.begin(), params.end());
    // Keeps the bytes in step with the rounded size: five parameter bytes are declared as 3 + 3
    // words, so a sixth byte has to follow or the next record would start one byte early.
    if (params.size() % 2) r.push_back(0);
    FBody.insert(FBody.end(), r.begin(), r.end());
    return *this;
  }
  static TBytes Words(std::initializer_list<int> words) {
    TBytes b;
    for (int w : words) Put16(b, w);
    return b;
  }
  // With a placeable header when bounds are given (left, top, right, bottom, units per inch).
  TBytes Bytes(uint16_t objects = 4, std::initializer_list<int> placeable = {}, bool eof = true) const {
    TBytes out;
    // A list of any other length writes no placeable header, and the default empty list gives a
    // plain WMF.
    if (placeable.size() == 5) {
      Put32(out, 0x9AC6CDD7);
      Put16(out, 0);
      auto it = placeable.begin();
      for (int i = 0; i < 5; ++i) Put16(out, *it++);
      Put32(out, 0);
      Put16(out, 0);  // checksum, not checked
    }
    // Works on a copy, so the end record is not left in the builder and Bytes can be called again
    // after further records.
    TBytes body = FBody;
    // The end record is the smallest one possible: three words with function 0. Leaving it out
    // lets a test make the last drawing record the one that is cut.
    if (eof) {
      Put32(body, 3);
      Put16(body, 0);
    }
    // The standard header is nine words long: type, header size, version, file size, object count,
    // largest record and an unused word. The largest record is written as 0, so the parser cannot
    // depend on it.
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x300);
    // Counted in words and without the placeable header, which is not part of the metafile proper.
    Put32(out, static_cast<int64_t>(9 + body.size() / 2));
    Put16(out, objects);
    Put32(out, 0);
    Put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

private:
  TBytes FBody;
};

// An EMF made of records of 32-bit values; frame in 0.01 mm on a reference device of 1000 x 1000
// pixels and 250 x 250 mm (the default frame is 96 x 96 of its pixels).
class TEmf {
public:
  // Unlike WMF, EMF keeps the API order of parameters: x before y, and left, top, right, bottom
  // for a rectangle.
  TEmf& Rec(uint32_t type, std::initializer_list<int64_t> values) {
    TBytes p;
    for (int64_t v : values) Put32(p, v);
    return Raw(type, p);
  }
  TEmf& Raw(uint32_t type, const TBytes& params) {
    Put32(FBody, type);
    // The size is in bytes, includes the eight bytes of type and size, and is rounded up to a
    // multiple of four. Ten parameter bytes give 8 + 12 = 20, and the loop below adds the two zero
    // bytes that make this true.
    Put32(FBody, static_cast<int64_t>(8 + (params.size() + 3) / 4 * 4));
    FBody.insert(FBody.end(), params.begin(), params.end());
    while (FBody.size() % 4) FBody.push_back(0);
    // Kept because the EMF header has to state the number of records.
    ++FCount;
    return *this;
  }
  TBytes Bytes(std::initializer_list<int> frame = {0, 0, 2400, 2400}, uint16_t handles = 8, bool eof = true) const {
    TBytes out;
    Put32(out, 1);
    Put32(out, 88);
    for (int v : {0, 0, 95, 95}) Put32(out, v);  // bounds
    for (int v : frame) Put32(out, v);
    Put32(out, 0x464D4520);
    Put32(out, 0x10000);
    TBytes body = FBody;
    if (eof) {
      // The end record: type 14, 20 bytes, no palette entries, their offset 16, and its own size
      // repeated as the last value.
      for (int v : {14, 20, 0, 16, 20}) Put32(body, v);
    }
    Put32(out, static_cast<int64_t>(88 + body.size()));
    // The header is a record itself, so it counts as one, and the end record as another when it is
    // written.
    Put32(out, FCount + 1 + (eof ? 1 : 0));
    Put16(out, handles);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // 1000 pixels over 250 mm make four device pixels a millimetre, so the default frame of 2400
    // hundredths of a millimetre is 24 mm or 96 pixels. Many expected coordinates below rely on
    // this being one to one with a 96 pixel destination.
    for (int v : {1000, 1000, 250, 250}) Put32(out, v);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

private:
  TBytes FBody;
  int64_t FCount = 0;
};

bool Parse(const TBytes& data, TMetafile& mf, std::string* error = nullptr) { return mf.Parse(data, error); }

// Plays into dest with the fake fonts.
TPictureCanvas Play(const TMetafile& mf, const TRect& dest, TMetafilePlayResult* result = nullptr) {
  // Shared by all calls and never destroyed between them, because the options hold just a pointer
  // to it.
  static TFakeFontBackend fonts;
  TPictureCanvas canvas;
  TMetafilePlayOptions options;
  options.Fonts = &fonts;
  options.DocumentCodePage = 1252;
  const TMetafilePlayResult r = PlayMetafile(mf, canvas, dest, options);
  if (result) *result = r;
  return canvas;
}

void ExpectPoints(const TPictureOp& op, std::initializer_list<TPointF> expected) {
  // Leaves this helper when the counts differ, so the loop never indexes past the points that were
  // drawn. The calling test goes on.
  ASSERT_EQ(op.Points.size(), expected.size());
  size_t i = 0;
  for (const TPointF& p : expected) {
    EXPECT_NEAR(op.Points[i].X, p.X, 0.01) << "point " << i;
    EXPECT_NEAR(op.Points[i].Y, p.Y, 0.01) << "point " << i;
    ++i;
  }
}

// ---- parsing ----

TEST(Metafile, HeadersGiveTheFrameAndNaturalSize) {
  TMetafile mf;
  // Placeable: 0..1440 x 0..720 at 1440 units per inch is 96 x 48 pixels at 96 dpi.
  ASSERT_TRUE(Parse(TWmf().Rec(0x041B, {10, 10, 0, 0}).Bytes(4, {0, 0, 1440, 720, 1440}), mf));
  EXPECT_EQ(mf.Kind(), TMetafileKind::Wmf);
  EXPECT_TRUE(mf.Header().Placeable);
  EXPECT_DOUBLE_EQ(mf.Frame().Width(), 1440);
  int32_t w = 0, h = 0;
  mf.NaturalSize(96, w, h);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 48);

  // Plain WMF: the window that the records set.
  ASSERT_TRUE(Parse(TWmf().Rec(0x020B, {-50, 100}).Rec(0x020C, {300, 400}).Bytes(), mf));
  EXPECT_FALSE(mf.Header().Placeable);
  // Origin and extent carry y before x: {-50, 100} is top -50 and left 100, and {300, 400} is
  // height 300 and width 400.
  EXPECT_DOUBLE_EQ(mf.Frame().Left, 100);
  EXPECT_DOUBLE_EQ(mf.Frame().Top, -50);
  EXPECT_DOUBLE_EQ(mf.Frame().Width(), 400);
  EXPECT_DOUBLE_EQ(mf.Frame().Height(), 300);

  // Plain WMF without a window: the extent of the drawing.
  ASSERT_TRUE(Parse(TWmf().Rec(0x0214, {20, 10}).Rec(0x0213, {70, 110}).Bytes(), mf));
  // With no window set, the frame is taken from the points: MoveTo (10, 20) and LineTo (110, 70),
  // again stored y first.
  EXPECT_DOUBLE_EQ(mf.Frame().Left, 10);
  EXPECT_DOUBLE_EQ(mf.Frame().Right, 110);
  EXPECT_DOUBLE_EQ(mf.Frame().Top, 20);
  EXPECT_DOUBLE_EQ(mf.Frame().Bottom, 70);

  // EMF: a frame of 2540 x 2540 hundredths of a millimetre on a 96 dpi device is 96 x 96 pixels.
  ASSERT_TRUE(Parse(TEmf().Rec(43, {0, 0, 10, 10}).Bytes({0, 0, 2540, 2540}), mf));
  EXPECT_EQ(mf.Kind(), TMetafileKind::Emf);
  // The header and the end record are kept in the list together with the rectangle.
  EXPECT_EQ(mf.Records().size(), 3u);
  mf.NaturalSize(96, w, h);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 96);
  // The frame is in device pixels, while NaturalSize goes by physical size: 25.4 mm is one inch
  // and so 96 pixels at 96 dpi, whatever the resolution of the reference device.
  EXPECT_DOUBLE_EQ(mf.Frame().Width(), 101.6);  // 25.4 mm of 4 device pixels each
  // An empty frame falls back to the bounds in device pixels.
  ASSERT_TRUE(Parse(TEmf().Bytes({0, 0, 0, 0}), mf));
  // The bounds are inclusive, so 0 to 95 is 96 pixels wide.
  EXPECT_DOUBLE_EQ(mf.Frame().Width(), 96);
}

TEST(Metafile, PlainWmfSizeFollowsItsMappingMode) {
  // A window of 960 x 480 units: pixels without a mapping mode (MM_TEXT), twips for the scalable
  // modes, tenths of a millimetre for MM_LOMETRIC.
  struct TCase {
    int MapMode;  // 0: none set
    int32_t W, H;
  } cases[] = {{0, 960, 480}, {1, 960, 480}, {6, 64, 32}, {8, 64, 32}, {7, 64, 32}, {2, 363, 181}};
  // In twips 960 units are 960 / 1440 inch, which is 64 pixels at 96 dpi. In tenths of a
  // millimetre they are 96 mm: 96 / 25.4 * 96 = 362.8, rounded to 363, and the height of 48 mm
  // gives 181.4, rounded to 181.
  for (const TCase& c : cases) {
    TWmf wmf;
    if (c.MapMode) wmf.Rec(0x0103, {c.MapMode});
    TMetafile mf;
    ASSERT_TRUE(Parse(wmf.Rec(0x020C, {480, 960}).Rec(0x041B, {480, 960, 0, 0}).Bytes(), mf));
    int32_t w = 0, h = 0;
    mf.NaturalSize(96, w, h);
    EXPECT_EQ(w, c.W) << "mode " << c.MapMode;
    EXPECT_EQ(h, c.H) << "mode " << c.MapMode;
  }
}

// A WMF whose comment escapes carry `emf` in pieces of at most `piece` bytes; `patch` may spoil a
// piece's parameters (its index, its bytes).
TBytes WmfCarrying(const TBytes& emf, size_t piece, const std::function<void(size_t, TBytes&)>& patch = {}) {
  TWmf wmf;
  // Rounded up, so that a shorter last piece counts too: the EMF of 132 bytes used below makes
  // four pieces of 40, 40, 40 and 12 bytes.
  const size_t count = (emf.size() + piece - 1) / piece;
  for (size_t i = 0, at = 0; at < emf.size(); ++i, at += piece) {
    const size_t size = std::min(piece, emf.size() - at);
    TBytes p;
    Put16(p, 0x000F);  // MFCOMMENT
    // The byte count covers the 34 bytes of fields from the identifier to the total size, followed
    // by the piece. The function and count words themselves are not included.
    Put16(p, static_cast<int>(34 + size));
    Put32(p, 0x43464D57);
    Put32(p, 1);
    Put32(p, 0x10000);
    Put16(p, 0);  // checksum
    Put32(p, 0);  // flags
    Put32(p, static_cast<int64_t>(count));
    Put32(p, static_cast<int64_t>(size));
    // Bytes still to come after this piece. For 132 bytes in pieces of 40 the values run 92, 52,
    // 12, 0, which lets a reader check that the pieces belong together and are complete.
    Put32(p, static_cast<int64_t>(emf.size() - at - size));
    Put32(p, static_cast<int64_t>(emf.size()));
    p.insert(p.end(), emf.begin() + static_cast<std::ptrdiff_t>(at), emf.begin() + static_cast<std::ptrdiff_t>(at + size));
    // Runs after the piece is complete and before the record is built, so a patch can change
    // contents but the WMF record around it stays well formed.
    if (patch) patch(i, p);
    wmf.Raw(0x0626, p);
  }
  // The WMF's own drawing: a line.
  return wmf.Rec(0x020C, {100, 100}).Rec(0x0214, {0, 0}).Rec(0x0213, {50, 50}).Bytes();
}

TEST(Metafile, WmfPlaysTheEmfItCarries) {
  const TBytes emf = TEmf().Rec(43, {10, 10, 50, 50}).Bytes({0, 0, 2540, 5080});
  TMetafile mf;
  ASSERT_TRUE(Parse(WmfCarrying(emf, 40), mf));
  // The outer file still reports itself as a WMF. The assembled EMF is a separate metafile behind
  // Embedded(), and size and playback come from it.
  EXPECT_EQ(mf.Kind(), TMetafileKind::Wmf);
  ASSERT_NE(mf.Embedded(), nullptr);
  EXPECT_EQ(mf.Embedded()->Kind(), TMetafileKind::Emf);
  int32_t w = 0, h = 0;
  mf.NaturalSize(96, w, h);
  // The embedded frame of 25.4 by 50.8 mm gives 96 by 192 pixels, not the square that the WMF's
  // own 100 by 100 window would give.
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 192);
  const TPictureCanvas canvas = Play(mf, {0, 0, 96, 192});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0]->Points.size(), 4u) << "the EMF's rectangle, not the WMF's line";
  EXPECT_TRUE(paths[0]->Figures.at(0).Closed);

  // Pieces that do not fit together are ignored and the WMF's own records drawn.
  struct TCase {
    const char* Name;
    // Byte offsets in the parameters: 4 is the identifier, 26 the size of this piece, 30 the
    // remaining bytes, 34 to 37 the total size and 38 the first byte of the EMF data. Writing 0x7F
    // to byte 37 sets the top byte of the total, which makes it about two gigabytes.
    std::function<void(size_t, TBytes&)> Patch;
  } cases[] = {
      {"remaining bytes that do not add up", [](size_t i, TBytes& p) { if (i == 1) p[30] ^= 1; }},
      {"a piece larger than its escape", [](size_t i, TBytes& p) { if (i == 0) p[26] = 200; }},
      {"a whole larger than the file", [](size_t, TBytes& p) { p[37] = 0x7F; }},
      {"a piece missing", [](size_t i, TBytes& p) { if (i == 1) p[4] = 'X'; }},
      {"not an EMF", [](size_t i, TBytes& p) { if (i == 0) p[38] = 2; }},
  };
  for (const TCase& c : cases) {
    // Spoiled pieces do not make the file invalid: parsing succeeds and just the embedded picture
    // is given up.
    ASSERT_TRUE(Parse(WmfCarrying(emf, 40, c.Patch), mf)) << c.Name;
    EXPECT_EQ(mf.Embedded(), nullptr) << c.Name;
    // Of() returns pointers into the canvas's own list, so the canvas needs a name that outlives
    // them. Calling Of() on the temporary result of Play would leave them dangling.
    const auto played = Play(mf, {0, 0, 100, 100});
    const auto drawn = played.Of(TPictureOp::Path);
    ASSERT_EQ(drawn.size(), 1u) << c.Name;
    // Two points are the WMF's own line. The rectangle of the EMF would have four.
    EXPECT_EQ(drawn[0]->Points.size(), 2u) << c.Name;
  }
  // Only an EMF is taken: a WMF inside is not searched again.
  ASSERT_TRUE(Parse(WmfCarrying(WmfCarrying(emf, 40), 100), mf));
  EXPECT_EQ(mf.Embedded(), nullptr);
}

TEST(Metafile, DamagedFilesAreRefused) {
  const TBytes wmf = TWmf().Rec(0x041B, {10, 10, 0, 0}).Bytes();
  const TBytes emf = TEmf().Rec(43, {0, 0, 10, 10}).Bytes();
  // Takes its bytes by value, as does the next helper, so the intact pictures can be reused for
  // each case.
  auto cut = [](TBytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  auto patched32 = [](TBytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // Nine words of header are 18 bytes. A WMF record begins with its size, so patching at this
  // offset changes the size.
  const size_t wmfRecord = 18;  // the rectangle record after the WMF header
  // An EMF record begins with its type and has its size four bytes later. That is why the size
  // cases patch at emfRecord + 4, and the second header case patches the type at emfRecord itself.
  const size_t emfRecord = 88;  // the rectangle record after the EMF header
  struct TCase {
    const char* Name;
    TBytes Data;
  } cases[] = {
      {"empty", {}},
      {"not a metafile", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!'}},
      {"WMF record cut short", cut(TWmf().Rec(0x041B, {10, 10, 0, 0}).Bytes(4, {}, false), 2)},
      {"WMF record past the data", patched32(wmf, wmfRecord, 1000)},
      {"WMF record of size 0", patched32(wmf, wmfRecord, 0)},
      {"WMF header of the wrong size", [&] { TBytes b = wmf; b[2] = 10; return b; }()},
      {"placeable header cut short", TBytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}},
      {"EMF record cut short", cut(TEmf().Rec(43, {0, 0, 10, 10}).Bytes({0, 0, 2540, 2540}, 8, false), 4)},
      {"EMF record past the data", patched32(emf, emfRecord + 4, 4000)},
      {"EMF record of size 0", patched32(emf, emfRecord + 4, 0)},
      {"EMF record size not a multiple of 4", patched32(emf, emfRecord + 4, 22)},
      {"EMF header size past the data", patched32(emf, 4, 100000)},
      {"EMF second header", patched32(emf, emfRecord, 1)},
  };
  for (const TCase& c : cases) {
    TMetafile mf;
    std::string error;
    EXPECT_FALSE(Parse(c.Data, mf, &error)) << c.Name;
    EXPECT_FALSE(error.empty()) << c.Name;
    // A refused file must not leave the records that were read before the damage, or a caller
    // could play half a picture.
    EXPECT_TRUE(mf.Records().empty()) << c.Name;
  }
}

TEST(Metafile, RecordCountIsCapped) {
  TWmf many;
  // The loop runs once more than the limit. SaveDC without parameters is the shortest useful
  // record, which keeps the test data small.
  for (size_t i = 0; i <= TMetafile::kMaxRecords; ++i) many.Rec(0x001E, {});
  TMetafile mf;
  std::string error;
  EXPECT_FALSE(Parse(many.Bytes(), mf, &error));
  // Checks the wording too, so that a refusal for another reason would not pass as the limit
  // working.
  EXPECT_NE(error.find("too many"), std::string::npos);
}

// ---- playing ----

TEST(MetafilePlayer, WmfWindowMapsOntoTheDestination) {
  // Window 0..1000 x 0..500 onto 200 x 100 pixels at (10, 20): a logical unit is 0.2 pixels.
  TMetafile mf;
  ASSERT_TRUE(Parse(TWmf()
                        .Rec(0x020B, {0, 0})
                        .Rec(0x020C, {500, 1000})
                        .Rec(0x02FC, {0, 0x00FF, 0, 0})  // solid red brush
                        .Rec(0x012D, {0})
                        .Rec(0x041B, {200, 300, 100, 100})
                        .Bytes(),
                    mf));
  const TPictureCanvas canvas = Play(mf, {10, 20, 210, 120});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 1u);
  // Logical x from 100 to 300 becomes 10 + 100 * 0.2 = 30 to 70, and y from 100 to 200 becomes 20
  // + 100 * 0.2 = 40 to 60. The four corners are listed clockwise from the top left.
  ExpectPoints(*paths[0], {{30, 40}, {70, 40}, {70, 60}, {30, 60}});
  EXPECT_FALSE(paths[0]->Brush.Null);
  EXPECT_EQ(paths[0]->Brush.Color, RGBColor(255, 0, 0));
  // No pen was selected, so the rectangle is outlined with the default one, which is visible and
  // black.
  EXPECT_TRUE(paths[0]->Pen.Visible());
  EXPECT_EQ(paths[0]->Pen.Color, 0u);
}

TEST(MetafilePlayer, EmfMappingModesAndWorldTransform) {
  // The reference device is 96 dpi and the frame 96 x 96 pixels, drawn at 192 x 192: two canvas
  // pixels a device pixel.
  struct TCase {
    const char* Name;
    TEmf Setup;
    TPointF Expected;  // where logical (100, 100) goes
  };
  std::vector<TCase> cases;
  cases.push_back({"text mode", TEmf(), {200, 200}});
  cases.push_back({"window origin", TEmf().Rec(10, {50, 25}), {100, 150}});
  // The window of 200 x 400 maps to a viewport of 20 x 20, so x scales by 0.1 and y by 0.05. The
  // point (100, 100) goes to device (10, 5) and, doubled, to (20, 10).
  cases.push_back({"anisotropic", TEmf().Rec(17, {8}).Rec(9, {200, 400}).Rec(11, {20, 20}), {20, 10}});
  // The same extents with equal scales: the smaller factor of 0.05 is used for both axes, which
  // gives device (5, 5) and canvas (10, 10).
  cases.push_back({"isotropic", TEmf().Rec(17, {7}).Rec(9, {200, 400}).Rec(11, {20, 20}), {10, 10}});
  // 0.01 mm units, y up: 100 units are 1 mm, 4 device pixels.
  cases.push_back({"himetric", TEmf().Rec(17, {3}), {8, -8}});
  {
    TBytes world;
    // The six values are M11, M12, M21, M22, Dx and Dy. For (100, 100) this gives x = 2 * 100 + 5
    // = 205 and y = 3 * 100 + 7 = 307, doubled on the canvas.
    for (float f : {2.0f, 0.0f, 0.0f, 3.0f, 5.0f, 7.0f}) PutF(world, f);
    cases.push_back({"world transform", TEmf().Raw(35, world), {2 * 205, 2 * 307}});
    TBytes shift;
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f}) PutF(shift, f);
    Put32(shift, 3);  // right multiply: after the scale
    // The shift of 10 is added after the scale, so x is 205 + 10 = 215. Applied before the scale
    // it would have given 2 * 110 + 5 = 225, so the expected value tells the two orders apart.
    cases.push_back({"modified world transform", TEmf().Raw(35, world).Raw(36, shift), {2 * 215, 2 * 307}});
  }
  // Not const, because the line to be measured is appended to each setup here, after the mapping
  // records that have to act on it.
  for (TCase& c : cases) {
    c.Setup.Rec(27, {0, 0}).Rec(54, {100, 100});  // MoveTo, LineTo
    TMetafile mf;
    ASSERT_TRUE(Parse(c.Setup.Bytes(), mf)) << c.Name;
    const TPictureCanvas canvas = Play(mf, {0, 0, 192, 192});
    const auto paths = canvas.Of(TPictureOp::Path);
    ASSERT_EQ(paths.size(), 1u) << c.Name;
    ASSERT_EQ(paths[0]->Points.size(), 2u) << c.Name;
    // Point 0 is the start set by MoveTo. Point 1 is the logical (100, 100) of the case.
    EXPECT_NEAR(paths[0]->Points[1].X, c.Expected.X, 0.05) << c.Name;
    EXPECT_NEAR(paths[0]->Points[1].Y, c.Expected.Y, 0.05) << c.Name;
  }
}

TEST(MetafilePlayer, PolygonsAndTheirFillMode) {
  TMetafile mf;
  TBytes poly;
  for (int v : {0, 0, 0, 0}) Put32(poly, v);  // bounds
  Put32(poly, 2);                            // two polygons
  Put32(poly, 7);                            // seven points
  Put32(poly, 3);
  Put32(poly, 4);
  // Record 91 stores its points as 16-bit pairs, unlike the 32-bit counts before them. The 14
  // values are the three corners of a triangle and the four of a square.
  for (int v : {0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 30, 30, 20, 30}) Put16(poly, v);
  ASSERT_TRUE(Parse(TEmf()
                        .Rec(39, {1, 0, 0x00FF00, 0})  // green brush in slot 1
                        .Rec(37, {1})
                        .Rec(37, {0x80000008})  // NULL_PEN
                        .Rec(19, {2})           // winding
                        .Raw(91, poly)
                        .Bytes({0, 0, 2540, 2540}),
                    mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 96, 96});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 1u);
  // Both polygons arrive in a single path call, because the fill rule has to see them together.
  // Drawn one at a time, overlapping polygons would be filled differently.
  ASSERT_EQ(paths[0]->Figures.size(), 2u);
  EXPECT_EQ(paths[0]->Figures[0].Count, 3u);
  EXPECT_EQ(paths[0]->Figures[1].Count, 4u);
  EXPECT_TRUE(paths[0]->Figures[1].Closed);
  EXPECT_TRUE(paths[0]->Winding);
  EXPECT_FALSE(paths[0]->Pen.Visible());
  EXPECT_EQ(paths[0]->Brush.Color, RGBColor(0, 255, 0));
}

TEST(MetafilePlayer, BadRecordsAreSkippedAndTheRestDrawn) {
  // Point counts past their record, a polygon count past the points, an object index past any
  // table, a degenerate window: each record is skipped or drawn harmlessly, the rest is drawn.
  TBytes longCount;
  for (int v : {0, 0, 0, 0}) Put32(longCount, v);
  // At eight bytes a point this is 2^33 bytes, which wraps to 0 in 32-bit arithmetic. A length
  // check made in 32 bits would therefore accept the record.
  Put32(longCount, 0x40000000);
  Put32(longCount, 5);
  TBytes polyPoly;
  for (int v : {0, 0, 0, 0}) Put32(polyPoly, v);
  Put32(polyPoly, 1);
  Put32(polyPoly, 1);
  Put32(polyPoly, 1000);  // a polygon of 1000 of the one point
  Put32(polyPoly, 0);
  TMetafile emf;
  ASSERT_TRUE(Parse(TEmf()
                        .Raw(3, longCount)
                        .Raw(8, polyPoly)
                        .Rec(38, {0xFFFFFFF0, 0, 1, 0, 0})  // CreatePen into slot 0xFFFFFFF0
                        .Rec(37, {0x7FFFFFFF})
                        .Rec(17, {8})
                        .Rec(9, {0, 0})  // zero window extent
                        .Rec(43, {0, 0, 10, 10})
                        .Bytes(),
                    emf));
  TMetafilePlayResult result;
  TPictureCanvas canvas = Play(emf, {0, 0, 96, 96}, &result);
  // Five odd records come before the rectangle and three of them are counted. Being tolerated and
  // being counted as skipped are different things.
  EXPECT_EQ(result.Skipped, 3u);
  EXPECT_EQ(canvas.Of(TPictureOp::Path).size(), 1u);

  TMetafile wmf;
  ASSERT_TRUE(Parse(TWmf()
                        .Rec(0x0324, {500, 1, 2})           // Polygon of 500 points with one given
                        .Rec(0x0538, {2, 3, 1000, 0, 0})    // PolyPolygon past its record
                        .Rec(0x012D, {9999})                // SelectObject of nothing
                        .Rec(0x0127, {-5})                  // RestoreDC without saves
                        .Rec(0x041B, {10, 10, 0, 0})
                        .Bytes(0),
                    wmf));
  canvas = Play(wmf, {0, 0, 10, 10}, &result);
  EXPECT_EQ(canvas.Of(TPictureOp::Path).size(), 1u);
  // Here two of the four odd records are counted. All the same the rectangle after them is drawn,
  // which the path count above confirms.
  EXPECT_EQ(result.Skipped, 2u);
}

TEST(MetafilePlayer, WmfObjectsTakeTheLowestFreeSlot) {
  // Pen red in 0, brush in 1; deleting 0 frees it for the blue pen that follows.
  TMetafile mf;
  ASSERT_TRUE(Parse(TWmf()
                        .Rec(0x02FA, {0, 1, 0, 0x00FF, 0})  // red pen
                        .Rec(0x02FC, {1, 0, 0, 0})          // null brush
                        .Rec(0x01F0, {0})
                        .Rec(0x02FA, {0, 1, 0, 0, 0x00FF})  // blue pen, slot 0 again
                        .Rec(0x012D, {0})
                        .Rec(0x012D, {1})
                        .Rec(0x041B, {10, 10, 0, 0})
                        .Bytes(2),
                    mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 10, 10});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 1u);
  // WMF create records carry no index, so the slot depends on what is free at that moment. If slot
  // 0 were not used again, the blue pen would need a third slot, which the table of two declared
  // in the header does not have, and selecting 0 would not find it.
  EXPECT_EQ(paths[0]->Pen.Color, RGBColor(0, 0, 255));
  EXPECT_TRUE(paths[0]->Brush.Null);
}

TEST(MetafilePlayer, SavedStatesComeBack) {
  TMetafile mf;
  TEmf emf;
  emf.Rec(38, {1, 0, 0, 0, 0x0000FF}).Rec(38, {2, 0, 0, 0, 0xFF0000});
  emf.Rec(37, {1}).Rec(33, {});                       // red pen, save
  emf.Rec(37, {2}).Rec(33, {});                       // blue pen, save
  for (int i = 0; i < 1000; ++i) emf.Rec(33, {});     // more saves than are kept
  // There are 1002 saves in all: two with a pen and 1000 without changes. Counting back 1002
  // reaches the very first, so the level has to be counted even for saves whose state was not
  // stored.
  emf.Rec(34, {-1002});                               // back to the red pen
  emf.Rec(27, {0, 0}).Rec(54, {5, 5});
  emf.Rec(34, {1});                                   // nothing saved any more: ignored
  emf.Rec(27, {0, 0}).Rec(54, {5, 5});
  ASSERT_TRUE(Parse(emf.Bytes(), mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 96, 96});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->Pen.Color, RGBColor(255, 0, 0));
  // The second line is still red: a restore with nothing saved leaves the current state as it is.
  EXPECT_EQ(paths[1]->Pen.Color, RGBColor(255, 0, 0));
}

TEST(MetafilePlayer, ClipRectanglesFollowTheRecords) {
  TMetafile mf;
  ASSERT_TRUE(Parse(TEmf()
                        .Rec(33, {})
                        .Rec(30, {10, 10, 50, 50})  // IntersectClipRect
                        .Rec(30, {20, 0, 96, 40})
                        .Rec(34, {-1})
                        .Bytes(),
                    mf));
  std::vector<TRect> clips;
  TMetafilePlayOptions options;
  const TRect outer{0, 0, 80, 80};
  // The options keep a pointer to the caller's rectangle, so it has to live until PlayMetafile
  // returns. The Play helper is not used here because it has no way to pass a clip.
  options.Clip = &outer;
  TPictureCanvas canvas;
  PlayMetafile(mf, canvas, {0, 0, 96, 96}, options);
  for (const TPictureOp* op : canvas.Of(TPictureOp::Clip)) clips.push_back(op->Rect);
  // The calls in order: the caller's clip, its intersection with the first record, then with the
  // second (20..50 by 10..40), the caller's clip again on restore, and once more when playback
  // ends, so the canvas is handed back with the clip it was given.
  const std::vector<TRect> expected{{0, 0, 80, 80}, {10, 10, 50, 50}, {20, 10, 50, 40}, {0, 0, 80, 80}, {0, 0, 80, 80}};
  EXPECT_EQ(clips, expected);
}

TEST(MetafilePlayer, ShapesAreFlattened) {
  TMetafile mf;
  ASSERT_TRUE(Parse(TWmf()
                        .Rec(0x0418, {100, 100, 0, 0})                      // Ellipse
                        .Rec(0x081A, {0, 50, 50, 100, 100, 100, 0, 0})      // Pie: from the right to the top
                        .Rec(0x061C, {20, 20, 100, 100, 0, 0})              // RoundRect
                        .Bytes(4, {0, 0, 100, 100, 1440}),
                    mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 100, 100});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 3u);
  // One unit is one pixel here, so the flattened outlines must stay inside the 100 x 100 box,
  // apart from a small rounding tolerance.
  for (const TPictureOp* p : paths) {
    for (const TPointF& pt : p->Points) {
      EXPECT_GE(pt.X, -0.01);
      EXPECT_LE(pt.X, 100.01);
      EXPECT_GE(pt.Y, -0.01);
      EXPECT_LE(pt.Y, 100.01);
    }
  }
  // An ellipse reaches the canvas as a polygon. A floor of 16 points rejects one that is too
  // coarse without fixing the exact number of segments.
  EXPECT_GE(paths[0]->Points.size(), 16u);
  // The pie: the arc counterclockwise from (100, 50) up to (50, 0), then the centre.
  const auto& pie = paths[1]->Points;
  EXPECT_NEAR(pie.front().X, 100, 0.01);
  EXPECT_NEAR(pie.front().Y, 50, 0.01);
  EXPECT_NEAR(pie[pie.size() - 2].X, 50, 0.01);
  EXPECT_NEAR(pie[pie.size() - 2].Y, 0, 0.01);
  EXPECT_NEAR(pie.back().X, 50, 0.01);
  EXPECT_NEAR(pie.back().Y, 50, 0.01);
  // The quarter lies in the upper right of the box. An arc taken the long way round, or in the
  // other direction, would have points with x below 50 or y above 50.
  for (const TPointF& p : pie) EXPECT_TRUE(p.X >= 49.99 && p.Y <= 50.01);
}

TEST(MetafilePlayer, EmfPathsAreFilledAndStroked) {
  TBytes bezier;
  for (int v : {0, 0, 0, 0}) Put32(bezier, v);
  Put32(bezier, 3);
  // Two control points and the end point. The curve starts at the current position, which MoveTo
  // set to (0, 0).
  for (int v : {0, 50, 50, 50, 50, 0}) Put32(bezier, v);
  TMetafile mf;
  ASSERT_TRUE(Parse(TEmf()
                        .Rec(59, {})           // BeginPath
                        .Rec(27, {0, 0})
                        .Raw(5, bezier)        // PolyBezierTo
                        .Rec(61, {})           // CloseFigure
                        .Rec(43, {60, 60, 80, 80})
                        .Rec(60, {})           // EndPath
                        .Rec(63, {0, 0, 0, 0})  // StrokeAndFillPath
                        .Bytes(),
                    mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 96, 96});
  const auto paths = canvas.Of(TPictureOp::Path);
  // Nothing is drawn while the path is being collected. The rectangle becomes its second figure,
  // and the final record draws both in one call.
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0]->Figures.size(), 2u);
  // More than the start and the three given points, so the curve was divided into line segments
  // and not passed on as control points.
  EXPECT_GT(paths[0]->Figures[0].Count, 4u);
  EXPECT_TRUE(paths[0]->Figures[0].Closed);
  EXPECT_EQ(paths[0]->Figures[1].Count, 4u);
  EXPECT_FALSE(paths[0]->Brush.Null);
  EXPECT_TRUE(paths[0]->Pen.Visible());
  // The first figure starts at index 0, so Count - 1 is its last point. That is the end of the
  // curve at (50, 0): closing the figure sets a flag and does not add the start point again.
  EXPECT_NEAR(paths[0]->Points[paths[0]->Figures[0].Count - 1].X, 50, 0.5);
}

// Builds the 92 bytes of a LOGFONTW: five 32-bit values, eight single bytes and a face name of 32
// UTF-16 units.
TBytes LogFontW(int height, int weight, int charSet, const std::u16string& face) {
  TBytes b;
  Put32(b, height);
  for (int v : {0, 0, 0, weight}) Put32(b, v);
  b.push_back(0);
  b.push_back(1);  // underline
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(charSet));
  for (int i = 0; i < 4; ++i) b.push_back(0);
  // The name always fills its 32 units, with zeros after the text. Names used here have to be
  // shorter than that to keep their terminator.
  for (size_t i = 0; i < 32; ++i) Put16(b, i < face.size() ? face[i] : 0);
  return b;
}

TEST(MetafilePlayer, TextGoesThroughTheFontsCodePage) {
  // ExtTextOutW of "Да!" in a Russian font, baseline aligned, with advances of 10 logical units.
  TBytes font;
  Put32(font, 1);
  const TBytes lf = LogFontW(-20, 700, 204, u"Arial");
  font.insert(font.end(), lf.begin(), lf.end());
  TBytes text;
  for (int v : {0, 0, 0, 0}) Put32(text, v);  // bounds
  Put32(text, 1);
  PutF(text, 1);
  PutF(text, 1);
  Put32(text, 30);
  Put32(text, 40);   // reference point
  Put32(text, 3);    // characters
  // Offsets count from the start of the record, including the eight bytes of type and size, which
  // Raw adds later. The fields written here take 68 bytes, hence 76.
  Put32(text, 76);   // string offset
  Put32(text, 0);    // options
  for (int v : {0, 0, 0, 0}) Put32(text, v);
  Put32(text, 84);   // advances offset
  // The final zero is not one of the three characters. It pads the string to eight bytes, so the
  // advances start on a multiple of four at 76 + 8 = 84.
  for (char16_t ch : {u'Д', u'а', u'!', u'\0'}) Put16(text, ch);
  for (int v : {10, 10, 10}) Put32(text, v);
  TMetafile mf;
  ASSERT_TRUE(Parse(TEmf().Raw(82, font).Rec(37, {1}).Rec(22, {24}).Rec(24, {0x0000FF}).Raw(84, text).Bytes(), mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 192, 192});
  const auto glyphs = canvas.Of(TPictureOp::Glyphs);
  ASSERT_EQ(glyphs.size(), 1u);
  // The UTF-16 text has been converted to code page 1251, which belongs to character set 204:
  // U+0414 is 0xC4 and U+0430 is 0xE0.
  EXPECT_EQ(glyphs[0]->Text, "\xC4\xE0!");
  EXPECT_EQ(glyphs[0]->CharSet, 204);
  // The frame is drawn at twice its size, so the height of 20 becomes 40, the reference point (30,
  // 40) becomes (60, 80), and each advance of 10 becomes 20.
  EXPECT_EQ(glyphs[0]->PixelHeight, 40);
  EXPECT_EQ(glyphs[0]->Color, RGBColor(255, 0, 0));
  EXPECT_EQ(glyphs[0]->Decorations, tdUnderline);
  EXPECT_NEAR(glyphs[0]->Origin.X, 60, 0.01);
  EXPECT_NEAR(glyphs[0]->Origin.Y, 80, 0.01);
  EXPECT_EQ(glyphs[0]->Advances, (std::vector<double>{20, 20, 20}));
  // Opaque background (the default mode): the text's box is filled first.
  const auto fills = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->Brush.Color, RGBColor(255, 255, 255));
}

TEST(MetafilePlayer, TextOfGlyphIndicesStillFillsItsOpaqueRectangle) {
  // ExtTextOut with ETO_OPAQUE | ETO_GLYPH_INDEX and two glyphs: the rectangle in the background
  // colour, no glyphs.
  TBytes text;
  for (int v : {0, 0, 0, 0}) Put32(text, v);
  Put32(text, 1);
  PutF(text, 1);
  PutF(text, 1);
  Put32(text, 5);
  Put32(text, 15);
  Put32(text, 2);     // glyphs
  Put32(text, 76);    // their offset
  Put32(text, 0x12);  // ETO_OPAQUE | ETO_GLYPH_INDEX
  for (int v : {5, 5, 25, 15}) Put32(text, v);
  Put32(text, 0);
  // Glyph numbers depend on the font file and are not characters, so there is no text to convert.
  // The values 36 and 72 must not show up as letters.
  for (int g : {36, 72}) Put16(text, g);
  TMetafile emf;
  ASSERT_TRUE(Parse(TEmf().Rec(25, {0x00FF00}).Raw(84, text).Bytes(), emf));
  TPictureCanvas canvas = Play(emf, {0, 0, 192, 192});
  auto fills = canvas.Of(TPictureOp::Fill);
  ASSERT_EQ(fills.size(), 1u);
  // The logical rectangle (5, 5, 25, 15) at two pixels a unit.
  EXPECT_EQ(fills[0]->Rect, (TRect{10, 10, 50, 30}));
  EXPECT_EQ(fills[0]->Color, RGBColor(0, 255, 0));
  EXPECT_TRUE(canvas.Of(TPictureOp::Glyphs).empty());

  TMetafile wmf;
  ASSERT_TRUE(Parse(TWmf()
                        .Rec(0x020C, {100, 100})
                        .Rec(0x0201, {0xFF00, 0})
                        .Rec(0x0A32, {15, 5, 2, 0x12, 5, 5, 25, 15, 0x4824})
                        .Bytes(),
                    wmf));
  canvas = Play(wmf, {0, 0, 100, 100});
  // Fetched again because the assignment above replaced the operations that the earlier pointers
  // referred to.
  fills = canvas.Of(TPictureOp::Fill);
  ASSERT_EQ(fills.size(), 1u);
  // The window and the destination are both 100 x 100, so the numbers stay as they are. The WMF
  // record holds this rectangle as left, top, right, bottom, although its reference point is
  // stored y first.
  EXPECT_EQ(fills[0]->Rect, (TRect{5, 5, 25, 15}));
  EXPECT_EQ(fills[0]->Color, RGBColor(0, 255, 0));
  EXPECT_TRUE(canvas.Of(TPictureOp::Glyphs).empty());
}

TEST(MetafilePlayer, WmfTextAlignmentAndCharacterSets) {
  struct TCase {
    const char* Name;
    int CharSet;
    uint16_t Align;
    std::string Bytes;
    std::string Expected;
    // The reference point is (100, 50). Top alignment puts the baseline at 50 + 8 = 58 and bottom
    // alignment at 50 - 2 = 48. Three characters are 15 wide, so centring starts at 100 - 7.5 =
    // 92.5 and right alignment at 85.
    double X, Y;  // the pen start and baseline (fake font: 10 pixels, advance 5, ascent 8)
  } cases[] = {
      {"top left", 0, 0, "Hello", "Hello", 100, 58},
      {"baseline centre", 0, 24 | 6, "Hey", "Hey", 92.5, 50},
      {"bottom right", 0, 8 | 2, "Hey", "Hey", 85, 48},
      {"Shift-JIS as Unicode, the characters no code page holds as '?'", 128, 0, "A\x82\xA0", "A?", 100, 58},
      {"Greek bytes kept", 161, 0, "\xE1\xE2", "\xE1\xE2", 100, 58},
  };
  for (const TCase& c : cases) {
    TBytes font = TWmf::Words({-10, 0, 0, 0, 400});
    // These eight bytes follow the five 16-bit fields of a WMF font, and the fourth of them is the
    // character set.
    for (int b : {0, 0, 0, c.CharSet, 0, 0, 0, 0}) font.push_back(static_cast<uint8_t>(b));
    for (char ch : std::string("Arial")) font.push_back(static_cast<uint8_t>(ch));
    font.push_back(0);
    TBytes text;
    Put16(text, static_cast<int>(c.Bytes.size()));
    for (char ch : c.Bytes) text.push_back(static_cast<uint8_t>(ch));
    // The string is padded to a whole word, because y and x after it are read as 16-bit values.
    // The padding is not included in the character count.
    if (text.size() % 2) text.push_back(0);
    Put16(text, 50);
    Put16(text, 100);
    TMetafile mf;
    ASSERT_TRUE(Parse(TWmf()
                          .Raw(0x02FB, font)
                          .Rec(0x012D, {0})
                          .Rec(0x0102, {1})  // transparent
                          .Rec(0x012E, {c.Align})
                          .Raw(0x0521, text)
                          .Bytes(1, {0, 0, 200, 200, 1440}),
                      mf))
        << c.Name;
    const TPictureCanvas canvas = Play(mf, {0, 0, 200, 200});
    EXPECT_EQ(canvas.AllText(), c.Expected) << c.Name;
    const auto glyphs = canvas.Of(TPictureOp::Glyphs);
    ASSERT_FALSE(glyphs.empty()) << c.Name;
    EXPECT_NEAR(glyphs[0]->Origin.X, c.X, 0.01) << c.Name;
    EXPECT_NEAR(glyphs[0]->Origin.Y, c.Y, 0.01) << c.Name;
    // In transparent mode no background box is drawn, so a path would mean that the mode had been
    // ignored.
    EXPECT_TRUE(canvas.Of(TPictureOp::Path).empty()) << c.Name;
  }
}

// ---- bitmaps ----

TBytes InfoHeader(int width, int height, int bits, int compression, int colors) {
  // Builds the 40-byte BITMAPINFOHEADER without palette or masks, which callers append. A negative
  // height marks rows stored from the top down. The image size and both resolutions are left at
  // zero.
  TBytes b;
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  for (int i = 0; i < 3; ++i) Put32(b, 0);
  Put32(b, colors);
  Put32(b, 0);
  return b;
}

TEST(Dib, DecodesEachDepthTopRowFirst) {
  struct TCase {
    const char* Name;
    TBytes Info, Bits;
    std::vector<uint32_t> Expected;  // 2 x 2, top row first
  };
  auto with = [](TBytes a, std::initializer_list<int> more) {
    for (int v : more) a.push_back(static_cast<uint8_t>(v));
    return a;
  };
  // For the colour masks, which follow the header as 32-bit values in the order red, green, blue.
  auto with32 = [](TBytes a, std::initializer_list<int64_t> more) {
    for (int64_t v : more) Put32(a, v);
    return a;
  };
  // Expected pixels are 32-bit ARGB with full alpha. Palette entries in the cases are stored as
  // blue, green, red and a spare byte, so {0, 0, 255, 0} is red.
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;
  const std::vector<TCase> cases = {
      {"1 bit, palette black and white", with(InfoHeader(2, 2, 1, 0, 2), {0, 0, 0, 0, 255, 255, 255, 0}),
       {0x40, 0, 0, 0, 0x80, 0, 0, 0}, {W, K, K, W}},
      {"4 bits", with(InfoHeader(2, 2, 4, 0, 3), {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}),
       {0x12, 0, 0, 0, 0x01, 0, 0, 0}, {R, G, G, B}},
      {"8 bits top-down", with(InfoHeader(2, -2, 8, 0, 2), {0, 0, 255, 0, 255, 0, 0, 0}), {0, 1, 0, 0, 1, 0, 0, 0},
       {R, B, B, R}},
      {"RLE8", with(InfoHeader(2, 2, 8, 1, 2), {0, 0, 255, 0, 255, 0, 0, 0}), {2, 0, 0, 0, 2, 1, 0, 1}, {B, B, R, R}},
      // Pixels that RLE skips are left transparent.
      {"RLE4 with a delta", with(InfoHeader(2, 2, 4, 2, 2), {0, 0, 255, 0, 255, 0, 0, 0}), {0, 2, 0, 1, 2, 0x10, 0, 1},
       {B, R, 0, 0}},
      {"16 bits 5-5-5", InfoHeader(2, 2, 16, 0, 0), {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, {B, W, R, G}},
      {"24 bits", InfoHeader(2, 2, 24, 0, 0), {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0},
       {R, W, B, G}},
      {"32 bits with masks", with32(InfoHeader(2, 2, 32, 3, 0), {0xFF, 0xFF00, 0xFF0000}),
       {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}, {B, K, R, G}},
  };
  // Rows are stored bottom first and padded to four bytes. In the 1-bit case 0x40 holds the bottom
  // pixels 0, 1 (black, white) and 0x80 the top pixels 1, 0 (white, black), hence W, K, K, W. In
  // the delta case the codes 0, 2, 0, 1 move up one row, so the bottom row is never written.
  for (const TCase& c : cases) {
    TBitmap bitmap;
    std::string error;
    ASSERT_TRUE(DecodeDib(c.Info, c.Bits, bitmap, &error)) << c.Name << ": " << error;
    EXPECT_EQ(bitmap.Width, 2) << c.Name;
    EXPECT_EQ(bitmap.Height, 2) << c.Name;
    EXPECT_EQ(bitmap.Pixels, c.Expected) << c.Name;
  }
}

TEST(Dib, DamagedAndHugeBitmapsAreRefused) {
  struct TCase {
    const char* Name;
    TBytes Info;
    // Number of zero bytes passed as pixel data. Ten 24-bit pixels take 30 bytes, padded to 32, so
    // ten rows less one byte is just too short.
    size_t Bits;
  } cases[] = {
      {"rows cut short", InfoHeader(10, 10, 24, 0, 0), 10 * 32 - 1},
      {"too many pixels", InfoHeader(1 << 14, (1 << 12) + 1, 1, 0, 0), 1 << 20},
      {"zero width", InfoHeader(0, 10, 24, 0, 0), 100},
      {"unknown depth", InfoHeader(2, 2, 7, 0, 0), 100},
      {"top-down RLE", InfoHeader(2, -2, 8, 1, 0), 100},
      {"palette past the header", InfoHeader(2, 2, 8, 0, 200), 100},
      {"JPEG inside", InfoHeader(2, 2, 24, 4, 0), 100},
      {"header cut short", TBytes{40, 0, 0, 0, 2, 0}, 100},
      {"unknown header size", [] { TBytes b = InfoHeader(2, 2, 24, 0, 0); b[0] = 20; return b; }(), 100},
  };
  for (const TCase& c : cases) {
    TBitmap bitmap;
    const TBytes bits(c.Bits, 0);
    std::string error;
    EXPECT_FALSE(DecodeDib(c.Info, bits, bitmap, &error)) << c.Name;
    EXPECT_FALSE(error.empty()) << c.Name;
    // A refusal must leave an empty bitmap and not a partly decoded one.
    EXPECT_TRUE(bitmap.Empty()) << c.Name;
  }
  // RLE that runs past its rows and columns stays inside the bitmap.
  TBitmap bitmap;
  TBytes info = InfoHeader(2, 2, 8, 1, 1);
  for (int v : {0, 0, 255, 0}) info.push_back(static_cast<uint8_t>(v));
  // Runs of 255 pixels in rows of two, a delta of (255, 255), another run after it, and a literal
  // run that promises five pixels with three bytes left. RLE damage is tolerated, so decoding
  // succeeds with the four pixels that the header announced.
  EXPECT_TRUE(DecodeDib(info, TBytes{255, 0, 0, 2, 255, 255, 255, 0, 0, 5, 1, 2, 3}, bitmap));
  EXPECT_EQ(bitmap.Pixels.size(), 4u);
}

TEST(MetafilePlayer, DibRecordsDrawTheirBitmaps) {
  // StretchDIBits of a 2 x 2 bottom-up bitmap to (10, 10) 20 x 20 logical units.
  TBytes rec;
  for (int v : {0, 0, 0, 0}) Put32(rec, v);
  for (int v : {10, 10, 0, 0, 2, 2}) Put32(rec, v);
  const TBytes info = InfoHeader(2, 2, 24, 0, 0);
  const TBytes bits{255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  // As in the other records, offsets include the eight bytes of type and size. The 40-byte header
  // at 80 puts the pixels at 120.
  Put32(rec, 80);  // header offset, after the 80 bytes of the record's fields
  Put32(rec, static_cast<int64_t>(info.size()));
  Put32(rec, static_cast<int64_t>(80 + info.size()));
  Put32(rec, static_cast<int64_t>(bits.size()));
  Put32(rec, 0);
  Put32(rec, 0x00CC0020);
  Put32(rec, 20);
  Put32(rec, 20);
  rec.insert(rec.end(), info.begin(), info.end());
  rec.insert(rec.end(), bits.begin(), bits.end());
  // The same bitmap through WMF StretchDIB, mirrored by a negative width.
  TBytes wmfRec = TWmf::Words({0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, -20, 10, 30});
  wmfRec.insert(wmfRec.end(), info.begin(), info.end());
  wmfRec.insert(wmfRec.end(), bits.begin(), bits.end());

  TMetafile emf, wmf;
  ASSERT_TRUE(Parse(TEmf().Raw(81, rec).Bytes(), emf));
  ASSERT_TRUE(Parse(TWmf().Raw(0x0F43, wmfRec).Bytes(1, {0, 0, 96, 96, 1440}), wmf));
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;
  struct TCase {
    const char* Name;
    // A reference, so the metafiles declared above have to outlive the table.
    const TMetafile& Mf;
    std::vector<uint32_t> Pixels;
  } cases[] = {{"EMF", emf, {R, W, B, G}}, {"WMF mirrored", wmf, {W, R, G, B}}};
  for (const TCase& c : cases) {
    const TPictureCanvas canvas = Play(c.Mf, {0, 0, 96, 96});
    const auto bitmaps = canvas.Of(TPictureOp::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u) << c.Name;
    // The WMF gives x = 30 and width -20, so it covers 10 to 30, the same area as the EMF. The
    // canvas receives a normalised rectangle, and the mirroring shows up as swapped pixels within
    // each row.
    EXPECT_EQ(bitmaps[0]->Rect, (TRect{10, 10, 30, 30})) << c.Name;
    EXPECT_EQ(bitmaps[0]->Image.Pixels, c.Pixels) << c.Name;
  }
}

TEST(MetafilePlayer, MonochromePatternsAndAlphaBlend) {
  // A monochrome brush of 8 x 8 with a quarter of its bits set: 0 bits in the text colour (blue),
  // 1 bits in the background colour (white).
  const TBytes monoInfo = InfoHeader(8, 8, 1, 0, 0);
  TBytes mono;
  for (int64_t v : std::initializer_list<int64_t>{1, 2, 32, static_cast<int64_t>(monoInfo.size()),
                                                  static_cast<int64_t>(32 + monoInfo.size()), 32})
    Put32(mono, v);
  mono.insert(mono.end(), monoInfo.begin(), monoInfo.end());
  // Each row is one byte of pixels and three of padding. The four odd rows have four bits set
  // each: 16 of 64, the quarter mentioned above.
  for (int row = 0; row < 8; ++row)
    for (int b : {row % 2 ? 0xF0 : 0x00, 0, 0, 0}) mono.push_back(static_cast<uint8_t>(b));
  // AlphaBlend of one 32-bit pixel, red at half alpha premultiplied, with per-pixel alpha.
  TBytes blend;
  for (int v : {0, 0, 0, 0}) Put32(blend, v);
  // The fifth value is the blend function: its upper bytes are 0xFF for the constant alpha, which
  // changes nothing, and 1 for a source with alpha in each pixel.
  for (int64_t v : {0, 0, 10, 10, 0x01FF0000, 0, 0}) Put32(blend, v);
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutF(blend, f);
  const TBytes info = InfoHeader(1, 1, 32, 0, 0);
  for (int64_t v : std::initializer_list<int64_t>{0, 0, 108, static_cast<int64_t>(info.size()),
                                                  static_cast<int64_t>(108 + info.size()), 4, 1, 1})
    Put32(blend, v);
  blend.insert(blend.end(), info.begin(), info.end());
  for (int b : {0, 0, 0x80, 0x80}) blend.push_back(static_cast<uint8_t>(b));
  TMetafile mf;
  ASSERT_TRUE(Parse(TEmf().Rec(24, {0xFF0000}).Rec(25, {0xFFFFFF}).Raw(93, mono).Rec(37, {1}).Rec(43, {0, 0, 10, 10})
                        .Raw(114, blend).Bytes(),
                    mf));
  const TPictureCanvas canvas = Play(mf, {0, 0, 96, 96});
  const auto paths = canvas.Of(TPictureOp::Path);
  ASSERT_EQ(paths.size(), 1u);
  // The pattern is reduced to its average colour: a quarter white and three quarters blue gives
  // 255 / 4 = 63.75, rounded to 64, for red and green, while blue is 255 in both.
  EXPECT_EQ(paths[0]->Brush.Color, RGBColor(64, 64, 255));
  const auto bitmaps = canvas.Of(TPictureOp::Bitmap);
  ASSERT_EQ(bitmaps.size(), 1u);
  // The source is premultiplied and the bitmap is not: red 0x80 at alpha 0x80 is divided by the
  // alpha and becomes 0xFF, and the alpha itself is kept.
  EXPECT_EQ(bitmaps[0]->Image.Pixels, std::vector<uint32_t>{0x80FF0000});
}

// ---- the corpus ----

std::vector<std::filesystem::path> CorpusFiles(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path dir = std::filesystem::path(QM_TEST_CORPUS) / folder;
  // With an error code a folder that does not exist gives an empty range and no exception. The
  // result is then empty, and the tests skip themselves.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file() && (e.path().extension() == ".wmf" || e.path().extension() == ".emf")) out.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the output and the first failure the same
  // from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

TBytes FileBytes(const std::filesystem::path& path) {
  const std::string s = test::ReadAll(path.string());
  return TBytes(s.begin(), s.end());
}

TEST(MetafileCorpus, EveryMetafileParsesAndPlays) {
  const auto files = CorpusFiles("metafiles");
  if (files.empty()) GTEST_SKIP() << "no metafiles in " << QM_TEST_CORPUS << "/metafiles";
  for (const auto& path : files) {
    TMetafile mf;
    std::string error;
    ASSERT_TRUE(Parse(FileBytes(path), mf, &error)) << path.filename() << ": " << error;
    int32_t w = 0, h = 0;
    // Each picture is played at its natural size, which also checks that a usable size can be
    // derived from real headers.
    mf.NaturalSize(96, w, h);
    TMetafilePlayResult result;
    const TPictureCanvas canvas = Play(mf, {0, 0, w, h}, &result);
    // Clip calls are left out, since a picture that just sets clips would show nothing.
    const size_t drawn = canvas.Count[TPictureOp::Path] + canvas.Count[TPictureOp::Bitmap] +
                         canvas.Count[TPictureOp::Glyphs] + canvas.Count[TPictureOp::Fill];
    EXPECT_GT(result.Played, 0u) << path.filename();
    EXPECT_GT(drawn, 0u) << path.filename();
    std::printf("%-45s %5d x %-5d records %6zu, skipped %5u, drawn %6zu\n", path.filename().c_str(), w, h,
                mf.Records().size(), result.Skipped, drawn);
  }
}

TEST(MetafileCorpus, TextOfTheCorpusIsDrawn) {
  struct TCase {
    const char* File;
    const char* Text;
  } cases[] = {
      {"poi__SimpleEMF_mac.emf", "Tika http://incubator.apache.org"},
      {"tika__testEMF_zero_coords.emf", "Presentation title 13"},
      {"tika__testEMF_iconOnlyLongFilename.emf", "some word doc with"},
  };
  for (const TCase& c : cases) {
    const auto path = std::filesystem::path(QM_TEST_CORPUS) / "metafiles" / c.File;
    // Skipping ends the whole test, so the cases after the absent file are not run either.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << path;
    TMetafile mf;
    ASSERT_TRUE(Parse(FileBytes(path), mf)) << c.File;
    const TPictureCanvas canvas = Play(mf, {0, 0, 500, 500});
    std::string text = canvas.AllText();
    // A picture may break its text into runs and leave gaps by position instead of with blanks.
    // Removing the blanks on both sides compares just the characters and their order.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    std::string wanted = c.Text;
    wanted.erase(std::remove(wanted.begin(), wanted.end(), ' '), wanted.end());
    EXPECT_NE(text.find(wanted), std::string::npos) << c.File << ": " << canvas.AllText();
  }
}

TEST(MetafileCorpus, DamagedMetafilesAreRefusedOrPlayedSafely) {
  const auto files = CorpusFiles("metafiles/bad");
  if (files.empty()) GTEST_SKIP() << "no metafiles in " << QM_TEST_CORPUS << "/metafiles/bad";
  for (const auto& path : files) {
    TMetafile mf;
    std::string error;
    // Either outcome is accepted, because the parser may find a file readable in spite of its
    // damage. The test fails through a crash or an exception, and the printed lines show which way
    // each file went.
    if (Parse(FileBytes(path), mf, &error)) {
      Play(mf, {0, 0, 300, 300});
      std::printf("%s: played\n", path.filename().c_str());
    } else {
      std::printf("%s: refused (%s)\n", path.filename().c_str(), error.c_str());
    }
  }
}

}  // namespace
}  // namespace qm
