// Every metafile of the corpus drawn through the Qt canvas at its natural size, and compared with
// LibreOffice's rendering of it (tests/data/metafiles/NAME.png, made by
// tools/make-metafile-references.sh): both cropped to what is drawn and brought to the same size,
// the share of pixels whose channels are all within 48 must stay at or above the file's floor.
// QM_METAFILE_OUT=DIR writes our normalised renderings there to look at (NAME.png), and the
// renderings at natural size (NAME.full.png).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gui/QtCanvas.h"
#include "platform/FreeTypeFontBackend.h"
#include "services/Metafile.h"
#include "services/MetafilePlayer.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

// The least share of matching pixels for each file: what the rendering reaches now, about five
// points lower, so that a regression shows. Small pictures of text match least: glyph edges differ.
const std::map<std::string, double> kFloors = {
    {"poi__60677", 0.91},
    {"poi__63327", 0.38},
    {"poi__64716_image1", 0.83},
    {"poi__64716_image2", 0.81},
    {"poi__64716_image3", 0.85},
    {"poi__SimpleEMF_mac", 0.94},
    {"poi__SimpleEMF_windows", 0.66},
    {"poi__empty-polygon-close", 0.95},
    {"poi__jack-sign", 0.83},
    {"poi__nested_wmf", 0.91},
    {"poi__santa", 0.83},
    {"poi__testException2.doc-2", 0.90},
    {"poi__vector_image", 0.93},
    {"poi__wrench", 0.93},
    {"tika__testEMF", 0.66},
    {"tika__testEMF_iconOnlyLongFilename", 0.70},
    {"tika__testEMF_zero_coords", 0.94},
    {"tika__testWMF", 0.62},
    {"tika__testWMF_charset", 0.73},
};

// The part that is not white (any channel below 250), or a white pixel when there is none; as the
// reference script crops.
QImage Cropped(const QImage& image) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (std::min({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) < 250) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  if (right < 0) {
    QImage white(1, 1, QImage::Format_RGB32);
    white.fill(Qt::white);
    return white;
  }
  return image.copy(left, top, right - left + 1, bottom - top + 1);
}

// Box-filtered to w x h: each target pixel the mean of its source block, as the reference script does.
QImage Scaled(const QImage& src, int w, int h) {
  QImage out(w, h, QImage::Format_RGB32);
  const int sw = src.width(), sh = src.height();
  for (int oy = 0; oy < h; ++oy) {
    const int y0 = static_cast<int>(int64_t{oy} * sh / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{oy + 1} * sh / h));
    for (int ox = 0; ox < w; ++ox) {
      const int x0 = static_cast<int>(int64_t{ox} * sw / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(int64_t{ox + 1} * sw / w));
      int64_t r = 0, g = 0, b = 0, n = 0;
      for (int y = y0; y < y1 && y < sh; ++y)
        for (int x = x0; x < x1 && x < sw; ++x) {
          const QRgb p = src.pixel(x, y);
          r += qRed(p);
          g += qGreen(p);
          b += qBlue(p);
          ++n;
        }
      out.setPixel(ox, oy, n ? qRgb(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)) : qRgb(255, 255, 255));
    }
  }
  return out;
}

double MatchShare(const QImage& a, const QImage& b) {
  int64_t same = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) <= 48 && std::abs(qGreen(p) - qGreen(q)) <= 48 && std::abs(qBlue(p) - qBlue(q)) <= 48)
        ++same;
    }
  return static_cast<double>(same) / (static_cast<double>(a.width()) * a.height());
}

TEST(MetafileRender, CorpusMatchesLibreOffice) {
  const std::filesystem::path corpus = std::filesystem::path(QM_TEST_CORPUS) / "metafiles";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(corpus, ec))
    if (e.path().extension() == ".wmf" || e.path().extension() == ".emf") files.push_back(e.path());
  if (files.empty()) GTEST_SKIP() << "no metafiles in " << corpus;
  std::sort(files.begin(), files.end());

  test::TTestFonts testFonts;
  TFreeTypeFontBackend fonts;
  const char* outDir = std::getenv("QM_METAFILE_OUT");
  for (const auto& path : files) {
    const std::string name = path.stem().string();
    const std::string bytes = test::ReadAll(path.string());
    TMetafile mf;
    std::string error;
    ASSERT_TRUE(mf.Parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error))
        << name << ": " << error;
    TMetafilePlayResult played;
    int32_t w = 0, h = 0;
    mf.NaturalSize(96, w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      TQtCanvas canvas(painter);
      TMetafilePlayOptions options;
      options.Fonts = &fonts;
      played = PlayMetafile(mf, canvas, {0, 0, w, h}, options);
    }
    EXPECT_GT(played.Played, 0u) << name;

    const QImage mine = Cropped(image);
    const QString refPath = QString::fromStdString(std::string(QM_TEST_DATA) + "/metafiles/" + name + ".png");
    QImage reference(refPath);
    if (reference.isNull()) {
      ADD_FAILURE() << "no reference " << refPath.toStdString() << "; run tools/make-metafile-references.sh";
      continue;
    }
    reference = reference.convertToFormat(QImage::Format_RGB32);
    const QImage scaled = Scaled(mine, reference.width(), reference.height());
    if (outDir) {
      scaled.save(QString::fromStdString(std::string(outDir) + "/" + name + ".png"));
      image.save(QString::fromStdString(std::string(outDir) + "/" + name + ".full.png"));
    }
    const double share = MatchShare(scaled, reference);
    std::printf("%-38s %5d x %-5d match %5.1f %%\n", name.c_str(), w, h, share * 100);
    const auto floor = kFloors.find(name);
    ASSERT_NE(floor, kFloors.end()) << "no floor for " << name;
    EXPECT_GE(share, floor->second) << name;
  }
}

}  // namespace
}  // namespace qm
