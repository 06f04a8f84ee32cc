// TMainForm: the program's MDI frame window.
#pragma once

#include <QMainWindow>

class QMdiArea;

namespace qm {

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget* parent = nullptr);

  QMdiArea* MdiArea() const { return FMdiArea; }

private:
  QMdiArea* FMdiArea;
};

}  // namespace qm
