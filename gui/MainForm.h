// TMainForm: the program's MDI frame window - status bar with progress, background timers, the
// idle refresh, dropped files, the tray, the File and Window menus, and the hosts of the document
// dispatcher and of the requests of other running copies.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandManager.h"
#include "app/DocDispatcher.h"
#include "app/InstanceRequests.h"
#include "gui/DocumentForm.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPoint;
class QProgressBar;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace qm {

struct TMainWindowOptions;
struct TMenuContext;
class IMailSender;
struct TOptions;
class TStatusPanel;
class TStatusIcons;
class TDocumentForm;
class TDocument;

// Status-bar modes.
enum : int { smPanels = 0, smTextWithProgress = 1, smText = 2 };

class TMainForm : public QMainWindow, public IDocDispatcherHost, public IInstanceHost, public IDocumentFormHost {
  Q_OBJECT
public:
  static constexpr int kStatusPanelCount = 7;
  static constexpr int kProgressMax = 24;

  // options may be null (defaults).
  explicit TMainForm(TOptions* options = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;

  QMdiArea* MdiArea() const { return FMdiArea; }
  // The dispatcher whose documents this window shows (set by the start-up sequence).
  void SetDispatcher(TDocDispatcher* dispatcher) {
    FDispatcher = dispatcher;
    SetAutosaveTimer();
  }
  // Re-arms the autosave of safe copies by the options' interval (minutes, 0 off).
  void SetAutosaveTimer();
  TDocDispatcher* Dispatcher() const override { return FDispatcher; }
  void SetRunMode(int mode) { FRunMode = mode; }
  void SetSessionName(std::string name) { FSessionName = std::move(name); }

  // Places the window by the stored rectangle and state (0 normal, 2 maximised); call before show().
  void ApplyWindowOptions(const TMainWindowOptions& o);
  // The window's normal (restored) rectangle and its state, for saving at exit.
  void StoreWindowOptions(TMainWindowOptions& o) const;

  // The document of the active document window, or null.
  TDocument* ActiveDocument() const;
  QWidget* DocumentWindow(const TDocument& doc) const;

  // ---- refresh ----
  // Asks for UpdateControls when the program is idle (calls coalesce).
  void RequestUpdate() override;
  // Status text of a mouse action (resizing a picture); empty: the status bar as it was.
  void ShowMouseActionText(const std::string& text) override;
  void UpdateControls();
  // Milliseconds since the user's last key or mouse action.
  int64_t IdleMs() const { return FLastInput.elapsed(); }
  void NoteUserInput() { FLastInput.restart(); }

  // ---- status bar ----
  int StatusMode() const { return FStatusMode; }
  void SetStatusMode(int mode);
  std::string GetStatusText() const;
  void SetStatusText(const std::string& text);
  void SaveStatusBarState();
  // Raises "Trying to restore statusbar state when it wasn't saved - TMainForm.RestoreStatusBarState"
  // without a matching save.
  void RestoreStatusBarState();
  void StartProgress(int64_t total, const std::string& text);
  void StepProgress(int64_t position);
  void EndProgress(bool completed);
  // Shows text for five seconds, then the panels again.
  void ShowStatusMessage(const std::string& text);
  std::string PanelText(int panel) const;
  std::string PanelHint(int panel, int x = 0) const;
  // Double click on a panel (3 toggles insert/overwrite).
  void PanelDoubleClicked(int panel);
  QProgressBar* ProgressBar() const { return FProgress; }
  bool Overwrite() const { return FOverwrite; }

  // ---- tray ----
  void MinimizeToTray(bool closeDocuments);
  void RestoreFromTray();

  // ---- emergency ----
  // Shows an exception that reached the event loop (message 430), or runs the emergency protocol
  // when a critical action was running.
  void HandleException(const std::string& text);
  bool InEmergency() const { return FEmergency; }

  // The Save As dialog: false when cancelled.
  bool ChooseSaveName(TDocument& doc, std::string& name, int& format);
  // Opens files through the dispatcher (dropped files, File > Open).
  void OpenFiles(const QStringList& paths);

  // IDocDispatcherHost
  void DocumentAdded(TDocument& doc) override;
  void ActivateDocument(TDocument& doc) override;
  void DocumentRemoved(TDocument& doc) override;
  void DocumentsChanged() override;
  void StatusMessage(const std::string& text) override { ShowStatusMessage(text); }
  std::string ShortPath(const std::string& path, int maxWidth) override;

  // IInstanceHost
  bool AnswersRequests() override;
  void RestoreAndBringToFront() override;
  void StartupDocument() override;
  bool CanTakeDocuments() override;
  bool OpenHandedFile(const std::string& path) override;
  int32_t WindowState() override;
  std::string SessionName() override { return FSessionName; }
  void MinimizeApplication() override;
  void BackToTray() override;

  // The mail program documents are handed to (xdg-email unless replaced).
  void SetMailSender(std::unique_ptr<IMailSender> sender);

  // Whether another running copy sits in the tray (set by the start-up sequence).
  void SetOtherCopyInTray(std::function<bool()> fn) { FOtherCopyInTray = std::move(fn); }

protected:
  // Shortcuts when no document window takes the key (no document open).
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

public:
  // Runs a command with the document as its target.
  void RunCommandOn(TDocument& doc, int32_t id) override;
  // Runs a command on the active document (or without one).
  void RunCommand(int32_t id);

private:
  class TCommandTarget;
  void ConnectEditing(TDocumentForm& form, TDocument& doc);
  void SetupCommands();
  void UpdateMenu(QMenu* menu, bool mainMenu = true, bool trayMenu = false);
  // The named popup menus together at a screen point (built from the menu resources on first use).
public:
  void PopupMenus(const std::vector<std::string>& names, const QPoint& globalPos) override;
  QMenu* PopupMenu(const std::string& name);

private:
  TMenuContext MenuContext(bool mainMenu, bool trayMenu = false) const;
  void FillRecentMenu();
  void FillNewMenu();
  void RegisterFrameCommands();
  // Handlers of the window, unregistered when it goes.
  void RegisterFrame(int32_t id, std::function<void()> handler);
  void RegisterFrameWithData(int32_t id, std::function<void(const TCommandData&)> handler);
  // Toggles a setting of the current view profile (scroll bars, status bar) or "Hide All".
  void ToggleViewSetting(int32_t id);
  void ApplyViewSettings();
  void ActivateOtherWindow();
  TDocumentForm* ActiveForm() const;
  TDocumentForm* FormOf(const TDocument& doc) const;
  std::vector<TDocumentForm*> DocumentForms() const;
  bool LatinAccessKey(QObject* watched, QKeyEvent* event);
  void ReleaseCommands();
  std::unique_ptr<TCommandTarget> FCommandTarget;
  std::unique_ptr<class TQtPasswordProvider> FPasswords;
  void CreateMenus();
  void CreateStatusBar();
  void RefreshStatusBar();
  void ShowStatusMode();
  void LayoutTick();
  QRect NextWindowPlace(const QMdiSubWindow& sub);
  void CloseActiveDocument();
  void FillWindowMenu();
  void OpenHandedFileLater(const std::string& path, int delayMs);
  bool StatusBarWanted() const;

  TOptions* FOptions;
  TDocDispatcher* FDispatcher = nullptr;
  QMdiArea* FMdiArea;
  std::map<const TDocument*, QPointer<QMdiSubWindow>> FWindows;
  QPoint FNextPlace;

  QStackedWidget* FStatusStack = nullptr;
  std::array<TStatusPanel*, kStatusPanelCount> FPanels{};
  TStatusIcons* FIcons = nullptr;
  QLabel* FSimpleText = nullptr;
  QProgressBar* FProgress = nullptr;
  int FStatusMode = smPanels;
  int FSavedDepth = 0;
  int FSavedMode = smPanels;
  std::string FSavedText;
  int64_t FProgressStep = 1;
  int64_t FProgressLast = 0;
  int32_t FMaxPageCountSeen = 0;

  QMenu* FWindowMenu = nullptr;
  QMenu* FRecentMenu = nullptr;
  QMenu* FNewMenu = nullptr;
  std::map<std::string, QMenu*> FPopups;
  std::vector<int32_t> FFrameCommands;
  std::vector<QPointer<QMdiSubWindow>> FMinimizedByAll;
  std::unique_ptr<IMailSender> FMail;
  QTimer* FLayoutTimer = nullptr;
  QTimer* FStatusTimer = nullptr;
  QTimer* FImageTimer = nullptr;
  QTimer* FAutosaveTimer = nullptr;
  int32_t FAutosaveMinutes = -1;
  QElapsedTimer FLastInput;
  bool FUpdateRequested = false;
  bool FOverwrite = false;
  int32_t FMouseMode = 0;
  bool FMouseActionText = false;
  bool FEmergency = false;
  bool FClosing = false;
  bool FInTray = false;
  int FRunMode = 0;
  std::string FSessionName;
  QSystemTrayIcon* FTray = nullptr;
  std::function<bool()> FOtherCopyInTray;
};

}  // namespace qm
