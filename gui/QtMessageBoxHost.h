// The message-box routes on Qt: the tinted window, QMessageBox, and a plain QMessageBox with OK.
#pragma once

#include <QPointer>
#include <QWidget>

#include "base/MessageBox.h"

namespace qm {

class TQtMessageBoxHost : public IMessageBoxHost {
public:
  // The application's main window (may be null, and may go away).
  void SetMainWindow(QWidget* window) { FMainWindow = window; }
  // Set by the shutdown sequence.
  void SetShuttingDown(bool on) { FShuttingDown = on; }

  bool IsShuttingDown() override;
  void BringToFront() override;
  bool IsMainWindowVisible() override;
  void HideMainWindow() override;
  void ShowPlainBox(const std::string& text) override;
  int ShowGlassDialog(const TMessageDlgInfo& info) override;
  int ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) override;

private:
  QWidget* Owner() const;

  QPointer<QWidget> FMainWindow;
  bool FShuttingDown = false;
};

}  // namespace qm
