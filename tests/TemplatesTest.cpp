/*
 * Checks the list of formats offered for new documents, the listing and deletion of templates in a
 * folder, and the settings of the three template choosers. Message boxes are answered from a
 * script and recorded, so a test sets the answers first, runs the action and then searches what
 * was shown. Files live in a fresh folder for each test, and checks on disk confirm what a
 * deletion really did.
 */
#include "app/Templates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/DocFormats.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

// Scope refers to Boxes, so Boxes must be declared first: members are built in this order and
// destroyed in reverse, which keeps the host alive for as long as the scope uses it.
class TemplatesTest : public ::testing::Test {
protected:
  // Looks in both the plain text and the info text of each recorded box, so a test need not know
  // which of the two carried the message.
  bool Shown(const std::string& part) const {
    for (const auto& c : Boxes.Calls)
      if (c.Text.find(part) != std::string::npos || c.Info.Text.find(part) != std::string::npos) return true;
    return false;
  }
  TScriptedMessageBoxHost Boxes;
  TMessageBoxHostScope Scope{Boxes};
  test::TTestFolder Dir;
};

TEST_F(TemplatesTest, NewDocumentItemsOnePerFormatThatCanBeSaved) {
  // Added text codings are shared beyond this test, so the list is cleared before use and again
  // once the items are built. The second reset comes ahead of the assertion because a failing
  // ASSERT leaves the test at once.
  ResetTextCodingFormats();
  const int koi = AddTextCodingFormat("KOI8-R", "txt", "KOI8-R Text (*.txt)", "*.txt");
  TOptions options = DefaultOptions(TSystemDefaults{});
  std::vector<TNewDocumentItem> items = NewDocumentItems(&options);
  ResetTextCodingFormats();
  ASSERT_EQ(items.size(), 4u);
  // An item's id is 1000 plus its format number, which is why the added coding is expected at 1000
  // + koi.
  const int32_t ids[] = {1000, 1003, 1004, 1000 + koi};
  const char* captions[] = {"Rich Text Format", "Encrypted Document", "ANSI Plain Text", "KOI8-R"};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Id, ids[i]);
    EXPECT_EQ(items[i].Caption, captions[i]);
    EXPECT_EQ(items[i].IsDefault, i == 0) << i;
  }

  // The default item follows the default format; one that cannot be saved counts as RTF.
  struct {
    int32_t defFmt;
    int32_t defaultId;
  } defaults[] = {{fmtAnsiText, 1004}, {fmtEncrypted, 1003}, {fmtMsWord, 1000}, {77, 1000}};
  // A second default item would turn found into -1, so a match proves that exactly one item is
  // marked. The number 77 names no format and falls back to RTF, id 1000.
  for (const auto& d : defaults) {
    options.General.DefDocTemplates.DefDocFmt = d.defFmt;
    int32_t found = 0;
    for (const TNewDocumentItem& item : NewDocumentItems(&options))
      if (item.IsDefault) found = found ? -1 : item.Id;
    EXPECT_EQ(found, d.defaultId) << d.defFmt;
  }
  EXPECT_EQ(DefaultNewDocumentFormat(nullptr), fmtRtf);

  struct {
    int32_t id;
    int format;
  } formats[] = {{999, fmtNone}, {1000, fmtRtf}, {1001, fmtNone}, {1002, fmtNone},
                 {1003, fmtEncrypted}, {1004, fmtAnsiText}, {1005, fmtNone}, {1100, fmtNone}};
  // Ids below 1000, ids of formats that cannot be saved and ids with no format behind them all
  // give fmtNone. The text coding is gone by now, so none of these cases relies on it.
  for (const auto& f : formats) EXPECT_EQ(NewDocumentItemFormat(f.id), f.format) << f.id;
}

TEST_F(TemplatesTest, FolderListingAndCanonicalFolderTest) {
  const std::string folder = Dir / "T";
  std::filesystem::create_directories(folder + "/sub");
  test::WriteAll(folder + "/Memo.rtf", "{\\rtf1 m\\par}");
  test::WriteAll(folder + "/.hidden", "x");
  test::WriteAll(folder + "/Plain.rtf", "{\\rtf1 p\\par}");
  // Normal.rtf is listed although the test never wrote it, while the hidden file and the subfolder
  // are left out. The names come back sorted.
  EXPECT_EQ(TemplateFiles(folder), (std::vector<std::string>{"Memo.rtf", "Normal.rtf", "Plain.rtf"}));
  std::filesystem::create_directory_symlink(folder, Dir / "link");

  struct {
    std::string path;
    bool inside;
  } cases[] = {
      {folder + "/Memo.rtf", true},
      {folder + "/not-yet.rtf", true},
      {folder + "/sub/../Memo.rtf", true},
      {Dir / "link/Memo.rtf", true},
      {folder + "/sub/Memo.rtf", false},
      {Dir / "Memo.rtf", false},
      {Dir / "missing/Memo.rtf", false},
      {"Memo.rtf", false},
  };
  // The folder is passed with a closing slash and the paths reach it by links or "..", so plain
  // text comparison would not do. Only direct children count, and the file itself need not exist
  // yet.
  for (const auto& c : cases) EXPECT_EQ(IsInFolder(c.path, folder + "/"), c.inside) << c.path;
}

TEST_F(TemplatesTest, DeletingATemplateAsksAndReportsFailure) {
  const std::string folder = Dir / "T/";
  std::filesystem::create_directories(folder);
  test::WriteAll(folder + "Memo.rtf", "m");
  test::WriteAll(folder + "Open.rtf", "o");
  // Stands in for the program's check of open documents; it must be given the full path, since it
  // compares folder and name together.
  auto isOpen = [&](const std::string& path) { return path == folder + "Open.rtf"; };

  Boxes.Answers = {mrNo};
  EXPECT_FALSE(DeleteTemplate(folder, "Memo.rtf", isOpen));
  EXPECT_TRUE(Shown("Are you sure you want to completely delete Document Template \"Memo.rtf\"?"));
  EXPECT_TRUE(std::filesystem::exists(folder + "Memo.rtf"));
  // Answering no ends the matter: the question is the one box shown, with no failure report after
  // it.
  EXPECT_EQ(Boxes.Calls.size(), 1u);

  Boxes.Answers = {mrYes};
  EXPECT_TRUE(DeleteTemplate(folder, "Memo.rtf", isOpen));
  EXPECT_FALSE(std::filesystem::exists(folder + "Memo.rtf"));

  // In use, or gone already: reported, and the file stays.
  for (const char* name : {"Open.rtf", "Memo.rtf"}) {
    // Earlier boxes are cleared so that Shown can match only a message from this round. Memo.rtf
    // was deleted above and serves as the missing file.
    Boxes.Calls.clear();
    Boxes.Answers = {mrYes};
    EXPECT_FALSE(DeleteTemplate(folder, name, isOpen)) << name;
    EXPECT_TRUE(Shown(std::string("Cannot delete Document Template \"") + name)) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(folder + "Open.rtf"));
  // A name with a folder in it never deletes outside the templates folder.
  test::WriteAll(Dir / "outside.rtf", "x");
  // The answer is yes, so it is not a refusal by the user that keeps the outside file in place.
  Boxes.Answers = {mrYes};
  EXPECT_FALSE(DeleteTemplate(folder, "../outside.rtf", isOpen));
  EXPECT_TRUE(std::filesystem::exists(Dir / "outside.rtf"));
}

TEST_F(TemplatesTest, ChooserRecords) {
  struct {
    TChooseDocTemplateData data;
    const char *caption, *ok, *cancel;
    bool allowDelete;
    int32_t help;
  } cases[] = {
      {CreateFromTemplateData(), "Create Document From Template", "Create", "Cancel", true, 2000},
      {DocumentTemplatesData(), "Document Templates", "Edit", "Close", true, 5000},
      {ChooseTemplateData(), "Choose Document Template", "Choose", "Cancel", false, 0},
  };
  // The choosers for creating and for editing allow deletion and have a help topic; the one that
  // merely picks a template has neither. All three start without a template name.
  for (const auto& c : cases) {
    EXPECT_EQ(c.data.Caption, c.caption);
    EXPECT_EQ(c.data.OkCaption, c.ok);
    EXPECT_EQ(c.data.CancelCaption, c.cancel);
    EXPECT_EQ(c.data.AllowDelete, c.allowDelete);
    EXPECT_EQ(c.data.HelpContext, c.help);
    EXPECT_TRUE(c.data.TemplateName.empty());
  }
}

}  // namespace
}  // namespace qm
