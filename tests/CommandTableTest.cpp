// The command table, the command manager's rules and the core command handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <span>
#include <string>

#include "engine/ModelChecker.h"
#include "engine/Paragraph.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/CoreCommands.h"
#include "base/ResConst.h"
#include "app/ViewCommands.h"
#include "tests/OperationTestSupport.h"
#include "tests/ViewTestSupport.h"

namespace qm {
namespace {

// The tests set the public fields and the manager reads them through the overrides. Queries and
// Refreshes count the calls, so a test can tell a remembered answer from a new question.
class TFakeTarget : public ICommandTarget {
public:
  TDocument* ActiveDocument() override { return Active; }
  int QueryPastable() override {
    ++Queries;
    return Pastable;
  }
  void RequestRefresh() override { ++Refreshes; }
  // Bold alone has a shortcut here, which lets the hint test compare a command with a hotkey
  // against one without.
  std::string HotkeyText(int32_t id) override { return id == cmBold ? "Ctrl+B" : ""; }
  bool ClippyBankExists() override { return Bank; }
  bool ClippyBankEmpty() override { return false; }
  // Scroll values need both Views and Manager. With either one null the base class answers, as
  // happens in the tests that set up no window.
  void VertScrollInfo(int32_t& pos, int32_t& max, int32_t& page) override {
    if (Views && Manager) ViewScrollInfo(*Manager, *Views, pos, max, page);
    else ICommandTarget::VertScrollInfo(pos, max, page);
  }

  TDocument* Active = nullptr;
  // Not owned. The one test that sets it points it at a local object and puts it back to null
  // before that object ends.
  IViewCommandHost* Views = nullptr;
  TCommandManager* Manager = nullptr;
  // 1 means there is something to paste, 0 means there is not, and -1 means the clipboard is busy
  // and must be asked again.
  int Pastable = 0;
  bool Bank = false;
  int Queries = 0, Refreshes = 0;
};

// One window over the active document, without options.
class TWindowStub : public IViewCommandHost {
public:
  TWindowStub(TDocument& doc, TDocumentView& view, TDocumentController& controller)
      : FDoc(doc), FView(view), FController(controller) {}
  // Documents are compared by address, so any document but the one given to the constructor has
  // neither view nor controller here.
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
  // Target is declared before Manager and is therefore destroyed after it, so the pointer handed
  // over here stays valid for the manager's whole life. View commands are not registered here; a
  // test that needs them does so itself.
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
    // Strictly ascending ids from a start of 0 are also positive and free of duplicates, so a row
    // inserted out of place or twice fails here.
    EXPECT_GT(c.Id, previous) << "table not sorted at " << c.Id;
    previous = c.Id;
    ids.insert(c.Id);
    EXPECT_NE(CommandBlock(c.Id), -1) << c.Id;
    ASSERT_NE(c.Name, nullptr);
    ASSERT_NE(c.Text, nullptr);
  }
  // The totals of rows, names and hints in this test are fixed numbers. Adding or removing one in
  // the table or the resource means changing the number here too.
  EXPECT_EQ(ids.size(), 269u);

  // Every name finds its own row, in any case.
  ASSERT_EQ(CommandNames().size(), 111u);
  // Checks both directions: the id leads to a row with this name, and the lowercased name leads
  // back to the id. Two rows sharing a name would fail the second check for one of them.
  for (const TCommandName& n : CommandNames()) {
    const TCommandInfo* c = FindCommand(n.Id);
    ASSERT_NE(c, nullptr) << n.Name;
    EXPECT_STREQ(c->Name, n.Name);
    std::string lower(n.Name);
    // The cast to unsigned char comes first because tolower is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CommandIdByName(lower), n.Id) << n.Name;
  }
  EXPECT_EQ(CommandIdByName("bold"), cmBold);
  EXPECT_EQ(CommandIdByName("SORT_ZA"), cmSortZA);
  EXPECT_EQ(CommandIdByName("NOSUCHCOMMAND"), -1);
  EXPECT_EQ(CommandIdByName(""), -1);

  // Each hint belongs to a row and is that row's text.
  const TIndexedTextTable hints = TIndexedTextTable::FromResource("COMMANDHINTS");
  ASSERT_EQ(hints.Count(), 119);
  // The hint text exists both in the resource and in the table, so a change to one must be made in
  // the other.
  for (int32_t i = 0; i < hints.Count(); ++i) {
    const TCommandInfo* c = FindCommand(hints.IdAt(i));
    ASSERT_NE(c, nullptr) << hints.IdAt(i);
    EXPECT_EQ(hints.TextAt(i), c->Text);
  }
}

// Every row has its constant (app/CommandIds.h lists them in the table's order), and the constant
// of a named row is "cm" and the name in CamelCase (SORT_AZ: cmSortAZ), which finds that row.
TEST(CommandTable, ConstantsMatchTheRows) {
  struct TConstant {
    const char* Name;
    int32_t Id;
  };
// Turns each listed constant into its spelling and its value. QM_COMMAND_IDS takes two macros, and
// passing the same one twice puts both kinds of entry into a single array in list order.
#define QM_CONSTANT(constant, id) {#constant, constant},
  const TConstant constants[] = {QM_COMMAND_IDS(QM_CONSTANT, QM_CONSTANT)};
#undef QM_CONSTANT
  const std::span<const TCommandInfo> rows = CommandTable();
  // This must stop the test on failure, because the loop below uses the row index for both arrays.
  ASSERT_EQ(std::size(constants), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string constant = constants[i].Name;
    EXPECT_EQ(constants[i].Id, rows[i].Id) << constant;
    std::string name = rows[i].Name;
    // Rows without a name cannot be looked up by one, so for them the matching id above is the
    // whole check.
    if (name.empty()) continue;
    EXPECT_EQ(CommandIdByName(name), constants[i].Id) << constant;
    // The engine's cmFormatByTemplate is the paste that mode runs.
    if (name == "FORMATBYTEMPLATE") name += "MODE";
    // Both spellings are brought to one form: SORT_AZ loses its underscore and becomes SORTAZ,
    // while cmSortAZ loses "cm" and is uppercased to SORTAZ.
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    std::string upper;
    for (char c : constant.substr(2)) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper, name) << constant;
  }
}

TEST(CommandTable, RulesOfRowsAndBlocks) {
  struct TCase {
    int32_t Id;
    TEnableRule Rule;
  };
  const TCase cases[] = {
      {cmNewDoc, erAlways},       {cmCloseDoc, erDocument},     {cmSwapPreviewMouseMode, erPreviewDocument},
      {cmCopy, erSelection},      {cmPaste, erPaste},           {cmEdit203500, erPaste},
      {cmUndo, erCanUndo},        {cmRedoAll, erCanRedo},       {cmRuler, erDocumentNotHideAll},
      {cmWindow6, erWindowNumber}, {cmHowToUseHelp, erAlways},  {cmScrollBarLineDown, erScrollForward},
      {cmSetFont, erDocument},
      // Ids without a row: a File > New item, a menu place, none, one inside a block.
      {1050, erAlways},           {150050, erAlways},           {0, erAlways},
      {4999, erDocument}};
  // Ids without a row still get a rule: 4999 yields erDocument, while 0 and 150050 yield erAlways.
  // A lookup that needed a row would fail on these.
  for (const TCase& c : cases) EXPECT_EQ(EnableRuleOf(c.Id), c.Rule) << c.Id;
  EXPECT_EQ(StateRuleOf(cmCenteredAlign), stAlignment);
  EXPECT_EQ(StateRuleOf(cmZoom100), stZoomPreset);
  EXPECT_EQ(StateRuleOf(cmUndo), stNone);
  // 12 is the ASCII form feed.
  EXPECT_EQ(SpecialCharOf(cmPageBreak), 12);
  // One id past the last special character must give 0, which pins the upper end of the range.
  EXPECT_EQ(SpecialCharOf(cmLastSpecialChar + 1), 0);
}

TEST_F(CommandTableTest, WithoutDocumentOnlyDocumentFreeCommandsRun) {
  int runs = 0;
  // The handlers share one counter, so a command that is refused shows up as a count that did not
  // move.
  for (int32_t id : {cmNewDoc, cmSettings, cmCopy, cmParFormat, cmBold}) Manager.Register(id, [&runs] { ++runs; });
  EXPECT_TRUE(Manager.IsEnabled(cmNewDoc));
  EXPECT_TRUE(Manager.IsEnabled(cmSettings));
  for (int32_t id : {cmCopy, cmParFormat, cmBold, cmUndo}) EXPECT_FALSE(Manager.IsEnabled(id)) << id;
  // Execute checks the rule itself: a disabled command neither runs its handler nor replaces the
  // last command, which is still 0 here.
  Manager.Execute(cmBold);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Manager.LastCommand(), 0);
  Manager.Execute(cmNewDoc);
  Manager.Execute(cmSettings);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Manager.LastCommand(), cmSettings);

  // Ids outside every block are enabled, do nothing and are remembered.
  for (int32_t id : {0, 150050}) {
    // LastCommand held cmSettings before this loop, so reading back 0 shows that it was really
    // written and not just left at its start value.
    EXPECT_TRUE(Manager.IsEnabled(id));
    Manager.Execute(id);
    EXPECT_EQ(Manager.LastCommand(), id);
  }
  // Emptying a filled Clippy Bank needs no document; pasting from it does.
  Target.Bank = true;
  Manager.Register(cmClearClippyBank, [] {});
  Manager.Register(cmPasteClippyBank, [] {});
  EXPECT_TRUE(Manager.IsEnabled(cmClearClippyBank));
  EXPECT_FALSE(Manager.IsEnabled(cmPasteClippyBank));

  // A block command that nothing handles is disabled even where its rule holds.
  Target.Active = &Doc;
  // With a document active, what is missing for these two is a handler. Bold below has one from
  // the core commands and so is enabled.
  EXPECT_FALSE(Manager.IsEnabled(cmJoinPars));
  EXPECT_FALSE(Manager.IsEnabled(cmPrintDoc));
  EXPECT_TRUE(Manager.IsEnabled(cmBold));
}

TEST_F(CommandTableTest, UndoRedoAndSelectionRules) {
  Target.Active = &Doc;
  // A block command without a handler is disabled whatever its rule says, so empty handlers are
  // enough to make the selection rule visible.
  Manager.Register(cmCopy, [] {});
  Manager.Register(cmCut, [] {});
  Set(0, "{s20}Alpha beta{P}");
  // Filling the paragraph through Set leaves no undo step behind, and nothing is selected yet.
  for (int32_t id : {cmUndo, cmUndoAll, cmRedo, cmRedoAll, cmCopy, cmCut}) EXPECT_FALSE(Manager.IsEnabled(id)) << id;

  // The arguments are paragraph and offset of the start, then of the end: offsets 0 to 5 cover
  // "Alpha".
  Doc.SetSelection(0, 0, 0, 5);
  EXPECT_TRUE(Manager.IsEnabled(cmCopy));
  EXPECT_TRUE(Manager.IsEnabled(cmCut));
  Manager.Execute(cmBold);
  EXPECT_EQ(Manager.GetState(cmBold), csOn);
  EXPECT_TRUE(Manager.IsEnabled(cmUndo));
  EXPECT_FALSE(Manager.IsEnabled(cmRedo));

  // Bold made exactly one step, so a single undo empties the undo side and fills the redo side.
  // Redoing all then reverses that.
  Manager.Execute(cmUndo);
  EXPECT_EQ(Manager.LastCommand(), cmUndo);
  EXPECT_FALSE(Manager.IsEnabled(cmUndo));
  EXPECT_TRUE(Manager.IsEnabled(cmRedo));
  Manager.Execute(cmRedoAll);
  EXPECT_TRUE(Manager.IsEnabled(cmUndo));
  EXPECT_FALSE(Manager.IsEnabled(cmRedoAll));

  // The override is the target while it is set, even without an active window.
  TDocument other{false};
  other.InitNewDocument();
  Manager.SetTargetOverride(&other);
  EXPECT_EQ(Manager.TargetDocument(), &other);
  // Doc still has a step to undo, but the new document has none, so the rule is seen to follow the
  // override and not the active document.
  EXPECT_FALSE(Manager.IsEnabled(cmUndo));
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
    // Commands from cmFirstDataCommand on are not executed by this test.
    if (c.Id >= cmFirstDataCommand) continue;
    // Across paragraphs where the earlier commands left more than one.
    const int32_t last = Doc.ParagraphCount() - 1;
    // The selection is set again for each command because the one before may have changed the
    // text. Offsets are clamped to the paragraph: a length of 10 gives 2, a length of 1 gives 0.
    // If one longer paragraph is left, the range from 2 to 3 is still not empty.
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
    // Stops at the first command that leaves the document inconsistent, since results after that
    // would say nothing. The trace above supplies its id.
    ASSERT_EQ(CheckDocument(Doc), "");
  }
  // cmSwapPreviewMouseMode runs once cmPreview has turned preview on.
  const int32_t viewCommands[] = {cmPreview,        cmEasyHand,       cmMagnifyingGlass,   cmSwapPreviewMouseMode,
                                  cmRefresh,        cmScrollPageDown, cmSpecialSymbols,    cmPageMarginBorders,
                                  cmZoom100,        cmZoomIn};
  // The loop above skips commands that have no handler or are disabled, so a view command that
  // dropped out would go unnoticed without this check.
  for (int32_t id : viewCommands) EXPECT_EQ(ran.count(id), 1u) << id;
  // Shows that the commands really changed the text; otherwise the comparison after undoing
  // everything would prove nothing.
  EXPECT_NE(Text(), "First words. Second one here|zeta|alpha");
  // Everything done can be taken back.
  Manager.Execute(cmUndoAll);
  EXPECT_EQ(Text(), "First words. Second one here|zeta|alpha");
  EXPECT_EQ(CheckDocument(Doc), "");
  // Manager and Target belong to the fixture and outlive the local views, so both must let go of
  // it before this function ends.
  UnregisterViewCommands(Manager);
  Target.Views = nullptr;
}

TEST_F(CommandTableTest, FormattingStatesAndToggles) {
  Target.Active = &Doc;
  Set(0, "{s20}One{P}");
  Set(1, "{s20}Two{P}");
  // Aligning just the second paragraph makes the two differ, which gives the wider selection below
  // its mixed state.
  Doc.SetSelection(1, 0, 1, 3);
  Manager.Execute(cmRightAlign);
  Doc.SetSelection(0, 0, 1, 3);
  // The loop relies on the alignment commands having consecutive ids from left to justified.
  for (int32_t id = cmLeftAlign; id <= cmJustifiedAlign; ++id) EXPECT_EQ(Manager.GetState(id), csMixed) << id;
  Manager.Execute(cmCenteredAlign);
  EXPECT_EQ(Manager.GetState(cmCenteredAlign), csOn);
  EXPECT_EQ(Manager.GetState(cmLeftAlign), csOff);

  // Space before: 240 is taken away, anything else becomes 240.
  Manager.Execute(cmSpaceBefore);
  // The attribute did not start at 240, or this first run would have taken it away. The two runs
  // therefore give 240 and then 0.
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceBefore], 240);
  Manager.Execute(cmSpaceBefore);
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceBefore], 0);

  Manager.Execute(cmLineSpacing15);
  // Line spacings exclude one another, so setting one turns the state of the other off. The same
  // holds for subscript and superscript below.
  EXPECT_EQ(Manager.GetState(cmLineSpacing15), csOn);
  EXPECT_EQ(Manager.GetState(cmLineSpacing1), csOff);
  Manager.Execute(cmSubscript);
  EXPECT_EQ(Manager.GetState(cmSubscript), csOn);
  EXPECT_EQ(Manager.GetState(cmSuperscript), csOff);
  EXPECT_EQ(Manager.GetState(cmUndo), csOff);  // no state rule
}

TEST_F(CommandTableTest, SelectionCommands) {
  Target.Active = &Doc;
  // Twelve characters a line: the paragraph wraps.
  Set(0, "{s20}alpha beta. gamma delta epsilon{P}");
  Set(1, "{s20}next{P}");
  // Offset 14 lies inside "gamma", which covers 12 to 16. The caret is put back before most
  // commands because each one leaves its own selection.
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(cmSelectWord);
  EXPECT_EQ(Doc.SelStart.Offset, 12);
  // An end of 17 stops after the word, and 18 also takes the space behind it; both are accepted.
  EXPECT_GE(Doc.SelEnd.Offset, 17);
  EXPECT_LE(Doc.SelEnd.Offset, 18);
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(cmSelectSentence);
  // The sentence after "beta. " starts at 12 too, the same place as the word.
  EXPECT_EQ(Doc.SelStart.Offset, 12);
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(cmSelectLine);
  // At twelve characters a line the breaks fall at 12 and 24, so the caret is on a middle line.
  // Its selection must touch neither end of the paragraph.
  EXPECT_GT(Doc.SelStart.Offset, 0);
  EXPECT_LT(Doc.SelEnd.Offset, Doc.GetParagraphs(0).Length());
  EXPECT_EQ(Doc.SelStart.Paragraph, 0);
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(cmSelectParagraph);
  EXPECT_EQ(Doc.SelStart.Offset, 0);
  EXPECT_EQ(Doc.SelEnd.Offset, Doc.GetParagraphs(0).Length());
  Doc.SetCaretAt(0, 14, NONE);
  Manager.Execute(cmSelectPage);
  EXPECT_TRUE(Doc.HasSelection());
  EXPECT_EQ(Doc.SelStart.Paragraph, 0);
  EXPECT_EQ(Doc.SelStart.Offset, 0);
  Manager.Execute(cmSelectAll);
  EXPECT_EQ(Doc.SelEnd.Paragraph, 1);
}

TEST_F(CommandTableTest, HintsAndClipboard) {
  // 5000 has no row, so a fixed text comes back in place of a hint.
  EXPECT_EQ(Manager.GetHint(5000, true), "Unknown command");
  // The second argument asks for the hotkey, which is added in parentheses. A command without a
  // hotkey gets its plain text, as cmNewDoc shows.
  EXPECT_EQ(Manager.GetHint(cmBold, true), "Bold (Ctrl+B)");
  EXPECT_EQ(Manager.GetHint(cmBold, false), "Bold");
  EXPECT_EQ(Manager.GetHint(cmNewDoc, true), "Create a new document");

  Target.Active = &Doc;
  int pastes = 0;
  Manager.Register(cmPaste, [&pastes] { ++pastes; });
  // A busy clipboard is asked again, with a refresh requested meanwhile.
  Target.Pastable = -1;
  // A busy clipboard counts as nothing to paste for now, but that answer is not kept, so the next
  // call asks again.
  EXPECT_FALSE(Manager.IsEnabled(cmPaste));
  EXPECT_EQ(Target.Refreshes, 1);
  Target.Pastable = 1;
  EXPECT_TRUE(Manager.IsEnabled(cmPaste));
  // The answer is kept until the clipboard changes.
  Target.Pastable = 0;
  EXPECT_TRUE(Manager.IsEnabled(cmPaste));
  // One query met the busy clipboard and one got the answer 1. The third IsEnabled call asked
  // nothing, which is why it still said yes with Pastable at 0.
  EXPECT_EQ(Target.Queries, 2);
  // The clipboard message ends up in the handler registered for cmPaste, and true reports that it
  // was handled.
  EXPECT_TRUE(Manager.HandleClipboardMessage(clPaste));
  EXPECT_EQ(pastes, 1);
  // Drops the remembered answer, so the next check asks for a third time and sees the 0.
  Manager.ClipboardChanged();
  EXPECT_FALSE(Manager.IsEnabled(cmPaste));
  EXPECT_EQ(Target.Queries, 3);
}

TEST_F(CommandTableTest, IdleTimeWrapsAround) {
  // The clock starts 16 ticks before the 32-bit counter wraps. At 0x10 the unsigned difference
  // 0x10 - 0xFFFFFFF0 is 0x20, so exactly 32 ticks have passed; comparing the raw times would give
  // a wrong answer.
  uint32_t now = 0xFFFFFFF0u;
  Manager.SetClock([&now] { return now; });
  // Command 0 has no effect of its own, but executing it still marks the time of the last
  // activity.
  Manager.Execute(0);
  now = 0x10;
  EXPECT_TRUE(Manager.IdleFor(0x20));
  EXPECT_FALSE(Manager.IdleFor(0x21));
  // Activity is now stamped at 0x10 with the clock unchanged, so the idle time is 0.
  Manager.TouchActivity();
  EXPECT_FALSE(Manager.IdleFor(1));
}

}  // namespace
}  // namespace qm
