// The one message-box routine: kinds, button sets, results, and the routes a message can take.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"

namespace qm {

enum TMsgDlgType : uint8_t { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button kinds; a button set has bit k for kind k.
enum TMsgDlgBtn : uint8_t {
  mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
constexpr int kMsgDlgBtnCount = 11;

using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons ButtonBit(TMsgDlgBtn b) { return static_cast<TMsgDlgButtons>(1u << b); }
constexpr bool HasButton(TMsgDlgButtons set, TMsgDlgBtn b) { return (set & ButtonBit(b)) != 0; }
constexpr TMsgDlgButtons mbOKSet = 4;
constexpr TMsgDlgButtons mbYesNoSet = 3;
constexpr TMsgDlgButtons mbYesNoCancelSet = 11;

// Modal results.
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

int ModalResultOf(TMsgDlgBtn b);
// Number of buttons in the set (bits above Help are ignored).
int ButtonCount(TMsgDlgButtons set);
// The default button: OK when in the set, else Yes when in it, else Retry when in it.
std::optional<TMsgDlgBtn> DefaultButtonOf(TMsgDlgButtons set);
// The button that Escape presses: Cancel when in the set, else No when in it, else OK when in it.
std::optional<TMsgDlgBtn> CancelButtonOf(TMsgDlgButtons set);
// The answer given when nobody can answer: the one that changes nothing. Cancel, else No, else No to
// all, else Abort, else OK; otherwise mrCancel, the answer of a box that could not be shown.
int UnattendedAnswerOf(TMsgDlgButtons set);


// Input of the tinted message window.
struct TMessageDlgInfo {
  std::string Text;  // Windows-1252, line breaks already CR LF
  uint8_t DlgType = mtInformation;
  uint16_t Buttons = mbOKSet;
  TColorRef BackgroundColor = 0;
  TColorRef TextColor = 0;
  TColorRef TextBorderColor = 0;
};

// Colour elements 13..27 of the colour scheme: background, text and text border of each kind
// (13 + 3 * kind, 14 + 3 * kind, 15 + 3 * kind).
constexpr int kFirstMessageColorElement = 13;
constexpr int kMessageColorCount = 15;
constexpr TColorRef kDefaultMessageColors[kMessageColorCount] = {
    RGBColor(0, 0, 255),     RGBColor(255, 255, 255), RGBColor(0, 0, 0),        // warning
    RGBColor(0, 0, 255),     RGBColor(255, 255, 255), RGBColor(0, 0, 0),        // error
    RGBColor(0, 208, 0),     RGBColor(255, 255, 255), RGBColor(0, 0, 0),        // information
    RGBColor(255, 255, 0),   RGBColor(255, 255, 255), RGBColor(0, 0, 0),        // confirmation
    RGBColor(128, 128, 128), RGBColor(255, 255, 255), RGBColor(0, 0, 255)};     // custom
TColorRef DefaultMessageColor(int element);
// Where the message colours come from; the colour manager installs its own source. An empty function
// restores the defaults.
using TColorSource = std::function<TColorRef(int element)>;
void SetMessageColorSource(TColorSource source);
// The info for a message of that kind, coloured from the current source.
TMessageDlgInfo MakeMessageDlgInfo(std::string text, TMsgDlgType kind, TMsgDlgButtons buttons);

// What ShowMessageBox needs from the platform.
class IMessageBoxHost {
public:
  virtual ~IMessageBoxHost() = default;
  virtual bool IsShuttingDown() = 0;
  virtual void BringToFront() = 0;
  virtual bool IsMainWindowVisible() = 0;
  virtual void HideMainWindow() = 0;
  // The plain system box: application title as caption, one OK button.
  virtual void ShowPlainBox(const std::string& text) = 0;
  // The tinted window; returns its modal result. May throw.
  virtual int ShowGlassDialog(const TMessageDlgInfo& info) = 0;
  // The standard message dialog with that kind and buttons; returns its modal result. May throw.
  virtual int ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) = 0;
};

// The host ShowMessageBox uses; by default a THeadlessMessageBoxHost on standard error. Not owned; null
// restores the default.
void SetMessageBoxHost(IMessageBoxHost* host);
IMessageBoxHost& MessageBoxHost();

// Sets a host for its lifetime (the command-line modes), then restores the default.
class TMessageBoxHostScope {
public:
  explicit TMessageBoxHostScope(IMessageBoxHost& host) { SetMessageBoxHost(&host); }
  ~TMessageBoxHostScope() { SetMessageBoxHost(nullptr); }
  TMessageBoxHostScope(const TMessageBoxHostScope&) = delete;
  TMessageBoxHostScope& operator=(const TMessageBoxHostScope&) = delete;
};

// Whether the tinted window is used (option GlassDlgs, on by default).
void SetGlassDlgs(bool on);
bool GlassDlgs();
// Receives the program event of a message kind (1000 + kind for kinds 0..3). Empty: no events.
using TMessageEventHandler = std::function<void(int eventId)>;
void SetMessageEventHandler(TMessageEventHandler handler);

// Shows text ("||" becomes a line break) with the kind and buttons; returns the modal result. Never throws:
// a failing route falls back to a simpler one, down to the plain box, which answers Cancel (2).
int ShowMessageBox(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons);
int ShowMessageBoxOn(IMessageBoxHost& host, std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons);
void ShowWarning(std::string_view text);
void ShowError(std::string_view text);
void ShowInformation(std::string_view text);

// "||" replaced by CR LF.
std::string MessageLineBreaks(std::string_view text);

// For the command line and for tests without a display: writes each message to a stream (standard
// error by default) and gives the unattended answer, so that an unanswered question never destroys data.
class THeadlessMessageBoxHost : public IMessageBoxHost {
public:
  THeadlessMessageBoxHost();
  explicit THeadlessMessageBoxHost(std::ostream& out) : FOut(&out) {}

  bool IsShuttingDown() override { return false; }
  void BringToFront() override {}
  bool IsMainWindowVisible() override { return true; }
  void HideMainWindow() override {}
  void ShowPlainBox(const std::string& text) override;
  int ShowGlassDialog(const TMessageDlgInfo& info) override;
  int ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) override;

private:
  std::ostream* FOut;
};

// A host for tests: records every call and answers from a queue (the unattended answer when it is empty).
class TScriptedMessageBoxHost : public IMessageBoxHost {
public:
  enum TRoute : uint8_t { rtPlain, rtGlass, rtStandard };
  struct TCall {
    TRoute Route;
    std::string Text;
    TMsgDlgType Kind;
    TMsgDlgButtons Buttons;
    TMessageDlgInfo Info;  // glass route only
  };

  bool ShuttingDown = false;
  bool MainWindowVisible = true;
  bool GlassThrows = false;
  bool StandardThrows = false;
  bool PlainThrows = false;
  std::deque<int> Answers;
  std::vector<TCall> Calls;
  int BringToFrontCount = 0;
  int HideCount = 0;

  bool IsShuttingDown() override { return ShuttingDown; }
  void BringToFront() override { ++BringToFrontCount; }
  bool IsMainWindowVisible() override { return MainWindowVisible; }
  void HideMainWindow() override {
    ++HideCount;
    MainWindowVisible = false;
  }
  void ShowPlainBox(const std::string& text) override;
  int ShowGlassDialog(const TMessageDlgInfo& info) override;
  int ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) override;

private:
  int Answer(TMsgDlgButtons buttons);
};

}  // namespace qm
