/*
 * Runs the main window: an MDI area with a sub-window for each document, the menus, the status
 * bar, the tray icon and the last stop for exceptions. FWindows maps a document's address to its
 * sub-window; DocumentAdded fills it and DocumentRemoved empties it, while the dispatcher holds
 * the documents themselves. Changes of state call RequestUpdate, which gathers them into one
 * UpdateControls run from the event loop. Timers drive the background layout, the end of status
 * messages and the shrinking of the shared image. FClosing and FEmergency make timers and
 * refreshes return early, so both must be set before documents are torn down.
 */
#include "shell/gui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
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
#include <algorithm>

#include "editing/EditKeys.h"
#include "editing/EmergencySave.h"
#include "engine/DocumentController.h"
#include "engine/DocumentNaming.h"
#include "engine/Page.h"
#include "engine/Paragraph.h"
#include "engine/ParLine.h"
#include "engine/Units.h"
#include "formats/DocFormats.h"
#include "platform/qt/QtText.h"
#include "services/Measurements.h"
#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/Options.h"
#include "shell/ResConst.h"
#include "shell/Utils.h"
#include "view/DocumentForm.h"

namespace qm {

namespace {

// The first main window constructed. A later one does not replace it, and only the registered
// window's own destructor clears it.
TMainForm* gMainForm = nullptr;

// Pixels at 96 dpi. The 10000 marks the panel that gets no fixed width; as the last one it also
// takes the row's stretch.
constexpr int kPanelWidths[TMainForm::kStatusPanelCount] = {100, 175, 75, 75, 95, 170, 10000};
constexpr int kIconSlots = 6;
// A 13-pixel badge with a pixel free on either side. Painting and PanelHint both use this width,
// so hints stay under their icons.
constexpr int kIconSlotWidth = 15;
constexpr int kMinWidth = 350, kMinHeight = 256;

// Rounds down: 75 pixels at 144 dpi become 112.
int Scaled(const QWidget* w, int px) { return px * w->logicalDpiX() / 96; }

// Qt's form of the "Name|pattern|Name|pattern" filter.
QString QtFilter(const std::string& filter, int& count) {
  QStringList out;
  size_t at = 0;
  count = 0;
  // Each turn takes one name and pattern pair. "RTF (*.rtf)|*.rtf|All|*.*" has bar 11 and end 17
  // in the first turn, and yields "RTF (*.rtf);;All (*)" with a count of 2. After the last pair
  // `at` lies beyond the size, which ends the loop; a name without a "|" after it is dropped.
  while (at <= filter.size()) {
    const size_t bar = filter.find('|', at);
    if (bar == std::string::npos) break;
    const size_t end = std::min(filter.find('|', bar + 1), filter.size());
    std::string name = filter.substr(at, bar - at);
    std::string patterns = filter.substr(bar + 1, end - bar - 1);
    // The name's own pattern list goes, since the Qt form appends it again. Searching from the
    // right keeps earlier parentheses of the name.
    if (const size_t paren = name.rfind(" ("); paren != std::string::npos) name.erase(paren);
    patterns = ReplaceAll(patterns, ";", " ");
    // As a wildcard "*.*" needs a dot in the name and would hide files such as "README".
    if (patterns == "*.*") patterns = "*";
    out << FromAnsi(name) + QStringLiteral(" (") + FromAnsi(patterns) + QStringLiteral(")");
    ++count;
    at = end + 1;
  }
  return out.join(QStringLiteral(";;"));
}

}  // namespace

// A panel of the status bar: text, a hint by the main window, double clicks to the main window.
class TStatusPanel : public QLabel {
public:
  TStatusPanel(TMainForm* form, int index) : QLabel(form), FForm(form), FIndex(index) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    if (kPanelWidths[index] < 10000) setFixedWidth(Scaled(this, kPanelWidths[index]));
  }

protected:
  // The hint is asked for when it is about to show, because over the icons it depends on the mouse
  // position and the current flags.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const std::string hint = FForm->PanelHint(FIndex, help->pos().x());
      if (hint.empty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), FromAnsi(hint), this);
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
  // Calls QFrame's painting, not QLabel's, which would draw the flag string itself as text.
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString flags = text();
    static const QColor colors[kIconSlots] = {QColor(40, 140, 40),  QColor(150, 100, 20), QColor(30, 90, 180),
                                              QColor(120, 40, 160), QColor(90, 90, 90),   QColor(180, 30, 30)};
    // Letter i belongs to flag i of RefreshStatusBar (0 untitled, 5 encrypted) and to hint 1420 +
    // i in PanelHint. Letters, colours, flags and messages must be reordered together.
    static const char letters[kIconSlots] = {'N', 'T', 'S', 'R', 'P', 'E'};
    const int x0 = contentsRect().left();
    const int cy = contentsRect().center().y();
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    // An unset flag leaves its slot empty, so a badge keeps its place: slot 2 starts 31 pixels
    // from the left edge whatever the others show.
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

TMainForm::TMainForm(TOptions* options, QWidget* parent)
    : QMainWindow(parent), FOptions(options), FMdiArea(new QMdiArea(this)) {
  if (!gMainForm) gMainForm = this;
  setCentralWidget(FMdiArea);
  FMdiArea->setBackground(palette().brush(QPalette::Dark));
  setMinimumSize(kMinWidth, kMinHeight);
  setAcceptDrops(true);
  CreateMenus();
  CreateStatusBar();
  // The highest page count seen belongs to the window just left; kept, it could show as the total
  // of the new document.
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] {
    FMaxPageCountSeen = 0;
    RequestUpdate();
  });

  FLastInput.start();
  // Installed on the application, so input to dialogs and document windows counts as well, not
  // only input to this window. The destructor removes it.
  qApp->installEventFilter(this);

  // Background pagination and the reformatting queue of the active document.
  FLayoutTimer = new QTimer(this);
  FLayoutTimer->setInterval(100);
  connect(FLayoutTimer, &QTimer::timeout, this, &TMainForm::LayoutTick);
  FLayoutTimer->start();
  // The end of a status message.
  FStatusTimer = new QTimer(this);
  // Single shot, so each start() in ShowStatusMessage begins the five seconds anew.
  FStatusTimer->setSingleShot(true);
  FStatusTimer->setInterval(5000);
  connect(FStatusTimer, &QTimer::timeout, this, [this] {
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

TMainForm::~TMainForm() {
  FClosing = true;
  qApp->removeEventFilter(this);
  if (gMainForm == this) gMainForm = nullptr;
}

TMainForm* TMainForm::Instance() { return gMainForm; }

// Only state 2 maximizes; other values give a normal window. The geometry is set first, so that a
// maximized window has a size to return to. Stored sizes below the minimum are raised to it.
void TMainForm::ApplyWindowOptions(const TMainWindowOptions& o) {
  setGeometry(o.X, o.Y, std::max(o.Cx, kMinWidth), std::max(o.Cy, kMinHeight));
  setWindowState(o.State == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TMainForm::StoreWindowOptions(TMainWindowOptions& o) const {
  // A maximized window stores the place it would return to, not the screen-filling one. A
  // minimized window is stored as normal (0).
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  o.X = r.x();
  o.Y = r.y();
  o.Cx = r.width();
  o.Cy = r.height();
  o.State = isMaximized() ? 2 : 0;
}

// ---- menus ----

void TMainForm::CreateMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* open = file->addAction(tr("&Open..."), this, &TMainForm::OpenFromDialog);
  open->setShortcut(QKeySequence::Open);
  QAction* close = file->addAction(tr("&Close"), this, &TMainForm::CloseActiveDocument);
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
  file->addSeparator();
  QAction* exit = file->addAction(tr("E&xit"), this, &QWidget::close);
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  FWindowMenu = menuBar()->addMenu(tr("&Window"));
  connect(FWindowMenu, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);
  FillWindowMenu();
}

// Rebuilt at each opening of the menu, so titles, the check mark and the list of documents are
// current.
void TMainForm::FillWindowMenu() {
  FWindowMenu->clear();
  FWindowMenu->addAction(tr("&Cascade"), FMdiArea, &QMdiArea::cascadeSubWindows);
  FWindowMenu->addAction(tr("&Tile"), FMdiArea, &QMdiArea::tileSubWindows);
  if (!FDispatcher || FDispatcher->DocCount() == 0) return;
  FWindowMenu->addSeparator();
  TDocument* active = ActiveDocument();
  // Stops at nine, as the number is also the entry's one-digit access key.
  for (int32_t i = 0; i < FDispatcher->DocCount() && i < 9; ++i) {
    TDocument& doc = FDispatcher->GetDocs(i);
    QWidget* w = DocumentWindow(doc);
    QString caption = w ? w->windowTitle() : FromAnsi(doc.FileName);
    // A lone "&" in a file name would be taken as an access key: "A&B.rtf" must be passed as
    // "A&&B.rtf".
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = FWindowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption));
    a->setCheckable(true);
    a->setChecked(&doc == active);
    connect(a, &QAction::triggered, this, [this, &doc] {
      // The action holds only the document's address, which may be stale by now; IsOpen is asked
      // before the document is used.
      if (FDispatcher && FDispatcher->IsOpen(&doc)) ActivateDocument(doc);
    });
  }
}

void TMainForm::OpenFromDialog() {
  if (!FDispatcher) return;
  int count = 0;
  const QString filter = QtFilter(OpenDialogFilter(), count);
  QString selected;
  const QStringList files =
      QFileDialog::getOpenFileNames(this, tr("Open Document"), QString(), filter, &selected);
  // With five filters, index 3 opens as format 3, while 4 goes to detection. A selection that
  // matches no filter gives -1 and is detected too.
  const int index = static_cast<int>(filter.split(QStringLiteral(";;")).indexOf(selected));
  // Filter i opens format i; the last (all files) detects the format.
  const int format = index >= 0 && index + 1 < count ? index : DetectFormatValue();
  for (const QString& f : files) {
    // Paths go on as the file system's bytes, hence toLocal8Bit and not the Windows-1252
    // conversion used for program texts.
    const QByteArray path = f.toLocal8Bit();
    FDispatcher->OpenDocument(std::string(path.constData(), static_cast<size_t>(path.size())), format, 0);
  }
}

bool TMainForm::ChooseSaveName(TDocument& doc, std::string& name, int& format) {
  int count = 0;
  const QString filter = QtFilter(SaveAsDialogFilter(), count);
  const QStringList filters = filter.split(QStringLiteral(";;"));
  // Save filters count from 1, the list from 0. An index outside the list leaves the dialog
  // without a preselected filter.
  const int current = FormatToSaveFilterIndex(doc.Format);
  QString selected = current > 0 && current <= filters.size() ? filters[current - 1] : QString();
  const QString file = QFileDialog::getSaveFileName(this, tr("Save As"), QString::fromLocal8Bit(doc.FileName.c_str()), filter, &selected);
  // On cancel `name` and `format` stay as the caller passed them.
  if (file.isEmpty()) return false;
  const QByteArray path = file.toLocal8Bit();
  name.assign(path.constData(), static_cast<size_t>(path.size()));
  // A filter that is not found gives -1 + 1 = 0. If the result is fmtNone, the document keeps its
  // present format.
  const int f = SaveFilterIndexToFormat(static_cast<int>(filters.indexOf(selected)) + 1);
  format = f == fmtNone ? doc.Format : f;
  return true;
}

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

// Null both for a document that has no entry and for one whose sub-window has already been
// destroyed, since the map holds guarded pointers.
QWidget* TMainForm::DocumentWindow(const TDocument& doc) const {
  auto it = FWindows.find(&doc);
  return it != FWindows.end() ? it->second.data() : nullptr;
}

void TMainForm::DocumentAdded(TDocument& doc) {
  // The first window follows the option (maximized when there are no options); later ones follow
  // the state of the active window. This must be read before the new window is added and becomes
  // the active one.
  const bool maximise = !ActiveDocument() ? (FOptions ? FOptions->NewDocParams.Maximize : true)
                                          : FMdiArea->activeSubWindow()->isMaximized();
  auto* form = new TDocumentForm(doc, FOptions);
  ConnectEditing(*form, doc);
  QMdiSubWindow* sub = FMdiArea->addSubWindow(form);
  // Closing must not delete the sub-window; DocumentRemoved disposes of it once the form has let
  // go of the document.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->setMinimumSize(100, 100);
  FWindows[&doc] = sub;
  if (maximise)
    sub->showMaximized();
  else
    sub->show();
  FMdiArea->setActiveSubWindow(sub);
  form->setFocus();
}

// Typing and the editing keys of the window run operations on its document.
void TMainForm::ConnectEditing(TDocumentForm& form, TDocument& doc) {
  // The handlers keep a bare pointer to the document, so they must not run after it is gone.
  // FOverwrite belongs to the main window, so switching between insert and overwrite applies to
  // all documents at once.
  TDocumentController* c = form.Controller();
  if (!c) return;
  TDocument* d = &doc;
  c->HotkeyHandler = [this, d](const TKeyEvent& e) {
    const TEditKeyResult r = RunEditKey(*d, e.Key, e.Shift);
    // False tells the controller that the key was not used here; in that case nothing is
    // refreshed.
    if (r == ekNotMine) return false;
    if (r == ekToggleOverwrite) FOverwrite = !FOverwrite;
    RequestUpdate();
    return true;
  };
  c->CharHandler = [this, d](uint8_t ch) {
    RunTypedChar(*d, ch, FOverwrite);
    RequestUpdate();
  };
}

void TMainForm::ActivateDocument(TDocument& doc) {
  auto it = FWindows.find(&doc);
  if (it == FWindows.end() || !it->second) return;
  QMdiSubWindow* sub = it->second;
  // Restored first, as activating alone would leave the window an icon.
  if (sub->isMinimized()) sub->showNormal();
  FMdiArea->setActiveSubWindow(sub);
}

void TMainForm::DocumentRemoved(TDocument& doc) {
  auto it = FWindows.find(&doc);
  if (it == FWindows.end()) return;
  // A copy, because the erase below destroys the map's own pointer.
  QPointer<QMdiSubWindow> sub = it->second;
  FWindows.erase(it);
  if (!sub) return;
  // The form lets go of the document before the window is hidden and removed, so that no event on
  // the way reaches a document that is going away.
  if (auto* form = qobject_cast<TDocumentForm*>(sub->widget())) form->DetachDocument();
  sub->hide();
  FMdiArea->removeSubWindow(sub);
  // The call may come from an event of this very window; deletion waits until control is back in
  // the event loop.
  sub->deleteLater();
  RequestUpdate();
}

void TMainForm::DocumentsChanged() {
  const bool fullPaths = FOptions && FOptions->General.FullPaths;
  for (auto& [doc, sub] : FWindows) {
    if (!sub) continue;
    const QFontMetrics fm(sub->font());
    std::string caption = DisplayPath(
        doc->FileName, fullPaths, [&fm](std::string_view s) { return fm.horizontalAdvance(FromAnsi(std::string(s))); },
        300);
    // The marks wrap one another: a restored read-only document gets message 580 around its name
    // and then 660 around that. The name is shortened before this, so the marks are never cut off.
    if (doc->StateFlag(dsReadOnly)) caption = FormatMsg(580, caption);
    if (doc->StateFlag(dsFromTempCopy)) caption = FormatMsg(500, caption);
    if (doc->StateFlag(dsRestored)) caption = FormatMsg(660, caption);
    sub->setWindowTitle(FromAnsi(caption));
  }
  RequestUpdate();
}

// Takes the full path even for a file in the current folder, and measures it in the main window's
// font.
std::string TMainForm::ShortPathForMessage(const std::string& path, int maxWidth) {
  const QFontMetrics fm(font());
  return DisplayPath(path, true, [&fm](std::string_view s) { return fm.horizontalAdvance(FromAnsi(std::string(s))); },
                     maxWidth);
}

void TMainForm::OpenFiles(const QStringList& paths) {
  if (!FDispatcher) return;
  for (const QString& f : paths) {
    const QByteArray path = f.toLocal8Bit();
    // The first file that is refused ends the whole list.
    if (!FDispatcher->OpenFileOrPicture(std::string(path.constData(), static_cast<size_t>(path.size())))) break;
  }
}

bool TMainForm::CloseAllDocuments() {
  if (!FDispatcher) return true;
  // Asks about each document before closing any: a refusal at the third leaves the first two open.
  // The closing loop relies on CloseDocument lowering DocCount; it would not end otherwise.
  for (int32_t i = 0; i < FDispatcher->DocCount(); ++i)
    if (!FDispatcher->QueryClose(FDispatcher->GetDocs(i))) return false;
  while (FDispatcher->DocCount() > 0) FDispatcher->CloseDocument(FDispatcher->GetDocs(FDispatcher->DocCount() - 1));
  return true;
}

// ---- refresh ----

void TMainForm::RequestUpdate() {
  // Many requests within one event become a single refresh. If UpdateControls is called directly
  // in the meantime it clears the flag, and the queued call then does nothing.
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
  // Cleared before the early return; a request dropped during an emergency would otherwise block
  // all later ones.
  FUpdateRequested = false;
  if (FEmergency || FClosing) return;
  statusBar()->setVisible(StatusBarWanted());
  if (StatusBarWanted()) RefreshStatusBar();
  ShowStatusMode();
}

void TMainForm::RefreshStatusBar() {
  TDocument* doc = ActiveDocument();
  std::string flags = "000000";
  if (!doc) {
    // Panel 4 is left out because the icons get their text from the flags at the end.
    for (int i : {0, 1, 2, 3, 5}) FPanels[static_cast<size_t>(i)]->clear();
  } else {
    int32_t count = doc->PageCount();
    // While pages are still being built the count can fall back; the highest one seen is shown
    // instead. After 12 pages seen, a count of 9 still shows 12. Once all pages are built the true
    // count shows and the mark returns to 0.
    if (!doc->StateFlag(dsAllPagesBuilt)) count = std::max(count, FMaxPageCountSeen);
    FMaxPageCountSeen = doc->StateFlag(dsAllPagesBuilt) ? 0 : count;
    // Pages count from 0 and show from 1. A caret without a page counts as the first, and the
    // total is never shown below the current page.
    const int32_t page = doc->Caret.Page == NONE ? 0 : doc->Caret.Page;
    FPanels[0]->setText(FromAnsi(FormatMsg(1200, page + 1, std::max(count, page + 1))));
    std::string at;
    const TTextPos& c = doc->Caret;
    // The caret may have no line, or one that the paragraph's present layout lacks; the panel then
    // stays empty.
    if (!doc->HasSelection() && c.Line != NONE && c.Paragraph >= 0 && c.Paragraph < doc->ParagraphCount()) {
      const TParagraph& par = doc->GetParagraphs(c.Paragraph);
      if (c.Line >= 0 && c.Line < par.LineCount()) {
        const TParLine& line = par.GetLines(c.Line);
        const int32_t unit = TMeasurementsManager::CurrentUnit();
        // Screen dots to twips, 1440 to the inch: a line top of 48 at 96 dpi is 720. The column
        // counts from the line's start, so offset 25 in a line that begins at 20 shows as 6.
        const int32_t twips = MulDiv(line.Top, 1440, std::max(1, doc->ScreenDpi));
        at = FormatMsg(1220, TMeasurementsManager::ToDisplay(twips, unit) / 100.0,
                       std::string(TMeasurementsManager::UnitSuffix(unit)), c.Line + 1, c.Offset - line.FirstPos + 1);
      }
    }
    FPanels[1]->setText(FromAnsi(at));
    FPanels[2]->setText(doc->Modified ? FromAnsi(Msg(1320)) : QString());
    FPanels[3]->setText(FromAnsi(Msg(FOverwrite ? 1341 : 1340)));
    FPanels[5]->clear();  // the language coding comes with the keyboard-layout feature
    flags[0] = doc->StateFlag(dsUntitled) ? '1' : '0';
    // A restored document shows R in place of S, never both.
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
  FStatusStack = new QStackedWidget(bar);
  auto* panels = new QWidget(FStatusStack);
  auto* row = new QHBoxLayout(panels);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < kStatusPanelCount; ++i) {
    // Panel 4 is reachable in two ways: FIcons and FPanels[4] are the same widget.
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
  // The order matters: ShowStatusMode picks page 0 for the panels and page 1 for text, with or
  // without progress.
  FStatusStack->addWidget(panels);
  FStatusStack->addWidget(simple);
  bar->addWidget(FStatusStack, 1);
  ShowStatusMode();
}

void TMainForm::ShowStatusMode() {
  FStatusStack->setCurrentIndex(FStatusMode == smPanels ? 0 : 1);
  FProgress->setVisible(FStatusMode == smTextWithProgress && StatusBarWanted());
}

void TMainForm::SetStatusMode(int mode) {
  const int old = FStatusMode;
  FStatusMode = std::clamp(mode, 0, 2);
  ShowStatusMode();
  // Asked for only on a real change back to the panels, not when they were already showing.
  if (FStatusMode == smPanels && old != smPanels) RequestUpdate();
}

std::string TMainForm::GetStatusText() const { return ToAnsi(FSimpleText->text()); }

void TMainForm::SetStatusText(const std::string& text) {
  FSimpleText->setText(FromAnsi(text));
  // The label is as wide as its text, so the progress bar stands right behind it.
  FSimpleText->setFixedWidth(FSimpleText->fontMetrics().horizontalAdvance(FSimpleText->text()) + 2);
}

void TMainForm::SaveStatusBarState() {
  // Calls may nest: only the outermost one saves, and only the matching last restore puts the
  // state back.
  if (FSavedDepth++ > 0) return;
  FSavedMode = FStatusMode;
  // The text is kept for a plain message only; RestoreStatusBarState likewise sets it for smText
  // alone.
  FSavedText = FStatusMode == smText ? GetStatusText() : std::string();
}

void TMainForm::RestoreStatusBarState() {
  if (FSavedDepth == 0)
    RaiseInternalError("Trying to restore statusbar state when it wasn't saved", "TMainForm.RestoreStatusBarState");
  if (--FSavedDepth > 0) return;
  if (FSavedMode == smText) SetStatusText(FSavedText);
  SetStatusMode(FSavedMode);
}

void TMainForm::StartProgress(int64_t total, const std::string& text) {
  // The distance between two repaints, at least 1 so that StepProgress can divide by it. If
  // kProgressMax were 100, a total of 1010 would give a step of 10.
  FProgressStep = std::max<int64_t>(1, total / (kProgressMax + 1));
  FProgressLast = 0;
  // A message shown just before would otherwise end in the middle of the work and bring the panels
  // back.
  FStatusTimer->stop();
  SetStatusText(text);
  FProgress->setValue(0);
  SetStatusMode(smTextWithProgress);
  // Painted at once, since long work does not return to the event loop.
  FStatusStack->repaint();
}

void TMainForm::StepProgress(int64_t position) {
  // Cheap enough to call for each small advance. With a step of 10, position 25 sets the bar to 2
  // and remembers 20, so nothing more is painted before 30. A position that goes backwards is
  // ignored.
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
      // With the left edge at 2, x = 35 gives 33 / 15 = slot 2. Division rounds towards zero, so a
      // point just left of the edge would also give slot 0; hence the separate test of x below.
      const int slot = (x - FIcons->contentsRect().left()) / kIconSlotWidth;
      const QString flags = FIcons->text();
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
  // Has the same effect as the key that RunEditKey reports as ekToggleOverwrite.
  if (panel == 3) {
    FOverwrite = !FOverwrite;
    RequestUpdate();
  }
  // Panel 5 (the language coding) waits for the keyboard-layout feature.
}

// ---- timers and input ----

void TMainForm::LayoutTick() {
  // During a critical action the document may be half changed, so its layout must wait for a later
  // tick.
  if (FEmergency || FClosing || (FDispatcher && FDispatcher->InCriticalAction())) return;
  TDocument* doc = ActiveDocument();
  if (!doc) return;
  auto* form = qobject_cast<TDocumentForm*>(FMdiArea->activeSubWindow()->widget());
  const int32_t pages = doc->PageCount();
  const bool busy = form && form->ViewBusy();
  // The layout may use the status bar itself; a message showing now comes back afterwards. The
  // catch restores too, or the saved depth would stay raised and later saves would be skipped.
  SaveStatusBarState();
  try {
    // The idle time is a 64-bit count and is capped, not cut, to 32 bits.
    doc->LayoutTick(static_cast<int32_t>(std::min<int64_t>(IdleMs(), INT32_MAX)), busy);
  } catch (...) {
    RestoreStatusBarState();
    throw;
  }
  RestoreStatusBarState();
  if (doc->PageCount() != pages) RequestUpdate();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      // Only notes the input; the event goes on to its receiver unchanged.
      NoteUserInput();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- closing, dropping, tray ----

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FEmergency) {
    event->ignore();
    return;
  }
  if (FDispatcher) {
    // As in CloseAllDocuments, nothing is closed until every document has agreed.
    for (int32_t i = 0; i < FDispatcher->DocCount(); ++i)
      if (!FDispatcher->QueryClose(FDispatcher->GetDocs(i))) {
        event->ignore();
        return;
      }
  }
  // With the option on (and a tray to go to) the program hides in the tray instead of ending.
  if (FRunMode < 2 && FOptions && FOptions->General.MoveToSysTray && !FInTray &&
      QSystemTrayIcon::isSystemTrayAvailable() && !(FOtherCopyInTray && FOtherCopyInTray())) {
    // The documents agreed above, so they are closed without asking again. Ignoring the event
    // keeps the program running behind its tray icon.
    MinimizeToTray(true);
    event->ignore();
    return;
  }
  // Set before the documents go, so that timers and queued refreshes leave the window alone from
  // here on.
  FClosing = true;
  if (FDispatcher)
    while (FDispatcher->DocCount() > 0) FDispatcher->CloseDocument(FDispatcher->GetDocs(FDispatcher->DocCount() - 1));
  event->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  // The drop is answered first and the files open from the event loop, so the program dragged from
  // does not wait for the opening or its questions.
  event->acceptProposedAction();
  // Until text and pictures can be inserted, each dropped file opens as a document.
  QTimer::singleShot(0, this, [this, files] { OpenFiles(files); });
}

void TMainForm::MinimizeToTray(bool closeDocuments) {
  if (FInTray) return;
  // Closes without asking, so a caller that passes true must have had QueryClose agree for each
  // document, as closeEvent does.
  if (closeDocuments && FDispatcher)
    while (FDispatcher->DocCount() > 0) FDispatcher->CloseDocument(FDispatcher->GetDocs(FDispatcher->DocCount() - 1));
  UpdateControls();
  // Icon and menu are made at the first use, then only hidden and shown again.
  if (!FTray) {
    FTray = new QSystemTrayIcon(this);
    FTray->setIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : windowIcon());
    auto* menu = new QMenu(this);
    menu->addAction(tr("&Restore"), this, &TMainForm::RestoreFromTray);
    menu->addAction(tr("E&xit"), this, [this] {
      RestoreFromTray();
      close();
    });
    FTray->setContextMenu(menu);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) RestoreFromTray();
    });
  }
  FTray->setToolTip(QApplication::applicationDisplayName());
  FTray->show();
  hide();
  FInTray = true;
}

void TMainForm::RestoreFromTray() {
  // Does nothing outside the tray, so RestoreAndBringToFront can call it in any state.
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
  if (FDispatcher && FDispatcher->DocCount() == 0 && (!FOptions || FOptions->General.NewDocAtStartUp))
    QTimer::singleShot(0, this, [this] {
      // Checked again, because a file may have been opened between the request and this event.
      if (FDispatcher && FDispatcher->DocCount() == 0)
        FDispatcher->NewDocument(FOptions ? FOptions->General.DefDocTemplates.DefDocFmt : fmtRtf);
    });
}

bool TMainForm::CanTakeDocuments() {
  return isEnabled() && FDispatcher && FDispatcher->DocCount() < TDocDispatcher::kMaxOpenDocuments &&
         !FDispatcher->InCriticalAction() && !QApplication::activeModalWidget();
}

void TMainForm::OpenHandedFileLater(const std::string& path, int delayMs) {
  // Each retry is a new single shot with its own copy of the path, every 200 ms until the running
  // open is done. The file is dropped if the window closes meanwhile.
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
  // True means that the file was accepted, not that it has been opened.
  return true;
}

// Here 2 means in the tray, unlike the stored window options, where 2 means maximized.
int32_t TMainForm::WindowState() { return FInTray ? 2 : isMinimized() ? 1 : 0; }

void TMainForm::MinimizeApplication() { showMinimized(); }

void TMainForm::BackToTray() {
  // If another copy already sits in the tray, this one closes; otherwise it hides with its
  // documents still open. Without a tray the window stays as it is.
  if (FOtherCopyInTray && FOtherCopyInTray())
    QTimer::singleShot(0, this, &QWidget::close);
  else if (QSystemTrayIcon::isSystemTrayAvailable())
    MinimizeToTray(false);
}

// ---- exceptions ----

void TMainForm::HandleException(const std::string& text) {
  // An error raised while an emergency is handled, for instance out of one of its message boxes,
  // must not start a second one.
  if (FEmergency) return;
  TDocument* doc = FDispatcher && FDispatcher->InCriticalAction() ? FDispatcher->CriticalDocument() : nullptr;
  // No critical action, or its document is already closed: the message is enough, and the program
  // goes on with its documents.
  if (!doc || !FDispatcher->IsOpen(doc)) {
    if (FDispatcher) FDispatcher->ResetCriticalActions();
    ShowError(FormatMsg(430, text));
    return;
  }
  // A multi-step change failed half-way: the document cannot be trusted any more.
  FEmergency = true;
  const Qt::WindowStates state = windowState();
  try {
    doc->ClearLayout();
  } catch (...) {
  }
  showMinimized();
  // Copied, as the name is needed in messages and for the save while the document is on its way
  // out.
  const std::string name = doc->FileName;
  ShowError(FormatMsg(3780, text, name));
  if (doc->Modified && !doc->StateFlag(dsClippyBank) &&
      ShowMessageBox(FormatMsg(3800, name), mtError, mbYesNoSet) == mrYes) {
    // Never over an existing file; a failure is told, not ignored.
    const int32_t format = CanSaveFormat(doc->Format) ? doc->Format : fmtRtf;
    // The callback turns any result but srDone into an exception, which is how EmergencySave
    // learns that a path failed. A format that cannot be written falls back to RTF.
    const TEmergencySaveResult saved = EmergencySave(name, [&](const std::string& path) {
      if (SaveDocumentCopy(*doc, FDispatcher->Context(), path, format) != srDone) throw EQuillmar(path);
    });
    if (!saved.Saved) ShowError(FormatMsg(430, saved.Error.empty() ? saved.Path : saved.Error));
  }
  try {
    // Closing a damaged document may throw as well; that is swallowed so that the resets below are
    // reached and the window comes back.
    FDispatcher->CloseDocument(*doc);
  } catch (...) {
  }
  FDispatcher->ResetCriticalActions();
  FEmergency = false;
  setWindowState(state);
  show();
  RequestUpdate();
}

}  // namespace qm
