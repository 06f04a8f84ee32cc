/*
 * Shows messages through a replaceable host and picks an answer when nobody can give one.
 * ShowMessageBoxOn tries the glass dialog, then the standard dialog, then the plain box, moving on
 * when a route throws, so a failing host does not stop the caller. Host, glass setting, event
 * handler and colour source live in one shared state that the setters change. The headless host
 * writes to a stream, and the scripted host records calls and plays back prepared answers.
 */
#include "base/MessageBox.h"

#include "base/Utils.h"

#include <iostream>
#include <utility>

#include "base/Errors.h"

namespace qm {

namespace {

struct TMessageBoxState {
  // Not owned: the host must stay alive until SetMessageBoxHost replaces it. Null selects the
  // headless host.
  IMessageBoxHost* Host = nullptr;
  bool Glass = true;
  TMessageEventHandler EventHandler;
  TColorSource Colors;
};

TMessageBoxState& State() {
  static TMessageBoxState state;
  return state;
}

THeadlessMessageBoxHost& DefaultHost() {
  static THeadlessMessageBoxHost host;
  return host;
}

const char* KindCaption(TMsgDlgType kind) {
  switch (kind) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    case mtCustom: break;
  }
  return "";
}

// For a terminal: UTF-8, CR LF as LF.
std::string TerminalText(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  // A CR is dropped just before an LF; a lone CR stays.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  return Win1252ToUtf8(lf);
}

void WriteMessage(std::ostream& out, TMsgDlgType kind, std::string_view text) {
  const char* caption = KindCaption(kind);
  // mtCustom has an empty caption, so its text is written without a prefix.
  if (*caption) out << caption << ": ";
  out << TerminalText(text) << '\n';
  out.flush();
}

void ShowPlainQuietly(IMessageBoxHost& host, const std::string& text) {
  try {
    host.ShowPlainBox(text);
  } catch (...) {
    // The last route: nothing simpler is left.
  }
}

}  // namespace

int ModalResultOf(TMsgDlgBtn b) {
  // Indexed by TMsgDlgBtn, so the entries must keep the order of that enum; a value past the table
  // gives mrNone.
  static constexpr int kResults[kMsgDlgBtnCount] = {mrYes,    mrNo,    mrOk,  mrCancel,    mrAbort,   mrRetry,
                                                    mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
  return b < kMsgDlgBtnCount ? kResults[b] : mrNone;
}

// Button k is bit k of the set, so a set with bits 0 and 3 counts 2.
int ButtonCount(TMsgDlgButtons set) {
  int n = 0;
  for (int k = 0; k < kMsgDlgBtnCount; ++k)
    if (set & (1u << k)) ++n;
  return n;
}

// The first match in this order wins: a Yes and No box defaults to Yes, and a box with just No and
// Cancel has no default.
std::optional<TMsgDlgBtn> DefaultButtonOf(TMsgDlgButtons set) {
  for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
    if (HasButton(set, b)) return b;
  return std::nullopt;
}

// A Yes and No box cancels to No. OK comes last, so a box with OK alone has it as both default and
// cancel button.
std::optional<TMsgDlgBtn> CancelButtonOf(TMsgDlgButtons set) {
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
    if (HasButton(set, b)) return b;
  return std::nullopt;
}

// Prefers the refusing answers: Yes with No gives mrNo, OK with Cancel gives mrCancel, and OK is
// used when no refusing button is there.
int UnattendedAnswerOf(TMsgDlgButtons set) {
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbNoToAll, mbAbort, mbOK})
    if (HasButton(set, b)) return ModalResultOf(b);
  return mrCancel;  // as when no box could be shown: never an answer such as Yes or Retry
}

TColorRef DefaultMessageColor(int element) {
  // Element numbers start at kFirstMessageColorElement; the table index starts at 0 and is checked
  // on both sides before use.
  const int i = element - kFirstMessageColorElement;
  if (i < 0 || i >= kMessageColorCount) RaiseIndexError("Message colour", element, 28, "DefaultMessageColor", "");
  return kDefaultMessageColors[i];
}

void SetMessageColorSource(TColorSource source) { State().Colors = std::move(source); }

TMessageDlgInfo MakeMessageDlgInfo(std::string text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  TMessageDlgInfo info;
  info.Text = std::move(text);
  info.DlgType = kind;
  info.Buttons = buttons;
  // A kind beyond mtCustom borrows the colours of mtCustom, while info.DlgType keeps the value
  // passed in.
  const int k = kind <= mtCustom ? kind : mtCustom;
  // Each kind owns three consecutive elements, for background, text and text border: k = 2 uses
  // offsets 6, 7 and 8.
  const int first = kFirstMessageColorElement + 3 * k;
  const TColorSource& source = State().Colors;
  auto color = [&](int element) { return source ? source(element) : DefaultMessageColor(element); };
  info.BackgroundColor = color(first);
  info.TextColor = color(first + 1);
  info.TextBorderColor = color(first + 2);
  return info;
}

void SetMessageBoxHost(IMessageBoxHost* host) { State().Host = host; }
IMessageBoxHost& MessageBoxHost() { return State().Host ? *State().Host : DefaultHost(); }

void SetGlassDlgs(bool on) { State().Glass = on; }
bool GlassDlgs() { return State().Glass; }
void SetMessageEventHandler(TMessageEventHandler handler) { State().EventHandler = std::move(handler); }

// Turns each pair of bars into CR LF and leaves a single bar alone: "a||b" becomes two lines, and
// three bars become a line break and one bar.
std::string MessageLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|' && i + 1 < text.size() && text[i + 1] == '|') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

int ShowMessageBoxOn(IMessageBoxHost& host, std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  // These values stand if the host throws before it answers: the plain box is used and the main
  // window is not hidden afterwards.
  bool shuttingDown = true;
  bool wasVisible = true;
  try {
    shuttingDown = host.IsShuttingDown();
    if (!shuttingDown) host.BringToFront();
    wasVisible = host.IsMainWindowVisible();
  } catch (...) {
    // A host that cannot tell is treated as shutting down: the plain box is the safest route.
  }
  const std::string shown = MessageLineBreaks(text);
  // mtCustom raises no event.
  if (kind <= mtConfirmation && State().EventHandler) {
    try {
      State().EventHandler(1000 + kind);
    } catch (...) {
      // A failing sound never stops a message.
    }
  }

  int result = mrCancel;
  if (shuttingDown) {
    ShowPlainQuietly(host, shown);
  } else {
    // A separate flag, because mrCancel in result may also be a real answer from the glass dialog,
    // which must not bring up a second box.
    bool answered = false;
    if (GlassDlgs()) {
      try {
        result = host.ShowGlassDialog(MakeMessageDlgInfo(shown, kind, buttons));
        answered = true;
      } catch (...) {
      }
    }
    if (!answered) {
      try {
        result = host.ShowStandardDialog(shown, kind, buttons);
      } catch (...) {
        ShowPlainQuietly(host, shown);
        result = mrCancel;
      }
    }
  }
  // A main window reported as not visible is hidden again once the box is closed. A failure here
  // is swallowed so that the answer still reaches the caller.
  if (!wasVisible) {
    try {
      host.HideMainWindow();
    } catch (...) {
    }
  }
  return result;
}

int ShowMessageBox(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  return ShowMessageBoxOn(MessageBoxHost(), text, kind, buttons);
}

void ShowWarning(std::string_view text) { ShowMessageBox(text, mtWarning, mbOKSet); }
void ShowError(std::string_view text) { ShowMessageBox(text, mtError, mbOKSet); }
void ShowInformation(std::string_view text) { ShowMessageBox(text, mtInformation, mbOKSet); }

// ---- THeadlessMessageBoxHost ----

THeadlessMessageBoxHost::THeadlessMessageBoxHost() : FOut(&std::cerr) {}

void THeadlessMessageBoxHost::ShowPlainBox(const std::string& text) { WriteMessage(*FOut, mtCustom, text); }

int THeadlessMessageBoxHost::ShowGlassDialog(const TMessageDlgInfo& info) {
  // A stream has no colours, so both dialog routes print the same text and give the same
  // unattended answer.
  return ShowStandardDialog(info.Text, static_cast<TMsgDlgType>(info.DlgType), info.Buttons);
}

int THeadlessMessageBoxHost::ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  WriteMessage(*FOut, kind, text);
  return UnattendedAnswerOf(buttons);
}

// ---- TScriptedMessageBoxHost ----

int TScriptedMessageBoxHost::Answer(TMsgDlgButtons buttons) {
  // Prepared answers are used up from the front; once they run out, the scripted host answers like
  // the headless one.
  if (Answers.empty()) return UnattendedAnswerOf(buttons);
  const int a = Answers.front();
  Answers.pop_front();
  return a;
}

void TScriptedMessageBoxHost::ShowPlainBox(const std::string& text) {
  Calls.push_back({rtPlain, text, mtCustom, mbOKSet, {}});
  if (PlainThrows) throw EQuillmar("plain box failed");
}

int TScriptedMessageBoxHost::ShowGlassDialog(const TMessageDlgInfo& info) {
  // Recorded before the throw, so a failed route shows up in Calls too: with GlassThrows set, one
  // message leaves an rtGlass entry and then an rtStandard one. The throw uses up no answer.
  Calls.push_back({rtGlass, info.Text, static_cast<TMsgDlgType>(info.DlgType), info.Buttons, info});
  if (GlassThrows) throw EQuillmar("tinted window failed");
  return Answer(info.Buttons);
}

int TScriptedMessageBoxHost::ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  Calls.push_back({rtStandard, text, kind, buttons, {}});
  if (StandardThrows) throw EQuillmar("standard dialog failed");
  return Answer(buttons);
}

}  // namespace qm
