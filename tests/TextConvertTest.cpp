/*
 * Runs text and RTF files through the converter, and through opening and saving a document, to
 * check which characters and bytes survive. A conversion test picks an ANSI code page with a
 * TCodingsScope, builds a TFontManager on the fixture's fake backend, converts an input file into
 * a temporary folder and compares the output with the expected bytes. Convert runs the command in
 * process and hands back its exit code and messages, so a test can tell a silent run from one with
 * a loss warning or a refusal. The scope and the fonts are set up first and live until the
 * conversions are over.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <sstream>
#include <string>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "platform/CodePages.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "app/ConvertCommand.h"
#include "formats/TextReader.h"
#include "base/MessageBox.h"
#include "tests/CodingsTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::ReadAll;
using test::TCodingsScope;
using test::TTestFolder;
using test::WriteAll;

// The function returns a value, so it cannot use ASSERT macros, which need a void function. A
// failure is recorded and an empty string returned, and the caller stops on that.
std::string Iconv(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four output bytes for each input byte is ample for UTF-8 going to an 8-bit coding, which never
  // grows. The extra 16 keep the buffer from being empty when the text is.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  char* op = out.data();
  // iconv counts both numbers down as it works, so afterwards ol is the unused rest of the buffer
  // and out.size() - ol is the length written.
  size_t il = text.size(), ol = out.size();
  const size_t r = iconv(cd, &in, &il, &op, &ol);
  if (r == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "iconv " << from << " -> " << to;
    out.clear();
    // With out cleared, ol must be 0 too. The resize below then computes 0 - 0; the old ol would
    // make the unsigned difference wrap to a huge size.
    ol = out.size();
  }
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Expects text with bare LF line ends. A CR already there is kept, so "a\r\n" would become
// "a\r\r\n".
std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string Sample(const std::string& lang) { return ReadAll(std::string(QM_TEST_DATA) + "/../../tools/coding-samples/" + lang + ".txt"); }

// Passes only the output format, the folder and one file, so the coding of the input has to be
// found from the file itself. err is replaced on each call, never appended to, and a check on it
// sees the latest run alone.
int Convert(const std::string& format, const std::string& input, const std::string& outDir, std::string& err) {
  TConvertArgs args;
  args.Format = format;
  args.OutDir = outDir;
  args.Files = {input};
  std::ostringstream e;
  const int r = RunConvert(args, e);
  err = e.str();
  return r;
}

// The test framework makes a new fixture for each test, so folders are not shared. Backend is a
// member and outlives the TFontManager that a test body builds on it.
class TextConvertTest : public ::testing::Test {
protected:
  // The fonts of the converter: text runs keep the character set of their script.
  TFakeFontBackend Backend;
  TTestFolder Dir{"qm-text-convert"};
};

TEST(TextFormatsTest, TheProgramsFormatsIncludeEveryTextCoding) {
  TCodingsScope scope(1251);
  // Takes the text formats out first, so that the lookups below can succeed only through
  // RegisterBuiltInFormatIo and not through an earlier registration.
  for (int k = 0; k < scope.Codings().CodingCount(); ++k) UnregisterFormatIo(fmtAnsiText + k);
  RegisterBuiltInFormatIo();
  // Text codings occupy the end of the format numbers: coding k is format fmtAnsiText + k. The
  // count of formats therefore follows the active code page's list of codings.
  ASSERT_EQ(DocFormatCount(), fmtAnsiText + scope.Codings().CodingCount());
  for (int k = 0; k < scope.Codings().CodingCount(); ++k) {
    const TFormatIo* io = FindFormatIo(fmtAnsiText + k);
    EXPECT_TRUE(io && io->Read && io->Write) << FormatDescription(fmtAnsiText + k).DisplayName;
  }
  EXPECT_EQ(FormatDescription(fmtAnsiText + 1).DisplayName, "KOI8-R");
}

TEST_F(TextConvertTest, IconvMadeFilesRoundTripByteForByte) {
  // Ansi is the code page the program runs under, and Langs is a space-separated list of sample
  // texts that the file's coding can hold.
  struct TCase {
    int Ansi;
    const char* Iconv;  // the file's coding
    const char* Name;   // as given to --convert-to txt:NAME
    const char* Langs;
  } cases[] = {
      {1250, "CP1250", "cp1250", "pl cs hu"},          {1250, "ISO-8859-2", "iso-8859-2", "pl cs hu"},
      {1250, "CP852", "cp852", "pl cs"},               {1250, "MAC-CENTRALEUROPE", "x-mac-ce", "pl"},
      {1251, "CP1251", "windows-1251", "ru uk bg"},    {1251, "KOI8-R", "koi8-r", "ru bg"},
      {1251, "KOI8-U", "koi8-u", "uk"},                {1251, "CP866", "cp866", "ru"},
      {1251, "ISO-8859-5", "iso-8859-5", "ru bg"},     {1251, "MAC-CYRILLIC", "mac-cyrillic", "ru"},
      {1252, "CP1252", "cp1252", "fr de es da"},       {1252, "ISO-8859-1", "latin1", "de es da"},
      {1252, "ISO-8859-15", "iso-8859-15", "fr de es"}, {1252, "CP850", "cp850", "de es da"},
      {1253, "CP1253", "cp1253", "el"},                {1253, "ISO-8859-7", "iso-8859-7", "el"},
      {1254, "CP1254", "cp1254", "tr"},                {1254, "ISO-8859-9", "iso-8859-9", "tr"},
  };
  for (const auto& c : cases) {
    TCodingsScope scope(c.Ansi);
    TFontManager fonts(Backend, CharSetOfCodePage(c.Ansi));
    std::string utf8;
    std::istringstream langs(c.Langs);
    // The stream splits "pl cs hu" into three names, and the samples are joined into one file with
    // a line end after each.
    for (std::string lang; langs >> lang;) utf8 += Sample(lang) + "\n";
    // The writer ends lines with CR LF, so the input must have them too or the byte comparison
    // could not hold.
    const std::string bytes = Iconv(WithCrLf(utf8), "UTF-8", c.Iconv);
    ASSERT_FALSE(bytes.empty()) << c.Iconv;
    // The input ends in ".text" and the output in ".txt". Both are in the same folder, so with
    // equal extensions the conversion would write over its own input.
    const std::string input = Dir / (std::string(c.Name) + ".text");
    WriteAll(input, bytes);
    std::string err;
    ASSERT_EQ(Convert(std::string("txt:") + c.Name, input, Dir.Path, err), 0) << c.Name << ": " << err;
    EXPECT_EQ(err, "") << c.Name;
    const std::string output = ReadAll(Dir / (std::string(c.Name) + ".txt"));
    // Comparing inside EXPECT_TRUE keeps a failure to one line instead of printing two whole files
    // of 8-bit text.
    EXPECT_TRUE(output == bytes) << c.Name << ": the converted file differs";
  }
}

TEST_F(TextConvertTest, BlankLinesSurviveInLfCrLfAndCrFiles) {
  TCodingsScope scope(1252);
  TFontManager fonts(Backend, ANSI_CHARSET);
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    const std::string text = "one" + end + end + "two" + end + end + end + "three" + end;
    WriteAll(Dir / "in.txt", text);
    std::string err;
    ASSERT_EQ(Convert("txt", Dir / "in.txt", Dir / "out", err), 0) << err;  // the folder is made
    // The expected bytes are the same for the three line ends: a lone LF, a lone CR and a CR LF
    // pair each close one paragraph, and the writer puts CR LF for each. "one\n\ntwo" thus keeps
    // its blank line.
    EXPECT_EQ(ReadAll(Dir / "out/in.txt"), "one\r\n\r\ntwo\r\n\r\n\r\nthree\r\n");
    // Removed so that the next pass has to make the folder again.
    std::filesystem::remove_all(Dir / "out");
  }
}

TEST_F(TextConvertTest, Utf8FileKeepsEveryCharacterInFontsOfItsScriptAndSavesBackByteForByte) {
  TCodingsScope scope(1252);
  TFontManager fonts(Backend, ANSI_CHARSET);
  // Some literals are split, as in "\xB3" "d", because a hex escape takes in every hex digit that
  // follows it and would swallow the letter.
  const std::string utf8 = WithCrLf(
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x80\x94 "
      "\xD1\x8D\xD1\x82\xD0\xBE \xD1\x91\xD0\xB6.\n"                                   // Russian
      "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84 \xE2\x80\x93 \xC5\x81\xC3\xB3" "d\xC5\xBA.\n"  // Polish
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5! \xCE\x86\xCE\xBB\xCF\x86\xCE\xB1\xCF\x82 \xCF\x89.\n"  // Greek
      "\xC3\x80 bient\xC3\xB4t, ch\xC3\xA8re \xC3\xA9l\xC3\xA8ve \xE2\x80\x9C\xC3\xA7" "a\xE2\x80\x9D \xC5\x93uvre \xE2\x82\xAC 5.\n"  // French
      "\n");
  WriteAll(Dir / "mixed.txt", utf8);
  TDocument doc(true);
  TDocFileState file;
  TDocOpeningOptions open;
  open.FileName = Dir / "mixed.txt";
  open.Format = DetectFormatValue();
  ASSERT_TRUE(OpenDocument(doc, file, open, {}));
  CloseDocumentFile(file);
  const int utf8Format = fmtAnsiText + scope.Codings().Utf8Coding();
  EXPECT_EQ(doc.Format, utf8Format);
  EXPECT_EQ(FormatDescription(utf8Format).DisplayName, "UTF-8 Text");
  EXPECT_FALSE(doc.StateFlag(dsDataLoss));
  // Five line ends make six paragraphs: four with text, the blank line, and the empty one after
  // the last line end.
  ASSERT_EQ(doc.ParagraphCount(), 6);
  // The character sets of the fonts of each paragraph's letters above ASCII.
  const std::set<int32_t> expected[] = {{RUSSIAN_CHARSET}, {EASTEUROPE_CHARSET}, {GREEK_CHARSET},
                                        {ANSI_CHARSET}};
  for (int32_t i = 0; i < 4; ++i) {
    std::set<int32_t> used;
    // Content carries a font code only where the font changes, so text before the first such code
    // is in the program's default font.
    int32_t font = ProgramDefaultCharAttrs()[caFont];
    const TParagraph& par = doc.GetParagraphs(i);
    TContentWalker w(par.Content);
    TContentItem it;
    while (w.Next(it)) {
      if (it.IsCode && it.Code.Code == caFont) font = it.Code.Value;
      // The bytes of a code are not text. Counting them could put a font in the set that no letter
      // uses.
      if (it.IsCode) continue;
      // ASCII bytes are left out because they say nothing about the script. The em dash in the
      // Russian line does count: it must stay in the Russian font although 1252 has a dash as
      // well.
      for (size_t k = 0; k < it.Size; ++k)
        if (par.Content.Data()[it.Offset + k] >= 0x80) used.insert(fonts.GetRegisteredFonts(font).CharSet);
    }
    EXPECT_EQ(used, expected[i]) << "paragraph " << i;
  }
  // Its fonts are one font in several character sets: saving it as text loses nothing.
  TScriptedMessageBoxHost host;
  // The host is a local object, so its pointer must be withdrawn before the test ends. Only EXPECT
  // checks stand between here and the reset, since a failing ASSERT would return with the pointer
  // still set.
  SetMessageBoxHost(&host);
  EXPECT_FALSE(HasMixedFormatting(doc));
  EXPECT_FALSE(FormatNeedsOtherChoice(doc, utf8Format));
  EXPECT_TRUE(host.Calls.empty());
  SetMessageBoxHost(nullptr);
  ASSERT_EQ(SaveDocumentCopy(doc, {}, Dir / "back.txt", utf8Format), srDone);
  EXPECT_EQ(ReadAll(Dir / "back.txt"), utf8);
  // The converter gives the same bytes.
  std::filesystem::create_directory(Dir / "out");
  std::string err;
  ASSERT_EQ(Convert("txt:utf-8", Dir / "mixed.txt", Dir / "out", err), 0) << err;
  EXPECT_EQ(ReadAll(Dir / "out/mixed.txt"), utf8);
  // As ANSI text the letters 1252 lacks become '?'.
  ASSERT_EQ(Convert("txt:ansi", Dir / "mixed.txt", Dir / "out", err), 0) << err;
  // The six letters of the first Russian word, two bytes each in UTF-8, become six question marks,
  // and the comma and space stay: eight bytes.
  EXPECT_EQ(ReadAll(Dir / "out/mixed.txt").substr(0, 8), "??????, ");
}

TEST_F(TextConvertTest, CharactersNoCodePageHoldsBecomeQuestionMarksWithTheLossMark) {
  TCodingsScope scope(1251);
  TFontManager fonts(Backend, RUSSIAN_CHARSET);
  WriteAll(Dir / "cjk.txt", "\xE6\x97\xA5\xE6\x9C\xAC \xD0\xB4\xF0\x9F\x98\x80.");
  std::filesystem::create_directory(Dir / "out");
  std::string err;
  ASSERT_EQ(Convert("txt:utf8", Dir / "cjk.txt", Dir / "out", err), 0) << err;
  // One question mark stands for one character, whatever its length in UTF-8: the two three-byte
  // ideographs give two and the four-byte emoji gives one. The Cyrillic letter between them is
  // kept.
  EXPECT_EQ(ReadAll(Dir / "out/cjk.txt"), "?? \xD0\xB4?.");
  EXPECT_NE(err.find("warning: parts of"), std::string::npos) << err;
  // Lost characters still end with exit code 0 and a warning, while a coding or format that cannot
  // be used ends with 2.
  EXPECT_EQ(Convert("txt:no-such-coding", Dir / "cjk.txt", Dir / "out", err), 2);
  EXPECT_NE(err.find("unknown text coding \"no-such-coding\""), std::string::npos) << err;
  EXPECT_EQ(Convert("cod", Dir / "cjk.txt", Dir / "out", err), 2);
}

// The output folder is made with its parents; a file in its way is a clear error.
TEST_F(TextConvertTest, OutputFolderIsMadeWhenMissing) {
  TCodingsScope scope(1252);
  TFontManager fonts(Backend, ANSI_CHARSET);
  WriteAll(Dir / "in.txt", "text");
  std::string err;
  ASSERT_EQ(Convert("rtf", Dir / "in.txt", Dir / "a/b/c", err), 0) << err;
  EXPECT_TRUE(std::filesystem::is_regular_file(Dir / "a/b/c/in.rtf"));
  WriteAll(Dir / "file", "x");
  // "file" is a regular file, so no folder can be made below it.
  EXPECT_EQ(Convert("rtf", Dir / "in.txt", Dir / "file/sub", err), 2);
  EXPECT_NE(err.find("cannot create the output folder"), std::string::npos) << err;
}

// Levels out line ends for comparison: CRs go, and so do line ends at the very end.
// "a\r\n\r\nb\r\n\r\n" becomes "a\n\nb", so blank lines inside the text still count.
std::string Unix(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// LibreOffice's RTF of the texts in tests/data/unicode (made by tools/make-unicode-fixtures.sh):
// \ansicpg1252, fonts with \fcharset0, each character outside Windows-1252 as \uN\'3f. Every letter
// of a single-byte script is kept, under a Western and a Cyrillic code page alike, and our RTF of it
// reads back the same and is written again byte for byte.
TEST_F(TextConvertTest, UnicodeOfLibreOfficeRtfKeepsTheLettersOfEverySingleByteScript) {
  const std::string data = std::string(QM_TEST_DATA) + "/unicode/";
  for (const int ansi : {1252, 1251}) {
    TCodingsScope scope(ansi);
    TFontManager fonts(Backend, CharSetOfCodePage(ansi));
    for (const std::string lang : {"ru", "uk", "bg", "el", "cs", "pl", "hu", "tr", "lt", "signs", "mixed"}) {
      SCOPED_TRACE(lang + " under " + std::to_string(ansi));
      const std::string expected = Unix(ReadAll(data + lang + ".txt"));
      // Each code page gets its own folder, so the results of the first pass cannot stand in for
      // those of the second.
      const std::string out = Dir / ("out" + std::to_string(ansi));
      std::string err;
      ASSERT_EQ(Convert("txt:utf-8", data + lang + ".rtf", out, err), 0) << err;
      EXPECT_EQ(err, "");  // nothing lost: no warning
      EXPECT_EQ(Unix(ReadAll(out + "/" + lang + ".txt")), expected);
      // Through our own RTF.
      ASSERT_EQ(Convert("rtf", data + lang + ".rtf", out, err), 0) << err;
      const std::string ours = ReadAll(out + "/" + lang + ".rtf");
      // Readers that ignore \fcharset get the letters from \uN (here 'с' of a Cyrillic font).
      if (lang == "ru" && ansi == 1252) {
        // 1089 is U+0441 in decimal, and f1 is the byte of the same letter in Windows-1251.
        EXPECT_NE(ours.find("\\u1089\\'f1"), std::string::npos);
      }
      ASSERT_EQ(Convert("txt:utf-8", out + "/" + lang + ".rtf", out + "/back", err), 0) << err;
      EXPECT_EQ(err, "");
      EXPECT_EQ(Unix(ReadAll(out + "/back/" + lang + ".txt")), expected);
      // Reads our own RTF and writes it again into "back", apart from its input. The comparison is
      // with our first output and not with LibreOffice's file, whose layout may differ.
      ASSERT_EQ(Convert("rtf", out + "/" + lang + ".rtf", out + "/back", err), 0) << err;
      EXPECT_TRUE(ReadAll(out + "/back/" + lang + ".rtf") == ours) << "write(read(x)) is not a fixed point";
    }
  }
}

// Japanese has no single-byte code page: its characters become the fallback and the converter warns.
TEST_F(TextConvertTest, JapaneseOfLibreOfficeRtfBecomesItsFallbackWithTheWarning) {
  TCodingsScope scope(1252);
  TFontManager fonts(Backend, ANSI_CHARSET);
  std::string err;
  ASSERT_EQ(Convert("txt:utf-8", std::string(QM_TEST_DATA) + "/unicode/ja.rtf", Dir.Path, err), 0) << err;
  EXPECT_NE(err.find("warning"), std::string::npos) << err;
  EXPECT_EQ(Unix(ReadAll(Dir / "ja.txt")), "Japanese: ????????\nLatin text stays: abc.");
}

}  // namespace
}  // namespace qm
