/*
 * Answers each colour request from the application palette, read anew on every call so that a
 * palette change shows at the next request, and uses the active group even while the window is
 * inactive.
 */
#include "gui/QtSystemColors.h"

#include <QApplication>
#include <QPalette>

namespace qm {

TColorRef TQtSystemColors::SystemColor(TSystemColor color) const {
  const QPalette palette = QApplication::palette();
  QColor c;
  switch (color) {
    case scWindowText: c = palette.color(QPalette::Active, QPalette::Text); break;
    case scWindow: c = palette.color(QPalette::Active, QPalette::Base); break;
    case scAppWorkspace: c = palette.color(QPalette::Active, QPalette::Dark); break;
    case scButtonFace: c = palette.color(QPalette::Active, QPalette::Button); break;
    case scButtonShadow: c = palette.color(QPalette::Active, QPalette::Mid); break;
    // The count is no real colour, so the fixed table answers it.
    case scSystemColorCount: return FixedSystemColors().SystemColor(color);
  }
  return RGBColor(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
}

}  // namespace qm
