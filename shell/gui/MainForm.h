// TMainForm: the program's MDI frame window.
#pragma once

#include <QMainWindow>

class QMdiArea;

namespace qm {

struct TMainWindowOptions;

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget* parent = nullptr);

  QMdiArea* MdiArea() const { return FMdiArea; }

  // Places the window by the stored rectangle and state (0 normal, 2 maximised); call before show().
  void ApplyWindowOptions(const TMainWindowOptions& o);
  // The window's normal (restored) rectangle and its state, for saving at exit.
  void StoreWindowOptions(TMainWindowOptions& o) const;

private:
  QMdiArea* FMdiArea;
};

}  // namespace qm
