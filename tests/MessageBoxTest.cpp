/*
 * Checks how a message box request is turned into window text, colours, events and an answer.
 * ShowMessageBoxOn works through a host interface: a scripted host records the calls and supplies
 * answers or exceptions, and a headless host writes to a stream. A request tries the glass window,
 * then the standard box, then the plain one, moving on when a route is disabled or throws. The
 * glass switch, event handler and colour source are set through free functions and outlive a
 * single host, so tests have to set and restore them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/MessageBox.h"

namespace qm {
namespace {

using R = TScriptedMessageBoxHost::TRoute;

// Resets the shared message box settings around each test and collects the event ids, so that the
// order of the tests does not matter.
class MessageBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetGlassDlgs(true);
    SetMessageEventHandler([this](int id) { FEvents.push_back(id); });
  }
  void TearDown() override {
    SetGlassDlgs(true);
    // The handler captured this fixture, so it has to be removed before the fixture is destroyed.
    SetMessageEventHandler({});
    SetMessageColorSource({});
  }
  // Reduces the recorded calls to the order in which the routes were tried.
  std::vector<R> Routes() const {
    std::vector<R> r;
    for (const auto& c : FHost.Calls) r.push_back(c.Route);
    return r;
  }

  TScriptedMessageBoxHost FHost;
  std::vector<int> FEvents;
};

TEST_F(MessageBoxTest, GlassWindowGetsLineBreaksAndKindColours) {
  FHost.Answers = {mrYes};
  EXPECT_EQ(ShowMessageBoxOn(FHost, "Save changes?||a|b|||", mtInformation, mbYesNoCancelSet), mrYes);
  ASSERT_EQ(Routes(), std::vector<R>{R::rtGlass});
  const TMessageDlgInfo& info = FHost.Calls[0].Info;
  // Pairs of bars become line breaks from left to right and a single bar stays. Of the three bars
  // at the end, the first two make a break and the third is left over.
  EXPECT_EQ(info.Text, "Save changes?\r\na|b\r\n|");
  EXPECT_EQ(info.DlgType, mtInformation);
  EXPECT_EQ(info.Buttons, mbYesNoCancelSet);
  EXPECT_EQ(info.BackgroundColor, RGBColor(0, 208, 0));
  EXPECT_EQ(info.TextColor, RGBColor(255, 255, 255));
  EXPECT_EQ(info.TextBorderColor, RGBColor(0, 0, 0));
  EXPECT_EQ(FHost.BringToFrontCount, 1);

  // Custom messages use elements 25..27; an installed colour source takes over.
  SetMessageColorSource([](int element) { return static_cast<TColorRef>(element); });
  // The source returns the element number itself as the colour, so the value shows which element
  // was asked for: the text border is the last of the three.
  EXPECT_EQ(MakeMessageDlgInfo("x", mtCustom, mbOKSet).TextBorderColor, 27u);
  SetMessageColorSource({});
  EXPECT_EQ(MakeMessageDlgInfo("x", mtCustom, mbOKSet).TextBorderColor, RGBColor(0, 0, 255));
  EXPECT_EQ(MakeMessageDlgInfo("x", mtConfirmation, mbOKSet).BackgroundColor, RGBColor(255, 255, 0));
}

TEST_F(MessageBoxTest, RoutesFallBackToSimplerOnes) {
  struct Case {
    const char* name;
    bool shuttingDown, glass, glassThrows, standardThrows, plainThrows;
    std::vector<R> routes;
    int result;
  } cases[] = {
      {"shutting down", true, true, false, false, false, {R::rtPlain}, mrCancel},
      {"glass", false, true, false, false, false, {R::rtGlass}, mrNo},
      {"glass off", false, false, false, false, false, {R::rtStandard}, mrNo},
      {"glass throws", false, true, true, false, false, {R::rtGlass, R::rtStandard}, mrNo},
      {"both throw", false, true, true, true, false, {R::rtGlass, R::rtStandard, R::rtPlain}, mrCancel},
      {"all throw", false, true, true, true, true, {R::rtGlass, R::rtStandard, R::rtPlain}, mrCancel},
      {"standard throws", false, false, false, true, false, {R::rtStandard, R::rtPlain}, mrCancel},
  };
  // Each case gets a new host whose script answers mrNo. Where the plain route is reached the
  // result is mrCancel all the same, so that answer is not taken from there.
  for (const Case& c : cases) {
    TScriptedMessageBoxHost host;
    host.ShuttingDown = c.shuttingDown;
    host.GlassThrows = c.glassThrows;
    host.StandardThrows = c.standardThrows;
    host.PlainThrows = c.plainThrows;
    host.Answers = {mrNo};
    SetGlassDlgs(c.glass);
    // No case expects -1, so a call that threw before assigning a result would also fail the
    // comparison below.
    int result = -1;
    EXPECT_NO_THROW(result = ShowMessageBoxOn(host, "a||b", mtConfirmation, mbYesNoSet)) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    std::vector<R> routes;
    for (const auto& call : host.Calls) {
      routes.push_back(call.Route);
      // The line breaks are already in place on whichever route is tried, so the fallback boxes
      // show the same text as the glass window.
      EXPECT_EQ(call.Text, "a\r\nb") << c.name;
    }
    EXPECT_EQ(routes, c.routes) << c.name;
    EXPECT_EQ(host.BringToFrontCount, c.shuttingDown ? 0 : 1) << c.name;
  }
}

TEST_F(MessageBoxTest, EventsForStandardKindsOnly) {
  for (TMsgDlgType kind : {mtWarning, mtError, mtInformation, mtConfirmation, mtCustom})
    ShowMessageBoxOn(FHost, "m", kind, mbOKSet);
  // Five messages give four events: mtCustom raises none.
  EXPECT_EQ(FEvents, (std::vector<int>{1000, 1001, 1002, 1003}));

  // A failing event listener does not stop the message.
  SetMessageEventHandler([](int) { throw std::runtime_error("no sound"); });
  FHost.Answers = {mrOk};
  EXPECT_EQ(ShowMessageBoxOn(FHost, "m", mtError, mbOKSet), mrOk);
}

TEST_F(MessageBoxTest, HiddenMainWindowIsHiddenAgain) {
  ShowMessageBoxOn(FHost, "visible", mtWarning, mbOKSet);
  EXPECT_EQ(FHost.HideCount, 0);
  FHost.MainWindowVisible = false;
  ShowMessageBoxOn(FHost, "hidden", mtWarning, mbOKSet);
  EXPECT_EQ(FHost.HideCount, 1);
  // The same host is used throughout, so HideCount accumulates. The step to 2 shows that the
  // window is hidden again on the shutdown route too.
  FHost.ShuttingDown = true;
  ShowMessageBoxOn(FHost, "hidden, shutting down", mtWarning, mbOKSet);
  EXPECT_EQ(FHost.HideCount, 2);
}

TEST(MessageButtons, DefaultEscapeAndUnattendedAnswers) {
  constexpr TMsgDlgButtons retryCancel = ButtonBit(mbRetry) | ButtonBit(mbCancel);
  constexpr TMsgDlgButtons abortRetryIgnore = ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore);
  constexpr TMsgDlgButtons abortIgnore = ButtonBit(mbAbort) | ButtonBit(mbIgnore);
  constexpr TMsgDlgButtons yesToAllHelp = ButtonBit(mbYesToAll) | ButtonBit(mbHelp);
  struct Case {
    TMsgDlgButtons set;
    // The default and escape buttons are optional because some sets have no suitable one: Abort
    // with Ignore has neither, yet an unattended run must still answer, here with mrAbort.
    std::optional<TMsgDlgBtn> def, esc;
    int unattended;
  } cases[] = {
      {mbOKSet, mbOK, mbOK, mrOk},
      {mbYesNoSet, mbYes, mbNo, mrNo},
      {mbYesNoCancelSet, mbYes, mbCancel, mrCancel},
      {retryCancel, mbRetry, mbCancel, mrCancel},
      {abortRetryIgnore, mbRetry, std::nullopt, mrAbort},
      {abortIgnore, std::nullopt, std::nullopt, mrAbort},
      {yesToAllHelp, std::nullopt, std::nullopt, mrCancel},
      {0, std::nullopt, std::nullopt, mrCancel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultButtonOf(c.set), c.def) << c.set;
    EXPECT_EQ(CancelButtonOf(c.set), c.esc) << c.set;
    EXPECT_EQ(UnattendedAnswerOf(c.set), c.unattended) << c.set;
  }
  EXPECT_EQ(ButtonCount(mbYesNoCancelSet), 3);
  // Help has no modal result that would close the dialog, hence mrNone.
  EXPECT_EQ(ModalResultOf(mbHelp), mrNone);
  EXPECT_EQ(ModalResultOf(mbNoToAll), mrNoToAll);
}

TEST(HeadlessMessageBox, WritesTextAndAnswersSafely) {
  std::ostringstream out;
  THeadlessMessageBoxHost host(out);
  SetGlassDlgs(true);
  EXPECT_EQ(ShowMessageBoxOn(host, "Save \x84quoted\x93 \x80 5?||Really", mtConfirmation, mbYesNoCancelSet),
            mrCancel);
  EXPECT_EQ(ShowMessageBoxOn(host, "Overwrite?", mtWarning, mbYesNoSet), mrNo);
  EXPECT_EQ(ShowMessageBoxOn(host, "Done", mtCustom, mbOKSet), mrOk);
  // The input bytes are Windows-1252 and the output is UTF-8: 0x84 becomes U+201E, 0x93 U+201C and
  // 0x80 U+20AC. A pair of bars is a plain newline here, and a custom message has no kind prefix.
  EXPECT_EQ(out.str(),
            "Confirm: Save \xE2\x80\x9Equoted\xE2\x80\x9C \xE2\x82\xAC 5?\nReally\n"
            "Warning: Overwrite?\n"
            "Done\n");
}

}  // namespace
}  // namespace qm
