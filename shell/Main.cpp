// Start-up and shutdown of Quillmar.
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/TempFiles.h"
#include "platform/qt/QtSystemColors.h"
#include "platform/qt/QtText.h"
#include "formats/OpenSave.h"
#include "services/ColorManager.h"
#include "shell/CommandLine.h"
#include "shell/ConvertCommand.h"
#include "shell/Errors.h"
#include "shell/FileAssociations.h"
#include "shell/MessageBox.h"
#include "shell/Options.h"
#include "shell/ResConst.h"
#include "shell/StatsCommand.h"
#include "shell/TextServices.h"
#include "shell/Utils.h"
#include "shell/gui/MainForm.h"
#include "shell/gui/QtMessageBoxHost.h"
#include "shell/gui/QuitOnSignal.h"

namespace qm {
namespace {

// The -Associate switch: register the file types, then exit without a window.
int Associate(const TCommandLine& cl) {
  TFileAssociationSetup setup = DefaultAssociationSetup();
  // The index is added to the first message number, so type 2 is described by message 3522.
  setup.Description = [](int i) { return Msg(3520 + i); };
  TAssociationResult r = RegisterFileTypes(cl.Argument(TSwitch::Associate), setup);
  if (!r.Ok) {
    // No QApplication exists at this point, so the error goes through the headless host.
    THeadlessMessageBoxHost host;
    ShowMessageBoxOn(host, Msg(820), mtError, mbOKSet);
    return 1;
  }
  return 0;
}

std::string ApplicationTitle(const TCommandLine& cl) {
  const std::string& session = cl.Argument(TSwitch::SessionName);
  return session.empty() ? Msg(100) : FormatMsg(125, Msg(100), session);
}

void ShowReport(const TOptionsHolder::TReport& report) {
  // Message 0 stands for "nothing to report".
  if (report.MessageId == 0) return;
  ShowError(report.MessageArg.empty() ? Msg(report.MessageId) : FormatMsg(report.MessageId, report.MessageArg));
}

int Run(int argc, char** argv) {
  const TCommandLine cl = ParseCommandLine(argc, argv);
  CreateAnsiStrResManager();
  SetOutOfMemoryText(Msg(200));
  // The command-line modes come before QApplication is created, so they run without a display.
  if (cl.Has(TSwitch::Associate)) return Associate(cl);
  if (IsConvertCommand(std::vector<std::string>(argv + 1, argv + argc))) {
    TTextServices services(nullptr, SystemDefaults().LocaleId);
    bool handled = false;
    const int status = RunConvertCommand(argc, argv, handled);
    if (handled) return status;
  }
  if (IsStatsCommand(std::vector<std::string>(argv + 1, argv + argc))) {
    TTextServices services(nullptr, SystemDefaults().LocaleId);
    bool handled = false;
    const int status = RunStatsCommand(argc, argv, handled);
    // An unhandled command falls through to the next step, and the services made for it are gone
    // before the window's own are created.
    if (handled) return status;
  }

  QApplication app(argc, argv);
  const std::string title = ApplicationTitle(cl);
  QApplication::setApplicationName(FromAnsi(title));
  TQtMessageBoxHost host;
  SetMessageBoxHost(&host);

  TSystemDefaults sys = SystemDefaults();
  // Without a primary screen the default sizes stay. The available geometry leaves out areas such
  // as panels and docks.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    sys.ScreenWidth = screen->availableGeometry().width();
    sys.ScreenHeight = screen->availableGeometry().height();
  }
  TQtSystemColors systemColors;
  // Declared after systemColors, so it is destroyed before the colours whose address it was given.
  TTextServices services(&systemColors, sys.LocaleId);

  RegisterBuiltInFormatIo();
  TOptionsHolder holder(sys);
  const TStoreLocations where = TStoreLocations::Current();
  // A load failure is shown at once through the Qt host set above, which works without a main
  // window. The command line is applied only after the stored options are loaded.
  ShowReport(holder.LoadOptions(cl, where));
  holder.ApplyCommandLine(cl);
  TOptions& options = holder.Options();
  SetGlassDlgs(options.General.GlassDlgs);
  services.Colors().SetUserScheme(ParseColorScheme(options.ColorScheme));
  if (!options.Internal.InitDir.empty() && chdir(options.Internal.InitDir.c_str()) != 0) {
    // A folder that is gone leaves the start-up folder current.
  }

  int status = 0;
  {
    // The block ends the form's life before the options are saved and the temporary files removed.
    TMainForm form;
    host.SetMainWindow(&form);
    form.setWindowTitle(FromAnsi(title));
    form.ApplyWindowOptions(options.MainWnd);
    TQuitOnSignal quitOnSignal(&form);
    form.show();
    status = QApplication::exec();
    // The window options must be read after the event loop ends but while the form still exists;
    // the host then lets go of the form before it is destroyed.
    form.StoreWindowOptions(options.MainWnd);
    host.SetMainWindow(nullptr);
  }

  // The folder current at exit is stored, and the next start changes to it.
  options.Internal.InitDir = CurrentFolder();
  // Saved while the message box host is still set, because a failure is shown through it.
  ShowReport(holder.SaveOptions(cl, where));
  host.SetShuttingDown(true);
  SetMessageBoxHost(nullptr);
  RemoveCreatedTempFiles();
  return status;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  try {
    // Exception texts are Windows-1252 and are converted to UTF-8 for the error stream.
    return qm::Run(argc, argv);
  } catch (const std::exception& e) {
    // Start-up and shutdown failures: no window may exist any more.
    std::fprintf(stderr, "Quillmar: %s\n", qm::Win1252ToUtf8(e.what()).c_str());
    return 1;
  }
}
