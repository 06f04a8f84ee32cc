// The command table, the command manager's rules and the core command handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/ModelChecker.h"
#include "engine/Paragraph.h"
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/CoreCommands.h"
#include "base/ResConst.h"
#include "app/ViewCommands.h"
#include "tests/OperationTestSupport.h"
#include "tests/ViewTestSupport.h"

namespace qm {
namespace {

class TFakeTarget : public ICommandTarget {
public:
  TDocument* ActiveDocument() override { return Active; }
  int QueryPastable() override {
    ++Queries;
    return Pastable;
  }
  void RequestRefresh() override { ++Refreshes; }
  std::string HotkeyText(int32_t id) override { return id == 12120 ? "Ctrl+B" : ""; }
  bool ClippyBankExists() override { return Bank; }
  bool ClippyBankEmpty() override { return false; }
  void VertScrollInfo(int32_t& pos, int32_t& max, int32_t& page) override {
    if (Views && Manager) ViewScrollInfo(*Manager, *Views, pos, max, page);
    else ICommandTarget::VertScrollInfo(pos, max, page);
  }

  TDocument* Active = nullptr;
  IViewCommandHost* Views = nullptr;
  TCommandManager* Manager = nullptr;
  int Pastable = 0;
  bool Bank = false;
  int Queries = 0, Refreshes = 0;
};

// One window over the active document, without options.
class TWindowStub : public IViewCommandHost {
public:
  TWindowStub(TDocument& doc, TDocumentView& view, TDocumentController& controller)
      : FDoc(doc), FView(view), FController(controller) {}
  TDocumentView* ViewOf(TDocument& doc) override { return &doc == &FDoc ? &FView : nullptr; }
  TDocumentController* ControllerOf(TDocument& doc) override { return &doc == &FDoc ? &FController : nullptr; }
  TOptions* Options() override { return nullptr; }
  int32_t MouseMode() override { return Mode; }
  void SetMouseMode(int32_t mode) override { Mode = mode; }

  int32_t Mode = 0;

private:
  TDocument& FDoc;
  TDocumentView& FView;
  TDocumentController& FController;
};

class CommandTableTest : public test::TOperationFixture {
protected:
  CommandTableTest() {
    Manager.SetTarget(&Target);
    RegisterCoreCommands(Manager);
  }

  TFakeTarget Target;
  TCommandManager Manager;
};

TEST(CommandTable, RowsNamesAndHintsAgree) {
  std::set<int32_t> ids;
  int32_t previous = 0;
  for (const TCommandInfo& c : CommandTable()) {
    EXPECT_GT(c.Id, previous) << "table not sorted at " << c.Id;
    previous = c.Id;
    ids.insert(c.Id);
    EXPECT_NE(CommandBlock(c.Id), -1) << c.Id;
    ASSERT_NE(c.Name, nullptr);
    ASSERT_NE(c.Text, nullptr);
  }
  EXPECT_EQ(ids.size(), 269u);

  // Every name finds its own row, in any case.
  ASSERT_EQ(CommandNames().size(), 111u);
  for (const TCommandName& n : CommandNames()) {
    const TCommandInfo* c = FindCommand(n.Id);
    ASSERT_NE(c, nullptr) << n.Name;
    EXPECT_STREQ(c->Name, n.Name);
    std::string lower(n.Name);
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CommandIdByName(lower), n.Id) << n.Name;
  }
  EXPECT_EQ(CommandIdByName("bold"), 12120);
  EXPECT_EQ(CommandIdByName("SORT_ZA"), 3931);
  EXPECT_EQ(CommandIdByName("NOSUCHCOMMAND"), -1);
  EXPECT_EQ(CommandIdByName(""), -1);

  // Each hint belongs to a row and is that row's text.
  const TIndexedTextTable hints = TIndexedTextTable::FromResource("COMMANDHINTS");
  ASSERT_EQ(hints.Count(), 119);
  for (int32_t i = 0; i < hints.Count(); ++i) {
    const TCommandInfo* c = FindCommand(hints.IdAt(i));
    ASSERT_NE(c, nullptr) << hints.IdAt(i);
    EXPECT_EQ(hints.TextAt(i), c->Text);
  }
}

TEST(CommandTable, RulesOfRowsAndBlocks) {
  struct TCase {
    int32_t Id;
    TEnableRule Rule;
  };
  const TCase cases[] = {{100, erAlways},       {140, erDocument},         {750, erPreviewDocument},
                         {1050, erAlways},      {3340, erSelection},       {3360, erPaste},
                         {203500, erPaste},     {3840, erCanUndo},         {3900, erCanRedo},
                         {6060, erDocumentNotHideAll}, {6091, erScrollForward}, {90110, erWindowNumber},
                         {100060, erAlways},    {212100, erDocument},      {150050, erAlways},
                         {0, erAlways},         {4999, erDocument}};
  for (const TCase& c : cases) EXPECT_EQ(EnableRuleOf(c.Id), c.Rule) << c.Id;
  EXPECT_EQ(StateRuleOf(9081), stAlignment);
  EXPECT_EQ(StateRuleOf(6175), stZoomPreset);
  EXPECT_EQ(StateRuleOf(3840), stNone);
  EXPECT_EQ(SpecialCharOf(3001), 12);
  EXPECT_EQ(SpecialCharOf(3021), 0);
}

TEST_F(CommandTableTest, WithoutDocumentOnlyDocumentFreeCommandsRun) {
  int runs = 0;
  for (int32_t id : {100, 640, 3340, 9000, 12120}) Manager.Register(id, [&runs] { ++runs; });
  EXPECT_TRUE(Manager.IsEnabled(100));
  EXPECT_TRUE(Manager.IsEnabled(640));
  for (int32_t id : {3340, 9000, 12120, 3840}) EXPECT_FALSE(Manager.IsEnabled(id)) << id;
  Manager.Execute(12120);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Manager.LastCommand(), 0);
  Manager.Execute(100);
  Manager.Execute(640);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Manager.LastCommand(), 640);

  // Ids outside every block are enabled, do nothing and are remembered.
  for (int32_t id : {0, 150050}) {
    EXPECT_TRUE(Manager.IsEnabled(id));
    Manager.Execute(id);
    EXPECT_EQ(Manager.LastCommand(), id);
  }
  // Emptying a filled Clippy Bank needs no document; pasting from it does.
  Target.Bank = true;
  Manager.Register(3460, [] {});
  Manager.Register(3480, [] {});
  EXPECT_TRUE(Manager.IsEnabled(3460));
  EXPECT_FALSE(Manager.IsEnabled(3480));

  // A block command that nothing handles is disabled even where its rule holds.
  Target.Active = &Doc;
  EXPECT_FALSE(Manager.IsEnabled(3920));
  EXPECT_FALSE(Manager.IsEnabled(280));
  EXPECT_TRUE(Manager.IsEnabled(12120));
}

TEST_F(CommandTableTest, UndoRedoAndSelectionRules) {
  Target.Active = &Doc;
  Manager.Register(3340, [] {});
  Manager.Register(3420, [] {});
  Set(0, "{s20}Alpha beta{P}");
  for (int32_t id : {3840, 3880, 3860, 3900, 3340, 3420}) EXPECT_FALSE(Manager.IsEnabled(id)) << id;

  Doc.SetSelection(0, 0, 0, 5);
  EXPECT_TRUE(Manager.IsEnabled(3340));
  EXPECT_TRUE(Manager.IsEnabled(3420));
  Manager.Execute(12120);
  EXPECT_EQ(Manager.GetState(12120), csOn);
  EXPECT_TRUE(Manager.IsEnabled(3840));
  EXPECT_FALSE(Manager.IsEnabled(3860));

  Manager.Execute(3840);
  EXPECT_EQ(Manager.LastCommand(), 3840);
  EXPECT_FALSE(Manager.IsEnabled(3840));
  EXPECT_TRUE(Manager.IsEnabled(3860));
  Manager.Execute(3900);
  EXPECT_TRUE(Manager.IsEnabled(3840));
  EXPECT_FALSE(Manager.IsEnabled(3900));

  // The override is the target while it is set, even without an active window.
  TDocument other{false};
  other.InitNewDocument();
  Manager.SetTargetOverride(&other);
  EXPECT_EQ(Manager.TargetDocument(), &other);
  EXPECT_FALSE(Manager.IsEnabled(3840));
  Manager.ClearTargetOverride();
  Target.Active = nullptr;
  EXPECT_EQ(Manager.TargetDocument(), nullptr);
}

TEST_F(CommandTableTest, EveryEnabledCommandRunsAndKeepsTheDocumentSound) {
  Target.Active = &Doc;
  Set(0, "{s20}First words. Second one here{P}");
  Set(1, "{s20}zeta{P}");
  Set(2, "{s20}alpha{P}");
  // The view commands act on a window of the document.
  test::TFakeViewHost window;
  TDocumentView view(Doc, window);
  TDocumentController controller(view);
  TWindowStub views(Doc, view, controller);
  RegisterViewCommands(Manager, views);
  Target.Views = &views;
  Target.Manager = &Manager;
  std::set<int32_t> ran;
  for (const TCommandInfo& c : CommandTable()) {
    if (c.Id >= 200000) continue;
    // Across paragraphs where the earlier commands left more than one.
    const int32_t last = Doc.ParagraphCount() - 1;
    Doc.SetSelection(0, std::min(2, Doc.GetParagraphs(0).Length() - 1), last,
                     std::min(3, Doc.GetParagraphs(last).Length() - 1));
    if (!Manager.HasHandler(c.Id)) {
      EXPECT_FALSE(Manager.IsEnabled(c.Id)) << c.Id;
      continue;
    }
    SCOPED_TRACE(c.Id);
    if (!Manager.IsEnabled(c.Id)) {
      // Only the history and scroll-position rules may keep a registered command off here.
      EXPECT_TRUE(c.Rule == erCanUndo || c.Rule == erCanRedo || c.Rule == erScrollBack || c.Rule == erScrollForward)
          << c.Id;
      continue;
    }
    Manager.Execute(c.Id);
    ran.insert(c.Id);
    EXPECT_EQ(Manager.LastCommand(), c.Id);
    ASSERT_EQ(CheckDocument(Doc), "");
  }
  // 750 runs once 290 has turned preview on.
  for (int32_t id : {290, 701, 703, 750, 3820, 4226, 6000, 6020, 6175, 6196}) EXPECT_EQ(ran.count(id), 1u) << id;
  EXPECT_NE(Text(), "First words. Second one here|zeta|alpha");
  // Everything done can be taken back.
  Manager.Execute(3880);
  EXPECT_EQ(Text(), "First words. Second one here|zeta|alpha");
  EXPECT_EQ(CheckDocument(Doc), "");
  UnregisterViewCommands(Manager);
  Target.Views = nullptr;
}

TEST_F(CommandTableTest, FormattingStatesAndToggles) {
  Target.Active = &Doc;
  Set(0, "{s20}One{P}");
  Set(1, "{s20}Two{P}");
  Doc.SetSelection(1, 0, 1, 3);
  Manager.Execute(9082);
  Doc.SetSelection(0, 0, 1, 3);
  for (int32_t id = 9080; id <= 9083; ++id) EXPECT_EQ(Manager.GetState(id), csMixed) << id;
  Manager.Execute(9081);
  EXPECT_EQ(Manager.GetState(9081), csOn);
  EXPECT_EQ(Manager.GetState(9080), csOff);

  // Space before: 240 is taken away, anything else becomes 240.
  Manager.Execute(9240);
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceBefore], 240);
  Manager.Execute(9240);
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceBefore], 0);

  Manager.Execute(9200);
  EXPECT_EQ(Manager.GetState(9200), csOn);
  EXPECT_EQ(Manager.GetState(9180), csOff);
  Manager.Execute(12200);
  EXPECT_EQ(Manager.GetState(12200), csOn);
  EXPECT_EQ(Manager.GetState(12180), csOff);
  EXPECT_EQ(Manager.GetState(3840), csOff);  // no state rule
}

TEST_F(CommandTableTest, SelectionCommands) {
  Target.Active = &Doc;
  // Twelve characters a line: the paragraph wraps.
  Set(0, "{s20}alpha beta. gamma delta epsilon{P}");
  Set(1, "{s20}next{P}");
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(3760);
  EXPECT_EQ(Doc.SelStart.Offset, 12);
  EXPECT_GE(Doc.SelEnd.Offset, 17);
  EXPECT_LE(Doc.SelEnd.Offset, 18);
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(3785);
  EXPECT_EQ(Doc.SelStart.Offset, 12);
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(3780);
  EXPECT_GT(Doc.SelStart.Offset, 0);
  EXPECT_LT(Doc.SelEnd.Offset, Doc.GetParagraphs(0).Length());
  EXPECT_EQ(Doc.SelStart.Paragraph, 0);
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(3800);
  EXPECT_EQ(Doc.SelStart.Offset, 0);
  EXPECT_EQ(Doc.SelEnd.Offset, Doc.GetParagraphs(0).Length());
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(3805);
  EXPECT_TRUE(Doc.HasSelection());
  EXPECT_EQ(Doc.SelStart.Paragraph, 0);
  EXPECT_EQ(Doc.SelStart.Offset, 0);
  Manager.Execute(3740);
  EXPECT_EQ(Doc.SelEnd.Paragraph, 1);
}

TEST_F(CommandTableTest, HintsAndClipboard) {
  EXPECT_EQ(Manager.GetHint(5000, true), "Unknown command");
  EXPECT_EQ(Manager.GetHint(12120, true), "Bold (Ctrl+B)");
  EXPECT_EQ(Manager.GetHint(12120, false), "Bold");
  EXPECT_EQ(Manager.GetHint(100, true), "Create a new document");

  Target.Active = &Doc;
  int pastes = 0;
  Manager.Register(3360, [&pastes] { ++pastes; });
  // A busy clipboard is asked again, with a refresh requested meanwhile.
  Target.Pastable = -1;
  EXPECT_FALSE(Manager.IsEnabled(3360));
  EXPECT_EQ(Target.Refreshes, 1);
  Target.Pastable = 1;
  EXPECT_TRUE(Manager.IsEnabled(3360));
  // The answer is kept until the clipboard changes.
  Target.Pastable = 0;
  EXPECT_TRUE(Manager.IsEnabled(3360));
  EXPECT_EQ(Target.Queries, 2);
  EXPECT_TRUE(Manager.HandleClipboardMessage(cmPaste));
  EXPECT_EQ(pastes, 1);
  Manager.ClipboardChanged();
  EXPECT_FALSE(Manager.IsEnabled(3360));
  EXPECT_EQ(Target.Queries, 3);
}

TEST_F(CommandTableTest, IdleTimeWrapsAround) {
  uint32_t now = 0xFFFFFFF0u;
  Manager.SetClock([&now] { return now; });
  Manager.Execute(0);
  now = 0x10;
  EXPECT_TRUE(Manager.IdleFor(0x20));
  EXPECT_FALSE(Manager.IdleFor(0x21));
  Manager.TouchActivity();
  EXPECT_FALSE(Manager.IdleFor(1));
}

}  // namespace
}  // namespace qm
