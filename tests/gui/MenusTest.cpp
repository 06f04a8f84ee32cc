// The menus of the main window: the recent documents, popup menus by name, the view toggles and
// the window commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QDialog>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <set>

#include "editing/EditCommands.h"
#include "engine/ModelChecker.h"
#include "formats/OpenSave.h"
#include "platform/Mail.h"
#include "gui/QtText.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/MenuResources.h"
#include "base/ResConst.h"
#include "gui/Application.h"
#include "gui/Menus.h"
#include "tests/gui/MainWindowFixture.h"

namespace qm {
namespace {

// Reduces menus and menu resources to sets of command ids, so that the two can be compared
// whatever their order, captions or nesting.
class MenusTest : public test::TMainWindowFixture {
protected:
  // Takes a position in the menu bar, counted from 0. The result is null both past the last menu
  // and for an entry that has no submenu.
  QMenu* TopMenu(int index) {
    const QList<QAction*> tops = Main->menuBar()->actions();
    return index < tops.size() ? tops[index]->menu() : nullptr;
  }
  // Walks the submenus recursively. Actions without data, such as separators, add nothing, and an
  // id that occurs twice counts once.
  static std::set<int32_t> CommandsOf(QMenu* menu) {
    std::set<int32_t> ids;
    for (QAction* a : menu->actions()) {
      if (a->menu())
        for (int32_t id : CommandsOf(a->menu())) ids.insert(id);
      if (a->data().isValid()) ids.insert(a->data().toInt());
    }
    return ids;
  }
  // Adds to ids without clearing it, which lets the recursion gather all levels in one set.
  static void CollectCommands(const std::vector<TMenuItem>& items, std::set<int32_t>& ids) {
    for (const TMenuItem& item : items) {
      CollectCommands(item.Items, ids);
      // Left out are ids that are not positive, the place ids from cmFirstPlace to cmLastPlace,
      // separators, and items with children, whose own items the recursive call has already
      // collected.
      if (item.Command > 0 && !(item.Command >= cmFirstPlace && item.Command <= cmLastPlace) && !item.IsSeparator() &&
          item.Items.empty())
        ids.insert(item.Command);
    }
  }
};

TEST_F(MenusTest, SavedDocumentsJoinTheRecentListAndReopenFromIt) {
  QMenu* file = TopMenu(0);
  ASSERT_NE(file, nullptr);
  QAction* recentPlace = FindPlace(file, cmPlaceRecentDocuments);
  ASSERT_NE(recentPlace, nullptr);
  QMenu* recent = recentPlace->menu();
  // The signal is emitted by hand because the menu is brought up to date when it is about to open;
  // this way it need not be shown.
  emit file->aboutToShow();
  EXPECT_FALSE(recentPlace->isVisible());  // nothing remembered yet

  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& doc = Disp->GetDocs(0);
  // The ampersand is there on purpose: Qt reads a single one in a menu text as the mark of an
  // access key, so the item must double it, while the window title keeps it single.
  const std::string path = Dir / "kept & sound.rtf";
  // Saving with the dispatcher's own file state and context is what puts the path on the recent
  // list.
  ASSERT_EQ(SaveDocumentAs(doc, Disp->FileState(doc), Disp->Context(), path, fmtRtf), srDone);
  ASSERT_EQ(Disp->MemorizedDocCount(), 1);
  EXPECT_EQ(Main->DocumentWindow(doc)->windowTitle().toStdString().find("kept & sound.rtf") != std::string::npos, true);

  Disp->CloseDocument(doc);
  // The list is filled again at this point, while recentPlace and recent must stay the same
  // objects, since the test goes on using them.
  emit file->aboutToShow();
  EXPECT_TRUE(recentPlace->isVisible());
  // value(0) gives null for an empty list, where operator[] would not be allowed.
  QAction* item = recent->actions().value(0);
  ASSERT_NE(item, nullptr);
  EXPECT_NE(item->text().indexOf(QStringLiteral("kept && sound.rtf")), -1) << item->text().toStdString();
  item->trigger();
  ASSERT_EQ(Disp->DocCount(), 1);
  EXPECT_EQ(Disp->GetDocs(0).FileName, path);

  // Remove All empties the list and hides the submenu.
  Main->RunCommand(cmRemoveAllRecentDocs);
  // Whether the submenu shows is decided again when the File menu opens, so the signal is needed
  // before the check.
  emit file->aboutToShow();
  EXPECT_EQ(Disp->MemorizedDocCount(), 0);
  EXPECT_FALSE(recentPlace->isVisible());
}

TEST_F(MenusTest, PopupMenusByNameCarryTheirResourceItems) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  for (const char* name : {"SYSTRAYMENU", "STATUSBARMENU", "DOCUMENTBARMENU", "DOCUMENTMENU", "HORSCROLLBARMENU",
                           "VERSCROLLBARMENU", "CLIPBOARDMENU", "OBJECTMENU", "OPENDOCUMENT", "SAVEDOCAS", "SAVESELAS",
                           "INSERTFILE", "INSERTPICTURE", "FIND", "REPLACE", "RULERMENU", "TEXTFORMATMENU",
                           "TOOLBARMENU"}) {
    QMenu* menu = Main->PopupMenu(name);
    ASSERT_NE(menu, nullptr) << name;
    std::set<int32_t> expected;
    // The expected ids are read from the resource itself, so a changed menu resource needs no
    // change here.
    CollectCommands(LoadMenuResource(name), expected);
    EXPECT_EQ(CommandsOf(menu), expected) << name;
    // A second request must return the same object, not a new menu with equal items.
    EXPECT_EQ(Main->PopupMenu(name), menu) << "built once";
  }
  EXPECT_EQ(Main->PopupMenu("NOSUCHMENU"), nullptr);

  // Items follow the rules when the menu opens; view toggles are never checked in popups.
  QMenu* status = Main->PopupMenu("STATUSBARMENU");
  emit status->aboutToShow();
  for (QAction* a : status->actions()) {
    // A new document starts in insert mode, so this item is checked.
    if (a->data().toInt() == cmInsertMode) {
      EXPECT_TRUE(a->isChecked());
    }
    if (a->data().toInt() == cmStatusBar) {
      EXPECT_TRUE(a->isEnabled());
      EXPECT_FALSE(a->isChecked());
    }
  }

  // The document's context menu: the text-format items, a line, the clipboard items.
  Main->PopupMenus({"TEXTFORMATMENU", "CLIPBOARDMENU"}, QPoint(100, 100));
  QApplication::processEvents();
  QMenu* shown = nullptr;
  // The combined menu has no name to ask for; it is found as the visible menu among the children
  // of the window.
  for (QMenu* m : Main->findChildren<QMenu*>())
    if (m->isVisible()) shown = m;
  ASSERT_NE(shown, nullptr);
  const QList<QAction*> items = shown->actions();
  const qsizetype textItems = Main->PopupMenu("TEXTFORMATMENU")->actions().size();
  // One more than the two menus together: the separator, which stands at index textItems, right
  // after the last text-format item.
  ASSERT_EQ(items.size(), textItems + 1 + Main->PopupMenu("CLIPBOARDMENU")->actions().size());
  EXPECT_TRUE(items[textItems]->isSeparator());
  EXPECT_EQ(items.front()->data().toInt(), cmCopyFontFormat);
  shown->close();
}

TEST_F(MenusTest, StatusBarScrollBarsAndHideAllToggle) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  // The form is needed to look at its scroll bars, and its window gets the focus so that the
  // commands apply to it.
  TDocumentForm* form = FocusWindowOf(Disp->GetDocs(0));
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Main->statusBar()->isVisible());

  Main->RunCommand(cmStatusBar);
  EXPECT_FALSE(Main->statusBar()->isVisible());
  // The command also changes the stored option, not just the widget.
  EXPECT_FALSE(Options.View.Profile.StatusBar);
  Main->RunCommand(cmStatusBar);
  EXPECT_TRUE(Main->statusBar()->isVisible());

  ASSERT_TRUE(form->HorScrollBar()->isVisible());
  Main->RunCommand(cmHorzScrollBar);
  EXPECT_FALSE(form->HorScrollBar()->isVisible());
  // Each scroll bar has its own switch, so the vertical one must stay.
  EXPECT_TRUE(form->VerScrollBar()->isVisible());
  EXPECT_EQ(CommandManager().GetState(cmHorzScrollBar), csOff);
  Main->RunCommand(cmHorzScrollBar);
  EXPECT_TRUE(form->HorScrollBar()->isVisible());

  // "Hide All": no menu bar, status bar or scroll bars; Esc in the main window ends it.
  Main->RunCommand(cmHideAll);
  EXPECT_FALSE(Main->menuBar()->isVisible());
  EXPECT_FALSE(Main->statusBar()->isVisible());
  EXPECT_FALSE(form->VerScrollBar()->isVisible());
  // While everything is hidden, the single toggle for the status bar is not available.
  EXPECT_FALSE(CommandManager().IsEnabled(cmStatusBar));
  // Sent straight to the main window, as there is no visible menu left to end the mode from.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(Main.get(), &esc);
  EXPECT_TRUE(Main->menuBar()->isVisible());
  EXPECT_TRUE(form->VerScrollBar()->isVisible());
}

TEST_F(MenusTest, WindowCommands) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  QMdiArea* area = Main->MdiArea();
  ASSERT_EQ(area->subWindowList().size(), 3);

  Main->RunCommand(cmWindow1);  // Alt+1: the first document
  EXPECT_EQ(Main->ActiveDocument(), &Disp->GetDocs(0));
  EXPECT_FALSE(CommandManager().IsEnabled(cmWindow4));  // no fourth document

  // There is something to undo only after cmMinimizeAll, so the command starts out disabled.
  EXPECT_FALSE(CommandManager().IsEnabled(cmUndoMinimizeAll));
  Main->RunCommand(cmMinimizeAll);
  for (QMdiSubWindow* sub : area->subWindowList()) EXPECT_TRUE(sub->isMinimized());
  EXPECT_TRUE(CommandManager().IsEnabled(cmUndoMinimizeAll));
  Main->RunCommand(cmUndoMinimizeAll);
  for (QMdiSubWindow* sub : area->subWindowList()) EXPECT_FALSE(sub->isMinimized());

  // Makes a known window active before it is maximised; number 3 is index 2.
  Main->RunCommand(cmWindow3);
  ASSERT_EQ(Main->ActiveDocument(), &Disp->GetDocs(2));
  Main->RunCommand(cmMaximizeWindow);
  EXPECT_TRUE(area->activeSubWindow()->isMaximized());
  // Names the document the rules are to be asked for. It stays set until it is cleared, and it
  // points to a document of this test, so it must not be left behind.
  CommandManager().SetTargetOverride(Main->ActiveDocument());
  EXPECT_FALSE(CommandManager().IsEnabled(cmMaximizeWindow));
  EXPECT_TRUE(CommandManager().IsEnabled(cmRestoreWindow));
  CommandManager().ClearTargetOverride();
}

TEST_F(MenusTest, ChordCtrlKThenWShowsTheStatistics) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& doc = Disp->GetDocs(0);
  // Four words and two full stops give the counts of 4 and 2 expected below.
  ASSERT_TRUE(TypeText(doc, "One two three. Four."));
  TDocumentForm* form = FocusWindowOf(doc);
  ASSERT_NE(form, nullptr);
  // Ctrl+K is only the first half of the chord and must show nothing; the W that completes it
  // comes without Ctrl.
  QTest::keyClick(form, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(Boxes.Calls.empty());
  QTest::keyClick(form, Qt::Key_W);
  EXPECT_TRUE(Shown("Word count: 4")) << (Boxes.Calls.empty() ? "" : Boxes.Calls.back().Text);
  EXPECT_TRUE(Shown("Sentence count: 2"));
  EXPECT_EQ(ApplicationTitle(), Msg(100));  // named "Document Statistics" only while shown
}

TEST_F(MenusTest, AccessKeysFollowTheKeyInACyrillicLayout) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocumentForm* form = FocusWindowOf(Disp->GetDocs(0));
  ASSERT_NE(form, nullptr);
  QMenu* view = TopMenu(2);
  ASSERT_NE(view, nullptr);
  // Alt with the key of V (Cyrillic "em", X key code 55) opens the View menu.
  QKeyEvent altV(QEvent::KeyPress, 0x41C, Qt::AltModifier, 55, 0, 0x08, QString(QChar(0x43C)));
  // The event goes to the document form, which has the focus, and still has to reach the menu bar.
  QApplication::sendEvent(form, &altV);
  EXPECT_EQ(Main->menuBar()->activeAction(), view->menuAction());
  // In the open menu the key of S (Cyrillic "yeru", 39) chooses "Special Symbols".
  QAction* special = nullptr;
  for (QAction* a : view->actions())
    if (a->data().toInt() == cmSpecialSymbols) special = a;
  ASSERT_NE(special, nullptr);
  bool triggered = false;
  QObject::connect(special, &QAction::triggered, [&triggered] { triggered = true; });
  QKeyEvent s(QEvent::KeyPress, 0x42B, Qt::NoModifier, 39, 0, 0, QString(QChar(0x44B)));
  // This one goes to the open menu.
  QApplication::sendEvent(view, &s);
  EXPECT_TRUE(triggered);
  view->close();
}

// Records the files it is asked to send. The list belongs to the test, because the sender itself
// is handed over to the main window.
class TFakeMail : public IMailSender {
public:
  // Keeps a reference, so the list must exist for as long as files may be sent.
  explicit TFakeMail(std::vector<std::string>& sent) : FSent(sent) {}
  bool SendFiles(const std::vector<std::string>& files) override {
    // The files are recorded even when the sending is to fail, which lets a test read them
    // afterwards.
    FSent.insert(FSent.end(), files.begin(), files.end());
    return !Fails;
  }
  bool Fails = false;

private:
  std::vector<std::string>& FSent;
};

// Every command the main window enables runs with its real handler: dialogs that come up are
// cancelled, questions get their default answer, and the documents stay sound.
TEST_F(MenusTest, EveryEnabledCommandRunsInTheMainWindow) {
  std::vector<std::string> mailed;
  Main->SetMailSender(std::make_unique<TFakeMail>(mailed));
  // Commands that work with templates stay inside the test folder this way.
  Disp->SetTemplatesFolder(Dir / "templates/");
  QTimer closer;
  closer.setInterval(20);
  // A modal dialog runs its own event loop, in which this timer keeps firing; rejecting the dialog
  // there lets the RunCommand that opened it return.
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
  });
  closer.start();
  auto openFixture = [this] {
    ASSERT_TRUE(Disp->NewDocument(fmtRtf));
    // A new document is added at the end of the list.
    TDocument& doc = Disp->GetDocs(Disp->DocCount() - 1);
    ASSERT_TRUE(TypeText(doc, "First line of text.\rSecond, longer line of text with words."));
    FocusWindowOf(doc);
  };
  // Two documents, so that a command such as cmOtherWindow has a window to go to.
  openFixture();
  openFixture();
  std::set<int32_t> ran;
  for (const TCommandInfo& c : CommandTable()) {
    // Exit ends the window; the tray needs a system tray; data commands need their data.
    if (c.Id == cmExit || c.Id == cmMinimizeToTray || c.Id == cmRestoreFromTray || c.Id >= cmFirstDataCommand) continue;
    // An earlier command may have closed the last document, and the commands after it need one.
    if (Disp->DocCount() == 0) openFixture();
    // The rules are asked with the active document as target, but the override is cleared before
    // the command runs, so the command has to find its target itself.
    CommandManager().SetTargetOverride(Main->ActiveDocument());
    const bool enabled = CommandManager().IsEnabled(c.Id);
    CommandManager().ClearTargetOverride();
    if (!enabled) continue;
    Main->RunCommand(c.Id);
    // Work that the command has put off must be done before the documents are checked.
    QApplication::processEvents();
    ran.insert(c.Id);
    // An empty result means that the document is sound; otherwise the finding is printed with the
    // id of the command that ran last.
    for (int32_t i = 0; i < Disp->DocCount(); ++i) ASSERT_EQ(CheckDocument(Disp->GetDocs(i)), "") << c.Id;
  }
  // The frame's own commands were among them.
  const int32_t frameCommands[] = {cmNewDoc,         cmCreateFromTemplate, cmDocumentTemplates, cmCloseDoc,
                                   cmCloseAllDocs,   cmSaveDoc,            cmSaveDocAs,         cmSaveAsTemplate,
                                   cmSaveAllDocs,    cmEmailDoc,           cmEmailAllDocs,      cmDocStatistics,
                                   cmHorzScrollBar,  cmStatusBar,          cmHideAll,           cmMinimizeAll,
                                   cmOtherWindow,    cmWindow1};
  // Disabled commands are skipped silently above, so without this list the test would pass even if
  // hardly anything had run.
  for (int32_t id : frameCommands) EXPECT_TRUE(ran.count(id)) << id;
  EXPECT_FALSE(mailed.empty());
}

TEST_F(MenusTest, MailFailureIsTold) {
  std::vector<std::string> mailed;
  auto mail = std::make_unique<TFakeMail>(mailed);
  // Has to be set before the move, after which mail is null.
  mail->Fails = true;
  Main->SetMailSender(std::move(mail));
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  ASSERT_TRUE(TypeText(Disp->GetDocs(0), "Unsaved words"));
  Main->RunCommand(cmEmailDoc);
  ASSERT_EQ(mailed.size(), 1u);
  // The document was never saved by the user, so its text can be in the file only if it was
  // written out for the mail.
  EXPECT_NE(test::ReadAll(mailed[0]).find("Unsaved words"), std::string::npos);  // a copy of the current state
  EXPECT_TRUE(Shown("Error sending documents by Email"));
}

}  // namespace
}  // namespace qm
