// Insert Picture in the program: the dialog, command 3600 inserting every chosen picture (a bad one
// reported, the others inserted) with its folder remembered, and the pictures the Qt decoder reads
// stored as PNG files that Qt reads back to the same pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "editing/OperationManager.h"
#include "formats/PcxImage.h"
#include "formats/PictureFile.h"
#include "formats/TargaImage.h"
#include "gui/QtPictureDecoder.h"
#include "gui/dialogs/FileDialogs.h"
#include "gui/dialogs/InsertPictureDlg.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/ModalSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT, because a fatal assertion returns without a value and cannot stand in a function that
  // returns one. Picture does the same.
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return Bytes(bytes.begin(), bytes.end());
}

// Converts to one pixel format, so pictures stored at different depths can be compared with ==.
QImage QtRead(const Bytes& data) {
  return QImage::fromData(data.data(), static_cast<int>(data.size())).convertToFormat(QImage::Format_ARGB32);
}

TEmbeddedData Picture(const Bytes& data, const std::string& name) {
  TEmbeddedData e;
  std::string reason;
  EXPECT_TRUE(PictureFromData(data, name, e, reason)) << name << ": " << reason;
  return e;
}

// A 6 x 4 picture with a transparent corner and a translucent pixel.
QImage Sample(bool transparent) {
  QImage image(6, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgba(40 * x, 60 * y, 200 - 30 * x, 255));
  if (transparent) {
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(5, 3, qRgba(10, 20, 30, 128));
  }
  return image;
}

// A 2 x 1 GIF: a red pixel and a transparent one.
const Bytes kGif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,
                    0x21, 0xF9, 4, 1, 0, 0, 1, 0, 0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,
                    2, 2, 0x44, 0x0A, 0, 0x3B};

// An animated cursor holding one icon.
Bytes Ani(const Bytes& icon) {
  // Appends the lowest byte first, as RIFF wants its sizes: 300 becomes 2C 01 00 00.
  auto le32 = [](Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Built from the inside out, since each size is written before its contents: the icon chunk into
  // the list, the list into the body, the body into the file.
  Bytes list = {'f', 'r', 'a', 'm', 'i', 'c', 'o', 'n'};
  le32(list, static_cast<uint32_t>(icon.size()));
  list.insert(list.end(), icon.begin(), icon.end());
  // RIFF chunks start at even offsets. The pad byte is left out of the icon's own size but counts
  // in the list's: an icon of 101 bytes gives a list of 12 + 101 + 1 = 114.
  if (icon.size() % 2) list.push_back(0);
  Bytes b = {'R', 'I', 'F', 'F'};
  Bytes body = {'A', 'C', 'O', 'N', 'a', 'n', 'i', 'h'};
  le32(body, 36);
  // The 36 bytes of the anih header stay zero; only the chunk's size is given.
  body.resize(body.size() + 36, 0);
  body.insert(body.end(), {'L', 'I', 'S', 'T'});
  le32(body, static_cast<uint32_t>(list.size()));
  body.insert(body.end(), list.begin(), list.end());
  le32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

class InsertPictureGuiTest : public test::TMainWindowFixture {
protected:
  void SetUp() override {
    TMainWindowFixture::SetUp();
    RegisterQtPictureDecoder();
  }
};

TEST_F(InsertPictureGuiTest, DecodedKindsKeepTheirPixelsAndTransparency) {
  // Qt writes ICO through a plugin that may not be installed. Without it the icon, cursor and
  // animated cursor cases are left out.
  const bool ico = QImageWriter::supportedImageFormats().contains("ico");
  struct TCase { std::string name; Bytes data; bool alpha; };
  std::vector<TCase> cases = {{"a.bmp", Encoded(Sample(false), "BMP"), false}, {"a.gif", kGif, true}};
  if (ico) {
    const Bytes icon = Encoded(Sample(true), "ICO");
    Bytes cursor = icon;
    // Byte 2 of the header is the type: 1 for an icon, 2 for a cursor.
    cursor[2] = 2;  // the same directory as a cursor
    cases.push_back({"a.ico", icon, true});
    cases.push_back({"a.cur", cursor, true});
    cases.push_back({"a.ani", Ani(icon), true});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TEmbeddedData e = Picture(c.data, c.name);
    EXPECT_EQ(e.PictureKind, pkPng);
    // The animated cursor is compared with the icon packed into it. That icon is cases[2], so a
    // new case must not be put before it.
    const QImage source = QtRead(c.name == "a.ani" ? cases[2].data : c.data);
    const QImage stored = QtRead(e.PictureData);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored, source);
    EXPECT_EQ(e.Width, source.width());
    // 1440 units to the inch at 96 dpi make 15 per pixel: the 6 pixel sample gives 90.
    EXPECT_EQ(e.GoalWidth, source.width() * 15);
    // Byte 25 of a PNG is the colour type, after the signature (8), the chunk's length and name
    // (8), width and height (8) and the bit depth (1). 6 is RGBA, 2 is RGB.
    EXPECT_EQ(e.PictureData[25], c.alpha ? 6 : 2);  // RGBA only when needed
  }
  // A BMP's own resolution sizes it: 300 dpi.
  QImage dense = Sample(false);
  dense.setDotsPerMeterX(11811);
  dense.setDotsPerMeterY(11811);
  // 11811 dots per metre are 300 dpi, so 6 pixels give 6 * 1440 / 300 = 28.8, rounded to 29.
  EXPECT_EQ(Picture(Encoded(dense, "BMP"), "d.bmp").GoalWidth, 29);
  // JPEG is kept as it came.
  const Bytes jpeg = Encoded(Sample(false), "JPG");
  const TEmbeddedData j = Picture(jpeg, "a.jpg");
  EXPECT_EQ(j.PictureKind, pkJpeg);
  EXPECT_EQ(j.PictureData, jpeg);
  // A cut JPEG whose header is whole is still refused: the decoder finds it out.
  TEmbeddedData e;
  std::string reason;
  Bytes cut(jpeg.begin(), jpeg.begin() + 20);
  EXPECT_FALSE(PictureFromData(cut, "cut.jpg", e, reason));
}

TEST_F(InsertPictureGuiTest, CorpusPcxAndTargaStoredPixelForPixel) {
  const fs::path dir = fs::path(QM_TEST_CORPUS) / "images";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no picture corpus at " << dir;
  int compared = 0;
  for (const char* folder : {"pcx", "tga"})
    for (const auto& entry : fs::directory_iterator(dir / folder)) {
      const std::string ext = entry.path().extension().string();
      // The comparison is case-sensitive, so a file ending in .PCX is passed over and not counted.
      if (ext != ".pcx" && ext != ".tga") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const std::string s = test::ReadAll(entry.path().string());
      const Bytes data(s.begin(), s.end());
      TPictureBitmap pic;
      if (ext == ".pcx") {
        TPCXImage p;
        ASSERT_TRUE(p.LoadFromStream(data));
        pic = p;
      } else {
        TTargaImage t;
        ASSERT_TRUE(t.LoadFromStream(data));
        pic = t;
      }
      // The expected pixels come straight from the program's own PCX or Targa reader. The stored
      // ones have also gone through PictureFromData and the PNG, so a difference points to that
      // conversion.
      const TBitmap expected = pic.ToBitmap();
      const QImage stored = QtRead(Picture(data, entry.path().filename().string()).PictureData);
      ASSERT_EQ(stored.width(), expected.Width);
      ASSERT_EQ(stored.height(), expected.Height);
      bool same = true;
      // Both loops stop at the first differing pixel.
      for (int y = 0; y < expected.Height && same; ++y)
        for (int x = 0; x < expected.Width && same; ++x) same = stored.pixel(x, y) == expected.Pixel(x, y);
      EXPECT_TRUE(same);
      ++compared;
    }
  // Keeps the test from passing on a corpus that is nearly empty or whose files were all skipped.
  EXPECT_GE(compared, 40);
}

TEST_F(InsertPictureGuiTest, DialogShowsThePictureTypes) {
  auto dlg = MakeInsertPictureDialog(nullptr, Dir.Path);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Insert Picture"));
  EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
  const QStringList filters = dlg->nameFilters();
  // Filters 0 to 10 come before the two general ones at 11 and 12. Another picture type would
  // shift those indexes.
  ASSERT_EQ(filters.size(), 13);
  EXPECT_TRUE(filters[3].contains(QStringLiteral("*.jpg *.jpeg *.jpe *.jfif"))) << filters[3].toStdString();
  EXPECT_TRUE(filters[11].startsWith(QStringLiteral("All Picture Types (*.bmp *.emf")));
  EXPECT_EQ(filters[12], QStringLiteral("All Files (*)"));
  EXPECT_EQ(dlg->selectedNameFilter(), filters[11]);
}

TEST_F(InsertPictureGuiTest, CommandInsertsEveryChosenPictureAndRemembersTheFolder) {
  ASSERT_TRUE(Disp->NewDefaultDocument());
  TDocument& doc = Disp->GetDocs(0);
  ASSERT_TRUE(FocusWindowOf(doc));
  const Bytes bmp = Encoded(Sample(false), "BMP");
  test::WriteAll(Dir / "one.bmp", std::string(bmp.begin(), bmp.end()));
  test::WriteAll(Dir / "bad.png", "not a picture");
  test::WriteAll(Dir / "two.gif", std::string(kGif.begin(), kGif.end()));
  // Set up before RunCommand, which does not return until the dialog is closed.
  test::WhileModal<QFileDialog>([this](QFileDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return true;
    d.setDirectory(PathToQt(Dir.Path));
    // Qt's file dialog takes several names when each is quoted. They are relative, so the
    // directory has to be set first.
    edit->setText(QStringLiteral("\"one.bmp\" \"bad.png\" \"two.gif\""));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog&>(d).accept();
    return false;
  });
  Main->RunCommand(cmInsertPicture);
  ASSERT_EQ(doc.Embedded.size(), 2u);
  // Each inserted picture is one skPicture character in the text; the refused file leaves none
  // between them.
  EXPECT_EQ(doc.GetParagraphs(0).PlainText.View().substr(0, 2), std::string(2, char(skPicture)));
  EXPECT_TRUE(Shown("bad.png"));
  ASSERT_FALSE(Options.InsertPictureHistory.empty());
  // The folder is remembered with a slash at its end.
  EXPECT_EQ(Options.InsertPictureHistory.front(), Dir.Path + "/");
  const TOperationManager* ops = OperationManagerOf(doc);
  ASSERT_NE(ops, nullptr);
  // One operation for each inserted picture, so each can be undone by itself.
  EXPECT_EQ(ops->OperationCount(), 2);
  EXPECT_NE(ops->UndoCaption().find("insert picture"), std::string::npos);

  // Remove All empties the history.
  Main->RunCommand(cmRemoveAllPictureFolders);
  EXPECT_TRUE(Options.InsertPictureHistory.empty());
}

}  // namespace
}  // namespace qm
