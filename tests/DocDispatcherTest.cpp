#include "app/DocDispatcher.h"
#include "editing/CriticalAction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editing/EditCommands.h"

#include "formats/DocFormats.h"
#include "platform/FakeFontBackend.h"
#include "platform/Mail.h"
#include "platform/TempFiles.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "app/SafeCopies.h"
#include "formats/SafeCopyFiles.h"
#include "app/Templates.h"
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
    mkdir(SafeDir.c_str(), 0700);
  }
  // Documents made in the test folder, safe copies in a folder of the test's own.
  void Prepare(TDocDispatcher& disp) {
    disp.Context().SafeCopyFolder = SafeDir;
    disp.SetTemplatesFolder(Dir / "Templates");
    Options.LoadSave.UseDocFolder = true;
    Options.LoadSave.DocFolder = Dir.Path;
  }
  std::vector<std::string> SafeDirFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(SafeDir)) names.push_back(e.path().filename().string());
    return names;
  }
  static std::string Text(const TDocument& doc) { return std::string(doc.GetParagraphs(0).PlainText.View()); }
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
  std::string SafeDir = Dir / "safe";
  TOptions Options = DefaultOptions(TSystemDefaults{});
  TRecordingHost Host;
};

class TRecordingMail : public IMailSender {
public:
  std::vector<std::string> Files;
  bool SendFiles(const std::vector<std::string>& files) override {
    Files = files;
    return true;
  }
};

TEST_F(DocDispatcherTest, StartUpDocumentGivesWayAndDuplicatesAreActivated) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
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
  Prepare(disp);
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
  // The editing layer's critical actions are counted by the dispatcher while it exists.
  {
    TCriticalAction action(&disp.GetDocs(0));
    EXPECT_TRUE(disp.InCriticalAction());
    action.Finish();
    EXPECT_FALSE(disp.InCriticalAction());
  }
}

TEST_F(DocDispatcherTest, SaveContextFollowsTheCurrentOptions) {
  TDocDispatcher disp(Host, &Options);
  EXPECT_FALSE(disp.Context().CreateBackup);
  Options.LoadSave.CreateBackup = true;
  Options.LoadSave.ConfirmAutodect = true;
  Options.LoadSave.CmpctFntClr = false;
  Options.LoadSave.SuperCmpctSave = true;
  const TOpenSaveContext& ctx = disp.Context();
  EXPECT_TRUE(ctx.CreateBackup);
  EXPECT_TRUE(ctx.ConfirmAutodetect);
  EXPECT_FALSE(ctx.CompactFontsAndColors);
  EXPECT_TRUE(ctx.SuperCompact);
}

TEST_F(DocDispatcherTest, NewDocumentNamesCountOnAndWrap) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  Options.General.NewDocIndex = 98;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(disp.NewDocument(fmtRtf));
  std::vector<std::string> names;
  for (int i = 0; i < disp.DocCount(); ++i) names.push_back(FileNameOnly(disp.GetDocs(i).FileName));
  EXPECT_EQ(names, (std::vector<std::string>{"Doc98.rtf", "Doc99.rtf", "Doc01.rtf"}));
  EXPECT_EQ(disp.GetDocs(0).FileName, Dir / "Doc98.rtf");
  // The name of an open document is skipped.
  Options.General.NewDocIndex = 98;
  ASSERT_TRUE(disp.NewDocument(fmtRtf));
  EXPECT_EQ(FileNameOnly(disp.GetDocs(3).FileName), "Doc02.rtf");
}

TEST_F(DocDispatcherTest, CloseAllStopsAtTheFirstRefusalAndSaveAllSavesModifiedOnes) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  ASSERT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  ASSERT_EQ(disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0), 0);
  ASSERT_TRUE(disp.NewDocument(fmtRtf));
  TDocument& a = disp.GetDocs(0);
  TypeText(disp.GetDocs(1), "New ");
  disp.GetDocs(2).Modified = true;
  ASSERT_TRUE(disp.GetDocs(1).Modified);
  ASSERT_FALSE(a.Modified);

  // Cancel on the first modified one: nothing more is asked and nothing closes.
  Boxes.Answers = {mrCancel};
  EXPECT_FALSE(disp.CloseAll());
  EXPECT_EQ(disp.DocCount(), 3);
  EXPECT_EQ(Boxes.Calls.size(), 1u);

  // Save All: the modified file is written; the untitled one asks for a name and stops there.
  disp.Context().ChooseSaveName = [](TDocument&, std::string&, int&) { return false; };
  const std::string aBefore = test::ReadAll(Dir / "a.rtf");
  EXPECT_FALSE(disp.SaveAll());
  EXPECT_EQ(test::ReadAll(Dir / "a.rtf"), aBefore);
  EXPECT_NE(test::ReadAll(Dir / "b.rtf").find("New Beta"), std::string::npos);
  EXPECT_FALSE(disp.GetDocs(1).Modified);

  Boxes.Calls.clear();
  Boxes.Answers = {mrNo};
  Host.Log.clear();
  EXPECT_TRUE(disp.CloseAll());
  EXPECT_EQ(disp.DocCount(), 0);
  EXPECT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"activate Doc01.rtf", "remove Doc01.rtf", "remove b.rtf",
                                                "remove a.rtf"}));
}

TEST_F(DocDispatcherTest, RecentDocumentsAndWindowList) {
  test::WriteAll(Dir / "R&D.rtf", "{\\rtf1 x\\par}");
  Options.General.DocsToKeep = 2;
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  for (const char* name : {"a.rtf", "b.rtf", "R&D.rtf"}) ASSERT_EQ(disp.OpenDocument(Dir / name, DetectFormatValue(), 0), 0);
  EXPECT_EQ(disp.WindowListCaptions().at(2), "&3 R&&D.rtf");
  ASSERT_EQ(disp.MemorizedDocCount(), 2);
  EXPECT_EQ(disp.GetMemorizedDocs(0), Dir / "R&D.rtf");
  EXPECT_EQ(disp.GetMemorizedDocs(1), Dir / "b.rtf");
  EXPECT_THROW(disp.GetMemorizedDocs(2), EQuillmar);
  // Opening an open document again brings it to the top; templates and outside opens stay off.
  disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0);
  EXPECT_EQ(disp.GetMemorizedDocs(0), Dir / "b.rtf");
  test::WriteAll(Dir / "c.rtf", "{\\rtf1 c\\par}");
  ASSERT_EQ(disp.OpenDocument(Dir / "c.rtf", DetectFormatValue(), odFromOutside), 0);
  EXPECT_EQ(disp.GetMemorizedDocs(0), Dir / "b.rtf");
  // A gone file drops out unless it is open.
  disp.CloseDocument(disp.GetDocs(2));
  std::filesystem::remove(Dir / "R&D.rtf");
  disp.RemoveObsoleteMemorized();
  EXPECT_EQ(disp.MemorizedDocCount(), 1);

  const std::vector<std::string> captions = disp.WindowListCaptions();
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_EQ(captions[0], "&1 a.rtf");
  EXPECT_EQ(captions[2], "&3 c.rtf");
  Options.General.DocsToKeep = 0;
  disp.ClearMemorized(0);
  disp.Memorize(Dir / "a.rtf");
  EXPECT_EQ(disp.MemorizedDocCount(), 0);
}

// One rule in captions and questions alike: the file name, or the whole path with FullPaths; a new
// document that was never saved by its name alone, whatever the current folder.
TEST_F(DocDispatcherTest, DocumentsAreNamedByOneRule) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  Options.LoadSave.UseDocFolder = false;  // new documents are named in the current folder
  ASSERT_TRUE(disp.NewDocument(fmtRtf));
  TDocument& fresh = disp.GetDocs(0);
  const std::string freshName = FileNameOnly(fresh.FileName);
  fresh.Modified = true;  // kept when the next document opens
  ASSERT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  TDocument& opened = disp.GetDocs(1);
  ASSERT_EQ(disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0), 0);
  TDocument& saved = disp.GetDocs(2);
  saved.SetStateFlag(dsUntitled, false);  // as after Save As
  for (const bool full : {false, true}) {
    Options.General.FullPaths = full;
    EXPECT_EQ(disp.DocumentCaption(fresh), freshName) << full;
    EXPECT_EQ(disp.DocumentCaption(opened), full ? Dir / "a.rtf" : "a.rtf");
    EXPECT_EQ(disp.DocumentCaption(saved), full ? Dir / "b.rtf" : "b.rtf");
    Boxes.Calls.clear();
    Boxes.Answers = {mrCancel};
    EXPECT_FALSE(disp.QueryClose(fresh));
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "Document \"" + freshName + "\" has been modified. Save changes?");
  }
  opened.SetStateFlag(dsReadOnly, true);
  EXPECT_EQ(disp.DocumentCaption(opened), Dir / "a.rtf (read-only)");
  fresh.Modified = false;
}

TEST_F(DocDispatcherTest, TemplatesFolderIsMadeAndNewDocumentsComeFromTemplates) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  disp.StartupDocuments({}, Dir.Path, true);
  EXPECT_EQ(disp.DocCount(), 0);
  const std::string folder = Dir / "Templates";
  EXPECT_EQ(TemplateFiles(folder), (std::vector<std::string>{"Normal.rtf", "Plain.rtf"}));
  // Both built-ins open as documents, with their own page settings.
  ASSERT_EQ(disp.OpenDocument(folder + "/Normal.rtf", DetectFormatValue(), odTemplate), 0);
  ASSERT_EQ(disp.OpenDocument(folder + "/Plain.rtf", DetectFormatValue(), odTemplate), 0);
  EXPECT_EQ(disp.GetDocs(0).PageParams.MarginLeft, 1417);
  EXPECT_EQ(disp.GetDocs(1).PageParams.MarginLeft, 1134);
  EXPECT_EQ(disp.MemorizedDocCount(), 0);

  // A template of the user's, open and edited: the new document takes its current text.
  test::WriteAll(folder + "/Letter.txt", "Dear Sir\n");
  ASSERT_EQ(disp.OpenDocument(folder + "/Letter.txt", DetectFormatValue(), odTemplate), 0);
  TDocument& letter = disp.GetDocs(2);
  letter.SetSelection(0, 0, 0, 0);
  letter.SetCaretAt(0, 0, NONE);
  TypeText(letter, "My ");
  ASSERT_TRUE(disp.NewDocument("Letter.txt", fmtRtf, 1));
  TDocument& fromLetter = disp.GetDocs(3);
  EXPECT_EQ(Text(fromLetter).substr(0, 11), "My Dear Sir");
  EXPECT_EQ(FileNameOnly(fromLetter.FileName), "Doc01.txt");
  EXPECT_TRUE(fromLetter.StateFlag(dsUntitled));
  EXPECT_FALSE(fromLetter.Modified);

  // Mode 0 takes the format's default template: Plain for text formats.
  Options.General.DefDocTemplates.Templates[2] = "Plain.rtf";
  const int textFormat = fmtAnsiText;
  ASSERT_TRUE(disp.NewDocument(textFormat));
  EXPECT_EQ(disp.GetDocs(4).PageParams.MarginLeft, 1134);
  EXPECT_EQ(disp.GetDocs(4).Format, textFormat);

  // A missing template is reported and Normal is used; deleted built-ins come back.
  std::filesystem::remove(folder + "/Normal.rtf");
  ASSERT_TRUE(disp.NewDocument("Gone.rtf", fmtRtf, 1));
  EXPECT_TRUE(Shown("Gone.rtf"));
  EXPECT_EQ(disp.GetDocs(5).PageParams.MarginLeft, 1417);
  EXPECT_TRUE(disp.EnsureTemplatesFolder());
  EXPECT_TRUE(std::filesystem::exists(folder + "/Normal.rtf"));
}

TEST_F(DocDispatcherTest, WriteAndTextFilesTakeTheDefaultTemplateOfTheirFormat) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  const std::string folder = Dir / "Templates";
  ASSERT_TRUE(disp.EnsureTemplatesFolder());
  test::WriteAll(folder + "/Normal.rtf",
                "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 Memo Heading;}}\\margl2000\\pard\\qc\\f0\\fs28\\par}");
  test::WriteAll(folder + "/Plain.rtf", "{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\margl1500\\pard\\f0\\fs20\\par}");
  Options.General.DefDocTemplates.Templates[0] = "Normal.rtf";
  Options.General.DefDocTemplates.Templates[2] = "Plain.rtf";
  // A text file: the text template's page settings and attributes.
  test::WriteAll(Dir / "notes.txt", "Plain words\n");
  ASSERT_EQ(disp.OpenDocument(Dir / "notes.txt", DetectFormatValue(), 0), 0);
  TDocument& text = disp.GetDocs(0);
  EXPECT_EQ(text.PageParams.MarginLeft, 1500);
  EXPECT_EQ(text.GetParagraphs(0).CharAttrsAtConst(1)[caSize], 20);
  EXPECT_EQ(Fonts.GetRegisteredFonts(text.GetParagraphs(0).CharAttrsAtConst(1)[caFont]).Name, "Courier New");
  // A template itself is opened as it is.
  test::WriteAll(folder + "/Memo.txt", "Memo\n");
  ASSERT_EQ(disp.OpenDocument(folder + "/Memo.txt", DetectFormatValue(), odTemplate), 0);
  EXPECT_NE(disp.GetDocs(1).PageParams.MarginLeft, 1500);
  // A Write file: the RTF template's page settings and paragraph attributes under its own.
  const std::string wri = std::string(QM_TEST_CORPUS) + "/wri/synthetic__runs.wri";
  if (!std::filesystem::exists(wri)) GTEST_SKIP() << "no Write corpus";
  test::WriteAll(Dir / "old.wri", test::ReadAll(wri));
  ASSERT_EQ(disp.OpenDocument(Dir / "old.wri", DetectFormatValue(), 0), 0);
  TDocument& write = disp.GetDocs(2);
  EXPECT_EQ(write.Format, fmtWindowsWrite);
  EXPECT_EQ(write.PageParams.MarginLeft, 2000);
  ASSERT_EQ(write.Styles->Count(), 2);
  EXPECT_EQ(write.Styles->GetStyles(1).Name, "Memo Heading");
}

TEST_F(DocDispatcherTest, SafeCopiesOfACrashedSessionAreRestored) {
  // A child process edits a.rtf, autosaves and dies without closing anything.
  auto crashWithEdit = [&] {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = false;
      try {
        TDocDispatcher disp(Host, &Options);
        Prepare(disp);
        ok = disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0) == 0;
        if (ok) {
          TDocument& doc = disp.GetDocs(0);
          ok = TypeText(doc, "Edited ") && disp.AutosaveAll() == 0 && !disp.FileState(doc).SafeCopy.empty();
        }
        if (ok) _exit(0);
      } catch (...) {
      }
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };

  // Files that must not be offered: another mode, no signature, a link, an empty one (deleted).
  const std::string rtfCopy = "{\\rtf1{\\info{\\*\\autosavedorigname /x/y.rtf}}Foreign\\par}";
  test::WriteAll(SafeDir + "/Quillm70.qad", rtfCopy);
  chmod((SafeDir + "/Quillm70.qad").c_str(), 0644);
  test::WriteAll(SafeDir + "/Quillm71.qad", "not a safe copy");
  chmod((SafeDir + "/Quillm71.qad").c_str(), 0600);
  test::WriteAll(Dir / "target.qad", rtfCopy);
  chmod((Dir / "target.qad").c_str(), 0600);
  std::filesystem::create_symlink(Dir / "target.qad", SafeDir + "/Quillm72.qad");
  test::WriteAll(SafeDir + "/Quillm73.qad", "");
  chmod((SafeDir + "/Quillm73.qad").c_str(), 0600);
  if (getuid() == 0) {
    test::WriteAll(SafeDir + "/Quillm74.qad", rtfCopy);
    chmod((SafeDir + "/Quillm74.qad").c_str(), 0600);
    ASSERT_EQ(chown((SafeDir + "/Quillm74.qad").c_str(), 12345, 12345), 0);
  }

  crashWithEdit();
  {
    TDocDispatcher disp(Host, &Options);
    Prepare(disp);
    disp.ScanSafeCopies();
    ASSERT_EQ(disp.SafeCopiesFound().size(), 1u);
    const std::string copy = disp.SafeCopiesFound()[0];
    EXPECT_TRUE(IsOwnSafeCopy(copy));
    EXPECT_FALSE(std::filesystem::exists(SafeDir + "/Quillm73.qad"));

    Boxes.Answers = {mrYes};
    disp.StartupDocuments({}, Dir.Path, true);
    EXPECT_TRUE(Shown("has found Safe Copies (1)"));
    ASSERT_EQ(disp.DocCount(), 1);
    TDocument& doc = disp.GetDocs(0);
    EXPECT_EQ(doc.FileName, Dir / "a.rtf");
    EXPECT_EQ(Text(doc).substr(0, 12), "Edited Alpha");
    EXPECT_TRUE(doc.Modified);
    EXPECT_TRUE(doc.StateFlag(dsRestored));
    EXPECT_EQ(disp.FileState(doc).SafeCopy, copy);
    EXPECT_EQ(test::ReadAll(Dir / "a.rtf"), "{\\rtf1 Alpha\\par}");  // the file itself is untouched
    // Closed on purpose, the copy goes.
    disp.CloseDocument(doc);
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
  // A dispatcher that goes with a changed document still open (the program ending in an emergency)
  // leaves its safe copy.
  {
    TDocDispatcher disp(Host, &Options);
    Prepare(disp);
    ASSERT_EQ(disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0), 0);
    ASSERT_TRUE(TypeText(disp.GetDocs(0), "x"));
    ASSERT_EQ(disp.AutosaveAll(), 0);
  }

  // Declined: the leftovers (of the crash and of the emergency) are deleted, the foreign files stay.
  crashWithEdit();
  {
    TDocDispatcher disp(Host, &Options);
    Prepare(disp);
    Boxes.Answers = {mrNo};
    disp.StartupDocuments({}, Dir.Path, true);
    EXPECT_TRUE(Shown("has found Safe Copies (2)"));
    EXPECT_EQ(disp.DocCount(), 0);
  }
  std::vector<std::string> left = SafeDirFiles();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{"Quillm70.qad", "Quillm71.qad", "Quillm72.qad"};
  if (getuid() == 0) expected.push_back("Quillm74.qad");
  EXPECT_EQ(left, expected);
}

// Another running session's safe copies are neither offered nor deleted: it holds their locks.
TEST_F(DocDispatcherTest, SafeCopiesOfARunningSessionAreLeftAlone) {
  TDocDispatcher running(Host, &Options);
  Prepare(running);
  ASSERT_EQ(running.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  ASSERT_TRUE(TypeText(running.GetDocs(0), "Unsaved "));
  ASSERT_EQ(running.AutosaveAll(), 0);
  const std::string copy = running.FileState(running.GetDocs(0)).SafeCopy;
  ASSERT_TRUE(IsOwnSafeCopy(copy));
  // Even a copy just made, still empty, is no leftover.
  TNewSafeCopy fresh = CreateSafeCopyFile(SafeDir);
  ASSERT_FALSE(fresh.Path.empty());
  EXPECT_EQ(std::filesystem::status(fresh.Path).permissions(), std::filesystem::perms(0600));
  {
    TDocDispatcher other(Host, &Options);
    Prepare(other);
    Boxes.Answers = {mrNo};
    other.StartupDocuments({}, Dir.Path, true);
    EXPECT_FALSE(Shown("has found Safe Copies"));
  }
  EXPECT_NE(test::ReadAll(copy).find("Unsaved Alpha"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(fresh.Path));
  // Once their program lets go, they are leftovers: the empty one goes, with its lock file.
  ReleaseSafeCopyLock(fresh.LockFd);
  EXPECT_TRUE(FindSafeCopies(SafeDir).empty());
  EXPECT_FALSE(std::filesystem::exists(fresh.Path));
  EXPECT_FALSE(std::filesystem::exists(SafeCopyLockPath(fresh.Path)));
  running.CloseDocument(running.GetDocs(0));  // asked and answered: the copy and its lock go
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(SafeCopyLockPath(copy)));
}

// Safe copies live in the user's state folder, private to the user; a folder that is not (a link, or
// another's) is refused rather than used.
TEST_F(DocDispatcherTest, SafeCopyFolderIsPrivateStateOfTheUser) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string before = saved ? saved : "";
  setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
  EXPECT_EQ(SafeCopyFolder(), Dir / "state/quillmar/");
  EXPECT_EQ(std::filesystem::status(Dir / "state/quillmar").permissions(), std::filesystem::perms(0700));
  chmod((Dir / "state/quillmar").c_str(), 0755);  // made with a wide umask once
  EXPECT_EQ(SafeCopyFolder(), Dir / "state/quillmar/");
  EXPECT_EQ(std::filesystem::status(Dir / "state/quillmar").permissions(), std::filesystem::perms(0700));
  std::filesystem::create_directories(Dir / "elsewhere");
  std::filesystem::create_directories(Dir / "linked");
  std::filesystem::create_directory_symlink(Dir / "elsewhere", Dir / "linked/quillmar");
  setenv("XDG_STATE_HOME", (Dir / "linked").c_str(), 1);
  EXPECT_EQ(SafeCopyFolder(), "");
  if (saved)
    setenv("XDG_STATE_HOME", before.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

TEST_F(DocDispatcherTest, EmailSendsSavedFilesAndCopiesOfChangedOnes) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  ASSERT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  ASSERT_EQ(disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0), 0);
  TypeText(disp.GetDocs(1), "Changed ");
  TRecordingMail mail;
  ASSERT_TRUE(disp.EmailAllDocuments(mail));
  ASSERT_EQ(mail.Files.size(), 2u);
  EXPECT_EQ(mail.Files[0], Dir / "a.rtf");
  EXPECT_NE(mail.Files[1], Dir / "b.rtf");
  EXPECT_NE(test::ReadAll(mail.Files[1]).find("Changed Beta"), std::string::npos);
  EXPECT_TRUE(disp.GetDocs(1).Modified);  // a copy: the document stays as it was
  EXPECT_TRUE(DeleteTempFile(mail.Files[1]));
}

TEST_F(DocDispatcherTest, EmailOfOneDocument) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  ASSERT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  ASSERT_EQ(disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0), 0);
  TRecordingMail mail;
  ASSERT_TRUE(disp.EmailDocument(disp.GetDocs(1), mail));
  EXPECT_EQ(mail.Files, std::vector<std::string>{Dir / "b.rtf"});
  TDocument stranger;
  EXPECT_FALSE(disp.EmailDocument(stranger, mail));
}

TEST_F(DocDispatcherTest, TemplateListsAndAMissingBuiltInOpensFromTheProgram) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  const std::string folder = Dir / "Templates/";
  ASSERT_TRUE(disp.EnsureTemplatesFolder());
  test::WriteAll(folder + "Letter.txt", "Dear Sir\n");
  std::filesystem::remove(folder + "Plain.rtf");
  EXPECT_EQ(disp.TemplateFiles(), (std::vector<std::string>{"Letter.txt", "Normal.rtf", "Plain.rtf"}));
  EXPECT_EQ(disp.TemplateFilePaths(),
            (std::vector<std::string>{folder + "Letter.txt", folder + "Normal.rtf", folder + "Plain.rtf"}));

  struct {
    std::string path;
    bool builtIn, inFolder;
  } cases[] = {
      {"Normal.rtf", true, false},
      {folder + "Plain.rtf", true, true},
      {Dir / "Templates/../Templates/Normal.rtf", true, true},
      {Dir / "Normal.rtf", false, false},
      {folder + "Letter.txt", false, true},
      {folder + "sub/Normal.rtf", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(disp.IsBuiltInTemplate(c.path), c.builtIn) << c.path;
    EXPECT_EQ(disp.IsInTemplatesFolder(c.path), c.inFolder) << c.path;
  }

  // Editing the deleted Plain template: the built-in one under its path; saving brings the file back.
  ASSERT_EQ(disp.OpenDocument(folder + "Plain.rtf", DetectFormatValue(), odTemplate), 0);
  TDocument& plain = disp.GetDocs(0);
  EXPECT_EQ(plain.FileName, folder + "Plain.rtf");
  EXPECT_EQ(plain.PageParams.MarginLeft, 1134);
  EXPECT_EQ(disp.MemorizedDocCount(), 0);
  plain.Modified = true;
  EXPECT_EQ(disp.Save(plain), srDone);
  EXPECT_EQ(test::ReadAll(folder + "Plain.rtf").substr(0, 6), "{\\rtf1");
  // A missing file of another name still fails.
  EXPECT_EQ(disp.OpenDocument(folder + "Gone.rtf", DetectFormatValue(), odTemplate), 2);
  EXPECT_EQ(disp.DocCount(), 1);
}

TEST_F(DocDispatcherTest, NewDocumentItemsAndTheDefaultFormat) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  ASSERT_TRUE(disp.EnsureTemplatesFolder());
  EXPECT_FALSE(disp.ChooseTemplateOnNew());
  Options.General.AlwaysShowTemplWnd = true;
  EXPECT_TRUE(disp.ChooseTemplateOnNew());

  ASSERT_TRUE(disp.NewDocumentFromItem(1000 + fmtAnsiText));
  EXPECT_EQ(disp.GetDocs(0).Format, fmtAnsiText);
  EXPECT_EQ(FileNameOnly(disp.GetDocs(0).FileName), "Doc01.txt");
  EXPECT_EQ(disp.GetDocs(0).PageParams.MarginLeft, 1134);  // the text formats' template: Plain
  // Formats that cannot be saved, and ids past the formats, make nothing.
  EXPECT_FALSE(disp.NewDocumentFromItem(1000 + fmtMsWord));
  EXPECT_FALSE(disp.NewDocumentFromItem(1099));
  EXPECT_EQ(disp.DocCount(), 1);

  Options.General.DefDocTemplates.DefDocFmt = fmtAnsiText;
  ASSERT_TRUE(disp.NewDefaultDocument());
  EXPECT_EQ(disp.GetDocs(1).Format, fmtAnsiText);
  Options.General.DefDocTemplates.DefDocFmt = fmtWindowsWrite;  // as if hand-edited
  ASSERT_TRUE(disp.NewDefaultDocument());
  EXPECT_EQ(disp.GetDocs(2).Format, fmtRtf);
}

TEST_F(DocDispatcherTest, FolderHistoriesFollowOpenAndSaveAsDialogs) {
  Options.General.DocsToKeep = 2;
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  const std::string sub = Dir / "sub/", other = Dir / "other/";
  std::filesystem::create_directories(sub);
  std::filesystem::create_directories(other);
  test::WriteAll(sub + "c.rtf", "{\\rtf1 Gamma\\par}");

  // The open dialog's files open, and their folder goes on top of the open-from-folder history.
  disp.OpenChosenFiles({Dir / "a.rtf", Dir / "b.rtf"}, DetectFormatValue());
  EXPECT_EQ(disp.DocCount(), 2);
  disp.OpenChosenFiles({sub + "c.rtf"}, fmtRtf);
  EXPECT_EQ(disp.FolderHistory(fhOpen).Strings(), (std::vector<std::string>{sub, Dir.Path + "/"}));
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Count(), 0);

  // Save As through the dialog remembers the new folder; a save without the dialog does not.
  std::string proposed;
  disp.Context().ChooseSaveName = [&](TDocument& doc, std::string& name, int& format) {
    proposed = doc.FileName;
    name = other + "a2.rtf";
    format = fmtRtf;
    return true;
  };
  TDocument& a = disp.GetDocs(0);
  ASSERT_EQ(disp.SaveAs(a), srDone);
  EXPECT_EQ(proposed, Dir / "a.rtf");
  EXPECT_EQ(a.FileName, other + "a2.rtf");
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Strings(), std::vector<std::string>{other});
  TDocument& b = disp.GetDocs(1);
  b.Modified = true;
  ASSERT_EQ(disp.Save(b), srDone);
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Count(), 1);
  // A new document saves through the dialog.
  ASSERT_TRUE(disp.NewDocument(fmtRtf));
  disp.Context().ChooseSaveName = [&](TDocument&, std::string& name, int&) {
    name = sub + "new.rtf";
    return true;
  };
  ASSERT_EQ(disp.Save(disp.GetDocs(3)), srDone);
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Strings(), (std::vector<std::string>{sub, other}));
  // Cancelled: nothing changes.
  disp.Context().ChooseSaveName = [](TDocument&, std::string&, int&) { return false; };
  EXPECT_EQ(disp.SaveAs(b), srCancelled);
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Strings(), (std::vector<std::string>{sub, other}));

  // Remove Obsolete drops folders that are gone; Remove All empties the list.
  std::filesystem::remove_all(sub);
  disp.RemoveObsoleteFolders(fhSaveAs);
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Strings(), std::vector<std::string>{other});
  disp.RemoveObsoleteFolders(fhOpen);
  EXPECT_EQ(disp.FolderHistory(fhOpen).Strings(), std::vector<std::string>{Dir.Path + "/"});
  disp.ClearFolders(fhOpen);
  EXPECT_EQ(disp.FolderHistory(fhOpen).Count(), 0);
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Count(), 1);
  // With DocsToKeep 0 nothing is remembered.
  Options.General.DocsToKeep = 0;
  disp.RememberFolder(fhOpen, other);
  EXPECT_EQ(disp.FolderHistory(fhOpen).Count(), 0);
}

TEST_F(DocDispatcherTest, ListsComeFromTheOptionsAndGoBack) {
  Options.General.DocsToKeep = 3;
  Options.RecentDocs = {Dir / "a.rtf", "", Dir / "b.rtf", Dir / "a.rtf", Dir / "c.rtf", Dir / "d.rtf"};
  Options.OpenDocHistory = {Dir / "x/", Dir / "y/"};
  Options.SaveDocAsHistory = {Dir / "z/"};
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  EXPECT_EQ(disp.MemorizedDocCount(), 0);  // empty until the options are loaded
  disp.LoadListsFromOptions();
  ASSERT_EQ(disp.MemorizedDocCount(), 3);
  EXPECT_EQ(disp.GetMemorizedDocs(0), Dir / "a.rtf");
  EXPECT_EQ(disp.GetMemorizedDocs(2), Dir / "c.rtf");
  EXPECT_EQ(disp.FolderHistory(fhOpen).Strings(), (std::vector<std::string>{Dir / "x/", Dir / "y/"}));
  EXPECT_EQ(disp.FolderHistory(fhSaveAs).Strings(), std::vector<std::string>{Dir / "z/"});

  ASSERT_EQ(disp.OpenDocument(Dir / "b.rtf", DetectFormatValue(), 0), 0);
  disp.RememberFolder(fhSaveAs, Dir / "w/file.rtf");
  disp.StoreListsToOptions();
  EXPECT_EQ(Options.RecentDocs, (std::vector<std::string>{Dir / "b.rtf", Dir / "a.rtf", Dir / "c.rtf"}));
  EXPECT_EQ(Options.SaveDocAsHistory, (std::vector<std::string>{Dir / "w/", Dir / "z/"}));

  // Fewer entries kept after the options changed.
  Options.General.DocsToKeep = 1;
  disp.TrimLists();
  disp.StoreListsToOptions();
  EXPECT_EQ(Options.RecentDocs, std::vector<std::string>{Dir / "b.rtf"});
  EXPECT_EQ(Options.OpenDocHistory, std::vector<std::string>{Dir / "x/"});
  EXPECT_EQ(Options.SaveDocAsHistory, std::vector<std::string>{Dir / "w/"});
}

TEST_F(DocDispatcherTest, SaveAsTemplateKeepsAskingUntilTheNameIsInTheFolder) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  const std::string folder = Dir / "Templates";
  ASSERT_FALSE(std::filesystem::exists(folder));
  ASSERT_EQ(disp.OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
  TDocument& a = disp.GetDocs(0);
  TypeText(a, "Memo ");

  // The dialog's answers in turn: outside the folder, another open document there, a new name.
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  test::WriteAll(folder + "/Open.rtf", "{\\rtf1 Open\\par}");
  ASSERT_EQ(disp.OpenDocument(folder + "/Open.rtf", DetectFormatValue(), odTemplate), 0);
  std::filesystem::remove_all(folder);  // made again on demand
  std::vector<std::string> proposed;
  std::vector<std::string> answers{Dir / "b.rtf", folder + "/Open.rtf", folder + "/Memo.rtf"};
  size_t turn = 0;
  auto dialog = [&](TDocument&, std::string& name, int&) {
    proposed.push_back(name);
    if (turn == answers.size()) return false;
    name = answers[turn++];
    return true;
  };
  ASSERT_EQ(disp.SaveAsTemplate(a, dialog), srDone);
  EXPECT_EQ(turn, 3u);
  EXPECT_EQ(proposed.front(), folder + "/a.rtf");
  EXPECT_TRUE(Shown("Document Templates should be saved to this folder"));
  EXPECT_TRUE(Shown("You cannot overwrite open documents"));
  EXPECT_NE(test::ReadAll(folder + "/Memo.rtf").find("Memo Alpha"), std::string::npos);
  EXPECT_EQ(a.FileName, Dir / "a.rtf");  // a copy: the document keeps its name and changes
  EXPECT_TRUE(a.Modified);
  EXPECT_EQ(disp.TemplateFiles(), (std::vector<std::string>{"Memo.rtf", "Normal.rtf", "Plain.rtf"}));

  // Cancelled at once: nothing written.
  turn = answers.size();
  EXPECT_EQ(disp.SaveAsTemplate(a, dialog), srCancelled);
  // A templates folder that cannot be made.
  disp.SetTemplatesFolder(Dir / "a.rtf/Templates");
  Boxes.Calls.clear();
  EXPECT_EQ(disp.SaveAsTemplate(a, dialog), srFailed);
  EXPECT_TRUE(Shown("Cannot create folder"));
}

}  // namespace
}  // namespace qm
