/*
 * Runs the program's main window: a frame with one sub-window per document, the menus, the status
 * bar, the tray icon and the timers for layout, autosave and idle work. Menu items, keys and other
 * callers reach commands through RunCommand or RunCommandOn, which execute them in the shared
 * command manager and then ask for a refresh. RequestUpdate folds such requests into one later
 * UpdateControls. DocumentAdded and DocumentRemoved keep the map from document to sub-window in
 * step. The dispatcher is set from outside and may be null, and FClosing and FEmergency hold back
 * timers and refreshes while the window ends or a failed document is rescued.
 */
#include "gui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "gui/dialogs/FileDialogs.h"
#include "gui/dialogs/InsertPictureDlg.h"
#include "gui/dialogs/PasswordDlg.h"
#include "gui/dialogs/SavePictureDlg.h"
#include "gui/dialogs/TemplateDlg.h"
#include "editing/EditCommands.h"
#include "editing/EmergencySave.h"
#include "editing/ExecuteOperation.h"
#include "editing/OperationManager.h"
#include "engine/DocumentController.h"
#include "engine/DocumentNaming.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/Statistics.h"
#include "engine/Units.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "platform/Mail.h"
#include "platform/Shell.h"
#include "gui/QtKeys.h"
#include "gui/QtText.h"
#include "services/Measurements.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CoreCommands.h"
#include "base/Errors.h"
#include "app/HotKeys.h"
#include "app/MenuResources.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "base/ResConst.h"
#include "app/StatsCommand.h"
#include "app/Templates.h"
#include "base/Utils.h"
#include "platform/Folders.h"
#include "app/ViewCommands.h"
#include "gui/Menus.h"
#include "gui/Application.h"
#include "gui/DocumentForm.h"

namespace qm {

namespace {


// Widths are in pixels at 96 dpi. The 10000 of the last panel is no real width: the constructor of
// TStatusPanel leaves such a panel unfixed, and CreateStatusBar gives it the stretch.
constexpr int kPanelWidths[TMainForm::kStatusPanelCount] = {100, 175, 75, 75, 95, 170, 10000};
constexpr int kIconSlots = 6;
constexpr int kIconSlotWidth = 15;
constexpr int kMinWidth = 350, kMinHeight = 256;

// Integer division rounds down: 75 pixels at 120 dpi become 75 * 120 / 96 = 93.
int Scaled(const QWidget* w, int px) { return px * w->logicalDpiX() / 96; }

}  // namespace

// A panel of the status bar: text, a hint by the main window, double clicks to the main window.
class TStatusPanel : public QLabel {
public:
  // The form is kept in FForm because CreateStatusBar later gives the panel another parent. Plain
  // text keeps characters that look like markup from being interpreted.
  TStatusPanel(TMainForm* form, int index) : QLabel(form), FForm(form), FIndex(index) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    if (kPanelWidths[index] < 10000) setFixedWidth(Scaled(this, kPanelWidths[index]));
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      // The horizontal position goes along because the icon panel has a different hint for each
      // slot.
      const std::string hint = FForm->PanelHint(FIndex, help->pos().x());
      if (hint.empty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), FromAnsi(hint), this);
      // The tip counts as handled even when there is no hint, so QLabel does not process it as
      // well.
      return true;
    }
    return QLabel::event(e);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { FForm->PanelDoubleClicked(FIndex); }

  TMainForm* FForm;
  int FIndex;
};

// The status icons: six slots of 15 pixels; the text holds a '0'/'1' flag per slot.
class TStatusIcons : public TStatusPanel {
public:
  TStatusIcons(TMainForm* form, int index) : TStatusPanel(form, index) {}

protected:
  // Calls the frame's painting and not QLabel's, since the label's text is a string of flags such
  // as "100010" that must not be drawn as text.
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString flags = text();
    static const QColor colors[kIconSlots] = {QColor(40, 140, 40),  QColor(150, 100, 20), QColor(30, 90, 180),
                                              QColor(120, 40, 160), QColor(90, 90, 90),   QColor(180, 30, 30)};
    static const char letters[kIconSlots] = {'N', 'T', 'S', 'R', 'P', 'E'};
    const int x0 = contentsRect().left();
    const int cy = contentsRect().center().y();
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    // A text shorter than six characters just leaves the last slots empty. Slot 2 is drawn from x0
    // + 31 to 13 pixels further, which leaves 2 pixels before slot 3 at x0 + 46; PanelHint divides
    // by the same slot width to find the icon under the mouse.
    for (int i = 0; i < kIconSlots && i < flags.size(); ++i) {
      if (flags[i] != QLatin1Char('1')) continue;
      const QRect r(x0 + i * kIconSlotWidth + 1, cy - 6, 13, 13);
      p.setPen(Qt::NoPen);
      p.setBrush(colors[i]);
      p.drawRoundedRect(r, 3, 3);
      p.setPen(Qt::white);
      p.drawText(r, Qt::AlignCenter, QString(QLatin1Char(letters[i])));
    }
  }
};

// What the command rules see of the main window.
class TMainForm::TCommandTarget : public ICommandTarget, public IViewCommandHost {
public:
  explicit TCommandTarget(TMainForm& form) : FForm(form) {}
  TDocument* ActiveDocument() override { return FForm.ActiveDocument(); }
  void RequestRefresh() override { FForm.RequestUpdate(); }
  // Without options the parts of the view count as shown and "Hide All" as off, so the rules also
  // work for a window made with null options.
  bool ViewSetting(TViewSetting s) override {
    const TOptions* o = FForm.FOptions;
    switch (s) {
      case vsSpecialSymbols: return o ? o->NewDocParams.SpecSymbols : true;
      case vsPageMarginBorders: return o ? o->CurrentView.MarginBorders : true;
      case vsStatusBar: return o ? o->CurrentView.StatusBar : true;
      case vsHideAll: return o && o->CurrentView.HideAll;
      default: return false;
    }
  }
  // A bit set: 1 is the horizontal bar and 2 the vertical one, as ToggleViewSetting flips them, so
  // the default 3 means both.
  int32_t ScrollBars() override { return FForm.FOptions ? FForm.FOptions->CurrentView.ScrollBars : 3; }
  // The active document's controller has the say; the remembered mode answers only when there is
  // none.
  int32_t MouseMode() override {
    TDocumentForm* form = FForm.ActiveForm();
    return form && form->Controller() ? form->Controller()->MouseMode : FForm.FMouseMode;
  }
  void VertScrollInfo(int32_t& pos, int32_t& max, int32_t& page) override {
    ViewScrollInfo(CommandManager(), *this, pos, max, page);
  }
  // IViewCommandHost
  TDocumentView* ViewOf(TDocument& doc) override {
    TDocumentForm* f = FForm.FormOf(doc);
    return f ? f->View() : nullptr;
  }
  TDocumentController* ControllerOf(TDocument& doc) override {
    TDocumentForm* f = FForm.FormOf(doc);
    return f ? f->Controller() : nullptr;
  }
  TOptions* Options() override { return FForm.FOptions; }
  // Sets the mode in every open document window and remembers it, so that ConnectEditing can give
  // it to windows opened later.
  void SetMouseMode(int32_t mode) override {
    FForm.FMouseMode = mode;
    for (TDocumentForm* f : FForm.DocumentForms())
      if (f->Controller()) f->Controller()->MouseMode = mode;
  }
  // Passes the controller a move at the pointer's present position, as if the mouse had just moved
  // there. Nothing is sent when the pointer is outside the active document window.
  void RefreshMouseCursor() override {
    TDocumentForm* f = FForm.ActiveForm();
    if (!f || !f->Controller() || !f->underMouse()) return;
    const QPoint p = f->mapFromGlobal(QCursor::pos());
    TMouseEvent e;
    e.Pos = {p.x(), p.y()};
    f->Controller()->MouseMove(e);
  }
  void ViewOptionsChanged() override { FForm.ApplyViewSettings(); }
  int32_t OpenDocumentCount() override { return FForm.FDispatcher ? FForm.FDispatcher->DocCount() : 0; }
  bool AnyWindowNotMinimized() override {
    for (QMdiSubWindow* sub : FForm.FMdiArea->subWindowList())
      if (!sub->isMinimized()) return true;
    return false;
  }
  // The entries are QPointers, which turn null when a sub-window is destroyed, so a stale entry is
  // skipped and not followed.
  bool AnyWindowMinimizedByMinimizeAll() override {
    for (const QPointer<QMdiSubWindow>& sub : FForm.FMinimizedByAll)
      if (sub && sub->isMinimized()) return true;
    return false;
  }
  // Returns 1 for minimised, 2 for maximised and 0 for normal or for a document without a window.
  // TMainForm::WindowState uses 2 for the tray instead, so the two must not be mixed.
  int32_t WindowState(const TDocument& doc) override {
    QWidget* w = FForm.DocumentWindow(doc);
    auto* sub = qobject_cast<QMdiSubWindow*>(w);
    return !sub ? 0 : sub->isMinimized() ? 1 : sub->isMaximized() ? 2 : 0;
  }
  std::string HotkeyText(int32_t id) override { return THotKeyManager::KeyText(HotKeys().KeyForCommand(id)); }

private:
  TMainForm& FForm;
};

TMainForm::TMainForm(TOptions* options, QWidget* parent)
    : QMainWindow(parent), FOptions(options), FMdiArea(new QMdiArea(this)) {
  setCentralWidget(FMdiArea);
  FMail = std::make_unique<TXdgMailSender>();
  FMdiArea->setBackground(palette().brush(QPalette::Dark));
  setMinimumSize(kMinWidth, kMinHeight);
  setAcceptDrops(true);
  // The core and view commands come first; CreateMenus ends by registering the commands of the
  // frame.
  SetupCommands();
  CreateMenus();
  CreateStatusBar();
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] {
    // The highest page count belongs to the document that was active before; kept, it could
    // inflate the count shown for the new one.
    FMaxPageCountSeen = 0;
    // The view settings of the activated document's mode (preview or normal).
    if (TDocument* doc = ActiveDocument(); doc && FCommandTarget && !FClosing) {
      ApplyViewProfile(CommandManager(), *FCommandTarget, *doc);
      ApplyViewSettings();
    }
    RequestUpdate();
  });

  FLastInput.start();
  // The filter sits on the application and so sees the events of all its objects, dialogs and
  // menus included. That is what user input and Latin access keys need; the destructor takes it
  // off again.
  qApp->installEventFilter(this);

  // Background pagination and the reformatting queue of the active document.
  FLayoutTimer = new QTimer(this);
  // Ten ticks a second at most. LayoutTick passes the idle time and whether the view is busy, so
  // that the document can fit its work to them.
  FLayoutTimer->setInterval(100);
  connect(FLayoutTimer, &QTimer::timeout, this, &TMainForm::LayoutTick);
  FLayoutTimer->start();
  // The end of a status message.
  FStatusTimer = new QTimer(this);
  FStatusTimer->setSingleShot(true);
  FStatusTimer->setInterval(5000);
  connect(FStatusTimer, &QTimer::timeout, this, [this] {
    // A message that runs out during an emergency or while closing leaves the status bar as it is.
    if (FEmergency || FClosing) return;
    SetStatusMode(smPanels);
    RequestUpdate();
  });
  // The shared line image of the document windows shrinks to what the windows need.
  FImageTimer = new QTimer(this);
  FImageTimer->setInterval(60000);
  connect(FImageTimer, &QTimer::timeout, this, [this] {
    if (!FEmergency && !FClosing) TDocumentForm::ShrinkSharedImage();
  });
  FImageTimer->start();
}

// Minutes are limited to 0..120, and 0 switches autosaving off. An unchanged value returns before
// the timer is touched, so calling this again does not put off the next autosave. 15 minutes
// become an interval of 900000 ms.
void TMainForm::SetAutosaveTimer() {
  const int32_t minutes = FOptions ? std::clamp(FOptions->LoadSave.AutoSave, 0, 120) : 0;
  if (minutes == FAutosaveMinutes) return;
  FAutosaveMinutes = minutes;
  // The timer is made and connected once; later changes only stop and restart it, so a timeout
  // never saves twice.
  if (!FAutosaveTimer) {
    FAutosaveTimer = new QTimer(this);
    connect(FAutosaveTimer, &QTimer::timeout, this, [this] {
      if (!FEmergency && !FClosing && FDispatcher) FDispatcher->AutosaveAll();
    });
  }
  FAutosaveTimer->stop();
  if (minutes > 0) FAutosaveTimer->start(minutes * 60000);
}

// FClosing is set first, so that activations and refreshes that arrive during the teardown do
// nothing. The commands and the event filter refer to this window from objects that outlive it, so
// both are withdrawn here.
TMainForm::~TMainForm() {
  FClosing = true;
  ReleaseCommands();
  qApp->removeEventFilter(this);
}

// Takes ownership of the sender. It must not be null, because the mail commands dereference FMail
// without a test.
void TMainForm::SetMailSender(std::unique_ptr<IMailSender> sender) { FMail = std::move(sender); }

// The normal rectangle is set before the state, so a maximised window has a place to return to. A
// stored size below the minimum is raised to it: a width of 200 becomes 350.
void TMainForm::ApplyWindowOptions(const TMainWindowOptions& o) {
  setGeometry(o.X, o.Y, std::max(o.Cx, kMinWidth), std::max(o.Cy, kMinHeight));
  setWindowState(o.State == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

// For a maximised window this stores the rectangle it returns to, not the full-screen one; the
// current geometry serves only when Qt has no valid normal one. A minimised window is stored as
// normal, so the next start does not open it minimised.
void TMainForm::StoreWindowOptions(TMainWindowOptions& o) const {
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  o.X = r.x();
  o.Y = r.y();
  o.Cx = r.width();
  o.Cy = r.height();
  o.State = isMaximized() ? 2 : 0;
}

// ---- menus ----

// The main menu from the menu resource; every item runs its command, enabled by the command's
// rule when its menu opens. Recent documents and the window list are generated when their
// menus open.
void TMainForm::CreateMenus() {
  // One handler serves the items of all the main menus; it is given the command id of the item
  // chosen.
  const auto run = [this](int32_t id) { RunCommand(id); };
  for (const TMenuItem& top : LoadMenuResource("MAINMENU")) {
    QMenu* menu = menuBar()->addMenu(FromAnsi(top.Caption));
    if (top.Command != 0) menu->menuAction()->setProperty(kMenuPlaceProperty, top.Command);
    FillMenu(menu, top.Items, run);
    if (top.Command == cmPlaceWindowMenu) FWindowMenu = menu;
    if (QAction* recent = FindPlace(menu, cmPlaceRecentDocuments)) {
      FRecentMenu = recent->menu();
      connect(menu, &QMenu::aboutToShow, this, &TMainForm::FillRecentMenu);
    }
    if (FindPlace(menu, cmPlaceNewDocumentItems, &FNewMenu))
      connect(menu, &QMenu::aboutToShow, this, &TMainForm::FillNewMenu);
    // Slots run in the order they were connected. The fill slots above come first, so the update
    // also reaches the items they have just made.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
  }
  // This connection is made after the UpdateMenu one in the loop, so the general update runs
  // before the window items exist. FillWindowMenu therefore ends with an update of its own.
  if (FWindowMenu) connect(FWindowMenu, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);
  // Filling once now, and not only as the menus open, hides the recent submenu from the start when
  // it has no entries.
  FillRecentMenu();
  FillNewMenu();
  RegisterFrameCommands();
}

// Menus are built on first use and kept by name. A name without a resource is kept as null, so it
// is not loaded again; callers must expect null. The menus belong to the main window.
QMenu* TMainForm::PopupMenu(const std::string& name) {
  auto it = FPopups.find(name);
  if (it != FPopups.end()) return it->second;
  const std::vector<TMenuItem> items = LoadMenuResource(name);
  QMenu* menu = nullptr;
  if (!items.empty()) {
    menu = new QMenu(this);
    FillMenu(menu, items, [this](int32_t id) { RunCommand(id); });
    const bool tray = name == "SYSTRAYMENU";
    connect(menu, &QMenu::aboutToShow, this, [this, menu, tray] { UpdateMenu(menu, false, tray); });
  }
  FPopups[name] = menu;
  return menu;
}

void TMainForm::PopupMenus(const std::vector<std::string>& names, const QPoint& globalPos) {
  std::vector<QMenu*> menus;
  for (const std::string& name : names)
    if (QMenu* menu = PopupMenu(name)) menus.push_back(menu);
  // Names without a menu have dropped out by now, so two names of which one is missing also take
  // this path.
  if (menus.size() == 1) {
    menus.front()->popup(globalPos);  // updated as it opens
    return;
  }
  // The combined menu shows the items of its sources, which do not open themselves.
  for (QMenu* menu : menus) UpdateMenu(menu, false);
  if (!menus.empty()) PopupCombined(this, menus, globalPos);
}

// The commands of the frame: documents, the recent list, views of the window, windows.
void TMainForm::RegisterFrameCommands() {
  // The ids are noted with the others, so that ReleaseCommands unregisters these commands too.
  for (int32_t id : RegisterInsertPictureCommands(*this, FOptions)) FFrameCommands.push_back(id);
  RegisterFrame(cmNewDoc, [this] {
    if (!FDispatcher) return;
    if (FDispatcher->ChooseTemplateOnNew())
      RunCreateFromTemplate(this, *FDispatcher);
    else
      FDispatcher->NewDefaultDocument();
  });
  RegisterFrame(cmCreateFromTemplate, [this] {
    if (FDispatcher) RunCreateFromTemplate(this, *FDispatcher);
  });
  RegisterFrame(cmOpenDoc, [this] {
    if (FDispatcher) RunOpenDocumentDialog(this, *FDispatcher);
  });
  RegisterFrameWithData(cmOpenFromFolder, [this](const TCommandData& arg) {
    if (!FDispatcher) return;
    // The folder is optional: data that holds no string passes an empty folder name on to the
    // dialog.
    const std::string* folder = std::get_if<std::string>(&arg);
    RunOpenDocumentDialog(this, *FDispatcher, folder ? *folder : std::string());
  });
  RegisterFrame(cmDocumentTemplates, [this] {
    if (FDispatcher) RunDocumentTemplates(this, *FDispatcher);
  });
  // The id is captured by value, so each handler keeps its own number after the loop has moved on.
  for (int32_t id = cmFirstNewDocumentItem; id <= cmLastNewDocumentItem; ++id)
    RegisterFrame(id, [this, id] {
      if (FDispatcher) FDispatcher->NewDocumentFromItem(id);
    });
  RegisterFrame(cmCloseDoc, [this] { CloseActiveDocument(); });
  RegisterFrame(cmCloseAllDocs, [this] {
    if (FDispatcher) FDispatcher->CloseAll();
  });
  RegisterFrame(cmSaveDoc, [this] {
    if (TDocument* doc = ActiveDocument(); doc && FDispatcher) FDispatcher->Save(*doc);
  });
  RegisterFrame(cmSaveDocAs, [this] {
    if (TDocument* doc = ActiveDocument(); doc && FDispatcher) FDispatcher->SaveAs(*doc);
  });
  RegisterFrame(cmSaveAsTemplate, [this] {
    if (TDocument* doc = ActiveDocument(); doc && FDispatcher) RunSaveAsTemplate(this, *FDispatcher, *doc);
  });
  RegisterFrame(cmSaveAllDocs, [this] {
    if (FDispatcher) FDispatcher->SaveAll();
  });
  // A copy that could not be made or a mail program that could not be started is told.
  RegisterFrame(cmEmailDoc, [this] {
    // The message appears only when there is a document and its mailing failed; without a document
    // the command does nothing.
    if (TDocument* doc = ActiveDocument(); doc && FDispatcher && !FDispatcher->EmailDocument(*doc, *FMail))
      ShowError(Msg(940));
  });
  RegisterFrame(cmEmailAllDocs, [this] {
    if (FDispatcher && !FDispatcher->EmailAllDocuments(*FMail)) ShowError(Msg(940));
  });
  RegisterFrame(cmRemoveObsoleteRecentDocs, [this] {
    if (FDispatcher) FDispatcher->RemoveObsoleteMemorized();
    FillRecentMenu();
  });
  RegisterFrame(cmRemoveAllRecentDocs, [this] {
    if (FDispatcher) FDispatcher->ClearMemorized(0);
    FillRecentMenu();
  });
  RegisterFrame(cmRemoveObsoleteSaveAsFolders, [this] {
    if (FDispatcher) FDispatcher->RemoveObsoleteFolders(fhSaveAs);
  });
  RegisterFrame(cmRemoveAllSaveAsFolders, [this] {
    if (FDispatcher) FDispatcher->ClearFolders(fhSaveAs);
  });
  RegisterFrame(cmRemoveObsoleteOpenFolders, [this] {
    if (FDispatcher) FDispatcher->RemoveObsoleteFolders(fhOpen);
  });
  RegisterFrame(cmRemoveAllOpenFolders, [this] {
    if (FDispatcher) FDispatcher->ClearFolders(fhOpen);
  });
  // Statistics of the selection or the whole document, under a title that says which.
  RegisterFrame(cmDocStatistics, [] {
    // Asks the command manager for its target and not the window for its active document, so a
    // command run through RunCommandOn counts the document it was run on.
    TDocument* doc = CommandManager().TargetDocument();
    if (!doc) return;
    TDocStatistics st;
    doc->CountStatistics(st);
    // The title lasts until the end of this handler and so covers the message box below.
    const TApplicationTitleScope title(Msg(doc->HasSelection() ? 6460 : 6440));
    ShowInformation(StatisticsMessage(st));
  });
  RegisterFrame(cmExit, [this] {
    if (FInTray) RestoreFromTray();
    close();
  });
  const int32_t viewToggles[] = {cmHorzScrollBar, cmVertScrollBar, cmStatusBar, cmHideAll};
  // The four switches share one method, which tells them apart by id.
  for (int32_t id : viewToggles) RegisterFrame(id, [this, id] { ToggleViewSetting(id); });

  RegisterFrame(cmCascade, [this] { FMdiArea->cascadeSubWindows(); });
  RegisterFrame(cmTileHor, [this] { FMdiArea->tileSubWindows(); });
  RegisterFrame(cmTileVer, [this] { FMdiArea->tileSubWindows(); });
  RegisterFrame(cmMinimizeAll, [this] {
    // The list starts afresh and takes only windows that were not minimised yet, so that undoing
    // leaves alone those the user had minimised before.
    FMinimizedByAll.clear();
    for (QMdiSubWindow* sub : FMdiArea->subWindowList())
      if (!sub->isMinimized()) {
        FMinimizedByAll.emplace_back(sub);
        sub->showMinimized();
      }
  });
  RegisterFrame(cmUndoMinimizeAll, [this] {
    // A window that was closed since is null here, and one already restored by hand is left as it
    // is.
    for (const QPointer<QMdiSubWindow>& sub : FMinimizedByAll)
      if (sub && sub->isMinimized()) sub->showNormal();
    FMinimizedByAll.clear();
  });
  RegisterFrame(cmOtherWindow, [this] { ActivateOtherWindow(); });
  for (int32_t id = cmWindow1; id <= cmWindow9; ++id)
    RegisterFrame(id, [this, id] {
      // The number is checked against the documents now open: with two open, the third window
      // command finds 2 < 2 false and does nothing.
      if (FDispatcher && id - cmWindow1 < FDispatcher->DocCount())
        ActivateDocument(FDispatcher->GetDocs(id - cmWindow1));
    });
  // Tested once at start-up: without a system tray at that moment, neither command exists in this
  // run.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    RegisterFrame(cmMinimizeToTray, [this] { MinimizeToTray(false); });
    RegisterFrame(cmRestoreFromTray, [this] { RestoreFromTray(); });
  }
  // Relies on the three ids being consecutive, with cmMinimizeWindow inside the range.
  for (int32_t id = cmRestoreWindow; id <= cmMaximizeWindow; ++id)
    RegisterFrame(id, [this, id] {
      QMdiSubWindow* sub = FMdiArea->activeSubWindow();
      if (!sub) return;
      if (id == cmRestoreWindow) sub->showNormal();
      if (id == cmMinimizeWindow) sub->showMinimized();
      if (id == cmMaximizeWindow) sub->showMaximized();
    });
  // The maker's web pages, from the message table (messages 6800..6805).
  for (int32_t id = cmBrowseUrl; id <= cmWebForum; ++id)
    RegisterFrame(id, [id] {
      // OpenAddress gives a message number, with 0 for success. The message of the address follows
      // from the id: cmBrowseUrl + 2 opens the address in message 6802.
      if (const int message = Shell().OpenAddress(Msg(6800 + id - cmBrowseUrl))) ShowError(Msg(message));
    });
  RegisterFrameWithData(cmOpenLink, [](const TCommandData& arg) {
    if (const auto* address = std::get_if<std::string>(&arg))
      if (const int message = Shell().OpenAddress(*address)) ShowError(Msg(message));
  });
  // The registering function is handed over so that this command passes through RegisterFrame and
  // is recorded for ReleaseCommands.
  RegisterSavePictureCommand(this, FOptions, [this](int32_t id, auto h) { RegisterFrame(id, std::move(h)); });
}

// Scroll bars and the status bar belong to the view profile of the current mode (preview or
// normal); "Hide All" hides the menus, the status bar and the scroll bars until it is left.
void TMainForm::ToggleViewSetting(int32_t id) {
  if (!FOptions) return;
  TCurrentViewSettings& v = FOptions->CurrentView;
  TDocument* doc = ActiveDocument();
  // Without a document, the profile of the normal mode is the one that changes.
  TViewProfile& profile = doc && doc->PreviewMode ? FOptions->Preview.Profile : FOptions->View.Profile;
  switch (id) {
    // Flips one bit and leaves the other bar alone: with both shown, 3 ^ 1 = 2 leaves the vertical
    // one. The profile gets the same value because ApplyViewProfile is run again whenever a
    // document window is activated, and an old value there would undo the switch.
    case cmHorzScrollBar: v.ScrollBars ^= 1; profile.ScrollBars = v.ScrollBars; break;
    case cmVertScrollBar: v.ScrollBars ^= 2; profile.ScrollBars = v.ScrollBars; break;
    case cmStatusBar: v.StatusBar = !v.StatusBar; profile.StatusBar = v.StatusBar; break;
    // Held only in the current view and in neither profile, so it does not depend on the mode of
    // the document.
    case cmHideAll: v.HideAll = !v.HideAll; break;
    default: return;
  }
  ApplyViewSettings();
}

// Carries the current view settings to the menu bar and every document window. The controller's
// mode is set before LayoutParts, so the window is laid out with the new value.
void TMainForm::ApplyViewSettings() {
  const bool hideAll = FOptions && FOptions->CurrentView.HideAll;
  menuBar()->setVisible(!hideAll);
  for (TDocumentForm* form : DocumentForms()) {
    if (form->Controller()) form->Controller()->HideAllMode = hideAll;
    form->LayoutParts();
    if (form->View()) {
      if (FOptions) form->View()->PaintOptions.MarginBorders = FOptions->CurrentView.MarginBorders;
      form->View()->RepaintAll();
    }
  }
  // Called directly and not through RequestUpdate, so the status bar changes together with the
  // menu bar.
  UpdateControls();
}

// "Other...": a list of every open document; the chosen one comes to the front.
void TMainForm::ActivateOtherWindow() {
  if (!FDispatcher || FDispatcher->DocCount() == 0) return;
  QDialog dlg(this);
  dlg.setWindowTitle(tr("Activate Window"));
  auto* list = new QListWidget(&dlg);
  TDocument* active = ActiveDocument();
  for (int32_t i = 0; i < FDispatcher->DocCount(); ++i) {
    TDocument& doc = FDispatcher->GetDocs(i);
    QWidget* w = DocumentWindow(doc);
    list->addItem(w ? w->windowTitle() : FromAnsi(doc.FileName));
    // The row equals the dispatcher's index of the document. The lookup after the dialog rests on
    // this, so the list must stay unsorted and unfiltered.
    if (&doc == active) list->setCurrentRow(i);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dlg.resize(Scaled(this, 420), Scaled(this, 300));
  if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return;
  const int32_t row = list->currentRow();
  // The dialog runs its own event loop, in which documents can close, so the row is checked
  // against the count once more.
  if (row < FDispatcher->DocCount()) ActivateDocument(FDispatcher->GetDocs(row));
}

// Sub-windows that hold some other kind of widget are left out.
std::vector<TDocumentForm*> TMainForm::DocumentForms() const {
  std::vector<TDocumentForm*> forms;
  for (QMdiSubWindow* sub : FMdiArea->subWindowList())
    if (auto* form = qobject_cast<TDocumentForm*>(sub->widget())) forms.push_back(form);
  return forms;
}

// Null when the document has no window, or when its window is already destroyed.
TDocumentForm* TMainForm::FormOf(const TDocument& doc) const {
  auto* sub = qobject_cast<QMdiSubWindow*>(DocumentWindow(doc));
  return sub ? qobject_cast<TDocumentForm*>(sub->widget()) : nullptr;
}

TDocumentForm* TMainForm::ActiveForm() const {
  QMdiSubWindow* sub = FMdiArea->activeSubWindow();
  return sub ? qobject_cast<TDocumentForm*>(sub->widget()) : nullptr;
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  const uint32_t shift = ShiftStateOfKeyEvent(*event);
  const int32_t vk = VirtualKeyOfKeyEvent(*event);
  // Right Alt types characters in many layouts, so keys pressed with it are not taken as hotkeys.
  // Only the low three bits of the shift state go into the hotkey.
  const int id = vk != 0 && !(shift & ssRightAlt) ? HotKeys().CommandForKey(MakeHotKey(shift & 7, vk)) : -1;
  if (id > 0) {
    RunCommand(id);
    event->accept();
    return;
  }
  // "Hide All" takes the menu bar away, so Escape offers a way back. It comes after the hotkey
  // lookup: a command bound to Escape goes first.
  if (vk == vkEscape && FOptions && FOptions->CurrentView.HideAll) {
    RunCommand(cmHideAll);
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// Runs a command on the active document, or without one on whatever target the manager finds. The
// second request for a refresh costs nothing, since RequestUpdate merges them.
void TMainForm::RunCommand(int32_t id) {
  if (TDocument* doc = ActiveDocument())
    RunCommandOn(*doc, id);
  else
    CommandManager().Execute(id);
  RequestUpdate();
}

// Gathers what the menu items depend on into plain values. ActiveIndex keeps its initial value
// when no open document is the active one.
TMenuContext TMainForm::MenuContext(bool mainMenu, bool trayMenu) const {
  TMenuContext c;
  c.MainMenu = mainMenu;
  c.TrayMenu = trayMenu;
  c.InsertMode = !FOverwrite;
  TDocument* active = ActiveDocument();
  c.HasTarget = active != nullptr;
  if (FDispatcher) {
    c.DocumentCount = FDispatcher->DocCount();
    for (int32_t i = 0; i < c.DocumentCount; ++i)
      if (&FDispatcher->GetDocs(i) == active) c.ActiveIndex = i;
  }
  c.PictureHistory = FOptions && !FOptions->InsertPictureHistory.empty();
  for (const TNewDocumentItem& item : NewDocumentItems(FOptions))
    if (item.IsDefault) c.DefaultTemplateItem = item.Id;
  return c;
}

// Enables, checks and names the items of a menu about to open.
void TMainForm::UpdateMenu(QMenu* menu, bool mainMenu, bool trayMenu) {
  // Lives to the end of the method, so the rules for the items judge the document that RunCommand
  // would act on.
  const TTargetOverride target(CommandManager(), ActiveDocument());
  UpdateMenuItems(menu, MenuContext(mainMenu, trayMenu));
}

// The recent documents before the separator cmPlaceRecentDocumentsEnd; the submenu shows only with
// entries.
void TMainForm::FillRecentMenu() {
  // Rebuilt from scratch each time, so old entries are removed first. It is safe to call before
  // there is a submenu or a dispatcher.
  if (!FRecentMenu) return;
  RemoveGeneratedItems(FRecentMenu);
  const int32_t count = FDispatcher ? FDispatcher->MemorizedDocCount() : 0;
  FRecentMenu->menuAction()->setVisible(count > 0);
  QAction* before = FindPlace(FRecentMenu, cmPlaceRecentDocumentsEnd);
  for (int32_t i = 0; i < count; ++i) {
    // The handler keeps its own copy of the path and not an index, so a change in the list between
    // opening the menu and choosing still opens the document shown.
    const std::string path = FDispatcher->GetMemorizedDocs(i);
    QAction* a = InsertGeneratedItem(FRecentMenu, before, FromAnsi(ShortPath(path, 300)), true);
    a->setToolTip(FromAnsi(path));
    connect(a, &QAction::triggered, this, [this, path] {
      if (FDispatcher) FDispatcher->OpenDocument(path, DetectFormatValue(), 0);
    });
  }
}

// One item per format that can be saved, before the separator cmPlaceNewDocumentItems of File > New.
void TMainForm::FillNewMenu() {
  if (!FNewMenu) return;
  RemoveGeneratedItems(FNewMenu);
  QAction* before = FindPlace(FNewMenu, cmPlaceNewDocumentItems);
  for (const TNewDocumentItem& item : NewDocumentItems(FOptions)) {
    QAction* a = InsertGeneratedItem(FNewMenu, before, FromAnsi(item.Caption), true);
    a->setData(item.Id);
    const int32_t id = item.Id;
    // The item runs the command of its id, so the menu and a hotkey share the handler registered
    // in RegisterFrameCommands.
    connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
  }
}

void TMainForm::FillWindowMenu() {
  RemoveGeneratedItems(FWindowMenu);
  if (!FDispatcher || FDispatcher->DocCount() == 0) return;
  QAction* before = nullptr;
  // The windows are listed in front of "Other...", which is found by the command id it carries.
  for (QAction* a : FWindowMenu->actions())
    if (a->data().toInt() == cmOtherWindow) before = a;
  const std::vector<std::string> captions = FDispatcher->WindowListCaptions();
  for (size_t i = 0; i < captions.size(); ++i) {
    // The ids run in step with the dispatcher's order: the third caption gets cmWindow1 + 2, whose
    // handler subtracts cmWindow1 and activates document 2.
    const int32_t id = cmWindow1 + static_cast<int32_t>(i);
    QAction* a = InsertGeneratedItem(FWindowMenu, before, FromAnsi(HotKeys().CaptionWithKey(id, captions[i])), false);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
  }
  // Needed because the general update of this menu has already run by the time the items are made.
  UpdateMenu(FWindowMenu);
}

// The arguments are both input and output for the dialog: they start from the document's own name
// and format, ProposeSaveAs may change them, and the dialog gets the result as its proposal.
// Start-up hands this method to the dispatcher as a callback.
bool TMainForm::ChooseSaveName(TDocument& doc, std::string& name, int& format) {
  name = doc.FileName;
  format = doc.Format;
  ProposeSaveAs(name, format);
  return ExecSaveAsDialog(this, Msg(720), name, format,
                          FDispatcher ? FDispatcher->FolderHistory(fhSaveAs).Strings() : std::vector<std::string>{});
}

// Only asks the sub-window to close. The entry in FWindows goes when DocumentRemoved is called.
void TMainForm::CloseActiveDocument() {
  if (QMdiSubWindow* sub = FMdiArea->activeSubWindow()) sub->close();
}

// ---- documents ----

TDocument* TMainForm::ActiveDocument() const {
  QMdiSubWindow* sub = FMdiArea->activeSubWindow();
  if (!sub) return nullptr;
  auto* form = qobject_cast<TDocumentForm*>(sub->widget());
  return form ? form->Document() : nullptr;
}

QWidget* TMainForm::DocumentWindow(const TDocument& doc) const {
  auto it = FWindows.find(&doc);
  return it != FWindows.end() ? it->second.data() : nullptr;
}

void TMainForm::DocumentAdded(TDocument& doc) {
  // Must be read before the new window is added, since that changes which one is active. The first
  // window follows the option, and later ones take the state of the window in front.
  const bool maximise = !ActiveDocument() ? (FOptions ? FOptions->NewDocParams.Maximize : true)
                                          : FMdiArea->activeSubWindow()->isMaximized();
  auto* form = new TDocumentForm(doc, FOptions, this);
  ConnectEditing(*form, doc);
  QMdiSubWindow* sub = FMdiArea->addSubWindow(form);
  // Qt sets this attribute on sub-windows that addSubWindow makes, so it is cleared after that
  // call. Closing then does not delete the window; DocumentRemoved does it in its own order.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->setMinimumSize(100, 100);
  // Its normal place even when it starts maximised, for when it is restored.
  sub->setGeometry(NextWindowPlace(*sub));
  FWindows[&doc] = sub;
  if (maximise)
    sub->showMaximized();
  else
    sub->show();
  FMdiArea->setActiveSubWindow(sub);
  // The keys go to the document form, so typing works at once.
  form->setFocus();
}

// The window's keys: hotkeys (with two-key chords) run commands on its document; typed
// characters are inserted.
void TMainForm::ConnectEditing(TDocumentForm& form, TDocument& doc) {
  TDocumentController* c = form.Controller();
  if (!c) return;
  // Brings a new window to the mode chosen earlier for the others.
  c->MouseMode = FMouseMode;
  TDocument* d = &doc;
  // The dispatcher remembers the first key of a chord between calls, so it must outlive this
  // method. Each window has its own, so a chord begun in one cannot be completed in another. A
  // shared pointer is used because std::function copies its callable.
  auto chords = std::make_shared<THotKeyDispatcher>(HotKeys());
  c->HotkeyHandler = [this, d, chords](const TKeyEvent& e) {
    const THotKeyDispatch r = chords->Feed(e.Key, e.Shift);
    // False lets the controller go on with the key. An unbound key is swallowed only if it
    // completed a chord, so the second key of a failed chord is not typed. A key with no command
    // to run yet is swallowed too.
    if (r.Kind == THotKeyDispatch::hkNotMine) return false;
    if (r.Kind == THotKeyDispatch::hkUnbound) return r.CompletedChord;
    if (r.Command > 0) RunCommandOn(*d, r.Command);
    return true;
  };
  c->CharHandler = [this, d](char32_t ch) {
    // FOverwrite is read at each character, so switching between inserting and overwriting takes
    // effect in all windows at once.
    TypeUnicodeChar(*d, ch, FOverwrite);
    RequestUpdate();
  };
  c->ObjectScaleHandler = [this, d](const TTextPos& at, int32_t scaleX, int32_t scaleY) {
    // The position may no longer hold an object, and then nothing changes. Otherwise the goal size
    // is passed on as it was and only the two scales are new. It runs as an operation, like other
    // edits.
    const TEmbeddedData* e = d->EmbeddedAt(d->ObjectAt(at));
    if (!e) return;
    TOperationArgs args;
    args.Position = at;
    args.ObjectFormat = {e->GoalWidth, e->GoalHeight, scaleX, scaleY};
    ExecuteOperation(*d, okFormatPicture, args);
    RequestUpdate();
  };
}

void TMainForm::ShowMouseActionText(const std::string& text) {
  if (!text.empty()) {
    // The state is saved at the first text only. Later texts of the same action just replace it,
    // and one empty text restores what stood there before. A second empty text does nothing, which
    // keeps saves and restores paired.
    if (!FMouseActionText) SaveStatusBarState();
    FMouseActionText = true;
    SetStatusText(text);
    SetStatusMode(smText);
  } else if (FMouseActionText) {
    FMouseActionText = false;
    RestoreStatusBarState();
  }
}

// Makes the given document the target while the command runs, whichever window is active. The
// inner block ends the override before the refresh is requested.
void TMainForm::RunCommandOn(TDocument& doc, int32_t id) {
  {
    const TTargetOverride target(CommandManager(), &doc);
    CommandManager().Execute(id);
  }
  RequestUpdate();
}

void TMainForm::SetupCommands() {
  TCommandManager& m = CommandManager();
  FCommandTarget = std::make_unique<TCommandTarget>(*this);
  // The manager holds a plain pointer to the target, and so does the password service to
  // FPasswords. This window owns both, so ReleaseCommands must run before they are destroyed.
  m.SetTarget(FCommandTarget.get());
  // The core commands first: "Format By Template" needs the handler of "Copy Font Format".
  RegisterCoreCommands(m);
  RegisterViewCommands(m, *FCommandTarget);
  RegisterFrame(cmInsertMode, [this] {
    FOverwrite = !FOverwrite;
    RequestUpdate();
  });
  // Encrypted documents ask for their passwords in the program's dialogs.
  FPasswords = std::make_unique<TQtPasswordProvider>(this);
  SetPasswordProvider(FPasswords.get());
}

void TMainForm::ReleaseCommands() {
  TCommandManager& m = CommandManager();
  // Target and password provider are cleared only if they are still this window's own, so one set
  // by somebody else since stays in place.
  if (m.Target() == FCommandTarget.get()) m.SetTarget(nullptr);
  UnregisterViewCommands(m);
  if (PasswordProvider() == FPasswords.get()) SetPasswordProvider(nullptr);
  for (int32_t id : FFrameCommands) m.Unregister(id);
  FFrameCommands.clear();
}

// Every frame command goes through here or through RegisterFrameWithData. A command registered
// past them would keep a handler with a dead window pointer after the window is gone.
void TMainForm::RegisterFrame(int32_t id, std::function<void()> handler) {
  CommandManager().Register(id, std::move(handler));
  FFrameCommands.push_back(id);
}

void TMainForm::RegisterFrameWithData(int32_t id, std::function<void(const TCommandData&)> handler) {
  CommandManager().RegisterWithData(id, std::move(handler));
  FFrameCommands.push_back(id);
}

// A minimised window is restored first, so that the document can be seen once active. A document
// without a window is ignored.
void TMainForm::ActivateDocument(TDocument& doc) {
  auto it = FWindows.find(&doc);
  if (it == FWindows.end() || !it->second) return;
  QMdiSubWindow* sub = it->second;
  if (sub->isMinimized()) sub->showNormal();
  FMdiArea->setActiveSubWindow(sub);
}

// The next window's normal rectangle: each one a caption lower and to the right of the last, back
// at the corner near the far edges; it reaches to 10 pixels before the area's right and bottom.
QRect TMainForm::NextWindowPlace(const QMdiSubWindow& sub) {
  const QSize area = FMdiArea->viewport()->size();
  const int step = sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &sub) +
                   sub.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &sub);
  // With a step of 30 in an area of 1000 by 700, the 17th window starts from 480, as 480 + 200 =
  // 680 still fits. The 18th would start from 510, and 710 > 700 sends it back to the corner.
  if (FWindows.empty() || FNextPlace.x() + 200 > area.width() || FNextPlace.y() + 200 > area.height())
    FNextPlace = QPoint(0, 0);
  const QPoint topLeft = FNextPlace + QPoint(5, 5);
  FNextPlace += QPoint(step, step);
  // In that area the first window lies at 5, 5 and is 985 by 685, the second at 35, 35 and 955 by
  // 655. In a very small area the minimum size wins, even if the window then reaches past the
  // edge.
  const QSize size(std::max(area.width() - 10 - topLeft.x(), sub.minimumWidth()),
                   std::max(area.height() - 10 - topLeft.y(), sub.minimumHeight()));
  return {topLeft, size};
}

void TMainForm::DocumentRemoved(TDocument& doc) {
  auto it = FWindows.find(&doc);
  if (it == FWindows.end()) return;
  // The pointer is copied out and the entry erased before the window is touched, so whatever runs
  // during the removal no longer finds this document through FWindows.
  QPointer<QMdiSubWindow> sub = it->second;
  FWindows.erase(it);
  if (!sub) return;
  // Both facts must be read now, as hiding and removing the window changes them.
  const bool wasActive = FMdiArea->activeSubWindow() == sub;
  const bool wasMaximized = sub->isMaximized();
  // The window lives on until the event loop deletes it, so the form has to let go of the document
  // first.
  if (auto* form = qobject_cast<TDocumentForm*>(sub->widget())) form->DetachDocument();
  sub->hide();
  FMdiArea->removeSubWindow(sub);
  // Deleted later and not here, because this can run from inside the window's own close handling.
  sub->deleteLater();
  // The window that comes to the front takes over the closed one's state: maximised stays maximised.
  if (wasActive) {
    QMdiSubWindow* next = FMdiArea->activeSubWindow();
    if (!next) {
      // The order runs from the window activated longest ago to the latest one, so walking it
      // backwards finds the window used last. Hidden windows are passed over.
      const QList<QMdiSubWindow*> order = FMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
      for (auto i = order.rbegin(); i != order.rend() && !next; ++i)
        if (*i != sub && !(*i)->isHidden()) next = *i;
    }
    if (next) {
      if (wasMaximized && !next->isMaximized()) next->showMaximized();
      FMdiArea->setActiveSubWindow(next);
      if (QWidget* w = next->widget()) w->setFocus(Qt::OtherFocusReason);
    }
  }
  RequestUpdate();
}

// All titles are set again, not just one, since a change to one document can alter the captions of
// others.
void TMainForm::DocumentsChanged() {
  for (auto& [doc, sub] : FWindows)
    if (sub && FDispatcher) sub->setWindowTitle(FromAnsi(FDispatcher->DocumentCaption(*doc)));
  RequestUpdate();
}

// Width is measured in pixels in this window's font, so maxWidth is in pixels and not in
// characters.
std::string TMainForm::ShortPath(const std::string& path, int maxWidth) {
  const QFontMetrics fm(font());
  return DisplayPath(path, true,
                     [&fm](std::string_view s) { return fm.horizontalAdvance(FromAnsi(std::string(s))); }, maxWidth);
}

void TMainForm::OpenFiles(const QStringList& paths) {
  if (!FDispatcher) return;
  for (const QString& f : paths) {
    // Names go on as bytes in the system's local encoding, the form in which files are opened.
    const QByteArray path = f.toLocal8Bit();
    // The first file that returns false ends the run, and the remaining ones are not tried.
    if (!FDispatcher->OpenFileOrPicture(std::string(path.constData(), static_cast<size_t>(path.size())))) break;
  }
}

// ---- refresh ----

void TMainForm::RequestUpdate() {
  if (FUpdateRequested) return;
  FUpdateRequested = true;
  QTimer::singleShot(0, this, [this] {
    if (FUpdateRequested) UpdateControls();
  });
}

bool TMainForm::StatusBarWanted() const {
  return !FOptions || (FOptions->CurrentView.StatusBar && !FOptions->CurrentView.HideAll);
}

void TMainForm::UpdateControls() {
  // Cleared before the early return; left set, it would make RequestUpdate ignore every later
  // request.
  FUpdateRequested = false;
  if (FEmergency || FClosing) return;
  statusBar()->setVisible(StatusBarWanted());
  if (StatusBarWanted()) RefreshStatusBar();
  ShowStatusMode();
}

void TMainForm::RefreshStatusBar() {
  TDocument* doc = ActiveDocument();
  // One flag per icon slot, in the order of the letters N, T, S, R, P, E. An untitled document in
  // preview mode gives "100010". Slot 1 is not set here.
  std::string flags = "000000";
  if (!doc) {
    for (int i : {0, 1, 2, 3, 5}) FPanels[static_cast<size_t>(i)]->clear();
  } else {
    int32_t count = doc->PageCount();
    // While pages are still being built the count can drop, so the highest one seen is shown:
    // after 12 pages, a rebuild that has reached 5 still shows 12. Once all pages are built, the
    // real count is used and the memory is cleared.
    if (!doc->StateFlag(dsAllPagesBuilt)) count = std::max(count, FMaxPageCountSeen);
    FMaxPageCountSeen = doc->StateFlag(dsAllPagesBuilt) ? 0 : count;
    // Pages count from zero inside and from one on the panel. A caret not placed on a page yet
    // shows as page 1, and the total is never shown below the caret's page.
    const int32_t page = doc->Caret.Page == NONE ? 0 : doc->Caret.Page;
    FPanels[0]->setText(FromAnsi(FormatMsg(1200, page + 1, std::max(count, page + 1))));
    std::string at;
    const TTextPos& c = doc->Caret;
    // The position stays empty during a selection or before the caret has a line. The indexes are
    // checked because the layout can lag behind the text.
    if (!doc->HasSelection() && c.Line != NONE && c.Paragraph >= 0 && c.Paragraph < doc->ParagraphCount()) {
      const TParagraph& par = doc->GetParagraphs(c.Paragraph);
      if (c.Line >= 0 && c.Line < par.LineCount()) {
        const TParLine& line = par.GetLines(c.Line);
        const int32_t unit = TMeasurementsManager::ValidUnit(FOptions ? FOptions->General.Measurements : muCentimeters);
        // Turns screen pixels into twips, 1440 to the inch: 192 pixels at 96 dpi are 2880 twips,
        // or 2 inches. The lower limit of 1 prevents a division by zero.
        const int32_t twips = MulDiv(line.Top, 1440, std::max(1, doc->ScreenDpi));
        // Line and column are shown from one: offset 7 in a line whose first position is 5 gives
        // column 3.
        at = FormatMsg(1220, TMeasurementsManager::ToDisplay(twips, unit) / 100.0,
                       std::string(TMeasurementsManager::UnitSuffix(unit)), c.Line + 1, c.Offset - line.FirstPos + 1);
      }
    }
    FPanels[1]->setText(FromAnsi(at));
    FPanels[2]->setText(doc->Modified ? FromAnsi(Msg(1320)) : QString());
    FPanels[3]->setText(FromAnsi(Msg(FOverwrite ? 1341 : 1340)));
    FPanels[5]->clear();  // the language coding comes with the keyboard-layout feature
    flags[0] = doc->StateFlag(dsUntitled) ? '1' : '0';
    // A restored document shows its own icon in place of the one for a safe copy.
    flags[2] = doc->StateFlag(dsHasSafeCopy) && !doc->StateFlag(dsRestored) ? '1' : '0';
    flags[3] = doc->StateFlag(dsRestored) ? '1' : '0';
    flags[4] = doc->PreviewMode ? '1' : '0';
    flags[5] = doc->Format == fmtEncrypted ? '1' : '0';
  }
  FIcons->setText(QString::fromLatin1(flags.c_str()));
}

// ---- status bar ----

void TMainForm::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  bar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bar, &QWidget::customContextMenuRequested, this,
          [this, bar](const QPoint& p) { PopupMenus({"STATUSBARMENU"}, bar->mapToGlobal(p)); });
  FStatusStack = new QStackedWidget(bar);
  auto* panels = new QWidget(FStatusStack);
  auto* row = new QHBoxLayout(panels);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < kStatusPanelCount; ++i) {
    // The icon panel is reached through both FPanels and FIcons. Its index 4 is also fixed in
    // PanelHint and RefreshStatusBar, so the panels cannot be reordered here alone.
    TStatusPanel* p = i == 4 ? FIcons = new TStatusIcons(this, i) : new TStatusPanel(this, i);
    FPanels[static_cast<size_t>(i)] = p;
    p->setParent(panels);
    row->addWidget(p, i == kStatusPanelCount - 1 ? 1 : 0);
  }
  FIcons->setText(QStringLiteral("000000"));
  auto* simple = new QWidget(FStatusStack);
  auto* srow = new QHBoxLayout(simple);
  srow->setContentsMargins(2, 0, 0, 0);
  srow->setSpacing(Scaled(this, 20));
  FSimpleText = new QLabel(simple);
  FSimpleText->setTextFormat(Qt::PlainText);
  FProgress = new QProgressBar(simple);
  FProgress->setRange(0, kProgressMax);
  FProgress->setTextVisible(false);
  FProgress->setFixedSize(Scaled(this, 153), Scaled(this, 11));
  FProgress->hide();
  srow->addWidget(FSimpleText);
  srow->addWidget(FProgress);
  srow->addStretch(1);
  // The order gives the pages their numbers, 0 for the panels and 1 for the simple text, on which
  // ShowStatusMode relies.
  FStatusStack->addWidget(panels);
  FStatusStack->addWidget(simple);
  bar->addWidget(FStatusStack, 1);
  ShowStatusMode();
}

// Both text modes share page 1 and differ only in whether the progress bar is visible.
void TMainForm::ShowStatusMode() {
  FStatusStack->setCurrentIndex(FStatusMode == smPanels ? 0 : 1);
  FProgress->setVisible(FStatusMode == smTextWithProgress && StatusBarWanted());
}

void TMainForm::SetStatusMode(int mode) {
  const int old = FStatusMode;
  // A mode outside 0..2 is moved to the nearest valid one.
  FStatusMode = std::clamp(mode, 0, 2);
  ShowStatusMode();
  if (FStatusMode == smPanels && old != smPanels) RequestUpdate();
}

std::string TMainForm::GetStatusText() const { return ToAnsi(FSimpleText->text()); }

void TMainForm::SetStatusText(const std::string& text) {
  FSimpleText->setText(FromAnsi(text));
  // The label is as wide as its text and 2 pixels more, so the progress bar follows directly after
  // it.
  FSimpleText->setFixedWidth(FSimpleText->fontMetrics().horizontalAdvance(FSimpleText->text()) + 2);
}

void TMainForm::SaveStatusBarState() {
  // Calls may nest, and only the outermost one stores anything. Two saves raise the depth to 2;
  // the first restore brings it to 1 and changes nothing, the second to 0 and puts the mode back.
  if (FSavedDepth++ > 0) return;
  FSavedMode = FStatusMode;
  FSavedText = FStatusMode == smText ? GetStatusText() : std::string();
}

void TMainForm::RestoreStatusBarState() {
  if (FSavedDepth == 0)
    RaiseInternalError("Trying to restore statusbar state when it wasn't saved", "TMainForm.RestoreStatusBarState");
  if (--FSavedDepth > 0) return;
  // The text goes in before the mode is set, so an old text does not flash up.
  if (FSavedMode == smText) SetStatusText(FSavedText);
  SetStatusMode(FSavedMode);
}

void TMainForm::StartProgress(int64_t total, const std::string& text) {
  // One step is the progress needed before the bar is drawn again. Small totals give a step of 1,
  // so the division in StepProgress is never by zero.
  FProgressStep = std::max<int64_t>(1, total / (kProgressMax + 1));
  FProgressLast = 0;
  // Otherwise the end of an earlier message could switch back to the panels in the middle of the
  // work.
  FStatusTimer->stop();
  SetStatusText(text);
  FProgress->setValue(0);
  SetStatusMode(smTextWithProgress);
  // Painted at once, since a long job need not return to the event loop.
  FStatusStack->repaint();
}

void TMainForm::StepProgress(int64_t position) {
  // Skips redrawing for less than a step. With a step of 10 and 20 as the last mark, 29 is
  // ignored, while 34 moves the mark to 30 and the bar to 3.
  if (position - FProgressLast < FProgressStep) return;
  FProgressLast = position - position % FProgressStep;
  FProgress->setValue(static_cast<int>(std::clamp<int64_t>(position / FProgressStep, 0, kProgressMax)));
  FStatusStack->repaint();
}

void TMainForm::EndProgress(bool completed) {
  if (completed) {
    FProgress->setValue(kProgressMax);
    FStatusStack->repaint();
  }
  SetStatusMode(smPanels);
}

void TMainForm::ShowStatusMessage(const std::string& text) {
  SetStatusText(text);
  SetStatusMode(smText);
  // Starting a running timer begins its five seconds anew, so a second message gets its full time.
  FStatusTimer->start();
}

std::string TMainForm::PanelText(int panel) const {
  if (panel < 0 || panel >= kStatusPanelCount) return {};
  return ToAnsi(FPanels[static_cast<size_t>(panel)]->text());
}

std::string TMainForm::PanelHint(int panel, int x) const {
  switch (panel) {
    case 0:
    case 1: return Msg(1240);
    case 3: return Msg(1380);
    case 4: {
      // A point 34 pixels from the left edge gives 34 / 15 = 2, so with that icon shown the hint
      // is message 1422.
      const int slot = (x - FIcons->contentsRect().left()) / kIconSlotWidth;
      const QString flags = FIcons->text();
      // The left edge needs its own test: integer division rounds towards zero, so a point 3
      // pixels before it would also give slot 0. A slot whose icon is off has no hint.
      if (x < FIcons->contentsRect().left() || slot >= kIconSlots || slot >= flags.size() ||
          flags[slot] != QLatin1Char('1'))
        return {};
      return Msg(1420 + slot);
    }
    case 5: return Msg(1400);
    default: return {};
  }
}

void TMainForm::PanelDoubleClicked(int panel) {
  if (!ActiveDocument()) return;
  if (panel == 3) {
    // Flips the same flag as cmInsertMode, so the panel and the command agree.
    FOverwrite = !FOverwrite;
    RequestUpdate();
  }
  // Panel 5 (the language coding) waits for the keyboard-layout feature.
}

// ---- timers and input ----

void TMainForm::LayoutTick() {
  // Layout must not run in the middle of a multi-step change, nor while a failed document is being
  // rescued or the window closes.
  if (FEmergency || FClosing || (FDispatcher && FDispatcher->InCriticalAction())) return;
  TDocument* doc = ActiveDocument();
  if (!doc) return;
  TDocumentForm* form = ActiveForm();
  const int32_t pages = doc->PageCount();
  const bool busy = form && form->ViewBusy();
  // Layout work may use the status bar, so its state is put back afterwards. The exception path
  // restores as well; without it the depth would stay raised, and no later restore would reach the
  // outermost level.
  SaveStatusBarState();
  try {
    // The idle time is capped before it is narrowed, so a very long pause cannot wrap round to a
    // negative number.
    doc->LayoutTick(static_cast<int32_t>(std::min<int64_t>(IdleMs(), INT32_MAX)), busy);
  } catch (...) {
    RestoreStatusBarState();
    throw;
  }
  RestoreStatusBarState();
  if (doc->PageCount() != pages) RequestUpdate();
  // Pictures left for idle time, in the windows that show and are not busy.
  if (IdleMs() >= 200)
    for (TDocumentForm* f : DocumentForms())
      if (f->View() && f->isVisible() && !f->ViewBusy()) f->View()->ProcessRepaintQueue();
}

// Access keys follow the key, not the keyboard layout: Alt with the key of F opens the File menu,
// and in an open menu the key of a letter chooses that letter's item, in a Cyrillic layout too.
bool TMainForm::LatinAccessKey(QObject* watched, QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const uint32_t shift = ShiftStateOfKeyEvent(*event);
  if (shift & ssRightAlt) return false;
  const int32_t vk = VirtualKeyOfKeyEvent(*event);
  // The virtual keys of letters and digits equal their ASCII codes, which are also Qt's key codes,
  // so they can be compared directly here and below.
  if (!((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) return false;
  if (event->key() == vk) return false;  // the layout gives the Latin letter itself
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (qobject_cast<QMenu*>(watched) || qobject_cast<QMenuBar*>(watched)) {
    if (alt) return false;
    // The menu gets a press of the Latin letter in place of the original. That event passes
    // through this filter as well, but its key is already Latin, so it is not translated again.
    QKeyEvent latin(QEvent::KeyPress, vk, event->modifiers(), QString(QChar(vk).toLower()));
    QApplication::sendEvent(watched, &latin);
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // Alt with a letter is taken only in this window itself, with a menu bar to open and no popup in
  // the way. Dialogs keep their own access keys.
  if (!alt || (event->modifiers() & Qt::ShiftModifier) || !widget || widget->window() != this ||
      !menuBar()->isVisible() || QApplication::activePopupWidget())
    return false;
  // A command bound to the same keys goes before the menu.
  if (HotKeys().CommandForKey(MakeHotKey(shift & 7, vk)) > 0) return false;
  // In a Russian layout the F key yields a Cyrillic letter, but its virtual key is still 'F',
  // which matches a menu whose access key is f or F.
  for (QAction* a : menuBar()->actions())
    if (a->isVisible() && std::toupper(static_cast<unsigned char>(AccessKeyOf(ToAnsi(a->text())))) == vk) {
      menuBar()->setActiveAction(a);
      return true;
    }
  return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && LatinAccessKey(watched, static_cast<QKeyEvent*>(event))) return true;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      // Restarts the idle time on which LayoutTick depends. Mouse moves are not counted as input
      // here, and the event itself goes on to its receiver.
      NoteUserInput();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- closing, dropping, tray ----

void TMainForm::closeEvent(QCloseEvent* event) {
  // HandleException is still working with the document and the dispatcher, so the window may not
  // close under it.
  if (FEmergency) {
    event->ignore();
    return;
  }
  // All documents are asked about before any is closed, so a refusal leaves every one of them
  // open.
  if (FDispatcher && !FDispatcher->QueryCloseAll()) {
    event->ignore();
    return;
  }
  // With the option on (and a tray to go to) the program hides in the tray instead of ending.
  if (FRunMode < 2 && FOptions && FOptions->General.MoveToSysTray && !FInTray &&
      QSystemTrayIcon::isSystemTrayAvailable() && !(FOtherCopyInTray && FOtherCopyInTray())) {
    // The questions have been answered above, so the documents can be closed on the way to the
    // tray. The close itself is refused, as the program goes on running.
    MinimizeToTray(true);
    event->ignore();
    return;
  }
  // Set before the documents close, so that the activations this causes do not apply view settings
  // or refresh the controls.
  FClosing = true;
  if (FDispatcher) FDispatcher->CloseEveryDocument();
  event->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  // The drop is answered first and the files open from the event loop, so the program they were
  // dragged from does not wait for the opening or its questions.
  event->acceptProposedAction();
  // Until text and pictures can be inserted, each dropped file opens as a document.
  QTimer::singleShot(0, this, [this, files] { OpenFiles(files); });
}

void TMainForm::MinimizeToTray(bool closeDocuments) {
  if (FInTray) return;
  if (closeDocuments && FDispatcher) FDispatcher->CloseEveryDocument();
  // A pending refresh is done now, while the window is still visible.
  UpdateControls();
  // The icon is made once and later only shown and hidden, so its connection exists once.
  if (!FTray) {
    FTray = new QSystemTrayIcon(this);
    FTray->setIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : windowIcon());
    FTray->setContextMenu(PopupMenu("SYSTRAYMENU"));
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) RestoreFromTray();
    });
  }
  FTray->setToolTip(FromAnsi(ApplicationTitle()));
  FTray->show();
  hide();
  FInTray = true;
}

void TMainForm::RestoreFromTray() {
  // Does nothing when the window is not in the tray, so callers need not check first.
  if (!FInTray) return;
  if (FTray) FTray->hide();
  show();
  raise();
  activateWindow();
  FInTray = false;
}

// ---- requests of other copies ----

bool TMainForm::AnswersRequests() { return !FClosing && !FEmergency && FRunMode < 2; }

void TMainForm::RestoreAndBringToFront() {
  RestoreFromTray();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TMainForm::StartupDocument() {
  // Tested here and again when the timer fires, because a document may open in between and then no
  // blank one is wanted.
  if (FDispatcher && FDispatcher->DocCount() == 0 && (!FOptions || FOptions->General.NewDocAtStartUp))
    QTimer::singleShot(0, this, [this] {
      if (FDispatcher && FDispatcher->DocCount() == 0)
        FDispatcher->NewDocument(FOptions ? FOptions->General.DefDocTemplates.DefDocFmt : fmtRtf);
    });
}

bool TMainForm::CanTakeDocuments() {
  // A modal dialog, a critical action or a full set of documents makes this copy decline.
  return isEnabled() && FDispatcher && FDispatcher->DocCount() < TDocDispatcher::kMaxOpenDocuments &&
         !FDispatcher->InCriticalAction() && !QApplication::activeModalWidget();
}

void TMainForm::OpenHandedFileLater(const std::string& path, int delayMs) {
  // The path is captured by value since the caller's string may be gone when the timer fires.
  // While another open is under way this tries again every 200 ms, and it gives up once the window
  // is closing.
  QTimer::singleShot(delayMs, this, [this, path] {
    if (!FDispatcher || FClosing) return;
    // A file being read (a question of its open may be showing) finishes first.
    if (FDispatcher->Opening())
      OpenHandedFileLater(path, 200);
    else
      FDispatcher->OpenFileOrPicture(path);
  });
}

bool TMainForm::OpenHandedFile(const std::string& path) {
  if (!FDispatcher) return false;
  // Opened from the event loop, so that the other copy is answered at once.
  OpenHandedFileLater(path, 0);
  // True means the file was accepted; whether it can be opened shows only later.
  return true;
}

int32_t TMainForm::WindowState() { return FInTray ? 2 : isMinimized() ? 1 : 0; }

void TMainForm::MinimizeApplication() { showMinimized(); }

void TMainForm::BackToTray() {
  // With another copy in the tray already, this one closes and does not add a second icon. The
  // close waits for the event loop, so the present call can finish first.
  if (FOtherCopyInTray && FOtherCopyInTray())
    QTimer::singleShot(0, this, &QWidget::close);
  else if (QSystemTrayIcon::isSystemTrayAvailable())
    MinimizeToTray(false);
}

// ---- exceptions ----

void TMainForm::HandleException(const std::string& text) {
  // A further exception during the rescue is dropped, since handling it would start a second
  // rescue inside the first.
  if (FEmergency) return;
  TDocument* doc = FDispatcher && FDispatcher->InCriticalAction() ? FDispatcher->CriticalDocument() : nullptr;
  // Outside a critical action, or if the document has been closed since, the error is only
  // reported. The count of critical actions is reset because the exception may have skipped their
  // normal ends.
  if (!doc || !FDispatcher->IsOpen(doc)) {
    if (FDispatcher) FDispatcher->ResetCriticalActions();
    ShowError(FormatMsg(430, text));
    return;
  }
  // A multi-step change failed half-way: the document cannot be trusted any more.
  FEmergency = true;
  const Qt::WindowStates state = windowState();
  try {
    // A failure here is swallowed, as it must not keep the user from being offered a copy.
    doc->ClearLayout();
  } catch (...) {
  }
  showMinimized();
  // Copied because the messages and the rescue copy need the name whatever happens to the
  // document.
  const std::string name = doc->FileName;
  ShowError(FormatMsg(3780, text, name));
  if (doc->Modified && !doc->StateFlag(dsClippyBank) &&
      ShowMessageBox(FormatMsg(3800, name), mtError, mbYesNoSet) == mrYes) {
    // Never over an existing file; a failure is told, not ignored.
    const int32_t format = CanSaveFormat(doc->Format) ? doc->Format : fmtRtf;
    const TEmergencySaveResult saved = EmergencySave(name, [&](const std::string& path) {
      // Saving reports failure by its result, and the exception passes that on to EmergencySave.
      // Formats that cannot be written fall back to RTF.
      if (SaveDocumentCopy(*doc, FDispatcher->Context(), path, format) != srDone) throw EQuillmar(path);
    });
    if (!saved.Saved) ShowError(FormatMsg(430, saved.Error.empty() ? saved.Path : saved.Error));
  }
  try {
    // Closing a half-changed document may fail as well; the window has to come back all the same.
    FDispatcher->CloseDocument(*doc);
  } catch (...) {
  }
  FDispatcher->ResetCriticalActions();
  // Cleared before the window returns, because UpdateControls does nothing while it is set.
  FEmergency = false;
  setWindowState(state);
  show();
  RequestUpdate();
}

}  // namespace qm
