/*
 * Shows a modal message over a captured, tinted picture of the screen behind it. The constructor
 * measures text and buttons, fixes the client size and parks the window off the screen.
 * PrepareBitmap, run by the caller or by the first TimerStep, then captures the centred area, lays
 * the tint and text over it and reports whether the text is readable. TimerStep moves the window
 * to the place the picture was taken from, and moveEvent holds it there, since the picture matches
 * only that spot.
 */
#include "gui/GlassMsgDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "engine/Units.h"
#include "gui/Application.h"
#include "gui/QtText.h"

namespace qm {

namespace {

// CR LF, CR and LF as hard line breaks of a text layout.
QString LayoutText(const std::string& text) {
  QString s = FromAnsi(text);
  // The pair must go first: replaced one by one, CR LF would become two separators and leave an
  // empty line.
  s.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  s.replace(QLatin1Char('\r'), QChar::LineSeparator);
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return s;
}

// Lays the text out in lines of at most `width` pixels; returns the widest line and total height.
QSize LayOut(QTextLayout& layout, int width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0, widest = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  // Rounded up so that a fractional width or height is not cut off.
  return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(y))};
}

// Platforms where a capture of the screen shows what is behind the window.
bool CanGrabScreen() {
  // Elsewhere Background falls back to a plain fill and PrepareBitmap returns false.
  const QString p = QGuiApplication::platformName();
  return p == QLatin1String("xcb") || p == QLatin1String("windows") || p == QLatin1String("cocoa");
}

// Relative luminance of an sRGB colour (0 black .. 1 white).
double Luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Runs from 1 (equal luminances) to 21 (black against white: 1.05 / 0.05), whichever colour comes
// first.
double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// An all-black capture is what a display without a picture of its windows gives back.
bool AllBlack(const QImage& image) {
  // Reads pixels as 32-bit values, so the image must be in such a format. The mask drops the top
  // byte, which is not part of the colour. An empty image counts as black.
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((row[x] & 0xFFFFFF) != 0) return false;
  }
  return true;
}

}  // namespace

bool TextStandsOut(const QImage& background, const QRect& textRect, const QColor& text) {
  const QRect r = textRect.intersected(background.rect());
  // With no background behind the text there is nothing to fail against.
  if (r.isEmpty()) return true;
  const double textLum = Luminance(text.rgb());
  // The eye averages the checkerboard: compare the text with each 2 x 2 cell behind it.
  for (int y = r.top(); y < r.bottom(); y += 2)
    for (int x = r.left(); x < r.right(); x += 2) {
      // QRect's bottom() and right() are the last row and column inside, so x + 1 and y + 1 stay
      // in the image. Black and white in equal parts average 0.5: black text reaches 0.55 / 0.05 =
      // 11 and passes, white text 1.05 / 0.55 = 1.9 and fails.
      const double cell = (Luminance(background.pixel(x, y)) + Luminance(background.pixel(x + 1, y)) +
                           Luminance(background.pixel(x, y + 1)) + Luminance(background.pixel(x + 1, y + 1))) /
                          4;
      if (ContrastRatio(textLum, cell) < kMinTextContrast) return false;
    }
  return true;
}

QDialogButtonBox::StandardButton StandardButtonOf(TMsgDlgBtn b) {
  switch (b) {
    case mbYes: return QDialogButtonBox::Yes;
    case mbNo: return QDialogButtonBox::No;
    case mbOK: return QDialogButtonBox::Ok;
    case mbCancel: return QDialogButtonBox::Cancel;
    case mbAbort: return QDialogButtonBox::Abort;
    case mbRetry: return QDialogButtonBox::Retry;
    case mbIgnore: return QDialogButtonBox::Ignore;
    case mbAll: return QDialogButtonBox::NoButton;
    case mbNoToAll: return QDialogButtonBox::NoToAll;
    case mbYesToAll: return QDialogButtonBox::YesToAll;
    case mbHelp: return QDialogButtonBox::Help;
  }
  return QDialogButtonBox::NoButton;
}

QString StandardButtonCaption(TMsgDlgBtn b) {
  const QDialogButtonBox::StandardButton sb = StandardButtonOf(b);
  // NoButton stands for mbAll here, so its caption comes from the program's own translations.
  if (sb == QDialogButtonBox::NoButton) return QCoreApplication::translate("TGlassForm", "&All");
  // The box exists only to have the style name the button; it owns the button, and the text is
  // copied out before both go.
  QDialogButtonBox box;
  return box.addButton(sb)->text();
}

QString MessageKindCaption(TMsgDlgType kind) {
  const QString title = FromAnsi(ApplicationTitle());
  auto withTitle = [&](const char* caption) {
    return QCoreApplication::translate("TGlassForm", caption) + QStringLiteral(" \u2014 ") + title;
  };
  switch (kind) {
    case mtWarning: return withTitle("Warning");
    case mtError: return withTitle("Error");
    case mtInformation: return withTitle("Information");
    case mtConfirmation: return withTitle("Confirm");
    case mtCustom: break;
  }
  return title;
}

// Red sits in the low byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColorFromRef(TColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TGlassForm::TGlassForm(const TMessageDlgInfo& info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FInfo(info) {
  // paintEvent covers the whole client area, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setWindowTitle(MessageKindCaption(static_cast<TMsgDlgType>(info.DlgType)));

  FScreen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  FScreenRect = FScreen ? FScreen->geometry() : QRect(0, 0, 1024, 768);
  // Stays at 1 or more because it is a divisor below.
  const int ppi = FScreen ? std::max(1, static_cast<int>(std::lround(FScreen->logicalDotsPerInchY()))) : 96;

  // Sizes come from the average width and the height of the bold font.
  QFont f = font();
  f.setBold(true);
  std::string sample;  // the 223 characters from the space on
  for (int c = 32; c < 32 + 223; ++c) sample += static_cast<char>(c);
  const QFontMetrics fm(f);
  const int cx = std::max(1, fm.horizontalAdvance(FromAnsi(sample)) / 223);
  const int cy = std::max(1, fm.height());
  // Points scaled by 96 / ppi keep the text about equally high in pixels: 11 at 96 ppi, 8 at 132.
  f.setPointSize(std::max(1, MulDiv(11, 96, ppi)));
  setFont(f);

  // Distances are in dialog units, a quarter of the average character width across and an eighth
  // of the font height down. With cx 8 and cy 16 the margins are 16 pixels, the buttons 100 by 28
  // and the gap between them 8.
  const int horMargin = MulDiv(8, cx, 4);
  const int verMargin = MulDiv(8, cy, 8);
  const int textGap = MulDiv(10, cy, 8);
  int buttonWidth = MulDiv(50, cx, 4);
  const int buttonHeight = MulDiv(14, cy, 8);
  const int buttonGap = MulDiv(4, cx, 4);

  for (int k = 0; k < kMsgDlgBtnCount; ++k)
    if (HasButton(info.Buttons, static_cast<TMsgDlgBtn>(k))) FButtonKinds.push_back(static_cast<TMsgDlgBtn>(k));
  // A caption never gets clipped.
  const QFontMetrics bfm(f);
  // All buttons share the width of the widest caption plus a character on each side. The '&' only
  // marks the shortcut key, so it is not measured.
  for (TMsgDlgBtn b : FButtonKinds)
    buttonWidth = std::max(buttonWidth, bfm.horizontalAdvance(StandardButtonCaption(b).remove(QLatin1Char('&'))) + 2 * cx);
  const int count = static_cast<int>(FButtonKinds.size());
  // Three buttons of 100 with gaps of 8 take 100 + 2 * 108 = 316.
  const int rowWidth = count > 0 ? buttonWidth + (buttonWidth + buttonGap) * (count - 1) : 0;

  FLayout = std::make_unique<QTextLayout>(LayoutText(info.Text), f);
  // Text wraps at half the screen width, or at the button row where that is wider.
  const QSize text = LayOut(*FLayout, std::max(FScreenRect.width() / 2, rowWidth));
  const int textHeight = std::max(text.height(), 24);
  const int clientWidth = std::max(text.width(), rowWidth) + 2 * horMargin;
  const int clientHeight = textHeight + buttonHeight + textGap + 2 * verMargin;
  FTextRect = QRect(horMargin, verMargin, text.width(), textHeight);
  setFixedSize(clientWidth, clientHeight);

  // Kept off the screen until the bitmap is ready.
  setGeometry(QRect(FScreenRect.x() + FScreenRect.width(), FScreenRect.y() + FScreenRect.height(), clientWidth,
                    clientHeight));
  // Holds the off-screen place too, so the window stays out of its own capture.
  Lock();

  const std::optional<TMsgDlgBtn> def = DefaultButtonOf(info.Buttons);
  const std::optional<TMsgDlgBtn> esc = CancelButtonOf(info.Buttons);
  int left = (clientWidth - rowWidth) / 2;
  const int top = verMargin + textHeight + textGap;
  for (TMsgDlgBtn kind : FButtonKinds) {
    auto* button = new QPushButton(StandardButtonCaption(kind), this);
    button->setGeometry(left, top, buttonWidth, buttonHeight);
    const int result = ModalResultOf(kind);
    connect(button, &QPushButton::clicked, this, [this, result] {
      // A kind without a modal result leaves the window open.
      if (result != mrNone) done(result);
    });
    if (def == kind) {
      FDefaultButton = button;
      button->setDefault(true);
      button->setFocus();
    }
    if (esc == kind) FEscapeButton = button;
    FButtons.push_back(button);
    left += buttonWidth + buttonGap;
  }

  FTimer = new QTimer(this);
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, &TGlassForm::TimerStep);
  // Fires only once an event loop runs, which leaves the caller time to call PrepareBitmap first.
  FTimer->start(1);
}

// Defined here because the header only forward-declares QTextLayout, which unique_ptr must see
// complete to delete.
TGlassForm::~TGlassForm() = default;

QRect TGlassForm::CentredClientRect() const {
  return QRect(FScreenRect.x() + (FScreenRect.width() - width()) / 2,
               FScreenRect.y() + (FScreenRect.height() - height()) / 2, width(), height());
}

QImage TGlassForm::Background(const QRect& area) {
  FGrabbed = false;
  if (FScreen && CanGrabScreen()) {
    // grabWindow counts from the screen's own corner, while area is in desktop coordinates.
    const QPixmap shot = FScreen->grabWindow(0, area.x() - FScreenRect.x(), area.y() - FScreenRect.y(),
                                             area.width(), area.height());
    QImage image = shot.isNull() ? QImage() : shot.toImage().convertToFormat(QImage::Format_RGB32);
    if (!image.isNull() && !AllBlack(image)) {
      FGrabbed = true;
      if (image.size() != area.size())
        image = image.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // On a scaled display the capture can have more pixels than the area. After resizing, ratio
      // 1 makes one image pixel one client unit, as the tint loop and FTextRect assume.
      image.setDevicePixelRatio(1);
      return image;
    }
  }
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Window));
  return image;
}

bool TGlassForm::PrepareBitmap() {
  FBitmap = Background(CentredClientRect());

  const QRgb tint = ColorFromRef(FInfo.BackgroundColor).rgb();
  for (int y = 0; y < FBitmap.height(); ++y) {
    // Tints every other pixel, shifted by one on each row: odd columns on row 0, even ones on row
    // 1. Each 2 x 2 cell is thus half tint, half background.
    auto* row = reinterpret_cast<QRgb*>(FBitmap.scanLine(y));
    for (int x = (y + 1) & 1; x < FBitmap.width(); x += 2) row[x] = tint;
  }
  // Must come before the text is drawn, or its own pixels would be judged as background.
  FReadable = FGrabbed && TextStandsOut(FBitmap, FTextRect, ColorFromRef(FInfo.TextColor));

  QPainter p(&FBitmap);
  p.setFont(font());
  const QPointF at = FTextRect.topLeft();
  p.setPen(ColorFromRef(FInfo.TextBorderColor));
  // Eight copies shifted by one pixel form an outline; the text itself goes on top last.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) FLayout->draw(&p, at + QPointF(dx, dy));
  p.setPen(ColorFromRef(FInfo.TextColor));
  FLayout->draw(&p, at);
  p.end();
  return FReadable;
}

void TGlassForm::TimerStep() {
  FTimer->stop();
  // Keeps a bitmap the caller has already prepared.
  if (FBitmap.isNull()) PrepareBitmap();
  // Unlocked for its own move; otherwise moveEvent would take it for a foreign one and use up a
  // correction.
  FLocked = false;
  setGeometry(CentredClientRect());
  Lock();
  update();
}

void TGlassForm::Lock() {
  FLockedPos = geometry().topLeft();
  FLocked = true;
}

void TGlassForm::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The bitmap shows what lies behind this place; keep the window there. Give up on a window manager
  // that insists, rather than fight it.
  if (FLocked && geometry().topLeft() != FLockedPos && FCorrections < 10) {
    ++FCorrections;
    // Put off until the current move has been handled. The lock is checked again then, and the
    // position is the one locked at that time. FCorrections is never reset, so ten corrections is
    // the limit for the window's whole life.
    QTimer::singleShot(0, this, [this] {
      if (FLocked) setGeometry(QRect(FLockedPos, size()));
    });
  }
}

void TGlassForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (FBitmap.isNull())
    p.fillRect(rect(), ColorFromRef(FInfo.BackgroundColor));
  else
    p.drawImage(0, 0, FBitmap);
}

void TGlassForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Without an escape button the key is swallowed, so QDialog does not close the window on it.
    if (FEscapeButton) FEscapeButton->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog also comes here when the window is closed from its title bar, so that ends with mrCancel
// even if no Cancel button is shown.
void TGlassForm::reject() { done(mrCancel); }

}  // namespace qm
