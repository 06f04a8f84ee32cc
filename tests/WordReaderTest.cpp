// The MS Word reader: the text of the corpus files against the expected texts, formatting, tables,
// fields and code pages of small built files, and damaged or encrypted files refused or read safely.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "formats/RtfReader.h"
#include "formats/WordReader.h"
#include "base/MessageBox.h"
#include "platform/CodePages.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "tests/DocumentText.h"
#include "tests/TestSupport.h"
#include "tests/WordFileBuilder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::DocumentText;

const fs::path kCorpus = fs::path(QM_TEST_CORPUS) / "doc";
const fs::path kExpected = fs::path(QM_TEST_DATA) / "doc" / "expected";

std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string ToUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) test::AppendUtf8(out, c);
  return out;
}

// The expectations' rules: soft hyphens removed, every run of white space one space, trimmed.
std::u32string Normalise(const std::u32string& s) {
  auto space = [](char32_t c) {
    return c == ' ' || (c >= 9 && c <= 13) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  std::u32string out;
  for (char32_t c : s) {
    if (c == 0xAD || c == 0xFEFF) continue;
    if (!space(c)) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& s) { return {s.data(), s.size()}; }

class WordReaderTest : public ::testing::Test {
protected:
  bool Read(std::span<const uint8_t> bytes) {
    Doc = std::make_unique<TDocument>(true);
    return ReadWordDocument(bytes, *Doc, Result);
  }
  std::string Text() const { return DocumentText(*Doc, Fonts); }
  // The attributes of the first character of `word`.
  TCharAttrs AttrsOf(const std::string& word) const {
    for (int32_t i = 0; i < Doc->ParagraphCount(); ++i) {
      const TParagraph& p = Doc->GetParagraphs(i);
      const size_t at = p.PlainText.View().find(word);
      if (at != std::string::npos) return p.CharAttrsAtConst(static_cast<int32_t>(at + 1));
    }
    ADD_FAILURE() << word;
    return {};
  }
  const TParagraph& ParagraphWith(const std::string& word) const {
    for (int32_t i = 0; i < Doc->ParagraphCount(); ++i)
      if (Doc->GetParagraphs(i).PlainText.View().find(word) != std::string::npos) return Doc->GetParagraphs(i);
    ADD_FAILURE() << word;
    return Doc->GetParagraphs(0);
  }
  std::string FontName(int32_t font) const {
    return font >= 0 && font < Fonts.RegisteredFontCount() ? Fonts.GetRegisteredFonts(font).Name : "?";
  }

  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  std::unique_ptr<TDocument> Doc;
  TWordReadResult Result;
};

#define REQUIRE_CORPUS() \
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no Word corpus at " << kCorpus << " (optional test data)"

// ---- corpus ----

// Files whose text differs from the expectation in a way that is understood:
//  - node-word-extractor test03, test04, test07, test08: the expectation has straight quotes and
//    hyphens where the document has typographic quotes and dashes (we keep those);
//  - test01, test11, poi Bug34898: emoji, CJK and kana, which no single-byte code page holds, become
//    "?" (and the data-loss mark);
//  - test01, test14: text of a deleted revision is kept, struck out; the expectation leaves it out;
//  - poi Bug46817: the expectation ends with text-box text, which is not imported;
//  - poi SampleDoc: the expectation starts with five lines of document properties;
//  - node-word-extractor test06, test07, test17, test18, test19: the expectation leaves out the
//    numbers and bullets of list paragraphs, which we give as other programs show them.
struct TAllowance {
  bool FoldPunctuation = false;
  bool Unmappable = false;     // characters no code page holds are "?" in our text
  std::string KeptDeleted = "";  // deleted-revision text we keep, cut from ours
  bool Prefix = false;         // ours is the start of the expectation
  int SkipExpectedLines = 0;
  bool ListLabels = false;     // ours has list labels the expectation leaves out
};

// Our text with the list labels ("1.", "2.1.", "a)", a bullet) that the expectation lacks skipped
// where the two part.
std::u32string WithoutMissingLabels(const std::u32string& expected, const std::u32string& ours) {
  std::u32string out;
  size_t i = 0;
  for (size_t j = 0; j < ours.size();) {
    if (i < expected.size() && expected[i] == ours[j]) {
      out += ours[j++];
      ++i;
      continue;
    }
    size_t k = j;
    while (k < ours.size() && k - j < 12 && (ours[k] == U'\u2022' || std::isalnum(static_cast<int>(ours[k] < 0x80 ? ours[k] : 0)) ||
                                             ours[k] == U'.' || ours[k] == U')'))
      ++k;
    const bool label = k > j && (ours[k - 1] == U'.' || ours[k - 1] == U')' || ours[k - 1] == U'\u2022');
    if (!label) {
      out += ours[j++];
      continue;
    }
    j = k;
    if (j < ours.size() && ours[j] == U' ') ++j;
  }
  return out;
}

const std::map<std::string, TAllowance>& Allowances() {
  static const std::map<std::string, TAllowance> m{
      {"node-word-extractor__test01.doc", {.Unmappable = true, .KeptDeleted = " This text has been deleted, ?and should not be included"}},
      {"node-word-extractor__test03.doc", {.FoldPunctuation = true}},
      {"node-word-extractor__test04.doc", {.FoldPunctuation = true}},
      {"node-word-extractor__test06.doc", {.ListLabels = true}},
      {"node-word-extractor__test07.doc", {.FoldPunctuation = true, .ListLabels = true}},
      {"node-word-extractor__test08.doc", {.FoldPunctuation = true}},
      {"node-word-extractor__test17.doc", {.ListLabels = true}},
      {"node-word-extractor__test18.doc", {.ListLabels = true}},
      {"node-word-extractor__test19.doc", {.ListLabels = true}},
      {"node-word-extractor__test11.doc", {.Unmappable = true}},
      {"node-word-extractor__test14.doc", {.KeptDeleted = " This text has been deleted, and should not be included"}},
      {"poi__Bug34898.doc", {.Unmappable = true}},
      {"poi__Bug46817.doc", {.Prefix = true}},
      {"poi__SampleDoc.doc", {.SkipExpectedLines = 5}},
  };
  return m;
}

bool Mappable(char32_t c) {
  if (c < 0x80) return true;
  if (c >= 0x10000) return false;
  uint8_t b = 0;
  return CodePageHolding(c, 1252, 1252, b) != 0;
}

TEST_F(WordReaderTest, CorpusTextsMatchTheExpectations) {
  REQUIRE_CORPUS();
  std::ifstream index(kExpected / "INDEX.tsv");
  ASSERT_TRUE(index) << "no INDEX.tsv";
  std::string line;
  int compared = 0;
  while (std::getline(index, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, source, detail;
    std::getline(fields, file, '\t');
    std::getline(fields, source, '\t');
    std::getline(fields, detail, '\t');
    if (source != "corpus" && source != "oracle") continue;
    const fs::path path = kCorpus / file;
    const std::string name = path.filename().string();
    const fs::path expectedPath =
        source == "oracle" ? kExpected / (path.stem().string() + ".txt") : path.parent_path() / detail;
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::exists(path));
    const std::string bytes = test::ReadAll(path.string());
    ASSERT_TRUE(Read(Bytes(bytes))) << Result.ErrorMessage;
    std::string expectedText = test::ReadAll(expectedPath.string());
    const auto it = Allowances().find(name);
    const TAllowance allow = it == Allowances().end() ? TAllowance{} : it->second;
    for (int k = 0; k < allow.SkipExpectedLines; ++k) expectedText.erase(0, expectedText.find('\n') + 1);
    std::u32string expected = Normalise(FromUtf8(expectedText));
    std::u32string ours = Normalise(FromUtf8(Text()));
    if (allow.FoldPunctuation)
      for (char32_t& c : ours) c = c == U'\u2018' || c == U'\u2019' ? U'\'' : c == U'\u201C' || c == U'\u201D' ? U'"'
                                                                                       : c == U'\u2013' ? U'-'
                                                                                                         : c;
    if (allow.Unmappable)
      for (char32_t& c : expected)
        if (!Mappable(c)) c = U'?';
    if (!allow.KeptDeleted.empty()) {
      const std::u32string cut = FromUtf8(allow.KeptDeleted);
      const size_t at = ours.find(cut);
      EXPECT_NE(at, std::u32string::npos) << "the deleted text is no longer kept";
      if (at != std::u32string::npos) ours.erase(at, cut.size());
    }
    if (allow.ListLabels) ours = WithoutMissingLabels(expected, ours);
    if (allow.Prefix) {
      EXPECT_FALSE(ours.empty());
      EXPECT_EQ(ToUtf8(expected.substr(0, ours.size())), ToUtf8(ours));
    } else {
      EXPECT_EQ(ToUtf8(expected), ToUtf8(ours));
    }
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

TEST_F(WordReaderTest, EveryCorpusFileReadsOrIsRefusedWithAMessage) {
  REQUIRE_CORPUS();
  int refused = 0;
  for (const char* folder : {"word6", "word97", "bad"}) {
    for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
      std::string ext = entry.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext != ".doc") continue;
      SCOPED_TRACE(entry.path().string());
      const std::string bytes = test::ReadAll(entry.path().string());
      const bool ok = Read(Bytes(bytes));
      EXPECT_TRUE(ok || std::string(folder) == "bad") << Result.ErrorMessage;
      if (!ok) {
        EXPECT_FALSE(Result.ErrorMessage.empty());
        ++refused;
      } else {
        EXPECT_GE(Doc->ParagraphCount(), 1);
      }
    }
  }
  EXPECT_GT(refused, 10);
}

TEST_F(WordReaderTest, EncryptedAndForeignFilesAreRefusedWithTheirReason) {
  REQUIRE_CORPUS();
  const struct {
    const char* File;
    const char* Message;
  } cases[] = {
      {"bad/poi__PasswordProtected.doc", "password"},
      {"bad/poi__password_tika_binaryrc4.doc", "password"},
      {"bad/poi__password_password_cryptoapi.doc", "password"},
      {"bad/poi__word2.doc", "MS Word for Windows 1 or 2"},
      {"bad/poi__Bug51944.doc", "Not an MS Word 6, 95 or 97 document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_FALSE(Read(Bytes(test::ReadAll((kCorpus / c.File).string()))));
    EXPECT_NE(Result.ErrorMessage.find(c.Message), std::string::npos) << Result.ErrorMessage;
  }
}

TEST_F(WordReaderTest, TheOpenRoutineReadsWordFilesAndRefusesOthersWithTheMessage) {
  REQUIRE_CORPUS();
  TScriptedMessageBoxHost host;
  SetMessageBoxHost(&host);
  struct THostReset {
    ~THostReset() { SetMessageBoxHost(nullptr); }
  } reset;
  RegisterBuiltInFormatIo();
  const struct {
    const char* File;
    int Version;             // -1: refused
    const char* Message;     // of the refusal
  } cases[] = {
      {"word6/poi__Word95.doc", 0, ""},
      {"word97/node-word-extractor__bigfile-01.doc", 1, ""},
      {"bad/poi__PasswordProtected.doc", -1, "password-protected"},
      {"bad/poi__word2.doc", -1, "MS Word for Windows 1 or 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    host.Calls.clear();
    TDocument doc(true);
    TDocFileState file;
    TDocOpeningOptions o;
    o.FileName = (kCorpus / c.File).string();
    o.Format = DetectFormatValue();
    const bool ok = OpenDocument(doc, file, o, TOpenSaveContext{});
    CloseDocumentFile(file);
    if (c.Version >= 0) {
      ASSERT_TRUE(ok) << (host.Calls.empty() ? "" : host.Calls[0].Text);
      EXPECT_EQ(doc.Format, fmtMsWord);
      EXPECT_EQ(doc.WordVersion, c.Version);
      EXPECT_GT(o.CharactersRead, 100);
      EXPECT_TRUE(host.Calls.empty());
    } else {
      EXPECT_FALSE(ok);
      ASSERT_EQ(host.Calls.size(), 1u);
      EXPECT_EQ(host.Calls[0].Text.rfind("Exception with message", 0), 0u) << host.Calls[0].Text;
      EXPECT_NE(host.Calls[0].Text.find(c.Message), std::string::npos) << host.Calls[0].Text;
    }
  }
}

// Word files LibreOffice made from RTF files of the corpus (tools/make-libreoffice-docs.sh): the
// same text as the RTF, and the same page count within one.
TEST_F(WordReaderTest, LibreOfficeDocumentsMatchTheirRtf) {
  REQUIRE_CORPUS();
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(kExpected.parent_path() / "libreoffice")) {
    if (entry.path().extension() != ".doc") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const std::string rtf = test::ReadAll((kCorpus.parent_path() / "rtf" / (name + ".rtf")).string());
    TDocument fromRtf(true);
    TRtfReader reader(Bytes(rtf));
    ASSERT_TRUE(reader.Read(fromRtf)) << reader.Result().ErrorMessage;
    ASSERT_TRUE(Read(Bytes(test::ReadAll(entry.path().string())))) << Result.ErrorMessage;
    EXPECT_EQ(test::FoldSpace(DocumentText(*Doc, Fonts)),
              test::FoldSpace(DocumentText(fromRtf, Fonts, reader.Result().CodePage)));
    fromRtf.PaginateAll();
    Doc->PaginateAll();
    EXPECT_LE(std::abs(Doc->PageCount() - fromRtf.PageCount()), 1)
        << Doc->PageCount() << " pages from Word, " << fromRtf.PageCount() << " from RTF";
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

// List paragraphs start with their numbers (restarting below a higher level) or a bullet, then a tab.
TEST_F(WordReaderTest, ListParagraphsShowTheirNumbers) {
  REQUIRE_CORPUS();
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word97/poi__Lists.doc").string()))));
  const std::string text = Text();
  for (const char* line : {"\u2022\tUL 2\n", "1.\tOrdered list 1\n", "3.\tOL 3\n", "2.1.\tOL 2.1\n",
                           "2.2.2.1.\tOL 2.2.2.1\n", "2.2.3.\tOL 2.2.3\n", "3.\tOL 3\nFinally"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(WordReaderTest, CorpusFormattingVersionsAndCyrillic) {
  REQUIRE_CORPUS();
  // Word 95: colours and bold runs.
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word6/poi__Word95.doc").string()))));
  EXPECT_EQ(Result.WordVersion, 0);
  EXPECT_EQ(AttrsOf("RED")[caColor], 6);
  EXPECT_EQ(AttrsOf("BLUE")[caColor], 2);
  EXPECT_EQ(AttrsOf("BLUE")[caBold], 1);
  EXPECT_EQ(AttrsOf("RED")[caBold], 0);
  // Word 97: bold and plain runs of one paragraph.
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word97/poi__SampleDoc.doc").string()))));
  EXPECT_EQ(Result.WordVersion, 1);
  EXPECT_EQ(AttrsOf("Arial Black")[caSize], 32);
  // The test fonts have no Arial Black: the name is trimmed to its family.
  EXPECT_EQ(FontName(AttrsOf("Arial Black")[caFont]), "Arial");
  EXPECT_EQ(AttrsOf("I am Calibri")[caSize], 22);
  EXPECT_NE(AttrsOf("I am Calibri")[caFont], AttrsOf("Arial Black")[caFont]);
  // Word 6 text in a Cyrillic font is read in code page 1251.
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word6/poi__52117.doc").string()))));
  EXPECT_NE(Text().find("Установка Microsoft Word 6.0"), std::string::npos);
}

TEST_F(WordReaderTest, CorpusStylesAndPictures) {
  REQUIRE_CORPUS();
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word97/poi__Lists.doc").string()))));
  const TStyleList& styles = *Doc->Styles;
  ASSERT_EQ(styles.Count(), 3);
  EXPECT_EQ(styles.GetStyles(0).Name, "Normal");
  EXPECT_EQ(styles.GetStyles(1).Name, "Heading 1");
  EXPECT_EQ(styles.GetStyles(1).BasedOn, 0);
  EXPECT_EQ(styles.GetStyles(1).CharAttrs[caBold], 1);
  EXPECT_EQ(styles.GetStyles(2).Name, "List Paragraph");
  EXPECT_EQ(styles.GetStyles(2).NextStyle, 2);
  EXPECT_EQ(ParagraphWith("Heading Level 1").Attrs[paStyle], 1);
  EXPECT_EQ(ParagraphWith("UL 2").Attrs[paStyle], 2);

  // Inline pictures of each kind: JPEG and PNG blips, a compressed WMF blip.
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word97/poi__testPictures.doc").string()))));
  std::map<int32_t, int> kinds;
  for (const TEmbeddedData& e : Doc->Embedded) {
    ++kinds[e.PictureKind];
    EXPECT_GT(e.GoalWidth, 0);
    EXPECT_TRUE(PictureDataSound(e));
  }
  EXPECT_EQ(kinds[pkJpeg], 3);
  EXPECT_EQ(kinds[pkPng], 2);
  EXPECT_EQ(kinds[pkWmf], 1);
  int codes = 0;
  for (int32_t i = 0; i < Doc->ParagraphCount(); ++i)
    for (char c : Doc->GetParagraphs(i).PlainText.View()) codes += c == skPicture;
  EXPECT_EQ(codes, 6);

  // Pictures floating over the text come into it at their anchors, whether the blip is in the
  // drawing's store or in the main stream.
  for (const auto& [file, count] : {std::pair{"word97/poi__PngPicture.doc", 1}, {"word97/tika__testWORD_3imgs.doc", 3}}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / file).string()))));
    ASSERT_EQ(Doc->Embedded.size(), static_cast<size_t>(count));
    for (const TEmbeddedData& e : Doc->Embedded) {
      EXPECT_TRUE(PictureDataSound(e));
      EXPECT_GT(e.GoalWidth, 0);
    }
    EXPECT_FALSE(Result.DataLoss);
  }

  // An embedded object: its picture (the field's result) is kept, the object marks the loss.
  ASSERT_TRUE(Read(Bytes(test::ReadAll((kCorpus / "word97/tika__testWORD_embedded_rtf.doc").string()))));
  EXPECT_EQ(Doc->Embedded.size(), 1u);
  EXPECT_TRUE(Result.DataLoss);
}

// ---- built files ----
// (A headless document keeps the empty paragraph after the last paragraph mark: the texts end in
// an empty line.)

using test::Put16;
using test::Put32;
using test::TWordBuilder;

std::u16string U16(const std::u32string& s) { return {s.begin(), s.end()}; }

TEST_F(WordReaderTest, FieldsKeepTheirResultsAtAnyDepth) {
  const struct {
    std::u32string Text;
    const char* Expected;
  } cases[] = {
      {U"a\x13 PAGE \x14" U"3\x15" U"b\r", "a3b\n\n"},
      {U"x\x13 IF \x13 PAGE \x14" U"1\x15 = 1 \"yes\" \x14yes\x15z\r", "xyesz\n\n"},
      {U"p\x13 TOC \x15q\r", "pq\n\n"},  // no result
      {U"\x14\x15open\x13 unended\r", "open\n"}  // the mark is in the code,
  };
  for (const auto& c : cases) {
    TWordBuilder b;
    b.Text = U16(c.Text);
    ASSERT_TRUE(Read(Bytes(b.Build()))) << Result.ErrorMessage;
    EXPECT_EQ(Text(), c.Expected) << ToUtf8(c.Text);
  }
}

TEST_F(WordReaderTest, TableRowsBecomeParagraphsWithATabAfterEachCell) {
  TWordBuilder b;
  b.Text = u"a\x07" u"b\x07" u"c\x07\x07" u"d\x07" u"e\x07" u"f\x07\x07" u"after\r";
  const std::vector<uint8_t> cell{0x16, 0x24, 1}, rowEnd{0x16, 0x24, 1, 0x17, 0x24, 1};
  b.Paras = {{2, cell}, {2, cell}, {2, cell}, {1, rowEnd}, {2, cell}, {2, cell}, {2, cell}, {1, rowEnd}, {6, {}}};
  ASSERT_TRUE(Read(Bytes(b.Build()))) << Result.ErrorMessage;
  EXPECT_EQ(Text(), "a\tb\tc\t\nd\te\tf\t\nafter\n\n");
  // Outside a table a cell mark is dropped.
  TWordBuilder plain;
  plain.Text = u"a\x07" u"b\r";
  ASSERT_TRUE(Read(Bytes(plain.Build())));
  EXPECT_EQ(Text(), "ab\n\n");
}

TEST_F(WordReaderTest, SpecialCharacters) {
  TWordBuilder b;
  b.Text = u"a\tb\vc\x0C" u"d\x1E" u"e\x1F" u"f\xA0g-h\x01\x02i\x0Ej\r";
  ASSERT_TRUE(Read(Bytes(b.Build())));
  EXPECT_EQ(Text(), "a\tb\nc\nd-ef g-hi\nj\n\n");
}

TEST_F(WordReaderTest, CharacterAndParagraphFormatting) {
  TWordBuilder b;
  b.Text = u"plain bold big arial\rcentred\r";
  b.Chars = {{6, {}},
             {5, {0x35, 0x08, 1}},
             {4, {0x43, 0x4A, 48, 0, 0x36, 0x08, 1}},
             {5, {0x4F, 0x4A, 1, 0, 0x42, 0x2A, 6, 0x3E, 0x2A, 1}},
             {9, {}}};
  b.Paras = {{21, {0x0F, 0x84, 0xD0, 0x02}}, {8, {0x03, 0x24, 1, 0x14, 0xA4, 0x78, 0}}};
  ASSERT_TRUE(Read(Bytes(b.Build()))) << Result.ErrorMessage;
  EXPECT_EQ(AttrsOf("plain")[caBold], 0);
  EXPECT_EQ(AttrsOf("bold")[caBold], 1);
  EXPECT_EQ(AttrsOf("big")[caSize], 48);
  EXPECT_EQ(AttrsOf("big")[caItalic], 1);
  EXPECT_EQ(AttrsOf("plain")[caSize], 20);
  EXPECT_EQ(FontName(AttrsOf("plain")[caFont]), "Times New Roman");
  EXPECT_EQ(FontName(AttrsOf("arial")[caFont]), "Arial");
  EXPECT_EQ(AttrsOf("arial")[caColor], 6);
  EXPECT_EQ(AttrsOf("arial")[caUnderline], 1);
  EXPECT_EQ(ParagraphWith("plain").Attrs[paLeftIndent], 720);
  EXPECT_EQ(ParagraphWith("plain").Attrs[paAlignment], 0);
  EXPECT_EQ(ParagraphWith("centred").Attrs[paAlignment], 1);
  EXPECT_EQ(ParagraphWith("centred").Attrs[paSpaceAfter], 120);
}

TEST_F(WordReaderTest, TextKeepsItsScriptsWhateverThePieceKind) {
  // 8-bit text in a Cyrillic font is read in code page 1251, not 1252.
  TWordBuilder cyr;
  cyr.Fonts = {{"Times New Roman", 204}};
  cyr.Text = u"\xCF\xF0\xE8\xE2\xE5\xF2\r";
  ASSERT_TRUE(Read(Bytes(cyr.Build())));
  EXPECT_EQ(Text(), "Привет\n\n");
  // UTF-16 text of several scripts goes to fonts that hold it.
  TWordBuilder uni;
  uni.Unicode = true;
  uni.Text = U16(U"Привет, łódź, \u20AC5\u2003x\r");
  ASSERT_TRUE(Read(Bytes(uni.Build())));
  EXPECT_EQ(Text(), "Привет, łódź, €5 x\n\n");
  EXPECT_FALSE(Result.DataLoss);
  uni.Text = U16(U"\u4E2D\r");
  ASSERT_TRUE(Read(Bytes(uni.Build())));
  EXPECT_EQ(Text(), "?\n\n");
  EXPECT_TRUE(Result.DataLoss);
}

TEST_F(WordReaderTest, SectionMarksEndParagraphsAndStartPagesOnlyWhenTheNextSectionDoes) {
  // Three sections: the second goes on where the first ends, the third starts a page (the default);
  // the last one sets a landscape page.
  TWordBuilder b;
  b.Text = u"one\ftwo\fthree\r";
  b.Sections = {{4, {}}, {4, {0x09, 0x30, 0}}, {7, {0x1D, 0x30, 2, 0x1F, 0xB0, 0xD0, 0x41, 0x20, 0xB0, 0xA0, 0x2E}}};
  ASSERT_TRUE(Read(Bytes(b.Build())));
  EXPECT_EQ(Text(), "one\ntwo\nthree\n\n");
  ASSERT_GE(Doc->ParagraphCount(), 3);
  EXPECT_EQ(Doc->GetParagraphs(1).Attrs[paPageBreakBefore], 0);  // continuous
  EXPECT_EQ(Doc->GetParagraphs(2).Attrs[paPageBreakBefore], 1);
  EXPECT_EQ(Doc->PageParams.Orientation, 1);
  EXPECT_EQ(Doc->PageParams.PageWidth, 16848);
  EXPECT_EQ(Doc->PageParams.PageHeight, 11936);
  // A page break that is not a section mark stays in its paragraph.
  b.Sections.clear();
  ASSERT_TRUE(Read(Bytes(b.Build())));
  EXPECT_EQ(Text(), "one\ntwo\nthree\n\n");
  EXPECT_EQ(Doc->ParagraphCount(), 2);
}

TEST_F(WordReaderTest, PropertiesMissingFromTheAssociatedStringsComeFromTheSummaryInformation) {
  TWordBuilder b;
  b.Text = u"x\r";
  b.Summary = {{2, "Caf\xC3\xA9 menu"}, {4, "Ann"}, {8, "Bob"}, {5, ""}};
  b.SummaryCodePage = 65001;
  ASSERT_TRUE(Read(Bytes(b.Build()))) << Result.ErrorMessage;
  EXPECT_EQ(Result.Title, "Caf\xE9 menu");
  EXPECT_EQ(Doc->Info.Properties.Title, "Caf\xE9 menu");
  EXPECT_EQ(Doc->Info.Properties.Author, "Ann");
  EXPECT_EQ(Doc->Info.Operator, "Bob");
  EXPECT_EQ(Result.Keywords, "");
  // 8-bit strings of another code page are converted; what the document's lacks becomes '?'.
  b.Summary = {{3, "\xE0\xEE \xCF"}};
  b.SummaryCodePage = 1251;
  ASSERT_TRUE(Read(Bytes(b.Build())));
  EXPECT_EQ(Result.Subject, "?? ?");
  b.SummaryCodePage = 1250;
  ASSERT_TRUE(Read(Bytes(b.Build())));
  EXPECT_EQ(Result.Subject, "?\xEE ?");  // r-acute, i-circumflex, D-caron
}

TEST_F(WordReaderTest, DamagedBuiltFilesAreRefusedOrReadNeverCrash) {
  TWordBuilder b;
  b.Text = u"a\x13 PAGE \x14" u"1\x15 b\x07\rc\r";
  b.Chars = {{5, {0x35, 0x08, 1}}, {8, {}}};
  b.Paras = {{10, {0x16, 0x24, 1}}, {3, {}}};
  const std::vector<uint8_t> good = b.Build();
  ASSERT_TRUE(Read(Bytes(good)));
  // Cut short anywhere.
  for (size_t n = 0; n < good.size(); n += 97) {
    const bool ok = Read(Bytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n))));
    EXPECT_TRUE(ok || !Result.ErrorMessage.empty());
  }
  // Each byte of the compound file's header and of the FIB changed, and every 13th of the rest.
  for (size_t at = 0; at < good.size(); at += (at < 0x800 + 1536 ? 1 : 13)) {
    for (uint8_t v : {uint8_t{0xFF}, uint8_t{0x7F}}) {
      std::vector<uint8_t> bad = good;
      bad[at] ^= v;
      EXPECT_TRUE(Read(Bytes(bad)) || !Result.ErrorMessage.empty());
    }
  }
  // The main stream starts at the fourth sector of the built file.
  constexpr size_t kFib = 3 * 512;
  const struct {
    size_t At;
    uint32_t Value;
    const char* Message;
  } cases[] = {
      {kFib + 76, 0x7FFFFFFF, "the text is too long"},
      {kFib + 418, 0x00FFFFFF, "the piece table lies outside its stream"},
      {kFib + 422, 0, "the piece table lies outside its stream"},
      {kFib + 10, 0x0004, "Error reading the table stream"},  // names "0Table"
      {kFib + 10, 0x0304, "password"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.At == kFib + 10) Put16(bad, c.At, c.Value);
    else Put32(bad, c.At, c.Value);
    EXPECT_FALSE(Read(Bytes(bad))) << c.Message;
    EXPECT_NE(Result.ErrorMessage.find(c.Message), std::string::npos) << Result.ErrorMessage;
  }
}

}  // namespace
}  // namespace qm
