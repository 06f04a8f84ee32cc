// Driving modal dialogs from a test: a timer finds the dialog that is up and acts on it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace qm::test {

// Runs act on each modal dialog of type T that comes up, until the returned value is false.
template <class T>
void WhileModal(std::function<bool(T&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget()))
      if (!act(*dlg)) timer->deleteLater();
  });
  timer->start();
}

}  // namespace qm::test
