// A page of a small document painted through the Qt canvas with the pinned test fonts, compared
// with tests/data/golden/sample.png. QM_UPDATE_GOLDEN=1 writes the golden image instead (look at
// it before committing it).
#include <gtest/gtest.h>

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
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

QImage RenderFirstPage(const std::string& rtfPath, bool selectItalic) {
  const std::string bytes = test::ReadAll(rtfPath);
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

}  // namespace
}  // namespace qm
