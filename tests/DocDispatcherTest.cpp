#include "shell/DocDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/DocFormats.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/Options.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

class TRecordingHost : public IDocDispatcherHost {
public:
  std::vector<std::string> Log;
  void DocumentAdded(TDocument& doc) override { Log.push_back("add " + FileNameOnly(doc.FileName)); }
  void ActivateDocument(TDocument& doc) override { Log.push_back("activate " + FileNameOnly(doc.FileName)); }
  void DocumentRemoved(TDocument& doc) override { Log.push_back("remove " + FileNameOnly(doc.FileName)); }
};

class DocDispatcherTest : public ::testing::Test {
protected:
  DocDispatcherTest() {
    RegisterBuiltInFormatIo();
    SetMessageBoxHost(&Boxes);
    Options.General.NewDocIndex = 1;
    test::WriteAll(Dir / "a.rtf", "{\\rtf1 Alpha\\par}");
    test::WriteAll(Dir / "b.rtf", "{\\rtf1 Beta\\par}");
  }
  ~DocDispatcherTest() override { SetMessageBoxHost(nullptr); }
  bool Shown(const std::string& part) const {
    for (const auto& c : Boxes.Calls)
      if (c.Text.find(part) != std::string::npos || c.Info.Text.find(part) != std::string::npos) return true;
    return false;
  }

  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  TScriptedMessageBoxHost Boxes;
  test::TTestFolder Dir;
  TOptions Options = DefaultOptions(TSystemDefaults{});
  TRecordingHost Host;
};

TEST_F(DocDispatcherTest, StartUpDocumentGivesWayAndDuplicatesAreActivated) {
  TDocDispatcher disp(Host, &Options);
  disp.StartupDocuments({}, Dir.Path, false);
  ASSERT_EQ(disp.DocCount(), 1);
  EXPECT_TRUE(disp.GetDocs(0).StateFlag(dsUntitled));
  EXPECT_EQ(FileNameOnly(disp.GetDocs(0).FileName), "Doc01.rtf");

  // Opening a file closes the untouched start-up document.
  EXPECT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  ASSERT_EQ(disp.DocCount(), 1);
  EXPECT_EQ(disp.GetDocs(0).FileName, Dir / "a.rtf");
  EXPECT_EQ(disp.GetDocs(0).GetParagraphs(0).PlainText.View().substr(0, 5), "Alpha");

  // The same file again, also through a relative name from another copy: activated, not opened.
  Host.Log.clear();
  EXPECT_TRUE(disp.OpenFileOrPicture(Dir / "./a.rtf"));
  EXPECT_EQ(disp.DocCount(), 1);
  EXPECT_EQ(Host.Log, std::vector<std::string>{"activate a.rtf"});
  EXPECT_TRUE(Shown("a.rtf\" is already open"));

  // A failed open leaves nothing behind.
  EXPECT_EQ(disp.OpenDocument(Dir / "missing.rtf", DetectFormatValue(), 0), 2);
  EXPECT_EQ(disp.DocCount(), 1);
  EXPECT_THROW(disp.GetDocs(1), EQuillmar);
}

TEST_F(DocDispatcherTest, StartUpFilesAndTheLimitOfOpenDocuments) {
  TDocDispatcher disp(Host, &Options);
  disp.StartupDocuments({"a.rtf", "b.rtf"}, Dir.Path, false);
  ASSERT_EQ(disp.DocCount(), 2);
  EXPECT_EQ(disp.GetDocs(1).FileName, Dir / "b.rtf");
  while (disp.DocCount() < TDocDispatcher::kMaxOpenDocuments) ASSERT_TRUE(disp.NewDocument(fmtRtf));
  Boxes.Calls.clear();
  EXPECT_FALSE(disp.NewDocument(fmtRtf));
  EXPECT_TRUE(Shown("Too many open documents"));
  EXPECT_FALSE(disp.OpenFileOrPicture(Dir / "a.rtf"));
  EXPECT_EQ(disp.DocCount(), TDocDispatcher::kMaxOpenDocuments);
}

TEST_F(DocDispatcherTest, ClosingAModifiedDocumentAsks) {
  TDocDispatcher disp(Host, &Options);
  ASSERT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  TDocument& doc = disp.GetDocs(0);
  EXPECT_TRUE(disp.QueryClose(doc));  // unmodified: no question
  EXPECT_TRUE(Boxes.Calls.empty());
  doc.Modified = true;
  Boxes.Answers = {mrCancel, mrNo};
  EXPECT_FALSE(disp.QueryClose(doc));
  EXPECT_TRUE(disp.QueryClose(doc));
  EXPECT_TRUE(Shown("a.rtf\" has been modified. Save changes?"));
  // Yes saves, and a failed save keeps the document.
  disp.Context().ChooseSaveName = [](TDocument&, std::string&, int&) { return false; };
  doc.SetStateFlag(dsUntitled, true);
  Boxes.Answers = {mrYes};
  EXPECT_FALSE(disp.QueryClose(doc));
  disp.CloseDocument(doc);
  EXPECT_EQ(disp.DocCount(), 0);
  EXPECT_EQ(Host.Log.back(), "remove a.rtf");
}

TEST_F(DocDispatcherTest, CriticalActionsCount) {
  TDocDispatcher disp(Host, &Options);
  ASSERT_TRUE(disp.NewDocument(fmtRtf));
  disp.StartCriticalAction(disp.GetDocs(0));
  disp.StartCriticalAction(disp.GetDocs(0));
  disp.FinishCriticalAction();
  EXPECT_TRUE(disp.InCriticalAction());
  disp.FinishCriticalAction();
  EXPECT_FALSE(disp.InCriticalAction());
  try {
    disp.FinishCriticalAction();
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(), "CriticalActionDepth is equal to 0 - TDocDispatcher.FinishCriticalAction");
  }
}

}  // namespace
}  // namespace qm
