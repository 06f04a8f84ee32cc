// Start-up and shutdown of Quillmar.
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "gui/dialogs/CodingChoiceDlg.h"
#include "formats/OpenSave.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "gui/QtShell.h"
#include "gui/QtSystemColors.h"
#include "gui/QtText.h"
#include "services/ColorManager.h"
#include "app/CommandLine.h"
#include "app/ConvertCommand.h"
#include "app/DocDispatcher.h"
#include "base/Errors.h"
#include "app/FileAssociations.h"
#include "app/InstanceRequests.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "base/ResConst.h"
#include "app/SafeCopies.h"
#include "app/StatsCommand.h"
#include "app/TextServices.h"
#include "base/Utils.h"
#include "platform/Folders.h"
#include "gui/Application.h"
#include "gui/MainForm.h"
#include "gui/PdfExport.h"
#include "gui/QtPictureDecoder.h"
#include "gui/QtMessageBoxHost.h"
#include "gui/SessionEnd.h"
#include "gui/SingleInstance.h"

namespace qm {
namespace {

// The -Associate switch: register the file types, then exit without a window.
int Associate(const TCommandLine& cl) {
  TFileAssociationSetup setup = DefaultAssociationSetup();
  setup.Description = [](int i) { return Msg(3520 + i); };
  TAssociationResult r = RegisterFileTypes(cl.Argument(TSwitch::Associate), setup);
  if (!r.Ok) {
    THeadlessMessageBoxHost host;
    ShowMessageBoxOn(host, Msg(820), mtError, mbOKSet);
    return 1;
  }
  return 0;
}

std::string TitleOf(const TCommandLine& cl) {
  const std::string& session = cl.Argument(TSwitch::SessionName);
  return session.empty() ? Msg(100) : FormatMsg(125, Msg(100), session);
}

void ShowReport(const TOptionsHolder::TReport& report) {
  if (report.MessageId == 0) return;
  ShowError(report.Text());
}

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Without a display Qt would abort with a message about plugins; say what is wrong instead.
bool HaveDisplay() { return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY") || HasEnv("QT_QPA_PLATFORM"); }

void ExplainNoDisplay() {
  std::fputs(
      "quillmar: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
      "Quillmar's window needs an X11 or Wayland session. Without one, documents can be converted\n"
      "from the command line:\n"
      "  quillmar --convert-to rtf|txt|pdf [--outdir DIR] FILE...\n"
      "  quillmar --stats FILE...\n",
      stderr);
}

// The start-up files as absolute paths; names that are no file are reported and left out.
std::vector<std::string> HandOverFiles(const TCommandLine& cl) {
  std::vector<std::string> files;
  const std::string here = CurrentFolder();
  for (const std::string& f : cl.Files) {
    const std::string path = AbsoluteFileName(f, here);
    if (CheckInstanceRequest({irOpen, path}))
      files.push_back(path);
    else
      std::fprintf(stderr, "quillmar: %s\n", Win1252ToUtf8(FormatMsg(210, path)).c_str());
  }
  return files;
}

std::vector<IInstancePeer*> Pointers(const std::vector<std::unique_ptr<TInstancePeer>>& peers) {
  std::vector<IInstancePeer*> out;
  for (const auto& p : peers) out.push_back(p.get());
  return out;
}

int Run(int argc, char** argv) {
  const TCommandLine cl = ParseCommandLine(argc, argv);
  // Locale, then code pages: codings, fonts and formats are made from them.
  SetUpLocaleCodePages();
  RegisterQtPictureDecoder();
  RegisterQtPicturePainter();
  CreateAnsiStrResManager();
  SetOutOfMemoryText(Msg(200));
  if (cl.Has(TSwitch::Associate)) return Associate(cl);
  const std::vector<std::string> params(argv + 1, argv + argc);
  if (IsConvertCommand(params)) {
    RegisterPdfExport();
    TTextServices services(nullptr, SystemDefaults().LocaleId);
    bool handled = false;
    const int status = RunConvertCommand(argc, argv, handled);
    if (handled) return status;
  }
  if (IsStatsCommand(params)) {
    TTextServices services(nullptr, SystemDefaults().LocaleId);
    bool handled = false;
    const int status = RunStatsCommand(argc, argv, handled);
    if (handled) return status;
  }
  if (!HaveDisplay()) {
    ExplainNoDisplay();
    return 1;
  }

  TApplication app(argc, argv);
  const std::string title = TitleOf(cl);
  QApplication::setApplicationName(QStringLiteral("Quillmar"));
  SetApplicationTitle(title);
  const std::string session = cl.Argument(TSwitch::SessionName);
  // Printing comes with a later version: files given with -p are opened like any others.
  int runMode = cl.RunMode();
  if (runMode == 2) {
    std::fputs("quillmar: printing is not available yet; the files are opened instead\n", stderr);
    runMode = 1;
  }
  const bool tray = cl.Has(TSwitch::SystemTray);

  // Work for a running copy of the same session goes to it; this copy then ends.
  const std::string instanceFolder = InstanceFolder();
  const std::vector<std::string> files = HandOverFiles(cl);
  if (files.empty()) runMode = 0;
  {
    auto peers = RunningCopies(instanceFolder);
    const std::vector<IInstancePeer*> list = Pointers(peers);
    if (tray && FindRunningCopy(list, 4, session)) return 0;
    if (!tray && OfferWorkToRunningCopy(list, {runMode, files, session, cl.Has(TSwitch::DontCreateNewDoc)}))
      return 0;
  }

  TQtMessageBoxHost host;
  SetMessageBoxHost(&host);
  TQtShell desktop;
  SetShell(&desktop);
  TSystemDefaults sys = SystemDefaults();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    sys.ScreenWidth = screen->availableGeometry().width();
    sys.ScreenHeight = screen->availableGeometry().height();
  }
  TQtSystemColors systemColors;
  TTextServices services(&systemColors, sys.LocaleId);

  RegisterBuiltInFormatIo();
  TOptionsHolder holder(sys);
  const TStoreLocations where = TStoreLocations::Current();
  TOptions& options = holder.Options();

  int status = 0;
  {
    TMainForm form(&options);
    host.SetMainWindow(&form);
    app.SetExceptionHandler([&form](const std::string& text) { form.HandleException(text); });
    form.setWindowTitle(FromAnsi(title));
    form.SetRunMode(runMode);
    form.SetSessionName(session);
    TDocDispatcher dispatcher(form, &options);
    form.SetDispatcher(&dispatcher);
    dispatcher.Context().ChooseSaveName = [&form](TDocument& doc, std::string& name, int& format) {
      return form.ChooseSaveName(doc, name, format);
    };
    // A detected text coding is confirmed in the coding dialog when the options ask for it.
    dispatcher.Context().ConfirmFormat = TQtFormatChooser(&form);
    // Safe copies outlive a logout and a reboot (without that folder: the private temporary one).
    dispatcher.Context().SafeCopyFolder = SafeCopyFolder();

    ShowReport(holder.LoadOptions(cl, where));
    holder.ApplyCommandLine(cl);
    form.SetAutosaveTimer();
    // The recent documents and folder histories of the last session.
    dispatcher.LoadListsFromOptions();
    SetGlassDlgs(options.General.GlassDlgs);
    services.Colors().SetUserScheme(ParseColorScheme(options.ColorScheme));
    if (!options.Internal.InitDir.empty() && chdir(options.Internal.InitDir.c_str()) != 0) {
      // A folder that is gone leaves the start-up folder current.
    }
    form.ApplyWindowOptions(options.MainWnd);

    TInstanceServer server(form);
    server.Listen(instanceFolder);
    form.SetOtherCopyInTray([&instanceFolder, &server, &session] {
      auto peers = RunningCopies(instanceFolder, server.SocketPath(), 300);
      return FindRunningCopy(Pointers(peers), 4, session) != nullptr;
    });
    // A signal or a lost display writes the safe copies at once and ends; the next start offers them.
    TSessionEnd sessionEnd([&dispatcher] { dispatcher.AutosaveAll(); });

    if (tray && QSystemTrayIcon::isSystemTrayAvailable()) {
      form.MinimizeToTray(true);
    } else {
      form.UpdateControls();
      form.show();
      dispatcher.StartupDocuments(files, sys.StartupFolder, cl.Has(TSwitch::DontCreateNewDoc));
    }
    form.UpdateControls();
    status = TApplication::exec();

    app.SetExceptionHandler(nullptr);
    form.StoreWindowOptions(options.MainWnd);
    dispatcher.StoreListsToOptions();
    // The dispatcher closes what is still open before the window goes.
    form.SetDispatcher(nullptr);
  }
  host.SetMainWindow(nullptr);

  options.Internal.InitDir = CurrentFolder();
  ShowReport(holder.SaveOptions(cl, where));
  host.SetShuttingDown(true);
  SetMessageBoxHost(nullptr);
  SetShell(nullptr);
  RemoveCreatedTempFiles();
  return status;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // past the file-size limit a write fails (EFBIG) and the save says so
  try {
    return qm::Run(argc, argv);
  } catch (const std::exception& e) {
    // Start-up and shutdown failures: no window may exist any more.
    std::fprintf(stderr, "Quillmar: %s\n", qm::Win1252ToUtf8(e.what()).c_str());
    return 1;
  }
}
