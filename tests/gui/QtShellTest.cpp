/*
 * Passes addresses to the shell while a recorder takes the place of the desktop's browser and mail
 * program, then checks the returned codes and the URLs that came through. The recorder is
 * installed for each scheme before a test and removed after it, because Qt keeps URL handlers for
 * the whole process and the recorder dies with the fixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "gui/QtShell.h"

namespace qm {
namespace {

class TUrlRecorder : public QObject {
  Q_OBJECT
public slots:
  // Qt calls this by its name, "Open", so it has to stay a slot with a QUrl argument.
  void Open(const QUrl& url) { Urls.append(url); }

public:
  QList<QUrl> Urls;
};

class QtShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's QApplication";
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &Recorder, "Open");
  }
  void TearDown() override {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }

  // file is caught too, so that a wrongly passed address would show up.
  static constexpr const char* kSchemes[] = {"http", "https", "ftp", "mailto", "file"};
  TUrlRecorder Recorder;
  TQtShell Shell;
};

TEST_F(QtShellTest, OpensOnlyWebAndMailAddresses) {
  EXPECT_EQ(Shell.OpenAddress("www.example.com"), 0);
  EXPECT_EQ(Shell.OpenAddress("me@example.org"), 0);
  EXPECT_EQ(Shell.OpenAddress("http://x.org/caf\xe9"), 0);
  EXPECT_EQ(Shell.OpenAddress("file:///etc/passwd"), 900);
  EXPECT_EQ(Shell.OpenAddress("-me@example.org"), 920);
  // Five calls, three URLs: the two refused addresses never reached a handler.
  ASSERT_EQ(Recorder.Urls.size(), 3);
  EXPECT_EQ(Recorder.Urls[0], QUrl("http://www.example.com"));
  EXPECT_EQ(Recorder.Urls[1].scheme(), "mailto");
  EXPECT_EQ(Recorder.Urls[1].path(), "me@example.org");
  EXPECT_EQ(Recorder.Urls[2].path(), QString::fromUtf8("/caf\xc3\xa9"));

  EXPECT_FALSE(Shell.IsKeyHeld('A'));
  EXPECT_EQ(Shell.StyleKeyText(0x4000 | 'S'), "Ctrl+S");
}

}  // namespace
}  // namespace qm

#include "QtShellTest.moc"
