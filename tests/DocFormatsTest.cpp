/*
 * Checks how the document format layer picks a format from leading bytes, proposes a name and
 * format for Save As, builds the file dialog filters, names backups and reads from a memory block.
 * Most checks are tables of input and expected result, so a new case is one more row. The list of
 * text codings is shared state that outlives a test, which is why tests that depend on it call
 * ResetTextCodingFormats first.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/DocFormats.h"
#include "formats/InputWindow.h"
#include "formats/OpenSave.h"

namespace qm {
namespace {

// Builds a zero-filled block with three 16-bit words stored low byte first, at offsets 0, 4 and
// 96: 0xBE31 becomes the bytes 31 BE. The last word ends at byte 97, so size must be at least 98.
std::string WritePage(unsigned w0, unsigned w4, unsigned pages, size_t size) {
  std::string d(size, '\0');
  auto put = [&](size_t at, unsigned v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, w0);
  put(4, w4);
  put(96, pages);
  return d;
}

TEST(DocFormatsTest, DetectionBySignature) {
  ResetTextCodingFormats();  // only ANSI text: other tests may have installed codings
  std::string encrypted = std::string(kEncryptedSignature) + std::string(49, 'x');
  // 8 signature bytes and 504 zeros make 512 bytes. The same beginning cut to 100 bytes is
  // expected to count as plain text.
  std::string compound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  struct TCase {
    const char* Name;
    std::string Data;
    int Format;
  } cases[] = {
      {"rtf", "{\\rtf1 Hello}", fmtRtf},
      {"rtf any case", "{\\RtF1", fmtRtf},
      {"five bytes are not enough", "{\\rtf", fmtAnsiText},
      {"no brace", "\\rtf1 {}", fmtAnsiText},
      {"encrypted", encrypted, fmtEncrypted},
      {"encrypted too short", encrypted.substr(0, 58), fmtAnsiText},
      {"write", WritePage(0xBE31, 0xAB00, 1, 256), fmtWindowsWrite},
      {"write v2", WritePage(0xBE32, 0xAB00, 3, 128), fmtWindowsWrite},
      {"write without pages", WritePage(0xBE31, 0xAB00, 0, 128), fmtAnsiText},
      {"write size not a page multiple", WritePage(0xBE31, 0xAB00, 1, 130), fmtAnsiText},
      {"write bad word 4", WritePage(0xBE31, 0xAB01, 1, 128), fmtAnsiText},
      {"compound file", compound, fmtMsWord},
      {"compound file too short", compound.substr(0, 100), fmtAnsiText},
      {"word 2", std::string("\xDB\xA5\x2D\x00", 4) + std::string(60, '\0'), fmtMsWord},
      {"word 2 short", std::string("\xDB\xA5\x2D\x00", 4), fmtAnsiText},
      {"empty", "", fmtAnsiText},
      {"text", "Just text\r\n", fmtAnsiText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectFormat(c.Data, c.Data.size()), c.Format) << c.Name;
    // The detected format must also pass its own signature check, and that includes fmtAnsiText
    // for data that no other signature claims.
    EXPECT_TRUE(SignatureMatches(c.Format, c.Data, c.Data.size())) << c.Name;
  }
  EXPECT_FALSE(SignatureMatches(fmtMsWord, "{\\rtf1 x}", 9));
}

TEST(DocFormatsTest, SaveAsProposesRtfForFormatsThatCannotBeSaved) {
  const struct {
    std::string Name;
    int Format;
    std::string ProposedName;
    int ProposedFormat;
  } cases[] = {
      {"/d/letter.doc", fmtMsWord, "/d/letter.rtf", fmtRtf},
      {"/d/old.WRI", fmtWindowsWrite, "/d/old.rtf", fmtRtf},
      {"/d.x/notes", fmtMsWord, "/d.x/notes.rtf", fmtRtf},
      {"/d/a.rtf", fmtRtf, "/d/a.rtf", fmtRtf},
      {"/d/a.txt", fmtAnsiText, "/d/a.txt", fmtAnsiText},
      {"", fmtMsWord, "", fmtRtf},
  };
  // Each row is copied because ProposeSaveAs changes both arguments in place and the table is
  // const. An empty name stays empty while its format still changes to RTF, and the dot in the
  // directory "/d.x" is not taken for an extension.
  for (auto c : cases) {
    ProposeSaveAs(c.Name, c.Format);
    EXPECT_EQ(c.Name, c.ProposedName);
    EXPECT_EQ(c.Format, c.ProposedFormat);
  }
}

TEST(DocFormatsTest, DescriptionsExtensionsAndFilters) {
  ResetTextCodingFormats();
  ASSERT_EQ(DocFormatCount(), 5);
  // This value equals the format count, so it moves from 5 to 6 once a coding is added below.
  EXPECT_EQ(DetectFormatValue(), 5);
  EXPECT_EQ(FormatDescription(fmtRtf).DisplayName, "Rich Text Format");
  EXPECT_EQ(FormatDescription(fmtEncrypted).ShortName, "Encrypted");
  EXPECT_FALSE(CanSaveFormat(fmtMsWord));
  EXPECT_FALSE(CanSaveFormat(fmtWindowsWrite));
  EXPECT_TRUE(CanSaveFormat(fmtAnsiText));
  EXPECT_FALSE(CanSaveFormat(5));

  struct TExt {
    const char* Ext;
    int Format;
  } exts[] = {{"rtf", fmtRtf}, {"RTF", fmtRtf}, {"doc", fmtMsWord}, {"wri", fmtWindowsWrite},
              {"cod", fmtEncrypted}, {"Txt", fmtAnsiText}, {"bak", fmtNone}, {"", fmtNone}};
  for (const auto& e : exts) EXPECT_EQ(FormatOfExtension(e.Ext), e.Format) << e.Ext;
  EXPECT_EQ(FileExtension("/a.b/name"), "");
  EXPECT_EQ(FileExtension("/a/name.RTF"), "RTF");
  EXPECT_EQ(FileExtension(".hidden"), "");

  std::string open = OpenDialogFilter();
  // rfind with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(open.rfind("Rich Text Format (*.rtf)|*.rtf|MS Word (*.doc)|*.doc|", 0), 0u);
  EXPECT_EQ(open.substr(open.size() - 19), "All Files (*.*)|*.*");
  EXPECT_EQ(SaveAsDialogFilter(),
            "Rich Text Format (*.rtf)|*.rtf|Encrypted Documents (*.cod)|*.cod|Text Files (*.txt)|*.txt");
  // Filter indexes count from 1, so element 0 is filler. Index 4 lies past the three savable
  // formats and gives fmtNone until a coding is added.
  const int formatOf[] = {fmtNone, fmtRtf, fmtEncrypted, fmtAnsiText, fmtNone};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(SaveFilterIndexToFormat(i), formatOf[i]) << i;
  EXPECT_EQ(FormatToSaveFilterIndex(fmtEncrypted), 2);
  EXPECT_EQ(FormatToSaveFilterIndex(fmtMsWord), 0);

  // The new coding takes the first free number, 5, and save filter index 4. In the open filter it
  // must come before "All Files".
  int koi = AddTextCodingFormat("KOI8-R", "txt", "KOI8-R Text (*.txt)", "*.txt");
  EXPECT_EQ(koi, 5);
  EXPECT_EQ(TextCodingOf(koi), 1);
  EXPECT_EQ(DetectFormatValue(), 6);
  EXPECT_EQ(SaveFilterIndexToFormat(4), koi);
  EXPECT_NE(SaveAsDialogFilter().find("|KOI8-R Text (*.txt)|*.txt"), std::string::npos);
  EXPECT_NE(OpenDialogFilter().find("*.txt|KOI8-R Text (*.txt)|*.txt|All Files"), std::string::npos);
  ResetTextCodingFormats();
  EXPECT_EQ(DocFormatCount(), 5);
}

TEST(DocFormatsTest, BackupNames) {
  struct TCase {
    const char* Target;
    const char* Backup;
  } cases[] = {{"/d/x.rtf", "/d/x.bak"}, {"/d/x.BAK", "/d/x.bak_bak"}, {"/d/x", "/d/x.bak"},
               {"/d.e/x", "/d.e/x.bak"}, {"x.tar.gz", "x.tar.bak"}};
  // The last extension gives way to .bak. A target that already ends in .bak, in either case, gets
  // .bak_bak, so the backup never has the target's own name.
  for (const auto& c : cases) EXPECT_EQ(BackupFileName(c.Target), c.Backup) << c.Target;
}

TEST(DocFormatsTest, MemoryWindowIsTheBlockItself) {
  std::string data = "{\\rtf1 abc}";
  TInputWindow w;
  w.AttachMemory(data.data(), data.size());
  w.Refill();
  // The same pointer shows that the window reads the caller's block without a copy, so the block
  // has to outlive the window.
  EXPECT_EQ(w.Data(), data.data());
  std::string got;
  // c is an int so that the negative end value stays distinct from byte values.
  for (int c; (c = w.GetByte()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, data);
  EXPECT_TRUE(w.AtEnd());
}

}  // namespace
}  // namespace qm
