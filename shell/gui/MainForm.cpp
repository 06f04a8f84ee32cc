#include "shell/gui/MainForm.h"

#include <QMdiArea>

#include "shell/Options.h"

namespace qm {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), FMdiArea(new QMdiArea(this)) {
  setCentralWidget(FMdiArea);
}

void TMainForm::ApplyWindowOptions(const TMainWindowOptions& o) {
  setGeometry(o.X, o.Y, o.Cx, o.Cy);
  setWindowState(o.State == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TMainForm::StoreWindowOptions(TMainWindowOptions& o) const {
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  o.X = r.x();
  o.Y = r.y();
  o.Cx = r.width();
  o.Cy = r.height();
  o.State = isMaximized() ? 2 : 0;
}

}  // namespace qm
