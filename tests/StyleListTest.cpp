/*
 * Exercises the style list as it is edited: deleting, importing, naming, hotkeys, base styles,
 * built-in styles and making a style from a selection. Styles refer to each other by position in
 * the list, through BasedOn and NextStyle, so each change that moves or adds a style has to
 * renumber those links. Operations that need a decision ask through the message box host, which
 * the fixture replaces with a scripted one: a test fills Answers before the call and reads Calls
 * after it.
 */
#include <gtest/gtest.h>

#include "engine/Document.h"
#include "engine/StyleList.h"
#include "engine/StyleManager.h"
#include "engine/TabManager.h"
#include "base/MessageBox.h"

namespace qm {
namespace {

// The list takes ownership of the style, and the returned reference points to the stored one, so a
// test can go on setting attributes. An index of -1 means no base or no next style.
TStyle& AddStyle(TStyleList& list, const std::string& name, int32_t basedOn = -1, int32_t next = -1) {
  auto s = std::make_unique<TStyle>();
  s->Name = s->DisplayName = name;
  s->BasedOn = basedOn;
  s->NextStyle = next;
  return list.Add(std::move(s));
}

// Position matters here, because the links between styles are indexes into this order.
std::vector<std::string> Names(const TStyleList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetStyles(i).Name);
  return out;
}

// The host is installed for the length of each test and taken out again in TearDown, before FHost
// is destroyed, so no pointer to a dead host is left behind.
class StyleListTest : public ::testing::Test {
protected:
  void SetUp() override { SetMessageBoxHost(&FHost); }
  void TearDown() override { SetMessageBoxHost(nullptr); }
  // Calls pile up over a whole test unless cleared, so back() gives the latest message.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : FHost.Calls) out.push_back(c.Text);
    return out;
  }
  TScriptedMessageBoxHost FHost;
};

TEST_F(StyleListTest, DeleteRenumbersBasesAndNextStyles) {
  TStyleList list;
  AddStyle(list, "Normal", -1, 0);
  AddStyle(list, "Gone", 3, 1);   // based on a later style
  AddStyle(list, "Child", 1, 1);  // based on and followed by the deleted one
  AddStyle(list, "Later", 0, 0);
  // "Child" takes over the base of "Gone", index 3, which becomes 2 as "Later" moves up. Links to
  // the deleted style as next style turn to 0.
  list.Delete(1);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Normal", "Child", "Later"}));
  EXPECT_EQ(list.GetStyles(1).BasedOn, 2);  // the deleted style's base, renumbered
  EXPECT_EQ(list.GetStyles(1).NextStyle, 0);
  EXPECT_EQ(list.GetStyles(2).NextStyle, 0);
  // Each style also carries its own index in paStyle, which has to follow the move.
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetStyles(i).ParAttrs[paStyle], i);

  // Deleting style 0: its followers follow themselves.
  list.Delete(0);
  EXPECT_EQ(list.GetStyles(0).NextStyle, 0);
  EXPECT_EQ(list.GetStyles(1).NextStyle, 1);
  // "Child" was based on index 2, now 1. "Later" was based on the deleted style, which had no
  // base, so it ends up with -1.
  EXPECT_EQ(list.GetStyles(0).BasedOn, 1);
  EXPECT_EQ(list.GetStyles(1).BasedOn, -1);
}

TEST_F(StyleListTest, FindIgnoresCaseAndTakesTheLast) {
  TStyleList list;
  AddStyle(list, "Body").HotKey = hkCtrl | '1';
  AddStyle(list, "BODY").HotKey = hkCtrl | '1';
  // Both names match when case is ignored; the later entry at index 1 wins, and the hotkey search
  // below follows the same rule.
  EXPECT_EQ(list.FindByName("body"), 1);
  EXPECT_EQ(list.FindByDisplayName("Nope"), -1);
  EXPECT_EQ(list.FindByHotKey(hkCtrl | '1'), 1);
  EXPECT_FALSE(list.HotKeyUsed(0));
}

// Only "Derived" is asked for, but it would lose the attributes of "Base" without that style, so
// the import brings "Base" along. "Normal" exists in both lists and is matched by name instead of
// being copied.
TEST_F(StyleListTest, ImportBringsMissingBaseAndLinksIt) {
  TTabManager srcTabs, dstTabs;
  TTabTable stops;
  stops.Add(PackTab(1500, tkRight, tlDots));
  (void)srcTabs.Register(stops);
  // Each list has its own tab manager, so a tab table index from the source means nothing in the
  // destination: the stops have to be registered there and the index replaced.
  TStyleList source(nullptr, &srcTabs), dest(nullptr, &dstTabs);
  AddStyle(source, "Normal", -1, 0);
  AddStyle(source, "Base", 0, 1).ParAttrs[paTabTable] = 0;
  AddStyle(source, "Derived", 1, 2).CharAttrs[caBold] = 1;
  AddStyle(dest, "Normal", -1, 0);
  AddStyle(dest, "Other", 0, 1);

  TImportStylesInfo info;
  info.Source = &source;
  info.ToImport = {2};
  ASSERT_TRUE(dest.Import(info, true));
  // No style of the same name is replaced here, so there is nothing to ask.
  EXPECT_TRUE(FHost.Calls.empty());
  // A missing base is appended right after the style that needs it, which is why "Base" gets index
  // 3.
  ASSERT_EQ(Names(dest), (std::vector<std::string>{"Normal", "Other", "Derived", "Base"}));
  EXPECT_EQ(info.Added, (std::vector<int32_t>{2, 3}));
  const TStyle& derived = dest.GetStyles(2);
  EXPECT_EQ(derived.BasedOn, 3);
  // "Derived" was its own next style at index 2 in the source and stays so.
  EXPECT_EQ(derived.NextStyle, 2);
  EXPECT_EQ(derived.ParAttrs[paStyle], 2);
  EXPECT_EQ(dest.GetStyles(3).BasedOn, 0);
  ASSERT_EQ(dest.GetStyles(3).ParAttrs[paTabTable], 0);
  EXPECT_EQ(dstTabs.GetTabTables(0), stops);
  EXPECT_EQ(dest.GetStyles(0).BuiltInIndex, 0);  // linked to the built-in "Normal"
  EXPECT_EQ(derived.BuiltIn, 0);
}

// A and B are based on each other, so following bases without noting those already taken would
// never end. B comes in only as the base of A, and the pair keeps its cycle in the new list. C
// names styles 77 and 5, which do not exist; both links become -1.
TEST_F(StyleListTest, ImportOfBadBasesAndCyclesTerminates) {
  TStyleList source, dest;
  AddStyle(source, "A", 1, 1);
  AddStyle(source, "B", 0, 0);
  AddStyle(source, "C", 77, 5);
  TImportStylesInfo info;
  info.Source = &source;
  info.ToImport = {0, 2};
  ASSERT_TRUE(dest.Import(info, false));
  ASSERT_EQ(Names(dest), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(dest.GetStyles(0).BasedOn, 1);
  EXPECT_EQ(dest.GetStyles(1).BasedOn, 0);
  EXPECT_EQ(dest.GetStyles(2).BasedOn, -1);
  EXPECT_EQ(dest.GetStyles(2).NextStyle, -1);
}

TEST_F(StyleListTest, ReplacePromptsAnswerByAnswer) {
  // Bold is 1 in the source and 0 in the destination, so the flag shows afterwards which styles
  // were replaced.
  const auto makeLists = [](TStyleList& source, TStyleList& dest) {
    for (const char* n : {"S1", "S2", "S3"}) AddStyle(source, n).CharAttrs[caBold] = 1;
    for (const char* n : {"S1", "S2", "S3"}) AddStyle(dest, n).CharAttrs[caBold] = 0;
  };
  // Questions is the number of boxes expected: an answer "to all" ends the asking, so "yes to all"
  // needs one box for three styles. Cancel on the second style also undoes the effect of the first
  // yes: Import returns false and Replaced stays empty.
  struct TCase {
    const char* Name;
    std::deque<int> Answers;
    bool Result;
    std::vector<int32_t> Replaced;
    size_t Questions;
  };
  const TCase cases[] = {
      {"yes, no, yes", {mrYes, mrNo, mrYes}, true, {0, 2}, 3},
      {"yes to all", {mrYesToAll}, true, {0, 1, 2}, 1},
      {"no to all", {mrNo, mrNoToAll}, true, {}, 2},
      {"cancel changes nothing", {mrYes, mrCancel}, false, {}, 2},
  };
  for (const TCase& c : cases) {
    TStyleList source, dest;
    makeLists(source, dest);
    // The host is shared by the cases, so the calls of the previous one must go before they are
    // counted.
    FHost.Calls.clear();
    FHost.Answers = c.Answers;
    TImportStylesInfo info;
    info.Source = &source;
    info.ReplaceExisting = 1;
    info.ToImport = {0, 1, 2};
    EXPECT_EQ(dest.Import(info, true), c.Result) << c.Name;
    EXPECT_EQ(info.Replaced, c.Replaced) << c.Name;
    EXPECT_EQ(FHost.Calls.size(), c.Questions) << c.Name;
    for (int32_t i = 0; i < 3; ++i) {
      const bool replaced = std::find(c.Replaced.begin(), c.Replaced.end(), i) != c.Replaced.end();
      EXPECT_EQ(dest.GetStyles(i).CharAttrs[caBold], replaced ? 1 : 0) << c.Name << " " << i;
    }
  }
  // The calls left are those of the last case, whose first question was about "S1".
  ASSERT_FALSE(FHost.Calls.empty());
  EXPECT_EQ(FHost.Calls[0].Text,
            "Replace Style \"S1\" in destination Style List with corresponding Style from source Style List?");
  EXPECT_EQ(FHost.Calls[0].Buttons, ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbCancel) |
                                        ButtonBit(mbNoToAll) | ButtonBit(mbYesToAll));
}

TEST_F(StyleListTest, NameRules) {
  TStyleManager manager(0);
  TStyleList list;
  // The ten default styles are copied, so "Style 1" lands at index 10 and the manager's own list
  // stays as it was.
  list.Assign(manager.DefaultStyles);
  AddStyle(list, "Style 1");
  // With a display name that differs from the name, the message has to show both, as in "Heading
  // 1(Titre 1)".
  list.GetStyles(1).DisplayName = "Titre 1";
  // Index is the style being renamed, or -1 for a new one. A style may keep its own name, so
  // "Normal" passes for index 0, while "normal" clashes for a new style because case is ignored.
  struct TCase {
    std::string Name;
    int32_t Index;
    int32_t Message;
    std::string Text;
  };
  const TCase cases[] = {
      {"", -1, 2060, "Style name cannot be blank"},
      {std::string(255, 'x'), -1, 2080, "Style name cannot be longer than 255 characters"},
      {std::string(254, 'x'), -1, 0, ""},
      {"normal", -1, 2100, "Style \"normal\" is already present in the Style List being edited"},
      {"Heading 1", -1, 2100, "Style \"Heading 1(Titre 1)\" is already present in the Style List being edited"},
      {"Normal", 0, 0, ""},  // its own name
  };
  for (const TCase& c : cases) {
    const TStyleRuleResult r = CheckStyleName(list, c.Index, c.Name);
    EXPECT_EQ(r.MessageId, c.Message) << c.Name;
    EXPECT_EQ(r.Text, c.Text) << c.Name;
  }
  // "Style 1" is taken, so the next free number is used.
  EXPECT_EQ(NewStyleName(list), "Style 2");
  const int32_t added = AddNewStyle(list, 3);
  EXPECT_EQ(list.GetStyles(added).Name, "Style 2");
  EXPECT_EQ(list.GetStyles(added).BasedOn, 3);
  // A new style follows itself, whatever its base.
  EXPECT_EQ(list.GetStyles(added).NextStyle, added);
}

TEST_F(StyleListTest, HotKeyAndBaseRules) {
  TStyleList list;
  AddStyle(list, "Normal").HotKey = hkCtrl | hkShift | 'N';
  AddStyle(list, "A", 0);
  AddStyle(list, "B", 1);
  AddStyle(list, "C", 2);
  // A plain letter without a modifier is refused, while 0 passes because it means no hotkey. A
  // style's own current hotkey is no clash either.
  EXPECT_EQ(CheckHotKey(list, 1, 'K').MessageId, 2160);
  EXPECT_TRUE(CheckHotKey(list, 1, 0).Ok());
  EXPECT_TRUE(CheckHotKey(list, 0, hkCtrl | hkShift | 'N').Ok());
  EXPECT_EQ(CheckHotKey(list, 1, hkCtrl | hkShift | 'N').Text,
            "The \"Shift+Ctrl+N\" Hotkey is already assigned to Style \"Normal\" in the Style List being edited");
  // The chain runs from C over B to A, so making C the base of A would close a loop. The check has
  // to follow the whole chain, not just the direct base.
  EXPECT_EQ(CheckBaseStyle(list, 1, 3).Text,
            "Style \"C\" is derived from Style \"A\" and cannot be specified as Base Style for Style \"A\"");
  EXPECT_EQ(CheckBaseStyle(list, 1, 1).MessageId, 2240);
  // Choosing a base further up the same chain is allowed: C may be based on "Normal" directly.
  EXPECT_TRUE(CheckBaseStyle(list, 3, 0).Ok());
  EXPECT_EQ(CheckImportSelection(0).Text, "Please select the Styles to be imported");
}

TEST_F(StyleListTest, DeletingAsksAndKeepsTheDefaultStyle) {
  // B derives from A and C from B, so deleting A concerns both; D only names A as its next style.
  const auto build = [](TStyleList& list) {
    AddStyle(list, "Normal", -1, 0);
    AddStyle(list, "A", 0, 1);
    AddStyle(list, "B", 1, 1);
    AddStyle(list, "C", 2, 2);
    AddStyle(list, "D", 0, 1);
  };
  {
    TStyleList list;
    build(list);
    EXPECT_TRUE(DeleteStyleAsking(list, 0).empty());
    EXPECT_EQ(Texts().back(), "Style \"Normal\" is the Default Style and cannot be deleted");
    FHost.Answers = {mrYes};
    // Yes removes the derivatives too. The indexes come back from high to low, so a caller that
    // removes matching entries in that order never shifts one still to come.
    EXPECT_EQ(DeleteStyleAsking(list, 1), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(Texts().back(), "Delete Style \"A\" with all its Derivatives?");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Normal", "D"}));
    EXPECT_EQ(list.GetStyles(1).NextStyle, 0);  // its next style was deleted: "Normal"
  }
  {
    TStyleList list;
    build(list);
    FHost.Answers = {mrNo};
    // No deletes just A: B moves to index 1 and takes over A's base, and C goes on pointing to B
    // at its new place.
    EXPECT_EQ(DeleteStyleAsking(list, 1), std::vector<int32_t>{1});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Normal", "B", "C", "D"}));
    EXPECT_EQ(list.GetStyles(1).BasedOn, 0);
    EXPECT_EQ(list.GetStyles(1).Mark, 1);
    EXPECT_EQ(list.GetStyles(2).BasedOn, 1);
    FHost.Answers = {mrCancel};
    // Index 1 is now B, which still has C as a derivative, so the question comes up again; cancel
    // leaves the list alone.
    EXPECT_TRUE(DeleteStyleAsking(list, 1).empty());
    EXPECT_EQ(list.Count(), 4);
  }
}

TEST_F(StyleListTest, AcceptingTheEditedList) {
  TStyleList list;
  AddStyle(list, "Normal");
  AddStyle(list, "One").HotKey = hkCtrl | hkShift | '1';
  AddStyle(list, "Two").HotKey = hkCtrl | hkShift | '1';
  // A shared hotkey is only a warning: ignore accepts the list, cancel sends the user back to it.
  FHost.Answers = {mrIgnore};
  EXPECT_TRUE(AcceptEditedStyleList(list));
  EXPECT_EQ(Texts().back(), "Styles \"One\" and \"Two\" have same Hotkey (Shift+Ctrl+1)");
  EXPECT_EQ(FHost.Calls.back().Buttons, ButtonBit(mbCancel) | ButtonBit(mbIgnore));
  FHost.Answers = {mrCancel};
  EXPECT_FALSE(AcceptEditedStyleList(list));
  // Names that differ only in case count as duplicates, and the message quotes the spelling of the
  // earlier style.
  list.GetStyles(2).DisplayName = "ONE";
  EXPECT_FALSE(AcceptEditedStyleList(list));
  EXPECT_EQ(FHost.Calls.back().Text,
            "The Style List being edited contains several Styles with the same \"One\" name. Duplicate names are "
            "not allowed. Please rename Style(s)");
}

TEST_F(StyleListTest, BuiltInsAndDefaults) {
  // The argument is the font index given to the default styles, as the caFont check below shows.
  TStyleManager manager(7);
  const TStyleList& d = manager.DefaultStyles;
  ASSERT_EQ(d.Count(), 10);
  const TStyle& normal = d.GetStyles(0);
  EXPECT_EQ(normal.DisplayName, "Normal");
  EXPECT_EQ(normal.HotKey, hkCtrl | hkShift | 'N');
  EXPECT_EQ(normal.CharAttrs[caFont], 7);
  // Sizes are in half points, so 20 is 10 pt.
  EXPECT_EQ(normal.CharAttrs[caSize], 20);
  EXPECT_EQ(normal.ParAttrs[paWidowControl], 1);
  // NONE marks an attribute the style leaves unset, to be filled from elsewhere when it is
  // resolved.
  EXPECT_EQ(normal.ParAttrs[paSpaceBefore], NONE);
  EXPECT_EQ(d.GetStyles(9).Name, "Heading 9");
  EXPECT_EQ(d.GetStyles(9).DisplayName, "Heading 9");
  EXPECT_TRUE(d.GetStyles(9).IsHeading());
  EXPECT_FALSE(normal.IsHeading());

  // A document list without "Normal" gets it appended; display names follow the built-ins.
  TStyleList list;
  AddStyle(list, "heading 2");
  AddStyle(list, "Mine");
  // "heading 2" matches a built-in without regard to case and takes its spelling; "Mine" matches
  // none and is kept. BuiltInIndex 2 is the place of "Heading 2" in the default list.
  manager.InstallDefaults(list);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Heading 2", "Mine", "Normal"}));
  EXPECT_EQ(list.GetStyles(0).BuiltInIndex, 2);
  EXPECT_EQ(list.GetStyles(2).CharAttrs[caFont], 7);
  // A second run finds "Normal" already there and must not append it again.
  manager.InstallDefaults(list);
  EXPECT_EQ(list.Count(), 3);

  TDocument doc(true);
  doc.InitNewDocument();
  ASSERT_EQ(doc.Styles->Count(), 1);
  EXPECT_EQ(doc.Styles->GetStyles(0).Name, "Normal");
  // The list has to use the document's own tab manager, or the tab table indexes in its styles
  // would refer to the wrong tables.
  EXPECT_EQ(doc.Styles->TabManager, &doc.TabManager);
}

TEST_F(StyleListTest, StyleFromSelection) {
  TStyleManager manager(0);
  TStyleList list;
  list.Assign(manager.DefaultStyles);
  // Base 1 differs from the fallback 0, so the check on the new style can tell an inherited base
  // from the fallback.
  list.GetStyles(2).BasedOn = 1;
  list.GetStyles(2).NextStyle = 2;
  TParAttrs sel = ProgramDefaultParAttrs();
  sel[paStyle] = 2;
  sel[paAlignment] = 1;
  TCharAttrs chars = ProgramDefaultCharAttrs();

  TStyleFromSelectionInfo existing;
  // A known name is found without regard to case and selected; no new list is needed.
  EXPECT_TRUE(manager.StyleFromSelection(list, "heading 1", existing, sel, chars));
  EXPECT_EQ(existing.ApplyStyle, 1);

  TStyleFromSelectionInfo blank;
  blank.ApplyStyle = 0;
  EXPECT_FALSE(manager.StyleFromSelection(list, "", blank, sel, chars));
  EXPECT_EQ(Texts().back(), "Style name cannot be blank");

  TStyleFromSelectionInfo refused;
  // Without a yes, no edited copy of the list is handed back.
  FHost.Answers = {mrNo};
  EXPECT_FALSE(manager.StyleFromSelection(list, "Centred", refused, sel, chars));
  EXPECT_EQ(Texts().back(),
            "Style with name \"Centred\" is absent from the Document Style List.\r\nAdd as new Style to the Document "
            "Style List using the formatting of the selected text?");
  EXPECT_FALSE(refused.NewStyles);

  FHost.Answers = {mrYes};
  TStyleFromSelectionInfo info;
  ASSERT_TRUE(manager.StyleFromSelection(list, "Centred", info, sel, chars));
  // The new style goes into a copy held by info, so the caller can still drop the change. With ten
  // styles copied, it gets index 10.
  ASSERT_TRUE(info.NewStyles);
  EXPECT_EQ(list.Count(), 10);  // the caller's list is untouched
  const TStyle& added = info.NewStyles->GetStyles(10);
  EXPECT_EQ(info.ApplyStyle, 10);
  EXPECT_TRUE(info.UpdateStyle);
  EXPECT_EQ(added.BasedOn, 1);    // the base of the selection's style
  EXPECT_EQ(added.NextStyle, 10); // that style is its own next style
  EXPECT_EQ(added.ParAttrs[paAlignment], 1);
  EXPECT_EQ(added.ParAttrs[paStyle], 10);

  // NONE means the selection has no single style, so there is no base to take over: the new style
  // is based on style 0 and follows itself. The caller's list still has ten styles, which gives
  // index 10 again.
  sel[paStyle] = NONE;
  FHost.Answers = {mrYes};
  TStyleFromSelectionInfo mixed;
  ASSERT_TRUE(manager.StyleFromSelection(list, "Mixed", mixed, sel, chars));
  EXPECT_EQ(mixed.NewStyles->GetStyles(10).BasedOn, 0);
  EXPECT_EQ(mixed.NewStyles->GetStyles(10).NextStyle, 10);
}

}  // namespace
}  // namespace qm
