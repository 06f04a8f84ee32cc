// A page of a small document painted through the Qt canvas with the pinned test fonts, compared
// with tests/data/golden/sample.png. QM_UPDATE_GOLDEN=1 writes the golden image instead (look at
// it before committing it).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/PagePainter.h"
#include "formats/RtfReader.h"
#include "platform/FreeTypeFontBackend.h"
#include "gui/QtCanvas.h"
#include "gui/QtPictureDecoder.h"
#include "engine/PictureImages.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

QImage RenderFirstPageOf(const std::string& bytes, bool selectItalic);

QImage RenderFirstPage(const std::string& rtfPath, bool selectItalic) {
  return RenderFirstPageOf(test::ReadAll(rtfPath), selectItalic);
}

QImage RenderFirstPageOf(const std::string& bytes, bool selectItalic) {
  TDocument doc(true);
  TRtfReadOptions options;
  options.FileName = "sample";
  TRtfReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), options);
  if (!reader.Read(doc)) return {};
  doc.PaginateAll();
  if (selectItalic) doc.SetSelection(1, 7, 1, 16);  // "italic, b"
  const TPageParams& pp = doc.PageParams;
  QImage image(pp.PageWidthView + 20, pp.PageHeightView + 20, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  const TColorPalette palette(TColorScheme{}, FixedSystemColors());
  TPaintContext ctx;
  ctx.PageRect = {10, 10, 10 + pp.PageWidthView, 10 + pp.PageHeightView};
  ctx.Clip = {0, 0, image.width(), image.height()};
  ctx.Palette = &palette;
  PaintPage(canvas, doc, doc.GetPages(0), ctx);
  painter.end();
  return image;
}

// Pixels whose channels differ by more than 64.
int DifferentPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 || std::abs(qBlue(p) - qBlue(q)) > 64)
        ++n;
    }
  return n;
}

TEST(PageImage, SamplePageLooksAsBefore) {
  test::TTestFonts testFonts;
  TFreeTypeFontBackend backend;
  TFontManager fonts(backend, ANSI_CHARSET);
  TKerningPairsManager kerning(fonts);
  const std::string data = QM_TEST_DATA;
  const QImage image = RenderFirstPage(data + "/golden/sample.rtf", true);
  ASSERT_FALSE(image.isNull());
  const QString golden = QString::fromStdString(data + "/golden/sample.png");
  const char* update = std::getenv("QM_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(image.save(golden));
    GTEST_SKIP() << "golden image written";
  }
  QImage expected(golden);
  ASSERT_FALSE(expected.isNull()) << "missing " << golden.toStdString() << "; run with QM_UPDATE_GOLDEN=1";
  expected = expected.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), expected.size());
  const int differ = DifferentPixels(image, expected);
  EXPECT_LE(differ, image.width() * image.height() / 500) << "pixels that differ: " << differ;
  if (differ > image.width() * image.height() / 500) image.save(QString::fromStdString(testing::TempDir() + "sample-actual.png"));
}

// Pictures of the document are drawn at their place and size: a PNG (decoded by Qt) and a WMF
// (played by our player) stretched over the size their RTF gives; a damaged one is a frame.
TEST(PageImage, PicturesAreDrawnInTheText) {
  test::TTestFonts testFonts;
  TFreeTypeFontBackend backend;
  TFontManager fonts(backend, ANSI_CHARSET);
  TKerningPairsManager kerning(fonts);
  RegisterQtPictureDecoder();
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  // A WMF (no placeable header) that fills its 100 x 100 window with blue.
  const std::string wmf =
      "010009000003280000000100070000000000"  // header: 40 words, 1 object
      "050000000b0200000000"                  // SetWindowOrg 0, 0
      "050000000c0264006400"                  // SetWindowExt 100, 100
      "07000000fc0200000000ff000000"          // CreateBrushIndirect: solid blue
      "040000002d010000"                      // SelectObject 0
      "070000001b046400640000000000"          // Rectangle 0, 0, 100, 100
      "030000000000";                         // end
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0 A{\\pict\\pngblip\\picw4\\pich4"
                    "\\picwgoal1440\\pichgoal1440 " + png.toHex().toStdString() + "}B{\\pict\\wmetafile8\\picw100\\pich100"
                    "\\picwgoal1440\\pichgoal1440 " + wmf + "}C{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 0102}\\par}";
  const QImage image = RenderFirstPageOf(rtf, false);
  ASSERT_FALSE(image.isNull());
  // Count the pixels inside areas of each colour (a pixel whose right and lower neighbours have its
  // colour; the dotted margin lines have none): a 1-inch square at 96 dpi is about 96 x 96 pixels.
  int reds = 0, blues = 0;
  for (int y = 0; y + 1 < image.height(); ++y)
    for (int x = 0; x + 1 < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p != image.pixel(x + 1, y) || p != image.pixel(x, y + 1)) continue;
      reds += p == qRgb(255, 0, 0);
      blues += p == qRgb(0, 0, 255);
    }
  EXPECT_GT(reds, 90 * 90);
  EXPECT_LT(reds, 100 * 100);
  EXPECT_GT(blues, 90 * 90);
  EXPECT_LT(blues, 100 * 100);
  if (const char* out = std::getenv("QM_PICTURE_PAGE")) image.save(out);
}

}  // namespace
}  // namespace qm
