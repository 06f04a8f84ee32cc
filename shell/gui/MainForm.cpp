#include "shell/gui/MainForm.h"

#include <QMdiArea>

namespace qm {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), FMdiArea(new QMdiArea(this)) {
  setCentralWidget(FMdiArea);
  setWindowTitle(QStringLiteral("Quillmar 1.0"));
  resize(800, 600);
}

}  // namespace qm
