// Qt menus built from the menu resources. Every item with a command runs it through a callback;
// submenu headers and separators with place ids (cmFirstPlace..cmLastPlace, cmPlaceWindowList) keep
// the id so that generated items (recent documents, templates, the window list) can be put there.
#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/MenuResources.h"

class QAction;
class QMenu;
class QWidget;

namespace qm {

// Action property naming the place id of a separator or submenu header.
inline constexpr const char* kMenuPlaceProperty = "qmPlace";
// Action property marking generated items (removed when the list is rebuilt).
inline constexpr const char* kGeneratedProperty = "qmGenerated";

// Appends the items to the menu; items with a command get the caption with its hotkey text.
void FillMenu(QMenu* menu, const std::vector<TMenuItem>& items, const std::function<void(int32_t)>& run);

// The action of a separator or submenu header with that place id, searched depth-first; owner
// receives the menu that holds it.
QAction* FindPlace(QMenu* menu, int32_t place, QMenu** owner = nullptr);

// What the menu rules read besides the command manager.
struct TMenuContext {
  bool MainMenu = true;        // checks of the view toggles show only in the main menu
  bool InsertMode = true;      // cmInsertMode
  int32_t DocumentCount = 0;   // open documents
  int32_t ActiveIndex = -1;    // the active document's place in the list
  bool HasTarget = false;      // a target document
  bool PictureHistory = false; // the insert-picture folder history is not empty
  bool CustomCodings = false;  // custom text codings are installed
  bool TrayMenu = false;       // the system-tray menu (cmRestoreFromTray is the default item)
  int32_t DefaultTemplateItem = 0;  // the generated template item shown bold
};

// Enables, checks, shows and names the items of the menu (recursively) by the command rules.
void UpdateMenuItems(QMenu* menu, const TMenuContext& context);

// Removes the generated items of a menu (not of its submenus).
void RemoveGeneratedItems(QMenu* menu);
// Inserts a generated item before `before` (appends when null); "&" in the text is doubled
// unless literal is false.
QAction* InsertGeneratedItem(QMenu* menu, QAction* before, const QString& text, bool literal);

// A temporary menu made of the items of several menus with separators between them, shown at a
// screen point (the items stay owned by their menus; the caller updates them first).
void PopupCombined(QWidget* parent, const std::vector<QMenu*>& menus, const QPoint& globalPos);

}  // namespace qm
