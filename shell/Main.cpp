#include <QApplication>

#include "shell/gui/MainForm.h"
#include "shell/gui/QuitOnSignal.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::TMainForm form;
  qm::TQuitOnSignal quitOnSignal(&form);
  form.show();
  return app.exec();
}
