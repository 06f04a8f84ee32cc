// The Windows Write reader: the corpus files' text and formatting, pictures, MS-DOS Word files
// refused, and damaged files refused or read safely.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "formats/WriteReader.h"
#include "platform/CodePages.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "tests/DocumentText.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::DocumentText;
using test::FoldSpace;

const fs::path kCorpus = fs::path(QM_TEST_CORPUS) / "wri";

// The span only points into the string, so the string must outlive both the span and a reader
// built on it. That is why callers keep the file's bytes in a named variable instead of passing a
// temporary.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class WriteReaderTest : public ::testing::Test {
protected:
  // Reads bytes into Doc; false with Error set when refused.
  bool Read(const std::string& bytes, const std::string& name = "test.wri") {
    // The reader lives only for this call, so its result is copied into the fixture whether or not
    // the read succeeded. Tests can then print Result.ErrorMessage after a refusal.
    TWriteReader reader(Bytes(bytes), TWriteReadOptions{name});
    const bool ok = reader.Read(Doc);
    Result = reader.Result();
    return ok;
  }
  // Without the corpus directory this returns false and leaves Result as it was, which looks like
  // a refused file. Tests therefore use REQUIRE_CORPUS first, so that missing data gives a skip
  // and not a failure.
  bool ReadCorpus(const std::string& name) {
    if (!fs::is_directory(kCorpus)) return false;
    return Read(test::ReadAll((kCorpus / name).string()), name);
  }
  // The paragraph whose text starts with `start`, or -1.
  int32_t ParagraphStarting(const std::string& start) const {
    for (int32_t i = 0; i < Doc.ParagraphCount(); ++i)
      if (Doc.GetParagraphs(i).PlainText.View().starts_with(start)) return i;
    return -1;
  }
  // The attributes of the first character of `word` in paragraph `par`.
  TCharAttrs AttrsOf(int32_t par, const std::string& word) const {
    // The search takes the first occurrence of the word, so a test must pick text whose first
    // match lies in the run it means. A word at offset 6 is asked for at caret position 7. A
    // missing word is reported as a failure and position 0 is used, so the lookup still has a
    // valid argument.
    const TParagraph& p = Doc.GetParagraphs(par);
    const size_t at = p.PlainText.View().find(word);
    EXPECT_NE(at, std::string::npos) << word;
    // The attributes of the character before a caret position.
    return p.CharAttrsAtConst(static_cast<int32_t>(at == std::string::npos ? 0 : at + 1));
  }
  std::string FontName(int32_t font) const {
    // An index outside the registered fonts gives "?", so a wrong index shows up as a readable
    // mismatch in the comparison and not as an access out of range.
    return font >= 0 && font < Fonts.RegisteredFontCount() ? Fonts.GetRegisteredFonts(font).Name : "?";
  }

  // Members are built in the order declared, and the font manager takes the backend in its
  // constructor, so Backend has to stay above Fonts.
  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TDocument Doc{true};
  TWriteReadResult Result;
};

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave only the helper, and the test would run on without its files.
#define REQUIRE_CORPUS() \
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no Write corpus at " << kCorpus << " (optional test data)"

TEST_F(WriteReaderTest, SyntheticFilesReadTheirText) {
  REQUIRE_CORPUS();
  for (const char* name : {"synthetic__runs", "synthetic__paragraphs", "synthetic__pages", "synthetic__header_picture"}) {
    TDocument doc(true);
    const std::string bytes = test::ReadAll((kCorpus / (std::string(name) + ".wri")).string());
    TWriteReader reader(Bytes(bytes));
    ASSERT_TRUE(reader.Read(doc)) << name << ": " << reader.Result().ErrorMessage;
    // The expected text lies beside the file under the same name with .txt. Both sides go through
    // FoldSpace, so differences in line ends and spacing do not fail the comparison.
    const std::string expected = test::ReadAll((kCorpus / (std::string(name) + ".txt")).string());
    EXPECT_EQ(FoldSpace(DocumentText(doc, Fonts)), FoldSpace(expected)) << name;
  }
}

TEST_F(WriteReaderTest, CharacterRunsKeepTheirFormatting) {
  REQUIRE_CORPUS();
  ASSERT_TRUE(ReadCorpus("synthetic__runs.wri")) << Result.ErrorMessage;
  ASSERT_EQ(Result.Fonts.size(), 3u);
  const int32_t first = ParagraphStarting("Plain");
  ASSERT_GE(first, 0);
  EXPECT_EQ(AttrsOf(first, "Plain")[caBold], 0);
  EXPECT_EQ(AttrsOf(first, "bold")[caBold], 1);
  EXPECT_EQ(AttrsOf(first, "italic")[caItalic], 1);
  EXPECT_EQ(AttrsOf(first, "underlined")[caUnderline], 1);
  const TCharAttrs boldItalic = AttrsOf(first, "bold italic");
  // The two flags are added so that one check covers both: the sum is 2 when bold and italic are
  // each 1, and a run that lost either one gives 1.
  EXPECT_EQ(boldItalic[caBold] + boldItalic[caItalic], 2);
  EXPECT_EQ(FontName(AttrsOf(first, "Plain")[caFont]), "Times New Roman");

  const int32_t arial = ParagraphStarting("Arial");
  ASSERT_GE(arial, 0);
  EXPECT_EQ(FontName(AttrsOf(arial, "Arial")[caFont]), "Arial");
  EXPECT_EQ(AttrsOf(arial, "Arial")[caSize], 28);
  // The character after the digit tells the two 2s of the paragraph apart: "2O" finds one and "2."
  // the other. Only the digit's own attributes are read, and "O and" shows that the script setting
  // ends right after the first one.
  EXPECT_EQ(AttrsOf(arial, "2O")[caScript], 2);
  EXPECT_EQ(AttrsOf(arial, "O and")[caScript], 0);
  EXPECT_EQ(AttrsOf(arial, "2.")[caScript], 1);

  const int32_t courier = ParagraphStarting("Courier");
  ASSERT_GE(courier, 0);
  EXPECT_EQ(FontName(AttrsOf(courier, "Courier")[caFont]), "Courier New");
  EXPECT_EQ(AttrsOf(courier, "Courier")[caSize], 20);
  EXPECT_FALSE(Result.DataLoss);
}

TEST_F(WriteReaderTest, ParagraphFormattingAndTabs) {
  REQUIRE_CORPUS();
  ASSERT_TRUE(ReadCorpus("synthetic__paragraphs.wri")) << Result.ErrorMessage;
  struct TCase {
    const char* Start;
    // Positions are in twips, 1440 to the inch. A hanging indent is a left indent with a negative
    // first indent: 1440 and -720 start the first line at 720. With the multiplier at 1, spacing
    // 240 is a single line and 480 a double one.
    int32_t Alignment, Left, Right, First, Spacing;
  } cases[] = {
      {"Paragraph formatting", 1, 0, 0, 0, 240},
      {"This justified", 3, 720, 720, 0, 240},
      {"Right aligned", 2, 0, 0, 0, 240},
      {"Hanging indent", 0, 1440, 0, -720, 240},
      {"Double line spacing", 0, 0, 0, 0, 480},
  };
  for (const auto& c : cases) {
    const int32_t i = ParagraphStarting(c.Start);
    ASSERT_GE(i, 0) << c.Start;
    const TParAttrs& a = Doc.GetParagraphs(i).Attrs;
    EXPECT_EQ(a[paAlignment], c.Alignment) << c.Start;
    EXPECT_EQ(a[paLeftIndent], c.Left) << c.Start;
    EXPECT_EQ(a[paRightIndent], c.Right) << c.Start;
    EXPECT_EQ(a[paFirstIndent], c.First) << c.Start;
    EXPECT_EQ(a[paLineSpacing], c.Spacing) << c.Start;
    EXPECT_EQ(a[paLineSpacingMult], 1) << c.Start;
  }
  const int32_t item = ParagraphStarting("Item");
  ASSERT_GE(item, 0);
  // The paragraph holds only an index into the document's tab manager. The index is checked with
  // IsTable before the table is fetched, and the count before the stops are read.
  const int32_t table = Doc.GetParagraphs(item).Attrs[paTabTable];
  ASSERT_TRUE(Doc.TabManager.IsTable(table));
  const TTabTable& tabs = Doc.TabManager.GetTabTables(table);
  ASSERT_EQ(tabs.Count(), 2);
  EXPECT_EQ(TabPosition(tabs.GetTabStops(0)), 1440);
  EXPECT_EQ(TabKind(tabs.GetTabStops(0)), tkLeft);
  EXPECT_EQ(TabPosition(tabs.GetTabStops(1)), 4320);
  EXPECT_EQ(TabKind(tabs.GetTabStops(1)), tkDecimal);
  bool pageBreak = false;
  for (int32_t i = 0; i < Doc.ParagraphCount(); ++i)
    pageBreak |= Doc.GetParagraphs(i).PlainText.View().find(static_cast<char>(skPageBreak)) != std::string::npos;
  EXPECT_TRUE(pageBreak);
}

// Runs on different pages with the same property offset have their own properties.
TEST_F(WriteReaderTest, RunsAcrossPropertyPagesKeepTheirOwnProperties) {
  REQUIRE_CORPUS();
  ASSERT_TRUE(ReadCorpus("synthetic__pages.wri")) << Result.ErrorMessage;
  int lines = 0;
  for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) {
    const std::string text(Doc.GetParagraphs(i).PlainText.View());
    if (text.rfind("Line ", 0) != 0) continue;
    ++lines;
    const TCharAttrs a = Doc.GetParagraphs(i).CharAttrsAtConst(0);
    // The line's own words say which formatting it should have, so a property taken from the wrong
    // page shows up as a mismatch between text and attributes.
    const bool bold = text.find("bold") != std::string::npos;
    const bool italic = text.find("italic") != std::string::npos;
    EXPECT_EQ(a[caBold], bold ? 1 : 0) << text;
    EXPECT_EQ(a[caItalic], italic ? 1 : 0) << text;
  }
  // Without this count the test would also pass if no paragraph began with "Line " and the loop
  // had checked nothing.
  EXPECT_EQ(lines, 60);
}

TEST_F(WriteReaderTest, RunningHeadsAreSkippedAndMetafilesKept) {
  REQUIRE_CORPUS();
  ASSERT_TRUE(ReadCorpus("synthetic__header_picture.wri")) << Result.ErrorMessage;
  EXPECT_TRUE(Doc.GetParagraphs(0).PlainText.View().starts_with("Body starts here"));
  EXPECT_TRUE(Result.DataLoss);  // the heads' text
  ASSERT_EQ(Doc.Embedded.size(), 1u);
  const TEmbeddedData& e = Doc.Embedded[0];
  EXPECT_EQ(e.PictureKind, pkWmf);
  EXPECT_EQ(e.MappingMode, 8);
  EXPECT_EQ(e.GoalWidth, 2880);
  EXPECT_EQ(e.GoalHeight, 1440);
  EXPECT_EQ(e.Width, 1000);
  EXPECT_EQ(e.Height, 500);
  EXPECT_EQ(e.ScaleX, 100);
  EXPECT_EQ(e.PictureData.size(), 96u);
  const TParagraph& picture = Doc.GetParagraphs(1);
  // The paragraph's text includes its end mark, so a picture standing alone makes exactly two
  // characters. A leftover byte of picture data in the text would break the match.
  const std::string pictureAlone{static_cast<char>(skPicture), static_cast<char>(skParagraphEnd)};
  EXPECT_EQ(picture.PlainText.View(), pictureAlone);
  EXPECT_EQ(picture.Attrs[paAlignment], 1);
  // Font index 1 with no font table: the default font.
  const int32_t after = ParagraphStarting("Text after");
  ASSERT_GE(after, 0);
  EXPECT_EQ(AttrsOf(after, "Text")[caFont], ProgramDefaultCharAttrs()[caFont]);
}

// ---- hand-built files ----

void Put16(std::string& s, size_t at, unsigned v) {
  // The low byte goes first, so 0xBE31 is stored as 31 BE. The string is overwritten in place and
  // never grown, so both bytes must already exist.
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

struct TRun {
  // Limits are offsets from the start of the file, where the text begins at 128, and they are
  // exclusive. A run starts where the one before it ended, so a limit of 131 on the first run
  // covers the first three characters.
  uint32_t Lim;      // 0: the end of the text
  std::string Prop;  // empty: the defaults
};

// A Write file: header, text, one character page, one paragraph page, a font table page.
struct TWriteFile {
  // These 7 bytes end at offset 135. Padded to whole pages, the character page then starts at 256,
  // the paragraph page at 384 and the font table at 512; the damage test patches bytes at those
  // offsets.
  std::string Text = "Hello\r\n";
  std::vector<TRun> Chars{{0, ""}};
  std::vector<TRun> Pars{{0, ""}};
  std::vector<std::string> FontNames{"Arial"};

  // Builds one 128-byte page: the first text offset, then 6-byte entries growing up from byte 4,
  // properties growing down from byte 127, and the run count in byte 127 itself. Callers must keep
  // runs and properties small enough that the two areas do not meet.
  static std::string Page(uint32_t fcFirst, const std::vector<TRun>& runs, uint32_t fcMac) {
    std::string page(128, '\0');
    Put32(page, 0, fcFirst);
    size_t propEnd = 127;
    for (size_t i = 0; i < runs.size(); ++i) {
      Put32(page, 4 + 6 * i, runs[i].Lim ? runs[i].Lim : fcMac);
      if (runs[i].Prop.empty()) {
        Put16(page, 8 + 6 * i, 0xFFFF);
        continue;
      }
      // A property takes one length byte plus its data, and its stored offset counts from byte 4
      // of the page. For a first property of 3 bytes, propEnd becomes 123, the data fills 124 to
      // 126, and the entry holds 119.
      propEnd -= runs[i].Prop.size() + 1;
      page[propEnd] = static_cast<char>(runs[i].Prop.size());
      page.replace(propEnd + 1, runs[i].Prop.size(), runs[i].Prop);
      Put16(page, 8 + 6 * i, static_cast<unsigned>(propEnd - 4));
    }
    page[127] = static_cast<char>(runs.size());
    return page;
  }

  std::string Build() const {
    std::string f(128, '\0');
    Put16(f, 0, 0xBE31);
    Put16(f, 4, 0xAB00);
    const uint32_t fcMac = static_cast<uint32_t>(128 + Text.size());
    Put32(f, 14, fcMac);
    f += Text;
    // Rounds up to a whole page: 135 becomes 256, while a size that is already a multiple of 128
    // stays. Pages are addressed by number, so they have to start on such a boundary.
    f.resize((f.size() + 127) / 128 * 128, '\0');
    // At this point the file ends where the character page will go, so the paragraph page is one
    // further on. With the default text that is 256 / 128 + 1 = 3.
    const unsigned pnPara = static_cast<unsigned>(f.size() / 128) + 1;
    f += Page(128, Chars, fcMac);
    f += Page(128, Pars, fcMac);
    const unsigned pnFfntb = pnPara + 1;
    std::string table(128, '\0');
    Put16(table, 0, static_cast<unsigned>(FontNames.size()));
    size_t at = 2;
    for (const auto& name : FontNames) {
      // The length word counts the byte before the name, the name and its terminating zero, but
      // not itself. "Arial" therefore stores 7 and moves the position on by 9. The zero is already
      // there from the page's initial fill.
      Put16(table, at, static_cast<unsigned>(name.size() + 2));
      table[at + 2] = 2;
      table.replace(at + 3, name.size(), name);
      at += name.size() + 4;
    }
    f += table;
    // The first field gets the paragraph page and the other five the font table page, so no pages
    // lie between the two.
    for (size_t field = 18; field <= 28; field += 2) Put16(f, field, field == 18 ? pnPara : pnFfntb);
    Put16(f, 96, pnFfntb + 1);
    return f;
  }
};

std::string Chp(uint8_t b1, uint8_t size) { return std::string{'\x01', static_cast<char>(b1), static_cast<char>(size)}; }

// A picture paragraph's property (rhc bit 4).
std::string PicturePap() {
  // Seventeen bytes is just enough to reach byte 16, where the picture flag sits.
  std::string p(17, '\0');
  p[0] = 61;
  p[16] = 0x10;
  return p;
}

std::string PictureHeader(unsigned mm, uint32_t cbSize) {
  std::string h(40, '\0');
  Put16(h, 0, mm);
  // The size counts the data after the 40-byte header and not the header itself; callers append
  // that data themselves.
  Put32(h, 32, cbSize);
  Put16(h, 36, 1000);
  Put16(h, 38, 1000);
  return h;
}

TEST_F(WriteReaderTest, BitmapsBecomeDibsAndObjectsAreDropped) {
  std::string bitmap = PictureHeader(0xE3, 4);
  Put16(bitmap, 18, 8);  // 8 x 2 pixels, one bit each, rows of 2 bytes
  Put16(bitmap, 20, 2);
  Put16(bitmap, 22, 2);
  bitmap[24] = 1;
  bitmap[25] = 1;
  // The explicit length is needed because the literal contains zero bytes, at which a plain
  // conversion from a C string would stop.
  bitmap += std::string("\xF0\x00\x0F\x00", 4);
  const std::string object = PictureHeader(0xE4, 2) + "xx";
  TWriteFile w;
  w.Text = "A\r\n" + bitmap + object + "B\r\n";
  const uint32_t bitmapEnd = static_cast<uint32_t>(128 + 3 + bitmap.size());
  const uint32_t objectEnd = bitmapEnd + static_cast<uint32_t>(object.size());
  // Picture bytes sit in the text stream, and only the paragraph runs set them apart. The limits
  // are 131 after "A", 175 after the 44 bytes of bitmap, 217 after the 42 bytes of object, and
  // then the end of the text.
  w.Pars = {{128 + 3, ""}, {bitmapEnd, PicturePap()}, {objectEnd, PicturePap()}, {0, ""}};
  ASSERT_TRUE(Read(w.Build())) << Result.ErrorMessage;
  ASSERT_EQ(Doc.Embedded.size(), 1u);
  const TEmbeddedData& e = Doc.Embedded[0];
  EXPECT_EQ(e.PictureKind, pkDib);
  EXPECT_EQ(e.Width, 8);
  EXPECT_EQ(e.Height, 2);
  // The header gives no goal size, so it has to come from the pixels: 8 pixels at 15 twips each
  // make 120.
  EXPECT_EQ(e.GoalWidth, 120);
  EXPECT_EQ(e.PictureData.size(), 40u + 8u + 8u);  // header, two colours, two rows of 4 bytes
  EXPECT_TRUE(Result.DataLoss);  // the object
  EXPECT_EQ(FoldSpace(DocumentText(Doc, Fonts)), "A B");
}

TEST_F(WriteReaderTest, DamagedFilesAreRefusedOrReadSafely) {
  const TWriteFile plain;
  const std::string good = plain.Build();
  // The undamaged file must read first; otherwise the refusals below could come from the builder
  // and not from the damage.
  ASSERT_TRUE(Read(good)) << Result.ErrorMessage;
  const size_t charPage = 256, parPage = 384, fontPage = 512;

  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Refused;  // part of the message, null when the file reads
  };
  std::vector<TCase> cases;
  auto with = [&](size_t at, unsigned v, bool wide = false) {
    std::string s = good;
    wide ? Put32(s, at, v) : Put16(s, at, v);
    return s;
  };
  {
    TWriteFile w;
    w.Chars = {{128 + 3, Chp(1, 24)}, {0, ""}};
    std::string s = w.Build();
    // Offsets count from byte 4 of the page, so 200 points at byte 204 of a 128-byte page. In the
    // second variant 120 points at byte 124, which is inside, but a length of 40 there runs well
    // past the end.
    Put16(s, charPage + 8, 200);  // the first run's property past its page
    cases.push_back({"property offset past the page", s, "property outside its page"});
    Put16(s, charPage + 8, 120);  // inside, but its length runs past the page
    s[charPage + 124] = 40;
    cases.push_back({"property length past the page", s, "property outside its page"});
  }
  {
    TWriteFile w;
    w.Chars = {{128 + 4, ""}, {128 + 2, ""}, {0, ""}};
    cases.push_back({"limits going backwards", w.Build(), "do not advance"});
    w.Chars = {{128 + 4, ""}, {128 + 4, ""}, {0, ""}};
    cases.push_back({"limits standing still", w.Build(), "do not advance"});
  }
  cases.push_back({"too many runs on a page", [&] {
                     std::string s = good;
                     // Twenty entries end at byte 4 + 20 * 6 = 124 and still fit below the count
                     // in byte 127. Twenty-one would need 130.
                     s[parPage + 127] = 21;
                     return s;
                   }(),
                   "too many runs"});
  cases.push_back({"text end past the file", with(14, 0x10000, true), "ends outside the file"});
  // Page 1 starts at byte 128, which is where the text begins.
  cases.push_back({"paragraph pages inside the text", with(18, 1), "inside the text"});
  cases.push_back({"shorter than a page", good.substr(0, 100), "shorter than its header"});
  {
    std::string s = good;
    Put16(s, fontPage + 2, 200);  // a name without terminator running to the end of the file
    for (size_t i = fontPage + 5; i < s.size(); ++i) s[i] = 'N';
    cases.push_back({"font name without terminator", s, nullptr});
  }
  {
    TWriteFile w;
    // The size is close to the largest signed 32-bit value. Added to the data's offset, 168, it no
    // longer fits in a signed 32-bit number, so this also tries the arithmetic of the bounds
    // check.
    const std::string header = PictureHeader(0x88, 0x7FFFFFF0);
    w.Text = header + "\r\n";
    w.Pars = {{128 + 40, PicturePap()}, {0, ""}};
    cases.push_back({"picture size past the end of the file", w.Build(), "past the end of the file"});
    // The 100 bytes asked for do exist in the file, but the paragraph ends 60 bytes into the text
    // and leaves 20 after the header. Only a check against the paragraph can refuse this one.
    w.Text = PictureHeader(0x88, 100) + std::string(200, '\0');
    w.Pars = {{128 + 60, PicturePap()}, {0, ""}};
    cases.push_back({"picture size past its paragraph", w.Build(), "past its paragraph"});
  }

  for (const auto& c : cases) {
    TDocument doc(true);
    TWriteReader reader(Bytes(c.Bytes), TWriteReadOptions{"bad.wri"});
    const bool ok = reader.Read(doc);
    if (c.Refused) {
      EXPECT_FALSE(ok) << c.Name;
      EXPECT_NE(reader.Result().ErrorMessage.find(c.Refused), std::string::npos)
          << c.Name << ": " << reader.Result().ErrorMessage;
      EXPECT_NE(reader.Result().ErrorMessage.find("bad.wri"), std::string::npos) << c.Name;
    } else {
      EXPECT_TRUE(ok) << c.Name << ": " << reader.Result().ErrorMessage;
      // The damaged table still reads, so what matters is that the run of N bytes was cut to a
      // name of at most 32 characters.
      for (int32_t font : reader.Result().Fonts) EXPECT_LE(FontName(font).size(), 32u) << c.Name;
    }
  }
}

TEST_F(WriteReaderTest, TheOpenRoutineReadsWriteFilesAndRefusesDosWord) {
  TScriptedMessageBoxHost host;
  SetMessageBoxHost(&host);
  // Clears the global pointer to the local host even when an ASSERT leaves the test early. It is
  // declared after host and so is destroyed before it, which keeps the pointer from outliving its
  // target.
  struct THostReset {
    ~THostReset() { SetMessageBoxHost(nullptr); }
  } reset;
  RegisterBuiltInFormatIo();
  auto open = [](TDocument& doc, const std::string& path, TDocOpeningOptions& o) {
    TDocFileState file;
    o.FileName = path;
    o.Format = DetectFormatValue();
    return OpenDocument(doc, file, o, TOpenSaveContext{});
  };
  {
    // Larger than the input window: the reader gets the whole file.
    TWriteFile w;
    w.Text.clear();
    for (int i = 0; i < 20000; ++i) w.Text += "Line " + std::to_string(i) + "\r\n";
    test::TTestFolder dir;
    test::WriteAll(dir / "big.wri", w.Build());
    TDocument doc(true);
    TDocOpeningOptions o;
    ASSERT_TRUE(open(doc, dir / "big.wri", o)) << (host.Calls.empty() ? "" : host.Calls[0].Text);
    EXPECT_EQ(doc.Format, fmtWindowsWrite);
    // The text ends with a paragraph end, which leaves an empty last paragraph after the 20000
    // lines. The check is an ASSERT because the next line indexes paragraph 19999.
    ASSERT_EQ(doc.ParagraphCount(), 20001);
    EXPECT_TRUE(doc.GetParagraphs(19999).PlainText.View().starts_with("Line 19999"));
    // The two bytes of "\r\n" on 20000 lines make the 40000 taken off: 228890 bytes of text give
    // 188890 characters.
    EXPECT_EQ(o.CharactersRead, static_cast<int64_t>(w.Text.size() - 40000));  // without the paragraph ends
  }
  // The skip stands here and not at the top, so the part above, which builds its own file, also
  // runs without the corpus.
  REQUIRE_CORPUS();
  for (const char* name : {"poi__MSWriteOld.wri", "tika__testMSWriteFile.wri"}) {
    const std::string path = (kCorpus / name).string();
    const std::string bytes = test::ReadAll(path);
    // Detection sees only the first 512 bytes and the size, and it still answers Windows Write.
    // The refusal below therefore comes from reading the file, not from failing to recognise it.
    EXPECT_EQ(DetectFormat(bytes.substr(0, 512), bytes.size()), fmtWindowsWrite) << name;
    host.Calls.clear();
    TDocument doc(true);
    TDocOpeningOptions o;
    EXPECT_FALSE(open(doc, path, o)) << name;
    ASSERT_EQ(host.Calls.size(), 1u) << name;
    EXPECT_EQ(host.Calls[0].Text.rfind("Exception with message", 0), 0u) << host.Calls[0].Text;
    EXPECT_NE(host.Calls[0].Text.find("MS-DOS Word"), std::string::npos) << host.Calls[0].Text;
  }
}

}  // namespace
}  // namespace qm
