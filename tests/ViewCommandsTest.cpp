// The view commands over a real view and controller: zoom, preview, mouse modes, scrolling,
// special symbols, margin borders and refresh.
#include <gtest/gtest.h>

#include "engine/StateFlags.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/Options.h"
#include "app/ViewCommands.h"
#include "tests/ViewTestSupport.h"

namespace qm::test {
namespace {

// The window side: one document window, the main window's mouse mode and the options.
class TFakeCommandHost : public IViewCommandHost, public ICommandTarget {
public:
  TDocument* Active = nullptr;
  TDocumentView* View = nullptr;
  TDocumentController* Controller = nullptr;
  TOptions* Opts = nullptr;
  TCommandManager* Manager = nullptr;
  // The mode number equals the command's distance from cmMouseMode: 0 editing, 1 hand, 2 format by
  // template, 3 magnifying glass.
  int32_t Mode = 0;
  // 3 includes the vertical scroll bar; 1 leaves it out.
  int32_t Bars = 3;
  int CursorRefreshes = 0, OptionChanges = 0;

  // IViewCommandHost
  TDocumentView* ViewOf(TDocument& doc) override { return &doc == Active ? View : nullptr; }
  // Answers for the active document alone; a different one gets null, the same as a document
  // without a window.
  TDocumentController* ControllerOf(TDocument& doc) override { return &doc == Active ? Controller : nullptr; }
  TOptions* Options() override { return Opts; }
  int32_t MouseMode() override { return Mode; }
  // Stores the mode and passes it to nobody, so a test that finds the same value in Ctl->MouseMode
  // shows that the command itself set it there.
  void SetMouseMode(int32_t mode) override { Mode = mode; }
  void RefreshMouseCursor() override { ++CursorRefreshes; }
  void ViewOptionsChanged() override { ++OptionChanges; }

  // ICommandTarget
  TDocument* ActiveDocument() override { return Active; }
  // Supplies the check state from the options; the special symbols test reaches it by taking the
  // active document away. A setting other than these two reads as off.
  bool ViewSetting(TViewSetting s) override {
    if (!Opts) return false;
    if (s == vsSpecialSymbols) return Opts->NewDocParams.SpecSymbols;
    if (s == vsPageMarginBorders) return Opts->CurrentView.MarginBorders;
    return false;
  }
  int32_t ScrollBars() override { return Bars; }
  // Goes through the production function with this object as host, so the enabled state of the
  // scroll commands follows the real view. Manager must be set before such a state is asked for.
  void VertScrollInfo(int32_t& pos, int32_t& max, int32_t& page) override {
    ViewScrollInfo(*Manager, *this, pos, max, page);
  }
};

class TViewCommandsTest : public TViewFixture {
protected:
  // Twenty paragraphs of two lines: seven pages of 192 px in a 400 x 300 window.
  void SetUp() override {
    // Forty lines at six a page fill seven pages. The paragraphs must exist before Open builds the
    // view over them, and paginating everything gives the view its full scroll range from the
    // start.
    Paragraphs(std::vector<int>(20, 2));
    Open(Holder.Options().ViewSettings());
    Doc.PaginateAll();
    // These are borrowed pointers; the fixture keeps ownership and frees the view and controller
    // in TearDown.
    Target.Active = &Doc;
    Target.View = View.get();
    Target.Controller = Ctl.get();
    Target.Opts = &Holder.Options();
    Target.Manager = &Manager;
    Manager.SetTarget(&Target);
    RegisterViewCommands(Manager, Target);
  }
  // Takes the same route as a zoom record sent by the window; with fit 0 the percentage holds and
  // the mode becomes zmExplicit.
  void Zoom(int32_t percent, int32_t fit = 0) { Manager.ExecuteWithData(cmSetZoom, TZoomPreset{percent, fit}); }

  TOptionsHolder Holder{TSystemDefaults{}};
  // Declared before Manager, which keeps a pointer to it and is therefore destroyed first.
  TFakeCommandHost Target;
  TCommandManager Manager;
};

TEST_F(TViewCommandsTest, ZoomPresetsRecordsAndSteps) {
  // The presets act as a radio group: after each command the inner loop expects its own state on
  // and the others off.
  for (int32_t id = cmFirstZoomPreset; id <= cmLastZoomPreset; ++id) {
    SCOPED_TRACE(id);
    Manager.Execute(id);
    TZoomPreset p{};
    ASSERT_TRUE(ZoomPresetOf(id, p));
    EXPECT_EQ(Doc.ZoomMode, p.FitMode);
    for (int32_t other = cmFirstZoomPreset; other <= cmLastZoomPreset; ++other)
      EXPECT_EQ(Manager.GetState(other), other == id ? csOn : csOff) << other;
  }
  EXPECT_EQ(Doc.Zoom, 100);

  // Percentages are limited to 10 to 500, both ends included, so 5 and -7 become 10 and 900
  // becomes 500.
  struct TCase {
    int32_t Percent, Expected;
  } cases[] = {{5, 10}, {900, 500}, {10, 10}, {500, 500}, {250, 250}, {-7, 10}};
  for (const TCase& c : cases) {
    Zoom(c.Percent);
    EXPECT_EQ(Doc.Zoom, c.Expected) << c.Percent;
    EXPECT_EQ(Doc.ZoomMode, zmExplicit);
  }
  EXPECT_EQ(Manager.GetState(cmZoom100), csOff);  // 250 %

  // Steps of 10 % stop at the limits; from a fitted zoom they go on from its percentage.
  Zoom(100);
  Manager.Execute(cmZoomIn);
  EXPECT_EQ(Doc.Zoom, 110);
  Manager.Execute(cmZoomOut);
  Manager.Execute(cmZoomOut);
  EXPECT_EQ(Doc.Zoom, 90);
  // 495 plus 10 would be 505, so the first step stops at 500 and the second changes nothing.
  Zoom(495);
  Manager.Execute(cmZoomIn);
  Manager.Execute(cmZoomIn);
  EXPECT_EQ(Doc.Zoom, 500);
  Manager.Execute(cmZoomWholePage);
  // The fitted percentage depends on the window and page size, so it is read here rather than
  // written as a number. The step subtracts 10 from it and leaves the fit mode.
  const int32_t whole = Doc.Zoom;
  Manager.Execute(cmZoomOut);
  EXPECT_EQ(Doc.ZoomMode, zmExplicit);
  EXPECT_EQ(Doc.Zoom, whole - 10);
  // Outside preview the preview's zoom options stay as they were.
  EXPECT_EQ(Holder.Options().Preview.ZoomFactor, 100);
  EXPECT_EQ(Holder.Options().Preview.ZoomKind, zmTwoPages);
}

// The anchor names a page and a place on it. Going from 100 % to 150 % multiplies that place by
// 3/2 when the same page point stays under the window point; the tolerance of 1 absorbs rounding.
TEST_F(TViewCommandsTest, ZoomStepKeepsItsPointInPlace) {
  const TPoint at{200, 150};
  const TZoomAnchor before = View->AnchorAt(at);
  // The point must lie on a page, or there would be no place to compare.
  ASSERT_NE(before.Page, NONE);
  Manager.ExecuteWithData(cmZoomStep, TZoomStep{true, at.X, at.Y, 50});
  EXPECT_EQ(Doc.Zoom, 150);
  const TZoomAnchor after = View->AnchorAt(at);
  EXPECT_EQ(after.Page, before.Page);
  EXPECT_NEAR(after.InPage.X, before.InPage.X * 3 / 2, 1);
  EXPECT_NEAR(after.InPage.Y, before.InPage.Y * 3 / 2, 1);
  // 150 less 1000 is held at the lower limit.
  Manager.ExecuteWithData(cmZoomStep, TZoomStep{false, at.X, at.Y, 1000});
  EXPECT_EQ(Doc.Zoom, 10);
  // Data of another kind changes nothing.
  Manager.ExecuteWithData(cmZoomStep, TCommandData{int32_t{40}});
  // The zoom command expects a TZoomPreset; a string is ignored even if it reads like a
  // percentage.
  Manager.ExecuteWithData(cmSetZoom, TCommandData{std::string("200")});
  EXPECT_EQ(Doc.Zoom, 10);
}

// Two sets of state take turns here. Entering preview loads its zoom and profile into the
// document, the view and CurrentView; zooming there writes to the preview options; leaving brings
// back the 150 % and the normal profile.
TEST_F(TViewCommandsTest, PreviewUsesItsProfileAndKeepsItsZoom) {
  TOptions& o = Holder.Options();
  Zoom(150);
  Manager.Execute(cmPreview);
  ASSERT_TRUE(Doc.PreviewMode);
  EXPECT_EQ(Manager.GetState(cmPreview), csOn);
  EXPECT_EQ(Doc.ZoomMode, zmTwoPages);
  EXPECT_EQ(View->Columns, 2);
  // Entering preview plays one event and leaving plays another, hence the size of 2 further down.
  EXPECT_EQ(Host.Events, (std::vector<int32_t>{2100}));
  // The preview profile: no margin borders, "Magnifying Glass".
  EXPECT_FALSE(o.CurrentView.MarginBorders);
  // The setting lives in the options and again in the view's own paint options, and both must
  // follow the switch.
  EXPECT_FALSE(View->PaintOptions.MarginBorders);
  EXPECT_EQ(Target.Mode, 3);
  EXPECT_EQ(Ctl->MouseMode, 3);
  EXPECT_EQ(Manager.GetState(cmPageMarginBorders), csOff);

  Zoom(120);
  EXPECT_EQ(o.Preview.ZoomFactor, 120);
  EXPECT_EQ(o.Preview.ZoomKind, zmExplicit);
  Manager.Execute(cmZoomOnePage);
  EXPECT_EQ(o.Preview.ZoomKind, zmOnePage);
  // A fit mode stores the percentage it worked out along with its kind, so the two stay in step.
  EXPECT_EQ(o.Preview.ZoomFactor, Doc.Zoom);
  Manager.ExecuteWithData(cmZoomStep, TZoomStep{true, 200, 150, 10});
  EXPECT_EQ(o.Preview.ZoomKind, zmExplicit);
  EXPECT_EQ(o.Preview.ZoomFactor, Doc.Zoom);

  Manager.Execute(cmPreview);
  EXPECT_FALSE(Doc.PreviewMode);
  EXPECT_EQ(Doc.Zoom, 150);
  EXPECT_EQ(Doc.ZoomMode, zmExplicit);
  EXPECT_TRUE(o.CurrentView.MarginBorders);
  EXPECT_EQ(Target.Mode, 0);
  // The magnifying glass came from the preview profile and must not end up in the normal one.
  EXPECT_EQ(o.View.Profile.MouseMode, 0);
  EXPECT_EQ(Host.Events.size(), 2u);
  EXPECT_GE(Target.OptionChanges, 2);

  // The next preview starts from the zoom it had.
  const TOptions kept = o;
  Manager.Execute(cmPreview);
  // Compared with the copy because o refers to the live options, which the command itself may
  // write.
  EXPECT_EQ(Doc.Zoom, kept.Preview.ZoomFactor);
  EXPECT_EQ(Doc.ZoomMode, kept.Preview.ZoomKind);
}

TEST_F(TViewCommandsTest, F11AlternatesOnlyInPreview) {
  // Outside preview the command is disabled, and running it anyway leaves the mode alone.
  EXPECT_FALSE(Manager.IsEnabled(cmSwapPreviewMouseMode));
  Manager.Execute(cmSwapPreviewMouseMode);
  EXPECT_EQ(Target.Mode, 0);

  Manager.Execute(cmPreview);
  ASSERT_EQ(Target.Mode, 3);
  // Starting from 3, each swap goes to the other of the two modes and is stored in the preview
  // profile, not just in the window.
  for (int32_t expected : {1, 3, 1}) {
    Manager.Execute(cmSwapPreviewMouseMode);
    EXPECT_EQ(Target.Mode, expected);
    EXPECT_EQ(Ctl->MouseMode, expected);
    EXPECT_EQ(Holder.Options().Preview.Profile.MouseMode, expected);
    EXPECT_EQ(Manager.GetState(cmMouseMode + expected), csOn);
  }
  // A mode left with Esc in the window comes back with the window's setting.
  Target.Mode = 0;
  // From mode 0 the swap leads to 3, just as it does from 1; only 3 leads to 1.
  Manager.Execute(cmSwapPreviewMouseMode);
  EXPECT_EQ(Target.Mode, 3);
}

TEST_F(TViewCommandsTest, MouseModesToggleBackToEditing) {
  // Repeating a mode's command returns to 0, while a different command switches directly, as from
  // 3 to 1. The commands run in sequence, so each row starts from the mode of the row above.
  struct TStep {
    int32_t Command, Mode;
  } steps[] = {{cmEasyHand, 1},  {cmEasyHand, 0},  {cmMagnifyingGlass, 3}, {cmEasyHand, 1},
               {cmMouseMode, 0}, {cmMouseMode, 0}, {cmMagnifyingGlass, 3}, {cmMagnifyingGlass, 0}};
  int refreshes = 0;
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Command);
    Manager.Execute(s.Command);
    EXPECT_EQ(Target.Mode, s.Mode);
    EXPECT_EQ(Ctl->MouseMode, s.Mode);
    // The cursor is refreshed once for every command, even for the second cmMouseMode, which finds
    // mode 0 already set.
    EXPECT_EQ(Target.CursorRefreshes, ++refreshes);
    for (int32_t id : {cmMouseMode, cmEasyHand, cmMagnifyingGlass})
      EXPECT_EQ(Manager.GetState(id), id - cmMouseMode == s.Mode ? csOn : csOff) << id;
  }
  // The normal profile's mode stays 0.
  EXPECT_EQ(Holder.Options().View.Profile.MouseMode, 0);

  // "Format By Template" needs the character-format copy that it starts with.
  EXPECT_FALSE(Manager.HasHandler(cmFormatByTemplateMode));
  EXPECT_FALSE(Manager.IsEnabled(cmFormatByTemplateMode));
  int copies = 0;
  TCommandManager withCopy;
  withCopy.SetTarget(&Target);
  // This must come before RegisterViewCommands, which registers the template mode only if a copy
  // handler is already there. The fixture's own manager has none.
  withCopy.Register(cmCopyFontFormat, [&copies] { ++copies; });
  RegisterViewCommands(withCopy, Target);
  withCopy.Execute(cmFormatByTemplateMode);
  EXPECT_EQ(Target.Mode, 2);
  // The copy runs on entering the mode; leaving it below keeps the count at 1.
  EXPECT_EQ(copies, 1);
  withCopy.Execute(cmFormatByTemplateMode);
  EXPECT_EQ(Target.Mode, 0);
  EXPECT_EQ(copies, 1);

  // Removes the view commands but leaves the copy handler, which was registered separately.
  UnregisterViewCommands(withCopy);
  const int32_t viewCommands[] = {cmPreview, cmMouseMode, cmFormatByTemplateMode, cmRefresh, cmSpecialSymbols,
                                  cmZoom100, cmSetZoom};
  for (int32_t id : viewCommands) EXPECT_FALSE(withCopy.HasHandler(id)) << id;
  EXPECT_TRUE(withCopy.HasHandler(cmCopyFontFormat));
}

TEST_F(TViewCommandsTest, ScrollCommandsAndTheirRules) {
  // The last scroll position is the document height less the 300 px window. The check that follows
  // keeps it well beyond the positions stepped through, so none of them is cut short by the end.
  const int32_t bottom = View->Extent.Y - 300;
  ASSERT_GT(bottom, 1000);
  // Gives one digit per menu command in id order, which relies on the six ids being consecutive.
  // At the top the upward three are off, at the bottom the downward three.
  auto enabled = [this] {
    std::string s;
    for (int32_t id = cmScrollBarTop; id <= cmScrollBarLineDown; ++id) s += Manager.IsEnabled(id) ? '1' : '0';
    return s;
  };
  // Top, Bottom, Page Up, Page Down, Scroll Up, Scroll Down.
  EXPECT_EQ(enabled(), "010101");
  // Each row starts where the previous one stopped. A scroll bar line is 16 px and a scroll bar
  // page 270 px, while cmScrollStepDown moves 10 px. cmScrollPageDown goes by document pages
  // instead: 192 px of page and 10 px of gap make 202, then 404.
  struct TStep {
    int32_t Command, Y;
    const char* Enabled;
  } steps[] = {
      {cmScrollBarLineDown, 16, "111111"},      {cmScrollBarPageDown, 16 + 270, "111111"},
      {cmScrollBarPageUp, 16, "111111"},        {cmScrollBarLineUp, 0, "010101"},
      {cmScrollBarBottom, bottom, "101010"},    {cmScrollBarLineDown, bottom, "101010"},
      {cmScrollBarTop, 0, "010101"},            {cmScrollStepDown, 10, "111111"},
      {cmScrollStepUp, 0, "010101"},            {cmScrollStepUp, 0, "010101"},
      {cmScrollPageDown, 202, "111111"},        {cmScrollPageDown, 404, "111111"},
      {cmScrollPageUp, 202, "111111"},          {cmScrollPageUp, 0, "010101"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Command);
    Manager.Execute(s.Command);
    EXPECT_EQ(View->Scroll.Y, s.Y);
    // The window's scroll bar must show the same position as the view after each command.
    EXPECT_EQ(Host.Bars[sbVertical].Position, s.Y);
    EXPECT_EQ(enabled(), s.Enabled);
  }
  // Without the vertical scroll bar its menu commands are off.
  Target.Bars = 1;
  EXPECT_EQ(enabled(), "000000");

  // Horizontally: a page wider than the window.
  Zoom(300);
  // At 300 % the page is 576 px wide in a 400 px window. Zooming may have moved the view sideways,
  // so it is put back to 0 to make the next positions predictable.
  View->ScrollTo({0, View->Scroll.Y});
  Manager.Execute(cmScrollStepRight);
  EXPECT_EQ(View->Scroll.X, 10);
  Manager.Execute(cmScrollStepLeft);
  Manager.Execute(cmScrollStepLeft);
  EXPECT_EQ(View->Scroll.X, 0);
  Manager.Execute(cmCentrePage);
  const TRect page = View->PageRect(View->AnchorAt({200, 150}).Page);
  // The middle of the page less half the window width; the check for more than 0 proves that the
  // command really moved the view.
  EXPECT_EQ(View->Scroll.X, (page.Left + page.Right) / 2 - 200);
  EXPECT_GT(View->Scroll.X, 0);
}

TEST_F(TViewCommandsTest, SpecialSymbolsAndMarginBorders) {
  TOptions& o = Holder.Options();
  // The flag and the option both start off, so the toggles below have known results.
  Doc.SetStateFlag(dsShowSpecial, false);
  o.NewDocParams.SpecSymbols = false;
  // Forgets earlier repaints, so that FullRepaint answers for this command alone.
  Host.Invalidated.clear();
  Manager.Execute(cmSpecialSymbols);
  EXPECT_TRUE(Doc.StateFlag(dsShowSpecial));
  EXPECT_EQ(Manager.GetState(cmSpecialSymbols), csOn);
  EXPECT_TRUE(o.NewDocParams.SpecSymbols);
  EXPECT_TRUE(Host.FullRepaint());
  Manager.Execute(cmSpecialSymbols);
  EXPECT_EQ(Manager.GetState(cmSpecialSymbols), csOff);
  EXPECT_FALSE(o.NewDocParams.SpecSymbols);
  // Without a document the option answers.
  Target.Active = nullptr;
  o.NewDocParams.SpecSymbols = true;
  EXPECT_EQ(Manager.GetState(cmSpecialSymbols), csOn);
  // The menu still shows the option's state, but there is nothing to apply the command to.
  EXPECT_FALSE(Manager.IsEnabled(cmSpecialSymbols));
  Target.Active = &Doc;

  // In preview the document's flag changes and the option does not; leaving preview brings back
  // the flag of the normal view.
  Manager.Execute(cmSpecialSymbols);
  ASSERT_TRUE(Doc.StateFlag(dsShowSpecial));
  // The option was already true before the command, so it takes on the document's new flag rather
  // than being flipped itself.
  ASSERT_TRUE(o.NewDocParams.SpecSymbols);
  Manager.Execute(cmPreview);
  EXPECT_FALSE(Doc.StateFlag(dsShowSpecial));  // the preview option
  Manager.Execute(cmSpecialSymbols);
  EXPECT_EQ(Manager.GetState(cmSpecialSymbols), csOn);
  Manager.Execute(cmSpecialSymbols);
  EXPECT_EQ(Manager.GetState(cmSpecialSymbols), csOff);
  // Two toggles in preview would also cancel out in the option, but the flag was off on entering
  // while the option was on, so a copied value would now read false.
  EXPECT_TRUE(o.NewDocParams.SpecSymbols);
  Manager.Execute(cmPreview);
  EXPECT_TRUE(Doc.StateFlag(dsShowSpecial));

  // Margin borders: the current setting, the profile of the mode and the view's painting.
  ASSERT_TRUE(o.CurrentView.MarginBorders);
  const int changes = Target.OptionChanges;
  Manager.Execute(cmPageMarginBorders);
  EXPECT_EQ(Manager.GetState(cmPageMarginBorders), csOff);
  EXPECT_FALSE(o.View.Profile.MarginBorders);
  EXPECT_FALSE(View->PaintOptions.MarginBorders);
  // One change of setting must notify the window exactly once.
  EXPECT_EQ(Target.OptionChanges, changes + 1);
  Manager.Execute(cmPreview);
  Manager.Execute(cmPageMarginBorders);
  // The toggle writes to the profile of the current mode, so preview now shows borders while the
  // normal profile keeps them off, and leaving preview loads that value again.
  EXPECT_TRUE(o.Preview.Profile.MarginBorders);
  EXPECT_FALSE(o.View.Profile.MarginBorders);
  Manager.Execute(cmPreview);
  EXPECT_FALSE(o.CurrentView.MarginBorders);
  EXPECT_FALSE(View->PaintOptions.MarginBorders);
}

TEST_F(TViewCommandsTest, RefreshLaysOutAgainAndKeepsThePlace) {
  Doc.SetCaretAt(3, 2, NONE);
  View->ScrollTo({0, 500});
  const int32_t pages = Doc.PageCount();
  Host.Invalidated.clear();
  Manager.Execute(cmRefresh);
  EXPECT_TRUE(Host.FullRepaint());
  EXPECT_EQ(View->Scroll.Y, 500);
  // Refresh discards the layout and rebuilds it only as far as it needs; the last paragraph is
  // still waiting. That is why everything is paginated before the page counts are compared.
  EXPECT_FALSE(Doc.GetParagraphs(19).LaidOut);
  EXPECT_EQ(Doc.Caret.Paragraph, 3);
  EXPECT_EQ(Doc.Caret.Offset, 2);
  Doc.PaginateAll();
  EXPECT_EQ(Doc.PageCount(), pages);
}

TEST_F(TViewCommandsTest, WithoutAWindowNothingHappens) {
  // Only the host's answers become null. The document stays active and the fixture's view stays
  // alive, so its scroll position can still be checked afterwards.
  Target.View = nullptr;
  Target.Controller = nullptr;
  const TPoint scroll = View->Scroll;
  const int32_t viewCommands[] = {cmPreview,        cmRefresh,          cmScrollStepLeft,    cmScrollStepRight,
                                  cmScrollStepUp,   cmScrollStepDown,   cmCentrePage,        cmScrollPageUp,
                                  cmScrollPageDown, cmScrollBarBottom,  cmScrollBarPageDown, cmScrollBarLineDown,
                                  cmZoomPageWidth,  cmZoomIn};
  for (int32_t id : viewCommands) Manager.Execute(id);
  Manager.ExecuteWithData(cmSetZoom, TZoomPreset{300, 0});
  Manager.ExecuteWithData(cmZoomStep, TZoomStep{true, 10, 10, 10});
  EXPECT_FALSE(Doc.PreviewMode);
  EXPECT_EQ(Doc.Zoom, 100);
  EXPECT_EQ(View->Scroll, scroll);
  // Mouse modes are the main window's; they still change.
  Manager.Execute(cmEasyHand);
  EXPECT_EQ(Target.Mode, 1);
}

}  // namespace
}  // namespace qm::test
