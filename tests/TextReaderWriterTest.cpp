#include <gtest/gtest.h>

#include <string>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "formats/CodingManager.h"
#include "formats/InputWindow.h"
#include "formats/OpenSave.h"
#include "formats/TextReader.h"
#include "formats/TextWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "base/Errors.h"
#include "tests/CodingsTestSupport.h"
#include "tests/ModelNotation.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::TCodingsScope;

// The paragraphs' content, "|" between paragraphs.
std::string Paragraphs(const TDocument& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) out += (i ? "|" : "") + test::Dump(doc.GetParagraphs(i).Content);
  return out;
}

TTextReadResult Read(TDocument& doc, const std::string& bytes, int coding = 0) {
  TInputWindow in;
  in.AttachMemory(bytes.data(), bytes.size());
  in.Refill();
  TTextReadOptions o;
  o.Coding = coding;
  return ReadText(in, doc, o);
}

std::string Write(const TDocument& doc, int coding = 0, bool oneLine = false, bool fileTarget = true) {
  TTextWriteOptions o;
  o.Coding = coding;
  o.OneLine = oneLine;
  o.FileTarget = fileTarget;
  std::string out;
  WriteText(doc, o, out);
  return out;
}

TEST(TextReaderTest, LineEndsPairOnlyAsCrLfAndLfCr) {
  TCodingsScope scope(1252);
  struct TCase {
    const char* Text;
    const char* Paragraphs;
    const char* Back;  // written back
  } cases[] = {
      {"a\n\nb", "a{P}|{P}|b", "a\r\n\r\nb"},  // LF LF: a blank line (the old rule lost it)
      {"a\r\rb", "a{P}|{P}|b", "a\r\n\r\nb"},
      {"a\r\n\r\nb", "a{P}|{P}|b", "a\r\n\r\nb"},
      {"a\n\rb", "a{P}|b", "a\r\nb"},
      {"a\r\n", "a{P}|", "a\r\n"},
      {"a\n\n\n", "a{P}|{P}|{P}|", "a\r\n\r\n\r\n"},
      {"a\r\n\nb", "a{P}|{P}|b", "a\r\n\r\nb"},
      {"", "", ""},
      // Tab, form feed and the dashes come back; the nonbreaking characters become plain ones, the
      // optional hyphen and other control bytes go.
      {"x\ty\x0C" "z\x0B\x0E\x1F\x96\x97\x01\x7Fq", "x{T}y{G}z{#12:8}{#12:9}{#12:12}{#12:11}{#12:10}\x7Fq",
       "x\ty\x0C" "z -\x96\x97\x7Fq"},
  };
  for (const auto& c : cases) {
    TDocument doc(true);
    Read(doc, c.Text);
    EXPECT_EQ(Paragraphs(doc), c.Paragraphs) << c.Text;
    EXPECT_EQ(Write(doc), c.Back) << c.Text;
  }
}

TEST(TextReaderTest, LineEndPairAndUtf8SequencesSplitAcrossRefills) {
  TCodingsScope scope(1251);
  // A CR at the end of the first 64 KB and its LF at the start of the next chunk; a two-byte UTF-8
  // character cut the same way.
  const std::string head = "\xD0\xB4" + std::string(TInputWindow::kChunkSize - 3, 'a');
  const std::string tail(100, 'b');
  test::TTestFolder dir("qm-text");
  for (const std::string& text : {head + "\r\n" + tail, head + "\xD0\xB4z\r\n" + tail}) {
    test::WriteAll(dir / "t.txt", text);
    TDocument doc(true);
    TDocFileState file;
    TDocOpeningOptions o;
    o.FileName = dir / "t.txt";
    o.Format = DetectFormatValue();
    ASSERT_TRUE(OpenDocument(doc, file, o, {}));
    ASSERT_EQ(doc.ParagraphCount(), 2);
    const std::string second = test::Dump(doc.GetParagraphs(1).Content);
    EXPECT_EQ(second, tail);
    if (text[head.size()] == '\xD0') {
      EXPECT_EQ(doc.Format, fmtAnsiText + scope.Codings().Utf8Coding());
      // "д" took one byte of the two.
      EXPECT_EQ(test::Dump(doc.GetParagraphs(0).Content).substr(head.size() - 1), "\xE4z{P}");
    }
  }
}

TEST(TextWriterTest, SpecialCharactersAndOneLineMode) {
  TCodingsScope scope(1252);
  TDocument doc(true);
  doc.GetParagraphs(0).Content = test::Stream("a{T}b{G}c{L}d{N}e{H}f{M}g{S}h{O}i{pic1}{b1}j{P}");
  doc.GetParagraphs(0).RebuildPlainText();
  TParagraph& second = doc.AppendParagraph(&doc.GetParagraphs(0));
  second.Content = test::Stream("k{P}");
  second.RebuildPlainText();
  EXPECT_EQ(Write(doc), "a\tb\x0C" "c\r\nd e-f\x97g\x96hi j\r\nk");  // the final paragraph end is not written
  EXPECT_EQ(Write(doc, 0, false, false), "a\tb\x0C" "c\r\nd e-f\x97g\x96hi j\r\nk\r\n");
  EXPECT_EQ(Write(doc, 0, true), "a b c d e-f-g-h-i j k");
  // UTF-8 writes the dashes as characters.
  EXPECT_EQ(Write(doc, scope.Codings().Utf8Coding()), "a\tb\x0C" "c\r\nd e-f\xE2\x80\x94g\xE2\x80\x93hi j\r\nk");

  // A byte no text holds fails the save with its message.
  doc.GetParagraphs(0).Content = test::Stream("x");
  doc.GetParagraphs(0).Content.AppendByte(0x03);
  doc.GetParagraphs(0).RebuildPlainText();
  try {
    Write(doc);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(), "Inavalid character in paragraph (#3)");
  }
}

TEST(TextWriterTest, RangeWritesOnlyItsPositions) {
  TCodingsScope scope(1252);
  TDocument doc(true);
  Read(doc, "first line\r\nsecond line\r\nthird");
  TTextWriteOptions o;
  o.WholeDocument = false;
  o.Range = TTextRange({0, 6}, {1, 6});
  std::string out;
  WriteText(doc, o, out);
  EXPECT_EQ(out, "line\r\nsecond");
}

TEST(TextReaderTest, BadUtf8BecomesQuestionMarksWithTheLossMark) {
  TCodingsScope scope(1252);
  struct TCase {
    std::string Bytes;
    const char* Paragraphs;
  } cases[] = {
      {"a\xFF" "b", "a?b"},
      {"a\xC3", "a?"},                 // cut at the end
      {"\xE2\x82" "b", "?b"},          // cut before a byte that does not continue it
      {"\xED\xA0\x80", "?"},          // a surrogate
      {"\xC0\xAF", "??"},              // an overlong form
      {"\xEF\xBB\xBFx\xEF\xBB\xBF", "x?"},  // a byte-order mark only at the start
      {"\xC2\x85", "?"},              // C1 controls are in no code page
  };
  for (const auto& c : cases) {
    TDocument doc(true);
    const TTextReadResult r = Read(doc, c.Bytes, scope.Codings().Utf8Coding());
    EXPECT_EQ(Paragraphs(doc), c.Paragraphs) << c.Bytes;
    EXPECT_TRUE(r.DataLoss) << c.Bytes;
  }
}

// UTF-16 and UTF-32 after their byte-order mark: pairs of surrogates join, what cannot be read is '?'
// with the loss mark, and a unit cut by the end of a chunk waits for the rest.
TEST(TextReaderTest, Utf16AndUtf32AfterTheirByteOrderMark) {
  TCodingsScope scope(1252);
  using namespace std::string_literals;
  struct TCase {
    std::string Bytes;
    const char* Paragraphs;
    bool Loss;
  } cases[] = {
      {"\xFF\xFE" "a\0\xE9\0\r\0\n\0b\0"s, "a\xE9{P}|b", false},
      {"\xFE\xFF" "\0a\x20\xAC"s, "a\x80", false},
      {"\xFF\xFE\0\0" "a\0\0\0\xAC\x20\0\0"s, "a\x80", false},
      {"\0\0\xFE\xFF" "\0\0\0a"s, "a", false},
      {"\xFF\xFE" "=\xD8\0\xDE" "a\0"s, "?a", true},  // a pair outside the code pages
      {"\xFF\xFE" "\0\xDC" "a\0"s, "?a", true},          // a low half alone
      {"\xFF\xFE" "\0\xD8" "a\0"s, "?a", true},          // a high half without its low half
      {"\xFF\xFE" "a\0b"s, "a?", true},                    // a unit cut by the end
      {"\xFF\xFE\0\0" "\0\0\x11\0"s, "?", true},      // past U+10FFFF
  };
  for (const auto& c : cases) {
    TDocument doc(true);
    const TTextReadResult r = Read(doc, c.Bytes, scope.Codings().Utf8Coding());
    EXPECT_EQ(Paragraphs(doc), c.Paragraphs) << testing::PrintToString(c.Bytes);
    EXPECT_EQ(r.DataLoss, c.Loss) << testing::PrintToString(c.Bytes);
  }
  // The detector takes any byte-order mark for the Unicode coding, and the NUL bytes of Latin text
  // in UTF-16 or UTF-32 without one; a stray NUL in 8-bit text is no such pattern.
  const struct {
    std::string Bytes;
    TUnicodeForm Form;
  } forms[] = {
      {"\xFF\xFE" "a\0"s, TUnicodeForm::Utf16Le},
      {"\0\0\xFE\xFF"s, TUnicodeForm::Utf32Be},
      {"T\0e\0x\0t\0 \0\xE9\0\r\0\n\0"s, TUnicodeForm::Utf16Le},
      {"\0T\0e\0x\0t\0 \0\xE9\0\r\0\n"s, TUnicodeForm::Utf16Be},
      {"T\0\0\0e\0\0\0x\0\0\0t\0\0\0"s, TUnicodeForm::Utf32Le},
      {"\0\0\0T\0\0\0e\0\0\0x\0\0\0t"s, TUnicodeForm::Utf32Be},
      {"Plain text\0with one NUL"s, TUnicodeForm::None},
  };
  for (const auto& f : forms) {
    EXPECT_EQ(UnicodeFormOf(f.Bytes), f.Form) << testing::PrintToString(f.Bytes);
    const bool unicode = f.Form != TUnicodeForm::None;
    EXPECT_EQ(scope.Codings().DetectCoding(f.Bytes, true) == scope.Codings().Utf8Coding(), unicode);
  }
  {
    TDocument doc(true);
    Read(doc, "T\0e\0x\0t\0 \0\xE9\0\r\0\n\0"s, scope.Codings().Utf8Coding());
    EXPECT_EQ(Paragraphs(doc), "Text \xE9{P}|");
  }

  // A surrogate pair split across the window's chunks is one character.
  std::string big = "\xFF\xFE"s;
  while (big.size() < TInputWindow::kChunkSize - 2) big += "x\0"s;
  big += "=\xD8\0\xDE\xE9\0"s;
  test::TTestFolder dir("qm-utf16");
  test::WriteAll(dir / "t.txt", big);
  TDocument doc(true);
  TDocFileState file;
  TDocOpeningOptions o;
  o.FileName = dir / "t.txt";
  o.Format = DetectFormatValue();
  ASSERT_TRUE(OpenDocument(doc, file, o, {}));
  EXPECT_TRUE(doc.StateFlag(dsDataLoss));
  const std::string text = test::Dump(doc.GetParagraphs(0).Content);
  EXPECT_EQ(text.size(), (TInputWindow::kChunkSize - 2) / 2 + 1);
  EXPECT_EQ(text.substr(text.size() - 3), "x?\xE9");
}

TEST(TextReaderTest, TemplateGivesEveryParagraphItsDefaults) {
  TCodingsScope scope(1252);
  TFakeFontBackend backend;
  TFontManager fonts(backend, ANSI_CHARSET);
  TDocument tmpl(true);
  tmpl.GetParagraphs(0).Content = test::Stream("{b1}{s28}x{i1}y{P}");
  tmpl.GetParagraphs(0).RebuildPlainText();
  tmpl.GetParagraphs(0).Attrs[paAlignment] = 1;
  tmpl.DefaultLanguage = 1049;
  TDocument doc(true);
  const std::string text = "a\nb";
  TInputWindow in;
  in.AttachMemory(text.data(), text.size());
  TTextReadOptions o;
  o.Fonts = &fonts;
  o.Template = &tmpl;
  ReadText(in, doc, o);
  EXPECT_EQ(Paragraphs(doc), "{s28}{b1}{l1049}a{P}|{s28}{b1}{l1049}b");
  EXPECT_EQ(doc.GetParagraphs(1).Attrs[paAlignment], 1);
  EXPECT_EQ(doc.DefaultLanguage, 1049);
}

TEST(TextReaderTest, EightBitCodingsConvertToAnsiAndBack) {
  TCodingsScope scope(1251);
  const int koi8 = scope.Codings().FindCoding("koi8-r");
  ASSERT_GT(koi8, 0);
  TDocument doc(true);
  Read(doc, "\xD0\xD2\xC9\xD7\xC5\xD4, \xED\xC9\xD2!", koi8);  // "привет, Мир!"
  EXPECT_EQ(Paragraphs(doc), "\xEF\xF0\xE8\xE2\xE5\xF2, \xCC\xE8\xF0!");
  EXPECT_EQ(Write(doc, koi8), "\xD0\xD2\xC9\xD7\xC5\xD4, \xED\xC9\xD2!");
  EXPECT_EQ(Write(doc, scope.Codings().FindCoding("cp866")), "\xAF\xE0\xA8\xA2\xA5\xE2, \x8C\xA8\xE0!");
}

}  // namespace
}  // namespace qm
