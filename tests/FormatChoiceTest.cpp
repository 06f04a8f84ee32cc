// The "Open Document As..." question of the open routine: when it is asked, what the answer does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Document.h"
#include "engine/StateFlags.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "base/MessageBox.h"
#include "tests/CodingsTestSupport.h"
#include "tests/ModelNotation.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

// Each test opens a small text file through OpenDocument, with a scripted chooser in place of the
// dialog. A test sets Answer, calls Open, then reads what was asked and what the document holds.
class FormatChoiceTest : public ::testing::Test {
protected:
  FormatChoiceTest() {
    RegisterBuiltInFormatIo();
    SetMessageBoxHost(&Boxes);
    Ctx.ConfirmAutodetect = true;
    test::WriteAll(Path, "caf\xC3\xA9\r\nx");  // UTF-8 text
    // Nothing clears Asked and Heads, so they grow over the whole test. With fmtNone in Answer the
    // chooser returns false, which cancels, and leaves format untouched. Head is copied to a
    // string of its own, which the tests compare after the open has returned.
    Ctx.ConfirmFormat = [this](const TFormatQuestion& q, int& format) {
      Asked.push_back(q);
      Heads.emplace_back(q.Head);
      if (Answer == fmtNone) return false;
      format = Answer;
      return true;
    };
  }
  // The host set in the constructor points to the Boxes member, so it has to be reset before Boxes
  // is destroyed.
  ~FormatChoiceTest() override { SetMessageBoxHost(nullptr); }

  // A negative format asks for detection; other values are passed on as they are. A nonzero source
  // also hands over the file's bytes as a memory block. A failed open must leave fmtNone in the
  // options.
  bool Open(TDocument& doc, TDocFileState& file, int format = -1, uint8_t source = 0) {
    TDocOpeningOptions o;
    o.FileName = Path;
    o.Format = format < 0 ? DetectFormatValue() : format;
    o.Source = source;
    const std::string data = test::ReadAll(Path);
    if (source) {
      // Only a pointer and a size are passed, so data has to live until OpenDocument returns.
      o.Data = data.data();
      o.Size = data.size();
    }
    const bool ok = OpenDocument(doc, file, o, Ctx);
    if (!ok) {
      EXPECT_EQ(o.Format, fmtNone);
    }
    return ok;
  }
  static std::string FirstParagraph(const TDocument& doc) { return test::Dump(doc.GetParagraphs(0).Content); }
  int Utf8Format() const { return TCodingManager::CodingToFormat(Codings.Codings().Utf8Coding()); }

  // Declaration order matters: Fonts is built on Backend, Kerning on Fonts and Path on Dir.
  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  test::TCodingsScope Codings{1252};
  TScriptedMessageBoxHost Boxes;
  test::TTestFolder Dir{"qm-fmtchoice"};
  std::string Path = Dir / "t.txt";
  TOpenSaveContext Ctx;
  int Answer = fmtAnsiText;
  std::vector<TFormatQuestion> Asked;
  std::vector<std::string> Heads;
};

TEST_F(FormatChoiceTest, ChosenCodingIsTheOneRead) {
  TDocument doc;
  TDocFileState file;
  ASSERT_TRUE(Open(doc, file));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Detected, Utf8Format());
  EXPECT_EQ(Asked[0].FileName, Path);
  // Three letters, two bytes for the accented one, CR, LF and x: 3 + 2 + 2 + 1 = 8.
  EXPECT_EQ(Asked[0].FileSize, 8u);
  EXPECT_EQ(Heads[0], "caf\xC3\xA9\r\nx");
  // Read as ANSI text: the two UTF-8 bytes stay two characters.
  EXPECT_EQ(doc.Format, fmtAnsiText);
  EXPECT_EQ(FirstParagraph(doc), "caf\xC3\xA9{P}");
}

TEST_F(FormatChoiceTest, KeptDetectionDecodesAndCancelOpensNothing) {
  Answer = Utf8Format();
  {
    TDocument doc;
    TDocFileState file;
    ASSERT_TRUE(Open(doc, file));
    EXPECT_EQ(doc.Format, Utf8Format());
    // Bytes C3 A9 decode to the one character U+00E9, which the dump shows as the single byte E9.
    EXPECT_EQ(FirstParagraph(doc), "caf\xE9{P}");
  }
  Answer = fmtNone;
  TDocument doc;
  TDocFileState file;
  EXPECT_FALSE(Open(doc, file));
  EXPECT_EQ(file.Fd, -1);  // the file is not kept open
  EXPECT_TRUE(doc.FileName.empty());
  EXPECT_EQ(FirstParagraph(doc), "");
  EXPECT_TRUE(Boxes.Calls.empty());  // cancelling says nothing
}

TEST_F(FormatChoiceTest, FormatWithoutItsSignatureAsksBeforeDetecting) {
  // RTF for a text file: 260; Yes opens what detection found, No opens nothing.
  Answer = fmtRtf;
  Boxes.Answers = {mrYes, mrNo};
  {
    TDocument doc;
    TDocFileState file;
    ASSERT_TRUE(Open(doc, file));
    EXPECT_EQ(doc.Format, Utf8Format());
  }
  TDocument doc;
  TDocFileState file;
  EXPECT_FALSE(Open(doc, file));
  ASSERT_EQ(Boxes.Calls.size(), 2u);
  for (const auto& call : Boxes.Calls)
    EXPECT_NE((call.Text + call.Info.Text).find("is not a valid file in format"), std::string::npos);
}

TEST_F(FormatChoiceTest, AskedOnlyWhenDetectingAFileForAWindow) {
  struct TCase {
    const char* What;
    bool Option;
    bool Headless;
    bool Restored;
    int Format;  // -1 detection
    uint8_t Source;
  } cases[] = {
      {"option off", false, false, false, -1, 0},
      {"no window", true, true, false, -1, 0},
      {"restored safe copy", true, false, true, -1, 0},
      {"format given", true, false, false, fmtAnsiText, 0},
      {"memory block", true, false, false, -1, 1},
  };
  Answer = fmtNone;  // answering would cancel every open
  // Asked is not cleared between rows, so a question in one row makes the later rows fail too; the
  // first row reported is the one to look at.
  for (const auto& c : cases) {
    Ctx.ConfirmAutodetect = c.Option;
    TDocument doc(c.Headless);
    if (c.Restored) doc.SetStateFlag(dsRestored, true);
    TDocFileState file;
    // A restored safe copy must be RTF to be one; the question is what matters here.
    if (c.Restored) test::WriteAll(Path, "{\\rtf1 safe\\par}");
    Open(doc, file, c.Format, c.Source);
    EXPECT_TRUE(Asked.empty()) << c.What;
    // Put the UTF-8 text back for the rows that follow and for the last open, which expects
    // detection to find UTF-8.
    if (c.Restored) test::WriteAll(Path, "caf\xC3\xA9\r\nx");
  }
  // Without a chooser the detected format is taken.
  Ctx.ConfirmAutodetect = true;
  Ctx.ConfirmFormat = nullptr;
  TDocument doc;
  TDocFileState file;
  ASSERT_TRUE(Open(doc, file));
  EXPECT_EQ(doc.Format, Utf8Format());
}

}  // namespace
}  // namespace qm
