// The PCX and Targa decoders against the pictures of the corpus: each decodes pixel for pixel to its
// PNG twin there (read by Qt), those without a twin decode, and every file of images/bad is refused.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <regex>
#include <string>

#include "formats/PcxImage.h"
#include "formats/TargaImage.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const fs::path kImages = fs::path(QM_TEST_CORPUS) / "images";

bool Decode(const fs::path& file, TPictureBitmap& out) {
  const std::string data = test::ReadAll(file.string());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  if (file.extension() == ".tga") {
    TTargaImage tga;
    if (!tga.LoadFromStream(bytes)) return false;
    out = tga;
  } else {
    TPCXImage pcx;
    if (!pcx.LoadFromStream(bytes)) return false;
    out = pcx;
  }
  return true;
}

// The PNG twin of a corpus picture: NAME.netpbm.png, NAME.tga.png, or for Pillow's variants of one
// picture (row order, run-length or not) the picture's own name.
fs::path TwinOf(const fs::path& file) {
  const std::string stem = file.stem().string();
  for (const fs::path& candidate :
       {file.parent_path() / (stem + ".netpbm.png"), fs::path(file.string() + ".png"),
        file.parent_path() / (std::regex_replace(stem, std::regex("_(bl|tl)_(raw|rle)(_origin)?$"), "") + ".png"),
        file.parent_path() / (stem + ".png")})
    if (fs::exists(candidate)) return candidate;
  return {};
}

TEST(PictureDecoders, CorpusPicturesMatchTheirPngTwins) {
  if (!fs::is_directory(kImages)) GTEST_SKIP() << "no picture corpus at " << kImages;
  int compared = 0, alone = 0;
  for (const char* folder : {"pcx", "tga"}) {
    for (const auto& e : fs::directory_iterator(kImages / folder)) {
      const fs::path file = e.path();
      if (file.extension() != ".pcx" && file.extension() != ".tga") continue;
      SCOPED_TRACE(file.filename().string());
      TPictureBitmap pic;
      ASSERT_TRUE(Decode(file, pic));
      const fs::path twin = TwinOf(file);
      if (twin.empty()) {
        ++alone;
        continue;
      }
      QImage png(QString::fromStdString(twin.string()));
      ASSERT_FALSE(png.isNull()) << twin;
      png = png.convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(pic.Width, png.width());
      ASSERT_EQ(pic.Height, png.height());
      int differ = 0;
      std::string first;
      for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
          const uint32_t want = png.pixel(x, y), got = pic.Argb(x, y);
          // Fully transparent pixels match whatever their colour.
          if (want == got || (want >> 24 == 0 && got >> 24 == 0)) continue;
          if (differ++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) + " not " +
                    std::to_string(want);
        }
      EXPECT_EQ(differ, 0) << "first at " << first;
      ++compared;
    }
  }
  EXPECT_GE(compared, 30);
  printf("%d pictures equal to their twins, %d without a twin decoded\n", compared, alone);
}

TEST(PictureDecoders, DamagedPicturesAreRefused) {
  if (!fs::is_directory(kImages / "bad")) GTEST_SKIP() << "no picture corpus at " << kImages;
  for (const auto& e : fs::directory_iterator(kImages / "bad")) {
    TPictureBitmap pic;
    fs::path file = e.path();
    const std::string data = test::ReadAll(file.string());
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const bool targa = file.extension() == ".tga";
    TTargaImage tga;
    TPCXImage pcx;
    EXPECT_FALSE(targa ? tga.LoadFromStream(bytes) : pcx.LoadFromStream(bytes)) << file.filename();
  }
}

}  // namespace
}  // namespace qm
