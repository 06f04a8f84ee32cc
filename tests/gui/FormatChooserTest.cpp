// The open routine's format question answered in the coding dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include "gui/dialogs/CodingChoiceDlg.h"
#include "formats/DocFormats.h"
#include "app/Options.h"
#include "tests/CodingsTestSupport.h"

namespace qm {
namespace {

// Acts once on the coding dialog when it comes up modal.
QPointer<QTimer> OnDialog(std::function<void(TCodingChoiceDlg&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    if (auto* dlg = qobject_cast<TCodingChoiceDlg*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*dlg);
    }
  });
  timer->start();
  return timer;
}

TEST(FormatChooserTest, CodingsOfTextFilesAreChosenInTheDialog) {
  if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's QApplication";
  test::TCodingsScope codings(1252);
  TOptionsHolder holder{TSystemDefaults{}};
  ASSERT_EQ(TOptionsHolder::Instance(), &holder);
  const int utf8 = TCodingManager::CodingToFormat(codings.Codings().Utf8Coding());
  const std::string head = "caf\xC3\xA9";
  TFormatQuestion question{"/tmp/t.txt", head, head.size(), utf8};
  TQtFormatChooser chooser;

  // The detected coding is offered; another one and the preview are taken.
  int offered = -1;
  OnDialog([&](TCodingChoiceDlg& dlg) {
    offered = dlg.Format();
    dlg.List()->setCurrentRow(0);
    dlg.PreviewCheck()->setChecked(true);
    dlg.accept();
  });
  int format = utf8;
  ASSERT_TRUE(chooser(question, format));
  EXPECT_EQ(offered, utf8);
  EXPECT_EQ(format, fmtAnsiText);
  EXPECT_TRUE(holder.Options().Internal.DocFmtAutodetectPreview);

  // Cancel cancels and leaves the format alone.
  OnDialog([](TCodingChoiceDlg& dlg) { dlg.reject(); });
  format = utf8;
  EXPECT_FALSE(chooser(question, format));
  EXPECT_EQ(format, utf8);

  // A file known by its signature is not asked about.
  bool shown = false;
  QPointer<QTimer> watch = OnDialog([&shown](TCodingChoiceDlg& dlg) {
    shown = true;
    dlg.reject();
  });
  question.Detected = fmtRtf;
  format = fmtRtf;
  EXPECT_TRUE(chooser(question, format));
  EXPECT_EQ(format, fmtRtf);
  EXPECT_FALSE(shown);
  delete watch.data();
}

}  // namespace
}  // namespace qm
