/*
 * Builds Qt menus from trees of resource items and keeps them in step with the commands. FillMenu
 * leaves an id on the actions, as data for a command and as a property for a place, and
 * UpdateMenuItems reads those ids back to decide what to enable, check, show or rename. Lists that
 * change at run time are rebuilt by removing the actions marked as generated, finding their place
 * and inserting new ones before or under it. PopupCombined only borrows actions from menus already
 * filled.
 */
#include "gui/Menus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "editing/OperationManager.h"
#include "engine/Document.h"
#include "gui/QtText.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/HotKeys.h"

namespace qm {

namespace {

bool IsPlace(int32_t id) { return (id >= cmFirstPlace && id <= cmLastPlace) || id == cmPlaceWindowList; }

// View toggles whose check marks show only in the main menu.
bool MainMenuOnlyCheck(int32_t id) {
  switch (id) {
    case cmSpecialSymbols:
    case cmPageMarginBorders:
    case cmRuler:
    case cmHorzScrollBar:
    case cmVertScrollBar:
    case cmDocumentBar:
    case cmStatusBar: return true;
    default: return false;
  }
}

void SetDefault(QAction* a, bool on) {
  QFont f = a->font();
  if (f.bold() == on) return;
  f.setBold(on);
  a->setFont(f);
}

// Places and window numbers are settled from the context alone and return early. Other commands
// take their state from the command manager first, and the switch then adds the rules of single
// commands.
void UpdateAction(QAction* a, int32_t id, const TMenuContext& c) {
  TCommandManager& m = CommandManager();
  if (IsPlace(id)) {
    if (id == cmPlaceWindowList) a->setVisible(c.HasTarget);
    if (id == cmPlacePictureHistory || id == cmPlacePictureHistoryEnd) a->setVisible(c.PictureHistory);
    return;
  }
  if (id >= cmWindow1 && id <= cmWindow9) {
    // Window numbers are compared as zero-based indexes: with three documents the first three
    // entries are enabled, and an ActiveIndex of -1 checks none.
    a->setEnabled(id - cmWindow1 < c.DocumentCount);
    a->setCheckable(true);
    a->setChecked(id - cmWindow1 == c.ActiveIndex);
    return;
  }
  // Generated items outside the new-document range keep the state given by the code that inserted
  // them.
  if (a->property(kGeneratedProperty).toBool() && (id < cmFirstNewDocumentItem || id > cmLastNewDocumentItem)) return;
  a->setEnabled(m.IsEnabled(id));
  bool checked = false;
  if (id == cmInsertMode)
    checked = c.InsertMode;
  else if (!(MainMenuOnlyCheck(id) && !c.MainMenu))
    checked = m.GetState(id) == csOn;
  // An item turns checkable the first time it is checked and stays so, which lets a later update
  // clear the mark. One that was never checked gets no check box.
  if (checked || a->isCheckable()) {
    a->setCheckable(true);
    a->setChecked(checked);
  }
  switch (id) {
    case cmOtherWindow:
      // Index 9 is the tenth document, the first one beyond the numbered entries.
      a->setVisible(c.HasTarget && c.DocumentCount > 9);
      a->setCheckable(true);
      a->setChecked(c.ActiveIndex >= 9);
      break;
    case cmChangeTextCoding: a->setVisible(c.CustomCodings); break;
    case cmRemoveObsoletePictureFolders:
    case cmRemoveAllPictureFolders: a->setVisible(c.PictureHistory); break;
    case cmPictureFormat: SetDefault(a, !c.MainMenu); break;
    case cmRestoreFromTray: SetDefault(a, c.TrayMenu); break;
    case cmUndo:
    case cmRedo: {
      TDocument* doc = m.TargetDocument();
      const TOperationManager* ops = doc ? OperationManagerOf(*doc) : nullptr;
      // Without a target document the item keeps its last caption.
      if (ops)
        a->setText(FromAnsi(HotKeys().CaptionWithKey(id, id == cmUndo ? ops->UndoCaption() : ops->RedoCaption())));
      break;
    }
    default:
      if (id >= cmFirstNewDocumentItem && id <= cmLastNewDocumentItem) SetDefault(a, id == c.DefaultTemplateItem);
      break;
  }
}

}  // namespace

void FillMenu(QMenu* menu, const std::vector<TMenuItem>& items, const std::function<void(int32_t)>& run) {
  for (const TMenuItem& item : items) {
    if (!item.Items.empty()) {
      QMenu* sub = menu->addMenu(FromAnsi(item.Caption));
      if (item.Command != 0) sub->menuAction()->setProperty(kMenuPlaceProperty, item.Command);
      FillMenu(sub, item.Items, run);
    } else if (item.IsSeparator()) {
      QAction* a = menu->addSeparator();
      if (item.Command != 0) a->setProperty(kMenuPlaceProperty, item.Command);
    } else if (IsPlace(item.Command)) {
      // An empty submenu header: a place for generated items.
      QMenu* sub = menu->addMenu(FromAnsi(item.Caption));
      sub->menuAction()->setProperty(kMenuPlaceProperty, item.Command);
    } else if (item.Command != 0) {
      QAction* a = menu->addAction(FromAnsi(HotKeys().CaptionWithKey(item.Command, item.Caption)));
      a->setData(item.Command);
      const int32_t id = item.Command;
      // The menu is the connection's context, so the connection ends with it. The callback and the
      // id are captured by value because the item list may not outlive this call.
      QObject::connect(a, &QAction::triggered, menu, [run, id] { run(id); });
    } else {
      menu->addAction(FromAnsi(item.Caption))->setEnabled(false);
    }
  }
}

QAction* FindPlace(QMenu* menu, int32_t place, QMenu** owner) {
  for (QAction* a : menu->actions()) {
    // An action without the property reads as 0, so the place searched for must not be 0.
    if (a->property(kMenuPlaceProperty).toInt() == place) {
      if (owner) *owner = menu;
      return a;
    }
    if (a->menu())
      if (QAction* found = FindPlace(a->menu(), place, owner)) return found;
  }
  return nullptr;
}

void UpdateMenuItems(QMenu* menu, const TMenuContext& context) {
  for (QAction* a : menu->actions()) {
    const QVariant place = a->property(kMenuPlaceProperty);
    if (place.isValid()) UpdateAction(a, place.toInt(), context);
    if (a->menu()) {
      UpdateMenuItems(a->menu(), context);
      // A submenu header is handled through its place id only; its data is not looked at.
      continue;
    }
    if (a->data().isValid()) UpdateAction(a, a->data().toInt(), context);
  }
}

void RemoveGeneratedItems(QMenu* menu) {
  // actions() returns the list by value, so removing from the menu does not disturb the loop.
  for (QAction* a : menu->actions())
    if (a->property(kGeneratedProperty).toBool()) {
      menu->removeAction(a);
      // Deletion waits for the event loop, so a list can be rebuilt while one of its own actions
      // is still being triggered.
      a->deleteLater();
    }
}

QAction* InsertGeneratedItem(QMenu* menu, QAction* before, const QString& text, bool literal) {
  QString caption = text;
  if (literal) caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  auto* a = new QAction(caption, menu);
  a->setProperty(kGeneratedProperty, true);
  menu->insertAction(before, a);
  return a;
}

void PopupCombined(QWidget* parent, const std::vector<QMenu*>& menus, const QPoint& globalPos) {
  // The previous temporary menu goes first.
  static QPointer<QMenu> previous;
  // The pointer is null if the menu has already deleted itself on closing, and deleting null does
  // nothing.
  delete previous.data();
  auto* combined = new QMenu(parent);
  combined->setAttribute(Qt::WA_DeleteOnClose);
  previous = combined;
  bool first = true;
  for (QMenu* menu : menus) {
    if (!menu) continue;
    if (!first) combined->addSeparator();
    first = false;
    // Adding an existing action does not change its parent, so deleting the combined menu leaves
    // it alive.
    for (QAction* a : menu->actions()) combined->addAction(a);
  }
  combined->popup(globalPos);
}

}  // namespace qm
