#include <QApplication>

#include "shell/gui/MainForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::TMainForm form;
  form.show();
  return app.exec();
}
