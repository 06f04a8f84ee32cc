#include "formats/RtfReader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <string>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "formats/RtfControlWords.h"
#include "formats/TextWriter.h"
#include "platform/Bitmap.h"
#include "platform/FakeFontBackend.h"
#include "tests/CodingsTestSupport.h"
#include "services/FontManager.h"
#include "engine/StyleList.h"
#include "engine/Style.h"
#include "engine/TabTable.h"

namespace qm {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

struct TRead {
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>(true);
  TRtfReadResult Result;
  bool Ok = false;
};

TRead ReadRtf(const std::string& rtf, TRtfReadOptions options = {}) {
  TRead r;
  TRtfReader reader(Bytes(rtf), std::move(options));
  r.Ok = reader.Read(*r.Doc);
  r.Result = reader.Result();
  return r;
}

// Paragraph texts: special characters as <kind>.
std::vector<std::string> Texts(const TDocument& doc) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    std::string s;
    for (uint8_t b : doc.GetParagraphs(i).PlainText.View()) {
      if (b == skParagraphEnd) continue;
      if (b < 0x20)
        s += "<" + std::to_string(b) + ">";
      else
        s.push_back(static_cast<char>(b));
    }
    out.push_back(s);
  }
  return out;
}

std::string Text(const TDocument& doc) {
  std::string s;
  for (const auto& t : Texts(doc)) s += (s.empty() ? "" : "|") + t;
  return s;
}

// The codes of the first paragraph: "slot=value" for attributes, text runs as they are.
std::string Codes(const TParagraph& p) {
  std::string s;
  TContentWalker walker(p.Content);
  TContentItem item;
  while (walker.Next(item)) {
    if (!item.IsCode) {
      s.append(reinterpret_cast<const char*>(p.Content.Data() + item.Offset), item.Size);
    } else if (IsAttrCode(item.Code.Code)) {
      s += "[" + std::to_string(item.Code.Code) + "=" + std::to_string(item.Code.Value) + "]";
    }
  }
  return s;
}

TEST(RtfControlWordsTest, EveryWordIsFoundAtItsIndex) {
  for (TRtfTable table : {TRtfTable::Value, TRtfTable::Formatting, TRtfTable::Destination}) {
    for (int32_t i = 0; i < RtfWordCount(table); ++i) EXPECT_EQ(FindRtfWord(table, RtfWordText(table, i)), i);
    EXPECT_EQ(FindRtfWord(table, "zzz"), -1);
    EXPECT_EQ(FindRtfWord(table, ""), -1);
  }
  EXPECT_EQ(RtfWordText(TRtfFormattingWord::par), "par");
  EXPECT_EQ(RtfWordText(TRtfDestinationWord::do_), "do");
  EXPECT_EQ(RtfWordCount(TRtfTable::Value), 59);
  EXPECT_EQ(RtfWordCount(TRtfTable::Formatting), 92);
  EXPECT_EQ(RtfWordCount(TRtfTable::Destination), 90);  // the design's 88, shppict and nonshppict
}

TEST(RtfReaderTest, BoldRunsAndTheDelimitingSpace) {
  auto r = ReadRtf("{\\rtf1\\ansi\\b Bold \\b0 normal\\par}");
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Doc->ParagraphCount(), 1);
  EXPECT_EQ(Codes(r.Doc->GetParagraphs(0)), "[2=1]Bold [2=0]normal");
  EXPECT_EQ(Text(*ReadRtf("{\\rtf1\\b Bold\\b0 normal\\par}").Doc), "Boldnormal");
}

TEST(RtfReaderTest, TextCases) {
  struct TCase {
    const char* Rtf;
    const char* Expected;
  };
  const TCase cases[] = {
      {"{\\rtf1 a\\par b\\par c}", "a|b|c"},
      {"{\\rtf1 a\\'41\\'e9b}", "aA\xE9" "b"},  // read as written
      {"{\\rtf1 a\\'4zb}", "azb"},              // invalid hex gives nothing
      {"{\\rtf1 a\\'}", "a"},
      {"{\\rtf1 \\'41\\'42\\'4z\\'43}", "ABzC"},
      {"{\\rtf1\\ansicpg1252 \\u8212\\'97x}", "\x97x"},
      {"{\\rtf1 \\u65?x}", "Ax"},              // ASCII is taken as it is
      {"{\\rtf1 \\uc0\\u65 x}", "Ax"},
      {"{\\rtf1 \\u65\t8}", "A8"},  // a raw tab is the fallback character, not the digit after it
      {"{\\rtf1 \\uc2\\u1234 ab c}", "? c"},    // no mapping: a fallback of two bytes is one character
      {"{\\rtf1 \\uc2\\u12478\\'83\\'5d.}", "?."},  // a double-byte fallback, not its last byte
      {"{\\rtf1 \\u1234\\'e9x}", "\xE9x"},
      {"{\\rtf1\\ansicpg1251 \\u1046?}", "\xC6"},
      {"{\\rtf1 \\u-3913?}", "?"},
      {"{\\rtf1 a\\u8203?\\uc0\\u-257 b}", "ab"},  // zero-width space and byte-order mark show nothing
      {"{\\rtf1 n.\\u8201?l.\\u8208?\\u8722?}", "n. l.--"},   // thin space, hyphen, minus: near ones
      {"{\\rtf1 {\\*\\unknown text}x}", "x"},
      {"{\\rtf1 {\\unknown text}x}", "textx"},
      {"{\\rtf1 a\\tab b\\line c\\page d}", "a<5>b<3>c<4>d"},
      {"{\\rtf1 a\\~b\\_c\\-d\\emdash\\endash}", "a<8>b<9>c<12>d<10><11>"},
      {"{\\rtf1 \\\\\\{\\}\\|\\:}", "\\{}"},
      {"{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote}", "\x91\x92\x93\x94"},
      {"{\\rtf1 \\bullet\\enspace\\emspace\\qmspace x}", "\x95   x"},
      {"{\\rtf1 a\\\nb}", "a|b"},
      {"{\\rtf1 a\r\nb\tc}", "ab<5>c"},  // a raw tab is a tab
      {"{\\rtf1 { \\fonttbl {\\f0 Arial;}}x{ y}}", "x y"},
      {"{\\rtf1 \x96\x97}", "\x96\x97"},  // kept: foreign writers put dashes raw
      {"{\\rtf1\\trowd\\cellx1000\\cellx2000 A\\cell B\\cell\\row}", "A<5>B"},
      {"{\\rtf1 A\\cell B\\cell\\trowd\\cellx1000\\cellx2000\\row C}", "A<5>B|C"},
      {"{\\rtf1 {\\header head}{\\footnote note}{\\headerl h}x}", "x"},
      {"{\\rtf1 {\\list{\\listlevel{\\leveltext \\'02\\'00.;}}{\\listname L1;}}x}", "x"},  // unstarred list tables
      {"{\\rtf1 x}}more", "x"},
      {"{\\rtf1 x", "x"},
      {"junk{\\rtf1 x}", "x"},
      {"", ""},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK}{\\fldrslt shown}}}", "shown"},
      {"{\\rtf1 {\\upr{a8bit}{\\*\\ud{\\u1046?}}}}", "?"},
      {"{\\rtf1 a\\bin3 }}}b}", "ab"},
      {"{\\rtf1 a\\bin99999999 xyz}", "a"},   // bounded by what remains
      {"{\\rtf1 {\\*\\x\\bin2 }}}b}", "b"},       // skipping a group honours \bin too
      {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnop x}", "x"},
      {"{\\rtf1 \\fs99999999999999999999 x}", "x"},
      {"{\\rtf1 {\\pntext \\'b7\\tab}{\\*\\pn\\pnlvlblt}Item}", "Item"},
      {"{\\rtf1 a\\'1d\\'1e\\'00\\'02b}", "ab"},  // control bytes are not text (29 and 30 start codes)
  };
  for (const auto& c : cases) {
    auto r = ReadRtf(c.Rtf);
    EXPECT_TRUE(r.Ok) << c.Rtf;
    EXPECT_EQ(Text(*r.Doc), c.Expected) << c.Rtf;
  }
}

TEST(RtfReaderTest, DataLossMark) {
  struct TCase {
    const char* Rtf;
    bool Loss;
    bool Truncated = false;
  };
  const TCase cases[] = {
      {"{\\rtf1 x}", false},
      {"{\\rtf1 x}}", false},
      {"{\\rtf1 {\\headerl h}x}", false},
      {"{\\rtf1 {\\header h}x}", true},
      {"{\\rtf1 {\\footnote n}x}", true},
      {"{\\rtf1\\trowd\\cellx10 A\\cell\\row}", true},
      // Cut short: in the body, in a skipped group, in a font table.
      {"{\\rtf1 x", true, true},
      {"{\\rtf1 x{\\*\\unknown {y}", true, true},
      {"{\\rtf1{\\fonttbl{\\f0 Ari", true, true},
  };
  for (const auto& c : cases) {
    auto r = ReadRtf(c.Rtf);
    EXPECT_EQ(r.Result.DataLoss, c.Loss) << c.Rtf;
    EXPECT_EQ(r.Result.Truncated, c.Truncated) << c.Rtf;
    EXPECT_EQ(r.Doc->StateFlag(kDataLossStateFlag), c.Loss) << c.Rtf;
  }
}

// \uN goes to the run's font when its code page holds the character, else to the same name
// registered with the charset of a code page that does (the Symbol font for mathematical signs);
// what no code page holds is the fallback and marks the document. The text is compared as UTF-8
// through the charsets of the fonts.
TEST(RtfReaderTest, UnicodeKeepsItsLettersThroughFontCharsets) {
  test::TCodingsScope scope(1252);
  TFakeFontBackend backend;
  TFontManager fonts(backend, ANSI_CHARSET);
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Liberation Serif;}{\\f1\\fcharset128 MS Mincho;}"
      "{\\f2\\fcharset2 Symbol;}{\\f3\\fcharset204 Arial;}{\\f4\\fcharset77 Helvetica;}}\\f0 ";
  struct TCase {
    const char* Rtf;
    const char* Utf8;
    bool Loss;
  };
  const TCase cases[] = {
      {"\\u1046\\'3f\\u1078\\'3f \\u269\\'3f\\u345\\'3f \\u945\\'3f \\u237\\'ed", "Жж čř α í", false},
      {"\\u8722\\'3f\\u8242\\'3f\\u8243\\'3f\\u8594\\'3f\\u8804\\'3f\\u177\\'b1", "−′″→≤±", false},
      {"\\u287\\'3f\\u305\\'3f \\u371\\'3f\\u279\\'3f \\u337\\'3f\\u369\\'3f", "ğı ųė őű", false},
      {"\\f3 \\u1046\\'c6\\u233\\'3f", "Жé", false},  // the run's own code page first
      {"\\u26085\\'3f\\u26412\\'3f x", "?? x", true},
      {"\\u-10179\\'3f\\u-8704\\'3f", "?", true},  // one character beyond U+FFFF, two units
      {"\\uc0 a\\u-10240 b\\u-9216 c\\u-9216\\u-10240 d", "a?b?c??d", true},  // unpaired halves
      {"\\f1 ab\\'93\\'fa\\'84G\\f0 x", "ab?Жx", true},  // Shift-JIS pairs, one with an ASCII trail byte
      {"\\uc2\\f1\\u26085\\'93\\'fa", "?", true},        // a double-byte fallback is no character
      {"\\f2 \\u-3913\\'b7\\'ae", "•→", false},          // symbol fonts' private-use characters
      {"\\f4 caf\\'8e \\'a5", "café •", false},              // Mac Roman bytes
  };
  for (const TCase& c : cases) {
    auto r = ReadRtf(head + c.Rtf + "}");
    ASSERT_TRUE(r.Ok) << c.Rtf;
    TTextWriteOptions o;
    o.Coding = scope.Codings().Utf8Coding();
    o.Fonts = &fonts;
    std::string utf8;
    WriteText(*r.Doc, o, utf8);
    EXPECT_EQ(utf8, c.Utf8) << c.Rtf;
    EXPECT_EQ(r.Result.DataLoss, c.Loss) << c.Rtf;
  }
  // After a character of another charset the run's font comes back.
  auto r = ReadRtf(head + "\\u1046\\'3f a}");
  const TParagraph& p = r.Doc->GetParagraphs(0);
  EXPECT_EQ(fonts.GetRegisteredFonts(p.CharAttrsAtConst(1)[caFont]).CharSet, RUSSIAN_CHARSET);
  EXPECT_EQ(fonts.GetRegisteredFonts(p.CharAttrsAtConst(1)[caFont]).Name, "Liberation Serif");
  EXPECT_EQ(fonts.GetRegisteredFonts(p.CharAttrsAtConst(3)[caFont]).CharSet, ANSI_CHARSET);
  EXPECT_EQ(fonts.GetRegisteredFonts(p.CharAttrsAtConst(3)[caFont]).Name, "Liberation Serif");
}

TEST(RtfReaderTest, DeepNestingIsSkippedAndMarked) {
  const int depth = 100000;
  std::string rtf = "{\\rtf1 a";
  rtf += std::string(depth, '{') + "deep" + std::string(depth, '}');
  rtf += "b}";
  const auto start = std::chrono::steady_clock::now();
  auto r = ReadRtf(rtf);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(Text(*r.Doc), "ab");
  EXPECT_TRUE(r.Result.DataLoss);

  // Within the cap the text stays.
  auto shallow = ReadRtf("{\\rtf1 a" + std::string(100, '{') + "x" + std::string(100, '}') + "b}");
  EXPECT_EQ(Text(*shallow.Doc), "axb");
  EXPECT_FALSE(shallow.Result.DataLoss);
}

TEST(RtfReaderTest, GroupsRestoreFormatting) {
  auto r = ReadRtf("{\\rtf1 a{\\b\\i b}c}");
  EXPECT_EQ(Codes(r.Doc->GetParagraphs(0)), "a[2=1][3=1]b[3=0][2=0]c");
}

TEST(RtfReaderTest, FormattingCarriesAcrossParagraphs) {
  auto r = ReadRtf("{\\rtf1\\i\\qc\\li300 a\\par b}");
  ASSERT_EQ(r.Doc->ParagraphCount(), 2);
  EXPECT_EQ(Codes(r.Doc->GetParagraphs(1)), "[3=1]b");
  EXPECT_EQ(r.Doc->GetParagraphs(1).Attrs[paAlignment], 1);
  EXPECT_EQ(r.Doc->GetParagraphs(1).Attrs[paLeftIndent], 300);
  EXPECT_EQ(r.Result.CharCount, 1);
}

TEST(RtfReaderTest, ParagraphAndCharacterWords) {
  auto r = ReadRtf(
      "{\\rtf1\\fi-200\\li400\\ri100\\sb60\\sa120\\sl1000\\slmult1\\qj\\keep\\keepn\\pagebb"
      "\\fs30\\strike\\ul0\\uldb\\super\\expnd2\\up6\\kerning16\\lang1049 x}");
  const auto& p = r.Doc->GetParagraphs(0);
  EXPECT_EQ(p.Attrs[paFirstIndent], -200);
  EXPECT_EQ(p.Attrs[paLeftIndent], 400);
  EXPECT_EQ(p.Attrs[paRightIndent], 100);
  EXPECT_EQ(p.Attrs[paSpaceBefore], 60);
  EXPECT_EQ(p.Attrs[paSpaceAfter], 120);
  EXPECT_EQ(p.Attrs[paLineSpacing], 240);
  EXPECT_EQ(p.Attrs[paLineSpacingMult], 1);
  EXPECT_EQ(p.Attrs[paAlignment], 3);
  EXPECT_EQ(p.Attrs[paKeepIntact], 1);
  EXPECT_EQ(p.Attrs[paKeepWithNext], 1);
  EXPECT_EQ(p.Attrs[paPageBreakBefore], 1);
  const TCharAttrs a = p.CharAttrsAtConst(1);
  EXPECT_EQ(a[caSize], 30);
  EXPECT_EQ(a[caStrike], 1);
  EXPECT_EQ(a[caUnderline], 0);
  EXPECT_EQ(a[caScript], 1);
  EXPECT_EQ(a[caExpansion], 10);
  EXPECT_EQ(a[caVertOffset], 3);
  EXPECT_EQ(a[caKerning], 16);
  EXPECT_EQ(a[caLanguage], 1049);
}

TEST(RtfReaderTest, ValuesAreClamped) {
  auto r = ReadRtf(
      "{\\rtf1\\viewscale0\\deftab0\\paperw5\\paperh99999999999\\margl-5\\margr9999999\\uc99999"
      "\\fs-4\\li-99999999999 x}");
  EXPECT_EQ(r.Doc->Zoom, 10);
  EXPECT_EQ(r.Doc->TabManager.DefaultTabWidth, 720);
  EXPECT_GE(r.Doc->PageParams.PageWidth, MinPageSize);
  EXPECT_LE(r.Doc->PageParams.PageHeight, MaxPageSize);
  EXPECT_GE(r.Doc->PageParams.MarginLeft, 0);
  EXPECT_LT(r.Doc->PageParams.MarginRight, r.Doc->PageParams.PageWidth);
  const auto& p = r.Doc->GetParagraphs(0);
  EXPECT_GT(p.CharAttrsAtConst(1)[caSize], 0);
  EXPECT_GE(p.Attrs[paLeftIndent], -31680);
  EXPECT_EQ(ReadRtf("{\\rtf1\\viewscale99999 x}").Doc->Zoom, 500);
}

TEST(RtfReaderTest, FontAndColourTables) {
  auto r = ReadRtf(
      "{\\rtf1{\\fonttbl{\\f3\\fswiss\\fcharset204 Arial Cyr;}\\f1\\froman Times;{\\f9 ;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "\\f3 a\\f7 b\\cf1 c\\cf9 d}");
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Result.Fonts.size(), 3u);  // the two named ones and the default
  EXPECT_EQ(r.Result.Fonts[0].Number, 1);
  EXPECT_EQ(r.Result.Fonts[1].Name, "Arial Cyr");
  EXPECT_EQ(r.Result.Fonts[1].Family, 32);
  EXPECT_EQ(r.Result.Fonts[1].CharSet, 204);
  // Control bytes are no part of a name (the writer could not write them back).
  EXPECT_EQ(ReadRtf("{\\rtf1{\\fonttbl{\\f0 Ar\\'01ial;}}x}").Result.Fonts[0].Name, "Arial");
  ASSERT_EQ(r.Result.Colors.size(), 3u);
  EXPECT_TRUE(r.Result.Colors[0].Auto);
  EXPECT_EQ(r.Result.Colors[1].Rgb, 0x0000FFu);
  EXPECT_EQ(r.Result.Colors[2].Rgb, 0xFF0000u);
  const auto& p = r.Doc->GetParagraphs(0);
  if (!TFontManager::Instance()) {
    EXPECT_EQ(p.CharAttrsAtConst(1)[caFont], 3);
    EXPECT_EQ(p.CharAttrsAtConst(2)[caFont], 1);  // unknown number: the lowest one
  }
  EXPECT_NE(p.CharAttrsAtConst(3)[caColor], 0);
  EXPECT_EQ(p.CharAttrsAtConst(4)[caColor], 0);  // outside the table: entry 0

  // \deff: text before any \f and after \plain is in the file's default font (and its charset).
  auto d = ReadRtf("{\\rtf1\\deff3{\\fonttbl{\\f3\\fcharset204 Arial Cyr;}{\\f1 Times;}}a\\f1 b\\plain c}");
  ASSERT_TRUE(d.Ok);
  const auto& q = d.Doc->GetParagraphs(0);
  const int32_t cyr = d.Result.Fonts[1].FontId, times = d.Result.Fonts[0].FontId;
  EXPECT_EQ(q.CharAttrsAtConst(1)[caFont], cyr);
  EXPECT_EQ(q.CharAttrsAtConst(2)[caFont], times);
  EXPECT_EQ(q.CharAttrsAtConst(3)[caFont], cyr);
  EXPECT_EQ(d.Doc->DefaultCharAttrs[caFont], cyr);
}

TEST(RtfReaderTest, TabsAndStyles) {
  auto r = ReadRtf(
      "{\\rtf1{\\stylesheet{\\ql\\fs20 Normal;}{\\s1\\qc\\b\\sbasedon0\\snext0 Heading 1;}"
      "{\\s2\\sbasedon3 A;}{\\s3\\sbasedon2 B;}{\\*\\cs10 Char;}}"
      "\\pard\\s1\\tqc\\tldot\\tx1440\\tb2880 x\\par}");
  ASSERT_TRUE(r.Ok);
  ASSERT_TRUE(r.Result.HasStyleSheet);
  const TStyleList& styles = *r.Doc->Styles;
  ASSERT_EQ(styles.Count(), 4);
  EXPECT_EQ(styles.GetStyles(0).Name, "Normal");
  EXPECT_EQ(styles.GetStyles(0).CharAttrs[caSize], 20);
  EXPECT_EQ(styles.GetStyles(1).Name, "Heading 1");
  EXPECT_EQ(styles.GetStyles(1).ParAttrs[paAlignment], 1);
  EXPECT_EQ(styles.GetStyles(1).CharAttrs[caBold], 1);
  EXPECT_EQ(styles.GetStyles(1).BasedOn, 0);
  // A cycle between A and B is broken.
  const int32_t a = styles.GetStyles(2).BasedOn, b = styles.GetStyles(3).BasedOn;
  EXPECT_FALSE(a == 3 && b == 2);
  const auto& p = r.Doc->GetParagraphs(0);
  EXPECT_EQ(p.Attrs[paStyle], 1);
  ASSERT_TRUE(r.Doc->TabManager.IsTable(p.Attrs[paTabTable]));
  const TTabTable& tabs = r.Doc->TabManager.GetTabTables(p.Attrs[paTabTable]);
  ASSERT_EQ(tabs.Count(), 2);
  EXPECT_EQ(TabPosition(tabs.GetTabStops(0)), 1440);
  EXPECT_EQ(TabKind(tabs.GetTabStops(0)), tkCenter);
  EXPECT_EQ(TabLeader(tabs.GetTabStops(0)), tlDots);
  EXPECT_EQ(TabKind(tabs.GetTabStops(1)), tkBar);

  // A style number that is not in the final style sheet means the default style (a second sheet
  // replaces the first).
  for (const char* rtf : {"{\\rtf1{\\stylesheet{\\s0 Normal;}}\\s7 a\\par\\pard\\s5 b}",
                          "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 H;}{\\s2 H;}}\\s2 a\\par\\pard\\s1 b}",
                          "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s3 H;}}\\s3 a\\par{\\stylesheet{\\s0 Normal;}}\\pard b}"}) {
    auto unknown = ReadRtf(rtf);
    ASSERT_TRUE(unknown.Ok);
    for (int32_t i = 0; i < unknown.Doc->ParagraphCount(); ++i)
      EXPECT_LT(unknown.Doc->GetParagraphs(i).Attrs[paStyle], unknown.Doc->Styles->Count()) << rtf;
  }

  // A last paragraph without \par keeps its tab stops.
  auto last = ReadRtf("{\\rtf1 a\\par\\pard\\tx720 b}");
  ASSERT_TRUE(last.Ok);
  EXPECT_TRUE(last.Doc->TabManager.IsTable(last.Doc->GetParagraphs(1).Attrs[paTabTable]));
}

TEST(RtfReaderTest, InfoAndDocumentSettings) {
  auto r = ReadRtf(
      "{\\rtf1{\\info{\\title The \\'e9 title}{\\author Ann}{\\operator Op}{\\company Co}"
      "{\\creatim\\yr2001\\mo2\\dy3\\hr12\\min0}\\dskparnr5\\preview}"
      "\\viewscale150\\viewzk2\\deftab360\\paperw11906\\paperh16838\\margl1000\\lndscpsxn x}");
  EXPECT_EQ(r.Doc->Info.Properties.Title, "The \xE9 title");
  EXPECT_EQ(r.Doc->Info.Properties.Author, "Ann");
  EXPECT_EQ(r.Doc->Info.Operator, "Op");
  EXPECT_EQ(r.Doc->Info.Company, "Co");
  EXPECT_DOUBLE_EQ(r.Doc->Info.Created, 36925.5);
  EXPECT_EQ(r.Result.CaretParagraph, 5);
  EXPECT_TRUE(r.Result.PreviewMode);
  EXPECT_EQ(r.Doc->Zoom, 150);
  EXPECT_EQ(r.Doc->ZoomMode, 1);
  EXPECT_EQ(r.Doc->TabManager.DefaultTabWidth, 360);
  EXPECT_EQ(r.Doc->PageParams.MarginLeft, 1000);
  EXPECT_EQ(r.Doc->PageParams.Orientation, 1);
}

TEST(RtfReaderTest, OriginalNameOnlyFromARestoredCopy) {
  const std::string rtf = "{\\rtf1{\\*\\autosavedorigname /etc/passwd}{\\*\\autosavedorigfmt RTF}x}";
  auto plain = ReadRtf(rtf);
  EXPECT_FALSE(plain.Result.HasOriginalName);
  EXPECT_EQ(plain.Result.OriginalName, "");
  EXPECT_EQ(Text(*plain.Doc), "x");
  TRtfReadOptions restored;
  restored.RestoredSafeCopy = true;
  auto safe = ReadRtf(rtf, restored);
  EXPECT_TRUE(safe.Result.HasOriginalName);
  EXPECT_EQ(safe.Result.OriginalName, "/etc/passwd");
  EXPECT_EQ(safe.Result.OriginalFormat, "RTF");
}

TEST(RtfReaderTest, PicturesAndObjectsAreKeptAsData) {
  auto r = ReadRtf(
      "{\\rtf1 a{\\pict\\pngblip\\picw10\\pich20\\picwgoal300 89 50\n4e 47}b"
      "{\\pict\\macpict 0102}{\\pict\\pngblip}"
      "{\\object\\objemb\\objw100{\\*\\objclass Paint}{\\*\\objdata 0a0b}{\\result{\\pict\\wmetafile8 ff}}}}");
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Doc->Embedded.size(), 2u);
  const auto& pic = r.Doc->Embedded[0];
  EXPECT_EQ(pic.PictureKind, pkPng);
  EXPECT_EQ(pic.PictureData, (std::vector<uint8_t>{0x89, 0x50, 0x4E, 0x47}));
  EXPECT_EQ(pic.GoalWidth, 300);
  const auto& obj = r.Doc->Embedded[1];
  EXPECT_TRUE(obj.IsObject);
  EXPECT_EQ(obj.ObjectKind, 1);
  EXPECT_EQ(obj.ObjectClass, "Paint");
  EXPECT_EQ(obj.ObjectData, (std::vector<uint8_t>{0x0A, 0x0B}));
  EXPECT_EQ(obj.PictureKind, pkWmf);
  EXPECT_EQ(obj.MappingMode, 8);
  EXPECT_EQ(Text(*r.Doc), "a<6>b<7>");
  EXPECT_EQ(r.Doc->GetParagraphs(0).ObjectAt(1), 1u);
  EXPECT_EQ(r.Doc->GetParagraphs(0).ObjectAt(3), 2u);
  // The Mac picture and the picture without data are dropped: data loss.
  EXPECT_TRUE(r.Result.DataLoss);

  // From the clipboard a picture that cannot be kept fails the read with the program's message.
  TRtfReadOptions memory;
  memory.FromMemory = true;
  auto pasted = ReadRtf("{\\rtf1 {\\pict\\macpict 01}}", memory);
  EXPECT_FALSE(pasted.Ok);
  EXPECT_NE(pasted.Result.ErrorMessage.find("raised while opening document"), std::string::npos);

  // Word's pictures: the shppict picture, its nonshppict stand-in skipped; the stand-in when the
  // picture gave nothing; the same inside an object's result, also below a group of formatting.
  auto word = ReadRtf("{\\rtf1 A{\\*\\shppict{\\pict\\pngblip 0102}}{\\nonshppict{\\pict\\wmetafile8 0304}}B"
                      "{\\*\\shppict{\\pict\\macpict 05}}{\\nonshppict{\\pict\\wmetafile8 0607}}C"
                      "{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 08}{\\result{\\rtlch\\f0 {\\*\\shppict"
                      "{\\pict\\emfblip 090a}}{\\nonshppict{\\pict\\wmetafile8 0b0c}}}}}\\par}");
  ASSERT_TRUE(word.Ok);
  ASSERT_EQ(word.Doc->Embedded.size(), 3u);
  EXPECT_EQ(word.Doc->Embedded[0].PictureKind, pkPng);
  EXPECT_EQ(word.Doc->Embedded[1].PictureKind, pkWmf);
  EXPECT_EQ(word.Doc->Embedded[1].PictureData, (std::vector<uint8_t>{0x06, 0x07}));
  EXPECT_TRUE(word.Doc->Embedded[2].IsObject);
  EXPECT_EQ(word.Doc->Embedded[2].PictureKind, pkEmf);
  EXPECT_EQ(word.Doc->Embedded[2].PictureData, (std::vector<uint8_t>{0x09, 0x0A}));
  EXPECT_EQ(Text(*word.Doc), "A<6>B<6>C<7>");

  // Pictures opened inside the object's class name grow the list that holds the name.
  auto grown = ReadRtf("{\\rtf1{\\object\\objemb{\\*\\objclass Pa{\\pict\\pngblip 00}{\\pict\\pngblip 00}"
                       "{\\pict\\pngblip 00}int}{\\result{\\pict\\wmetafile8 0100}}}}");
  ASSERT_TRUE(grown.Ok);
  EXPECT_TRUE(std::any_of(grown.Doc->Embedded.begin(), grown.Doc->Embedded.end(),
                          [](const TEmbeddedData& e) { return e.IsObject && e.ObjectClass == "Paint"; }));
}

TEST(RtfReaderTest, BitmapPicturesBecomeDibs) {
  // A DIB is kept as it is; a monochrome device-dependent bitmap (rows of 2 bytes, top first)
  // becomes a DIB with black and white; one of 8 bits has no colours of its own: lost.
  auto r = ReadRtf("{\\rtf1 {\\pict\\dibitmap0\\picw1\\pich1 28000000010000000100000001001800000000000000000000000000"
                   "0000000000000000000000000000ff00}"
                   "{\\pict\\wbitmap0\\picw3\\pich2\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 a0004000}"
                   "{\\pict\\wbitmap0\\picw1\\pich1\\wbmbitspixel8\\wbmplanes1\\wbmwidthbytes2 0100}}");
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Doc->Embedded.size(), 2u);
  EXPECT_TRUE(r.Result.DataLoss);
  TBitmap dib, ddb;
  ASSERT_EQ(r.Doc->Embedded[0].PictureKind, pkDib);
  ASSERT_TRUE(DecodePackedDib(r.Doc->Embedded[0].PictureData, dib));
  EXPECT_EQ(dib.Pixel(0, 0), 0xFFFF0000u);
  ASSERT_EQ(r.Doc->Embedded[1].PictureKind, pkDib);
  ASSERT_TRUE(DecodePackedDib(r.Doc->Embedded[1].PictureData, ddb));
  ASSERT_EQ(ddb.Width, 3);
  ASSERT_EQ(ddb.Height, 2);
  const uint32_t k = 0xFF000000u, w = 0xFFFFFFFFu;
  EXPECT_EQ(ddb.Pixels, (std::vector<uint32_t>{w, k, w, k, w, k}));
}

TEST(RtfReaderTest, DamagedPicturesAreKeptButMarkTheLoss) {
  const std::string png = "89504e470d0a1a0a0000000d49484452000000010000000108020000009077 53de";
  struct TCase {
    const char* Picture;
    bool Loss;
  } cases[] = {
      {"\\pngblip 89504e47", true},                  // cut after the signature
      {"\\jpegblip ffd8ffe000104a464946", false},
      {"\\jpegblip 00d8ffe0", true},
      {"\\wmetafile8 0100090000", true},              // a header cut short
      {"\\emfblip 0100000010000000", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Picture);
    auto r = ReadRtf(std::string("{\\rtf1 {\\pict") + c.Picture + "}}");
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Doc->Embedded.size(), 1u);  // kept, to be written back as it came
    EXPECT_EQ(r.Result.DataLoss, c.Loss);
  }
  auto sound = ReadRtf("{\\rtf1 {\\pict\\pngblip " + png + "}}");
  EXPECT_FALSE(sound.Result.DataLoss);
}

TEST(RtfReaderTest, RefillingCursorGivesTheSameResult) {
  const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs28 Hello \\u8364?\\'e9{\\b bold}\\par world}";
  // One byte per block: every token crosses a block boundary.
  size_t at = 1;
  TRtfCursor cursor(Bytes(rtf).subspan(0, 1), [&]() -> std::span<const uint8_t> {
    if (at >= rtf.size()) return {};
    return Bytes(rtf).subspan(at++, 1);
  });
  TDocument doc(true);
  TRtfReader reader(std::move(cursor), {});
  ASSERT_TRUE(reader.Read(doc));
  auto whole = ReadRtf(rtf);
  EXPECT_EQ(Text(doc), Text(*whole.Doc));
  EXPECT_EQ(Codes(doc.GetParagraphs(0)), Codes(whole.Doc->GetParagraphs(0)));
}

}  // namespace
}  // namespace qm
