/*
 * Checks the message boxes, the dialog button row and the Windows-1252 text conversion. Message
 * data from MakeMessageDlgInfo goes into a TGlassForm, whose buttons, text rectangle and bitmap
 * are then read back. The host test runs real modal boxes, so it has to queue the Escape key
 * before each call that blocks. The button row tests attach TDlgButtons to a plain QDialog, set
 * the index string where needed and call Loaded before they look at the buttons. The exact
 * positions hold for an offscreen screen of 96 dpi.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>

#include "gui/QtText.h"
#include "base/MessageBox.h"
#include "gui/DlgButtons.h"
#include "gui/GlassMsgDlg.h"
#include "gui/QtMessageBoxHost.h"

namespace qm {
namespace {

// sendEvent delivers at once, whatever has the focus, so the caller can read the result on its
// next line. It does not take ownership, which lets the event live on the stack.
void PressEscape(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

int HalfScreenWidth() { return QGuiApplication::primaryScreen()->geometry().width() / 2; }

TEST(GlassForm, DefaultAndEscapeButtons) {
  struct Case {
    TMsgDlgButtons set;
    std::vector<TMsgDlgBtn> kinds;
    TMsgDlgBtn def;
    std::optional<TMsgDlgBtn> esc;
    // The -1 in the last case means that the dialog's result is left as the test set it.
    int escapeResult;
  } cases[] = {
      {mbYesNoSet, {mbYes, mbNo}, mbYes, mbNo, mrNo},
      {mbYesNoCancelSet, {mbYes, mbNo, mbCancel}, mbYes, mbCancel, mrCancel},
      {mbOKSet, {mbOK}, mbOK, mbOK, mrOk},
      // No Escape button: Escape does nothing.
      {ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore), {mbAbort, mbRetry, mbIgnore}, mbRetry,
       std::nullopt, -1},
  };
  for (const Case& c : cases) {
    TGlassForm form(MakeMessageDlgInfo("Question?", mtConfirmation, c.set));
    ASSERT_EQ(form.ButtonKinds(), c.kinds) << c.set;
    // Relies on ButtonKinds and Buttons running in parallel: the same index means the same button.
    auto buttonOf = [&](TMsgDlgBtn kind) -> QPushButton* {
      for (size_t i = 0; i < form.ButtonKinds().size(); ++i)
        if (form.ButtonKinds()[i] == kind) return form.Buttons()[i];
      return nullptr;
    };
    EXPECT_EQ(form.DefaultButton(), buttonOf(c.def)) << c.set;
    EXPECT_EQ(form.EscapeButton(), c.esc ? buttonOf(*c.esc) : nullptr) << c.set;
    EXPECT_EQ(form.DefaultButton()->text(), StandardButtonCaption(c.def));
    // In bit order, left to right, centred under the text.
    for (size_t i = 1; i < form.Buttons().size(); ++i)
      EXPECT_GT(form.Buttons()[i]->x(), form.Buttons()[i - 1]->geometry().right());
    const int rowLeft = form.Buttons().front()->x();
    // QRect::right() is the last pixel inside, hence the extra 1. In a form 200 wide whose last
    // button ends at pixel 179, the right gap is 200 - 1 - 179 = 20. An odd remainder may make the
    // two gaps differ by one.
    const int rowRight = form.width() - 1 - form.Buttons().back()->geometry().right();
    EXPECT_LE(std::abs(rowLeft - rowRight), 1) << c.set;
    // Starts from a value that differs from QDialog's own Rejected, 0, so an Escape that does
    // nothing can be told from one that closes the form.
    form.setResult(-1);
    PressEscape(&form);
    EXPECT_EQ(form.result(), c.escapeResult) << c.set;
  }
}

TEST(GlassForm, TextWrapsAtHalfTheScreen) {
  std::string longLine;
  for (int i = 0; i < 200; ++i) longLine += "wrapping ";
  // No spaces here, so this text can be kept within the limit only by breaking inside the word.
  const std::string longWord(2000, 'W');
  TGlassForm oneLine(MakeMessageDlgInfo("short", mtInformation, mbOKSet));
  const int lineHeight = QFontMetrics(oneLine.font()).height();
  EXPECT_GE(oneLine.TextRect().height(), 24);
  for (const std::string& text : {longLine, longWord}) {
    TGlassForm form(MakeMessageDlgInfo(text, mtWarning, mbOKSet));
    EXPECT_LE(form.TextRect().width(), HalfScreenWidth());
    // The lower bound shows that lines are filled close to the limit and not broken much too
    // early.
    EXPECT_GT(form.TextRect().width(), HalfScreenWidth() * 3 / 4);
    EXPECT_GE(form.TextRect().height(), 3 * lineHeight);
    EXPECT_LE(form.width(), HalfScreenWidth() + 2 * form.TextRect().left());
  }
  TGlassForm twoLines(MakeMessageDlgInfo(MessageLineBreaks("first||second"), mtWarning, mbOKSet));
  EXPECT_GE(twoLines.TextRect().height(), 2 * lineHeight - 1);
  // Two short lines must size the box by their words and not stretch it to the wrapping width.
  EXPECT_LT(twoLines.TextRect().width(), HalfScreenWidth() / 2);
}

TEST(GlassForm, BitmapIsTintedCheckerboardWithBorderedText) {
  TMessageDlgInfo info = MakeMessageDlgInfo("Tinted text", mtInformation, mbOKSet);
  TGlassForm form(info);
  QElapsedTimer clock;
  // The bitmap is waited for by processing events. After five seconds the loop gives up, and the
  // null check below reports it.
  clock.start();
  while (form.Bitmap().isNull() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const QImage& bmp = form.Bitmap();
  ASSERT_FALSE(bmp.isNull());
  EXPECT_EQ(bmp.size(), form.size());
  EXPECT_FALSE(form.ScreenGrabbed());  // offscreen: a plain fill under the tint
  const QRgb tint = ColorFromRef(info.BackgroundColor).rgb();
  const QRgb base = form.palette().color(QPalette::Window).rgb();
  // Corner pixels lie outside the text: odd (x + y) tinted, even ones the base.
  EXPECT_EQ(bmp.pixel(1, 0), tint);
  EXPECT_EQ(bmp.pixel(0, 1), tint);
  EXPECT_EQ(bmp.pixel(0, 0), base);
  // The last pixel's x + y is width + height - 2, which has the parity of width + height. At 200 x
  // 100 that is 199 + 99 = 298, even, so the base shows.
  EXPECT_EQ(bmp.pixel(bmp.width() - 1, bmp.height() - 1) , (bmp.width() + bmp.height()) % 2 ? tint : base);
  int text = 0, border = 0;
  const QRect r = form.TextRect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = bmp.pixel(x, y);
      // Adds 1 for an exact colour match only. Blended edge pixels do not count, so the thresholds
      // below are low.
      text += p == ColorFromRef(info.TextColor).rgb();
      border += p == ColorFromRef(info.TextBorderColor).rgb();
    }
  EXPECT_GT(text, 10);
  EXPECT_GT(border, 10);
  // Centred once drawn.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE(std::abs(form.geometry().center().x() - screen.center().x()), 1);
}

// The text must stand out on what shows through the checkerboard: a page with text behind a light
// tint does not let white text stand out, a dark desktop does.
TEST(GlassForm, TextStandsOutOnlyOnABackgroundThatLetsIt) {
  // Builds the same pattern as the form's bitmap: the tint where x + y is odd, what lies behind
  // where it is even.
  auto checkered = [](QRgb tint, auto behind) {
    QImage image(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, (x + y) % 2 ? tint : behind(x, y));
    return image;
  };
  // The inner lambda copies c, because the parameter is gone by the time checkered calls it.
  auto flat = [](QRgb c) { return [c](int, int) { return c; }; };
  // A white page with black text on it, as a document window shows.
  auto page = [](int x, int y) { return (x / 3 + y / 4) % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255); };
  const QRect r(0, 0, 40, 20);
  const QColor white(Qt::white), black(Qt::black);
  struct Case {
    QImage image;
    QColor text;
    bool standsOut;
  } cases[] = {
      {checkered(qRgb(0, 0, 255), flat(qRgb(0, 0, 0))), white, true},        // blue over a dark desktop
      {checkered(qRgb(0, 0, 255), flat(qRgb(255, 255, 255))), white, false}, // blue over a white page
      {checkered(qRgb(0, 208, 0), flat(qRgb(0, 0, 0))), white, false},      // light green: too bright
      {checkered(qRgb(0, 0, 255), page), white, false},                      // the document shows through
      {checkered(qRgb(255, 255, 0), flat(qRgb(255, 255, 255))), black, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(TextStandsOut(cases[i].image, r, cases[i].text), cases[i].standsOut) << i;
}

TEST(QtMessageBoxHost, RoutesAnswerEscapeWithTheCancelButton) {
  TQtMessageBoxHost host;
  // The modal window closes itself through Escape as soon as it runs.
  QString shownClass;
  // The host's show calls return only when their box closes. The timer must therefore be started
  // first; it fires inside the box's own event loop, while shownClass is still alive.
  auto escapeSoon = [&shownClass] {
    QTimer::singleShot(50, [&shownClass] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        shownClass = QString::fromLatin1(w->metaObject()->className());
        PressEscape(w);
      }
    });
  };
  // The screen behind cannot be grabbed here: the tinted route shows the standard box instead.
  TGlassForm form(MakeMessageDlgInfo("Overwrite?", mtConfirmation, mbYesNoSet));
  EXPECT_FALSE(form.PrepareBitmap());
  escapeSoon();
  EXPECT_EQ(host.ShowGlassDialog(MakeMessageDlgInfo("Overwrite?", mtConfirmation, mbYesNoSet)), mrNo);
  EXPECT_EQ(shownClass.toStdString(), "QMessageBox");
  escapeSoon();
  // With both No and Cancel in the set Escape answers Cancel; with only Yes and No, as above, it
  // answers No.
  EXPECT_EQ(host.ShowStandardDialog("Save?\r\n<b>a.rtf</b>", mtConfirmation, mbYesNoCancelSet), mrCancel);
  host.SetShuttingDown(true);
  EXPECT_TRUE(host.IsShuttingDown());
}

TEST(DlgButtons, DefaultsAndLayout) {
  QDialog dlg;
  dlg.resize(400, 300);
  {
    // The inner block destroys this button row before the loop below puts others on the same
    // dialog.
    TDlgButtons b(&dlg);
    EXPECT_EQ(b.ButtonAlignment(), TDlgButtons::dbaRight);
    EXPECT_EQ(b.ButtonWidth(), 74);
    EXPECT_EQ(b.ButtonHeight(), 22);
    EXPECT_EQ(b.Clearance(), 6);
    EXPECT_EQ(b.ButtonIndexes(), "01");
    EXPECT_FALSE(b.IsButtonIndexesStored());
    b.Loaded();  // offscreen screens are 96 dpi: sizes unchanged
    ASSERT_EQ(b.ShownButtons().size(), 2u);
    TDlgButton* ok = b.Button(TDlgButtons::dbkOK);
    TDlgButton* cancel = b.Button(TDlgButtons::dbkCancel);
    ASSERT_TRUE(ok && cancel);
    EXPECT_TRUE(ok->isDefault());
    // Cancel lies 8 pixels from the right and bottom edges, at (318, 270). OK lies one clearance
    // of 6 further left, at 318 - 6 - 74 = 238.
    EXPECT_EQ(cancel->geometry(), QRect(400 - 8 - 74, 300 - 8 - 22, 74, 22));
    EXPECT_EQ(ok->geometry(), QRect(400 - 8 - 74 - 6 - 74, 300 - 8 - 22, 74, 22));
    // Qt holds back the resize event of a hidden widget until it is shown, so the dialog must be
    // visible for the buttons to move at once.
    dlg.show();
    dlg.resize(500, 200);  // stays at the bottom right
    EXPECT_EQ(cancel->geometry().topLeft(), QPoint(500 - 8 - 74, 200 - 8 - 22));
    dlg.hide();
  }
  // The index string is read by kind: character k gives the place of kind k in the row, and a
  // space leaves that kind out. In "2 0" kind 0 has place 2, kind 1 is absent and kind 2 has place
  // 0, so the row reads 2, 0.
  struct Case {
    const char* indexes;
    std::vector<int> order;  // kinds, left to right
  } cases[] = {{"10", {1, 0}}, {" 0", {1}}, {"012", {0, 1, 2}}, {"2 0", {2, 0}}, {"", {}}};
  for (const Case& c : cases) {
    TDlgButtons b(&dlg);
    b.SetButtonIndexes(c.indexes);
    b.Loaded();
    std::vector<int> kinds;
    int lastX = -1;
    for (TDlgButton* button : b.ShownButtons()) {
      kinds.push_back(button->Kind());
      EXPECT_GT(button->x(), lastX) << c.indexes;
      lastX = button->x();
    }
    EXPECT_EQ(kinds, c.order) << c.indexes;
    // Button returns null for a kind that is not in the row, as OK is not for " 0" and the empty
    // string.
    EXPECT_EQ(b.Button(TDlgButtons::dbkOK) != nullptr, std::find(kinds.begin(), kinds.end(), 0) != kinds.end());
  }
}

TEST(DlgButtons, ClicksAndEscape) {
  QDialog dlg;
  dlg.resize(300, 200);
  TDlgButtons b(&dlg);
  b.SetButtonIndexes("012");
  b.Loaded();
  EXPECT_EQ(b.LastPressedKind(), TDlgButtons::kNoneKind);
  bool keepOpen = true;
  int clicks = 0;
  // The handler runs before the result reaches the dialog, so setting mrNone there keeps it open.
  // keepOpen is captured by reference, and changing it later affects the next click.
  b.SetOnClick([&] {
    ++clicks;
    if (keepOpen) b.SetModalResult(mrNone);  // e.g. a field failed validation
  });
  dlg.setResult(-1);
  b.Button(TDlgButtons::dbkOK)->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.LastPressedKind(), TDlgButtons::dbkOK);
  EXPECT_EQ(dlg.result(), -1);  // kept open
  keepOpen = false;
  // Apply also ends with mrOk, so only LastPressedKind tells it from OK.
  b.Button(TDlgButtons::dbkApply)->click();
  EXPECT_EQ(b.LastPressedKind(), TDlgButtons::dbkApply);
  EXPECT_EQ(dlg.result(), mrOk);
  // The key goes to the dialog, not to a button, yet it counts as a press of Cancel.
  PressEscape(&dlg);
  EXPECT_EQ(b.LastPressedKind(), TDlgButtons::dbkCancel);
  EXPECT_EQ(dlg.result(), mrCancel);
}

TEST(QtText, Windows1252RoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const QString q = FromAnsi(all);
  ASSERT_EQ(q.size(), 256);
  EXPECT_EQ(q.at(0x80), QChar(0x20AC));
  EXPECT_EQ(q.at(0x9F), QChar(0x0178));
  EXPECT_EQ(q.at(0xE9), QChar(0x00E9));
  // Every byte must survive, including those like 0x81 to which Windows-1252 assigns no character.
  EXPECT_EQ(ToAnsi(q), all);
  // The curly quotes and the oe ligature have codes of their own; the Chinese character and the
  // emoji do not. The emoji is two UTF-16 units in a QString but must give one question mark. The
  // literals are split because an "a" right after \x9C or \x93 would be read as another hex digit.
  EXPECT_EQ(ToAnsi(QString::fromUtf8("\xE2\x80\x9C" "a\xE2\x80\x9D \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC5\x93")),
            "\x93" "a\x94 ? ? \x9C");
}

}  // namespace
}  // namespace qm
