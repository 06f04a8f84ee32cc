/*
 * Runs WriteRTF over small documents and compares the RTF it emits with exact strings. The fixture
 * keeps one document, one font registry and one set of options: Build fills the paragraphs, Write
 * sends them through a string sink, and Body cuts off the header so that a test can state just the
 * paragraph text it expects. Font numbers in the output are the writer's own and can differ from
 * registry indexes, so tests look them up with NumberOf. Options and document settings persist
 * between calls within a test.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/Document.h"
#include "formats/RtfWriter.h"
#include "platform/CodePages.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "engine/Style.h"
#include "engine/TabTable.h"
#include "tests/ModelNotation.h"

namespace qm {
namespace {

using test::Stream;

class RtfWriterTest : public ::testing::Test {
protected:
  // Paragraphs in the model's notation; each is a whole paragraph.
  void Build(const std::vector<std::string>& paragraphs) {
    TParagraph* prev = nullptr;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      // Paragraph 0 exists from the start and is reused, so AppendParagraph is never handed the
      // null prev. With a one-element list Build can therefore be repeated on the same document.
      TParagraph& par = i == 0 ? FDoc.GetParagraphs(0) : FDoc.AppendParagraph(prev);
      par.Content = Stream(paragraphs[i]);
      // Content was replaced directly, so the plain text derived from it has to be rebuilt.
      par.RebuildPlainText();
      par.ContentChanged();
      prev = &par;
    }
  }

  std::string Write() {
    // Set on each call, because a test may have reset FOptions as a whole.
    FOptions.Fonts = &FFonts;
    std::string out;
    TRtfStringSink sink(out);
    std::string error;
    // EXPECT rather than ASSERT: gtest's fatal assertions return void and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(WriteRTF(FDoc, FOptions, sink, &error), 0) << error;
    return out;
  }

  // The body: what follows \pard up to the closing brace.
  std::string Body() {
    const std::string all = Write();
    // The first \pard opens the body. Later ones stay in the result, where the paragraph attribute
    // test looks for them.
    size_t at = all.find("\\pard") + 5;
    if (all[at] == ' ') ++at;  // the delimiter after \pard
    return all.substr(at, all.size() - at - 1);
  }

  // The number the written font table gives a registered font ("" when it is not there).
  std::string NumberOf(const std::string& out, int32_t font) {
    const TRegisteredFont& reg = FFonts.GetRegisteredFonts(font);
    // The end of a font entry is built first because it is known in full, while the number before
    // it is what we are after. From the match the search goes back to the nearest "{\f" and reads
    // digits: "{\f2\fswiss\fcharset0\fprq2 Arial;}" gives "2".
    const std::string tail = "\\fcharset" + std::to_string(reg.CharSet) + "\\fprq" +
                             std::to_string(reg.PitchAndFamily & 3) + " " + reg.Name + ";}";
    const size_t end = out.find(tail);
    if (end == std::string::npos) return {};
    const size_t start = out.rfind("{\\f", end) + 3;
    size_t digits = start;
    while (std::isdigit(static_cast<unsigned char>(out[digits]))) ++digits;
    return out.substr(start, digits - start);
  }

  // Declared before FFonts, whose initializer takes it; members are initialized in declaration
  // order.
  TFakeFontBackend FBackend;
  TFontManager FFonts{FBackend, ANSI_CHARSET};
  TDocument FDoc{true};
  TRtfWriteOptions FOptions;
};

TEST_F(RtfWriterTest, EmptyCompactDocumentHasHeaderUsedFontOnlyAndNoColourTable) {
  Build({"{P}"});
  FOptions.CompactFontsAndColors = true;
  const int32_t font = FDoc.DefaultCharAttrs[caFont];
  const TRegisteredFont& reg = FFonts.GetRegisteredFonts(font);
  std::string family = "\\fnil";
  // The bits above the lowest three choose the family word, and the lowest two give the pitch. For
  // example 0x22 & 0xF8 is 32, so \fswiss, and 0x22 & 3 is 2, so \fprq2.
  if ((reg.PitchAndFamily & 0xF8) == 16) family = "\\froman";
  if ((reg.PitchAndFamily & 0xF8) == 32) family = "\\fswiss";
  if ((reg.PitchAndFamily & 0xF8) == 48) family = "\\fmodern";
  // Compact numbering follows first use, so the default font gets 0 whatever its registry index.
  const std::string f = "0";
  EXPECT_EQ(Write(), "{\\rtf1\\ansi\\ansicpg" + std::to_string(AnsiCodePage()) +
                         "\\deff0\\deflang1033{\\fonttbl{\\f" + f + family + "\\fcharset" +
                         std::to_string(reg.CharSet) + "\\fprq" + std::to_string(reg.PitchAndFamily & 3) + " " +
                         reg.Name + ";}}{\\info}\\widowctrl\\plain\\f" + f +
                         "\\fs24\\pard\\par\r\n}");
}

TEST_F(RtfWriterTest, FullModeListsEveryFontAndTheSixteenColours) {
  Build({"{P}"});
  const std::string out = Write();
  // Each number must be followed by another "\f", the start of the family word. This shows that
  // the numbers run without gaps, not which font has which number.
  for (int32_t i = 0; i < FFonts.RegisteredFontCount(); ++i)
    EXPECT_NE(out.find("{\\f" + std::to_string(i) + "\\f"), std::string::npos) << i;
  // The entry before the first semicolon is empty and stands for the automatic colour, so black is
  // colour 1.
  EXPECT_NE(out.find("{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;"), std::string::npos);
  EXPECT_NE(out.find("\\red192\\green192\\blue192;}"), std::string::npos);
}

TEST_F(RtfWriterTest, CompactModeWritesColoursOnlyWhenUsedAndOnlyUsedFonts) {
  const std::string arial = std::to_string(FFonts.ArialIndex());
  Build({"a{f" + arial + "}b{c2}c{P}"});
  FOptions.CompactFontsAndColors = true;
  const std::string out = Write();
  EXPECT_NE(out.find("{\\colortbl;"), std::string::npos);
  int fonts = 0;
  // "{\f" also matches the opening of "{\fonttbl", which is why the expected count is one more
  // than the fonts used. Without a style sheet the second find gives npos and the scan runs to the
  // end of the output.
  for (size_t at = out.find("{\\f"); at != std::string::npos && at < out.find("{\\stylesheet"); at = out.find("{\\f", at + 1))
    ++fonts;
  EXPECT_EQ(fonts, FDoc.DefaultCharAttrs[caFont] == FFonts.ArialIndex() ? 2 : 3);  // table + used fonts
  // Fonts are numbered in order of first use: the default, then Arial.
  EXPECT_EQ(NumberOf(out, FDoc.DefaultCharAttrs[caFont]), "0");
  EXPECT_NE(out.find("a\\f" + NumberOf(out, FFonts.ArialIndex()) + " b\\cf2 c\\par"), std::string::npos);
}

TEST_F(RtfWriterTest, FontNumbersDependOnTheDocumentNotOnTheRegistry) {
  // Whatever else was registered before, the same document gets the same table and numbers.
  Build({"x{f" + std::to_string(FFonts.ArialIndex()) + "}y{P}"});
  for (const bool compact : {true, false}) {
    FOptions.CompactFontsAndColors = compact;
    const std::string before = Write();
    TFontManager other{FBackend, ANSI_CHARSET};
    // Registered ahead of the document's fonts, so that registry indexes can differ between the
    // two managers.
    for (const char* name : {"Zeta Sans", "Alpha Serif", "Courier New"}) other.RegisterFont(name, 0, true, 0);
    for (int32_t i = 0; i < FFonts.RegisteredFontCount(); ++i) {
      const TRegisteredFont& f = FFonts.GetRegisteredFonts(i);
      other.RegisterFont(f.Name, f.CharSet, true, f.PitchAndFamily);
    }
    // The document's codes, renumbered into the other registry.
    TDocument copy{true};
    // Registering a known font again serves as a lookup: the returned index is the font's code in
    // the other registry.
    auto remap = [&](int32_t i) {
      const TRegisteredFont& f = FFonts.GetRegisteredFonts(i);
      return other.RegisterFont(f.Name, f.CharSet, true, f.PitchAndFamily);
    };
    copy.DefaultCharAttrs = FDoc.DefaultCharAttrs;
    copy.DefaultCharAttrs[caFont] = remap(FDoc.DefaultCharAttrs[caFont]);
    copy.GetParagraphs(0).Content = test::Stream("x{f" + std::to_string(remap(FFonts.ArialIndex())) + "}y{P}");
    copy.GetParagraphs(0).RebuildPlainText();
    copy.GetParagraphs(0).ContentChanged();
    // Copied inside the loop, so the compact flag of this round carries over and just the registry
    // differs.
    TRtfWriteOptions options = FOptions;
    options.Fonts = &other;
    std::string out;
    TRtfStringSink sink(out);
    ASSERT_EQ(WriteRTF(copy, options, sink), 0);
    if (compact) {
      EXPECT_EQ(out, before);
    } else {
      // Every registered font is listed, the used ones first; the text is written alike.
      EXPECT_EQ(out.substr(out.find("{\\info")), before.substr(before.find("{\\info")));
      // No text uses this font, so finding it shows that full mode lists unused fonts too.
      EXPECT_NE(out.find("Alpha Serif;}"), std::string::npos);
    }
  }
}

TEST_F(RtfWriterTest, TextEscaping) {
  struct Case {
    std::string In;
    bool SuperCompact;
    std::string Out;
  };
  // High bytes become \'hh, or stay raw in SuperCompact mode, except 0x96 and 0x97, which are
  // escaped in both. The control bytes 0x1F and 0x0D are dropped. The last input is split into two
  // literals because "\x0Db" would be read as one hex escape.
  const std::vector<Case> cases = {
      {"a{b}\\c", false, "a\\{b\\}\\\\c"},
      {"caf\xE9 \xFF", false, "caf\\'e9 \\'ff"},
      {"caf\xE9 \xFF", true, "caf\xE9 \xFF"},
      {"\x96\x97-\x80", false, "\\'96\\'97-\\'80"},
      {"x\x96\xE9\x97y", true, "x\\'96\xE9\\'97y"},
      {"a\x1F\x0D" "b", false, "ab"},
  };
  for (const Case& c : cases) {
    FDoc.GetParagraphs(0).Content = TFlexibleString(c.In);
    FDoc.GetParagraphs(0).RebuildPlainText();
    FOptions.SuperCompact = c.SuperCompact;
    // The content has no paragraph end, so no \par is expected. Normal mode still closes with a
    // line break, SuperCompact does not.
    EXPECT_EQ(Body(), c.Out + (c.SuperCompact ? "" : "\r\n")) << c.In;
  }
}

TEST_F(RtfWriterTest, ControlWordBeforeTextGetsOneDelimitingSpace) {
  // The text starts with a digit on purpose: without the delimiter "\fs20" and "1" would run
  // together as \fs201. Between two control words no space is needed, as in \fs24\b.
  Build({"{s20}1 {s24}{b1}x{P}"});
  EXPECT_EQ(Body(), "\\fs20 1 \\fs24\\b x\\par\r\n");
}

TEST_F(RtfWriterTest, CharacterChangesAreDeltasAndRevertedRunsAreGroups) {
  struct Case {
    std::string In;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {"plain {b1}bold{b0} text{P}", "plain {\\b bold} text\\par\r\n"},
      {"a{s28}{b1}w{b0}{s24}z{P}", "a{\\fs28\\b w}z\\par\r\n"},
      {"a{b1}b{i1}c{P}", "a\\b b\\i c\\par\r\n"},
      {"a{b1}b{b0}{i1}c{P}", "a\\b b\\b0\\i c\\par\r\n"},
      {"a{i1}b{P}", "a\\i b\\par\r\n"},
      {"a{u1}b{u0}c{k1}d{k0}{P}", "a{\\ul b}c{\\strike d}\\par\r\n"},
      {"z{v3}a{v0}b{v-2}c{n7}{e5}d{P}", "z{\\up6 a}b\\dn4 c\\expnd1\\expndtw5\\kerning7 d\\par\r\n"},
      {"{b1}{b0}x{P}", "x\\par\r\n"},
  };
  for (const Case& c : cases) {
    Build({c.In});
    EXPECT_EQ(Body(), c.Out) << c.In;
  }
}

TEST_F(RtfWriterTest, AttributesCarryOverParagraphsAsChangesOnly) {
  // The codes in each paragraph count from the defaults, so bold is given again for "two". The
  // output compares with the state left by the paragraph before: size goes back to 24, bold stays
  // unmentioned, and "three" needs \b0.
  Build({"{b1}{s30}one{P}", "{b1}two{P}", "three{P}"});
  EXPECT_EQ(Body(), "\\fs30\\b one\\par\r\n\\fs24 two\\par\r\n\\b0 three\\par\r\n");
}

TEST_F(RtfWriterTest, SpecialCharacters) {
  TFlexibleString s = Stream("a{T}b{L}c{G}d{N}e{O}f");
  AppendCode(s, fcSpecial, skNonbreakingHyphen);
  AppendCode(s, fcSpecial, skLongDash);
  AppendCode(s, fcSpecial, skShortDash);
  s.AppendByte('g');
  AppendCode(s, fcSpecial, skParagraphEnd);
  FDoc.GetParagraphs(0).Content = s;
  FDoc.GetParagraphs(0).RebuildPlainText();
  // \~, \- and \_ are control symbols and take no delimiter, whereas \endash is a control word and
  // needs the space before "g".
  EXPECT_EQ(Body(), "a\\tab b\\line c\\page d\\~e\\-f\\_\\emdash\\endash g\\par\r\n");
  FOptions.SuperCompact = true;
  // In SuperCompact mode a paragraph ends with a backslash and a carriage return, which RTF
  // readers take as \par.
  EXPECT_EQ(Body().substr(Body().size() - 3), "g\\\r");
}

TEST_F(RtfWriterTest, ParagraphAttributesAgainstPreviousOrDefaults) {
  Build({"a{P}", "b{P}", "c{P}", "d{P}", "e{P}", "f{P}"});
  TTabTable tabs;
  tabs.Add(PackTab(1440, tkCenter, tlDots));
  tabs.Add(PackTab(2880, tkBar, tlNone));
  tabs.Add(PackTab(4000, tkDecimal, tlNone));
  const int32_t table = FDoc.TabManager.Register(tabs);
  TParagraph& a = FDoc.GetParagraphs(0);
  a.Attrs[paLeftIndent] = 720;
  a.Attrs[paKeepWithNext] = 1;
  a.Attrs[paAlignment] = 1;
  TParagraph& b = FDoc.GetParagraphs(1);
  // Copied before paragraph 0 gets its tab table further down, so b lacks the tabs and needs \pard
  // to clear them. Moving that assignment up would change what b, c and d are expected to give.
  b.Attrs = a.Attrs;
  TParagraph& c = FDoc.GetParagraphs(2);
  c.Attrs = a.Attrs;
  c.Attrs[paKeepWithNext] = 0;  // lost flag: \pard and the full set
  TParagraph& d = FDoc.GetParagraphs(3);
  d.Attrs = c.Attrs;
  d.Attrs[paSpaceAfter] = 120;
  // Written as \sl360\slmult1, a multiple of 240 per line, so 1.5 lines. These changes take
  // nothing away, hence no \pard for d.
  d.Attrs[paLineSpacing] = 360;
  d.Attrs[paWidowControl] = 0;
  TParagraph& e = FDoc.GetParagraphs(4);
  e.Attrs = d.Attrs;
  // Gaining a tab table leads to \pard and the full set too, although nothing is lost.
  e.Attrs[paTabTable] = table;
  FDoc.GetParagraphs(5).Attrs = e.Attrs;
  FDoc.GetParagraphs(0).Attrs[paTabTable] = table;  // right after the body's \pard: not repeated
  EXPECT_EQ(Body(),
            "\\li720\\qc\\keepn\\tqc\\tldot\\tx1440\\tb2880\\tqdec\\tx4000 a\\par\r\n"
            "\\pard\\li720\\qc\\keepn b\\par\r\n"
            "\\pard\\li720\\qc c\\par\r\n"
            "\\sl360\\slmult1\\nowidctlpar\\sa120 d\\par\r\n"
            "\\pard\\li720\\sl360\\slmult1\\qc\\nowidctlpar\\sa120\\tqc\\tldot\\tx1440\\tb2880\\tqdec\\tx4000 e\\par\r\n"
            // Readers restart widow control from the document default at every paragraph.
            "\\nowidctlpar f\\par\r\n");
}

TEST_F(RtfWriterTest, BulletGroupsOnTheFirstOfARun) {
  Build({"a{P}", "b{P}", "c{P}"});
  FDoc.GetParagraphs(0).Attrs[paBullet] = 1;
  // The bullet groups appear at the start of the run and are not repeated for b. Paragraph c drops
  // the bullet, which takes a \pard.
  FDoc.GetParagraphs(1).Attrs[paBullet] = 1;
  const std::string sym = NumberOf(Write(), FFonts.SymbolIndex());
  EXPECT_EQ(Body(), "{\\pntext\\f" + sym + " \\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + sym +
                        "{\\pntxtb \\'b7}}a\\par\r\nb\\par\r\n\\pard c\\par\r\n");
}

TEST_F(RtfWriterTest, StyleSheetWithBaseNextHotkeyAndAttributes) {
  TStyle normal;
  normal.Name = "Normal";
  // Starts from attribute sets with nothing specified, so a style entry lists just what is
  // assigned afterwards and Normal lists none.
  normal.CharAttrs = NoCharAttrs();
  normal.ParAttrs = NoParAttrs();
  FDoc.Styles->Add(normal);
  TStyle head = normal;
  // Braces in a style name must come out escaped, or they would unbalance the style sheet group.
  head.Name = "Head {1}";
  head.BasedOn = 0;
  head.NextStyle = 0;
  head.HotKey = static_cast<THotKey>(hkCtrl | hkShift | 116);  // Ctrl+Shift+F5
  head.CharAttrs[caBold] = 1;
  head.CharAttrs[caSize] = 32;
  head.ParAttrs[paSpaceBefore] = 240;
  head.ParAttrs[paKeepWithNext] = 1;
  FDoc.Styles->Add(head);
  TStyle quote = normal;
  // NextStyle is left alone here, and the entry then names itself as the next style: \snext2.
  quote.Name = "Quote";
  quote.HotKey = static_cast<THotKey>(hkAlt | 'Q');
  quote.ParAttrs[paWidowControl] = 1;
  FDoc.Styles->Add(quote);
  Build({"{P}"});
  const std::string out = Write();
  EXPECT_NE(out.find("{\\stylesheet{\\s0\\snext0 Normal;}"
                     "{\\s1{\\*\\keycode \\shift\\ctrl \\fn5}\\sbasedon0\\snext0\\fs32\\b\\keepn\\sb240 Head \\{1\\};}"
                     "{\\s2{\\*\\keycode \\alt Q}\\snext2\\nowidctlpar\\widctlpar Quote;}}"),
            std::string::npos)
      << out;
}

TEST_F(RtfWriterTest, InfoAndDocumentSettings) {
  Build({"{P}"});
  FDoc.Info.Properties.Title = "T\xE9";
  FDoc.Info.Properties.Author = "Ann";
  FDoc.Info.Operator = "Bob";
  FDoc.Info.Company = "C";
  // Whole days are counted from 1899-12-30 and the fraction is the time of day, so .5 is noon.
  FDoc.Info.Created = 45000.5;  // 2023-03-15 12:00
  FDoc.Zoom = 150;
  FDoc.ZoomMode = 1;
  FDoc.PageParams.MarginLeft = 1000;
  FDoc.PageParams.Orientation = 1;
  FDoc.TabManager.DefaultTabWidth = 360;
  FDoc.DefaultWidowControl = false;
  FOptions.SaveCaretPos = true;
  const std::string out = Write();
  EXPECT_NE(out.find("{\\info{\\operator Bob}{\\*\\company C}{\\creatim\\yr2023\\mo3\\dy15\\hr12\\min0\\sec0}"
                     "{\\title T\\'e9}{\\author Ann}\\dskparnr0\\dskcharnr0\\dsklefttopx0\\dsklefttopy0}"
                     "\\viewscale150\\viewzk2\\deftab360\\margl1000\\lndscpsxn\\nowidowctrl\\plain"),
            std::string::npos)
      << out;

  // DefaultWidowControl is not reset, which is why \nowidowctrl is still expected below.
  FDoc.Info = {};
  FDoc.Zoom = 100;
  FDoc.ZoomMode = 0;
  FDoc.PageParams = TPageParams{};
  FDoc.TabManager.DefaultTabWidth = kDefaultTabWidth;
  FOptions = {};
  // SafeCopy brings the caret fields along as well: they are expected although SaveCaretPos is
  // back at its default.
  FOptions.SafeCopy = true;
  FOptions.OrigName = "/home/a/b.rtf";
  FOptions.OrigFormat = "RTF";
  EXPECT_NE(Write().find("{\\info{\\*\\autosavedorigname /home/a/b.rtf}{\\*\\autosavedorigfmt RTF}\\dskparnr0"
                         "\\dskcharnr0\\dsklefttopx0\\dsklefttopy0}\\nowidowctrl\\plain"),
            std::string::npos);
}

TEST_F(RtfWriterTest, SelectionWritesPartialFirstAndLastParagraphs) {
  Build({"ab{b1}cd{P}", "middle{P}", "{i1}xy{i0}z{P}"});
  FOptions.WholeDocument = false;
  // Offsets count characters of the plain text, not codes: in "abcd" 3 is the "d", and the end
  // offset is exclusive. Bold is already in force there and must be written first. The last
  // paragraph is cut before its end, so it gets a line break but no \par.
  FOptions.Range.Start = {0, 3};
  FOptions.Range.End = {2, 2};
  EXPECT_EQ(Body(), "\\b d\\par\r\n\\b0 middle\\par\r\n\\i xy\r\n");
  FOptions.Range.Start = {1, 2};
  FOptions.Range.End = {1, 4};
  EXPECT_EQ(Body(), "dd\r\n");
}

TEST_F(RtfWriterTest, LargeTextGoesThroughTheBufferIntact) {
  std::string text(200000, 'x');
  // Each escape takes four bytes, so 28572 of them stretch the 200000 characters to 285716 bytes
  // before the \par.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = '\xE9';
  Build({text + "{P}"});
  std::string expected;
  for (char c : text) expected += c == 'x' ? std::string("x") : std::string("\\'e9");
  EXPECT_EQ(Body(), expected + "\\par\r\n");
}

TEST_F(RtfWriterTest, FileSinkWritesAndAFailedWriteReturnsTwo) {
  Build({"hello{P}"});
  // Needed because WriteRTF is called directly here, not through Write.
  FOptions.Fonts = &FFonts;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  TRtfFileSink sink(fileno(f));
  ASSERT_EQ(WriteRTF(FDoc, FOptions, sink), 0);
  // The file position after writing equals the number of bytes written, and pread then reads from
  // offset 0 without moving it.
  std::string back(static_cast<size_t>(lseek(fileno(f), 0, SEEK_CUR)), '\0');
  ASSERT_EQ(pread(fileno(f), back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(back, Write());
  std::fclose(f);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  // Writing to a read end fails with an error code. Using the write end of a pipe without a reader
  // would raise SIGPIPE instead and end the test program.
  TRtfFileSink bad(fds[0]);  // read end: writing fails
  std::string error;
  EXPECT_EQ(WriteRTF(FDoc, FOptions, bad, &error), 2);
  EXPECT_NE(error.find("Error writing file"), std::string::npos);
  close(fds[0]);
}

}  // namespace
}  // namespace qm
