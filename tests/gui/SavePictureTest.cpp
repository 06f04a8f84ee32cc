// "Save Picture As": every file type from a bitmap picture and from metafile pictures, written and
// read back with Qt's image readers and our metafile parser; the proposed names and their number;
// failures reported; the dialog.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/Options.h"
#include "app/SavePicture.h"
#include "base/MessageBox.h"
#include "base/Utils.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "formats/GifWriter.h"
#include "formats/PictureConvert.h"
#include "gui/QtPictureDecoder.h"
#include "gui/dialogs/FileDialogs.h"
#include "gui/dialogs/SavePictureDlg.h"
#include "platform/FakeFontBackend.h"
#include "platform/Folders.h"
#include "platform/PictureCodec.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "services/Metafile.h"
#include "tests/ModelNotation.h"
#include "tests/TestSupport.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/ModalSupport.h"

namespace qm {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes FromQt(const QByteArray& a) { return TBytes(a.begin(), a.end()); }

// A failed save is only recorded by EXPECT; the caller goes on with whatever bytes were written.
TBytes Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return FromQt(bytes);
}

// A 4 x 3 picture: red, green and blue rows, the last pixel transparent.
QImage Sample() {
  // The format needs an alpha channel, or the transparent pixel set below would be lost.
  QImage image(4, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, y == 0 ? qRgb(255, 0, 0) : y == 1 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
  // This is pixel 2 * 4 + 3 = 11 in row order. The tests look for it as transparent where the file
  // type keeps alpha and as white where it does not.
  image.setPixel(3, 2, qRgba(0, 0, 0, 0));
  return image;
}

// A WMF without placeable header that fills its 100 x 100 window with blue.
TBytes BlueWmf() {
  // The header's sizes must fit the records: 9 words of header and 5 + 5 + 7 + 4 + 7 + 3 words of
  // records make 40 (0x28), and the largest record has 7. A changed record needs both numbers
  // adapted.
  const QByteArray hex =
      "010009000003280000000100070000000000"
      "050000000b0200000000"
      "050000000c0264006400"
      "07000000fc0200000000ff000000"
      "040000002d010000"
      "070000001b046400640000000000"
      "030000000000";
  return FromQt(QByteArray::fromHex(hex));
}

QImage ReadImage(const std::string& path, const char* format) {
  QImageReader reader(PathToQt(path));
  // Qt detects the format itself, so a file written as another type than its name says is noticed
  // here. An unreadable file gives a null image, which then fails the caller's size check.
  EXPECT_EQ(reader.format(), QByteArray(format)) << path;
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// A parse error is recorded together with the path, but the metafile is returned all the same.
TMetafile ReadMetafile(const std::string& path) {
  const std::string data = test::ReadAll(path);
  TMetafile mf;
  std::string error;
  EXPECT_TRUE(mf.Parse(TBytes(data.begin(), data.end()), &error)) << path << ": " << error;
  return mf;
}

// Holds a small document whose only picture is selected, so that the save command has something to
// work on. Tests exchange Doc.Embedded[0] for a picture of another kind and call Save; the
// selection stays valid because the text does not change. Message boxes go to Host, which notes
// them in Calls and replies from Answers.
class SavePictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's QApplication";
    // The dialog test looks for a QFileDialog and the line edit inside it; a native dialog would
    // offer neither.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    RegisterQtPictureDecoder();
    RegisterQtPicturePainter();
    Doc.InitNewDocument();
    TParagraph& par = Doc.GetParagraphs(0);
    par.Content = test::Stream("a{pic1}b{P}");
    // The content was replaced directly, so what the paragraph derives from it has to be brought
    // up to date before the selection is set.
    par.RebuildPlainText();
    par.ContentChanged();
    Doc.Embedded.push_back(Picture(pkPng, Encoded(Sample(), "PNG")));
    // The picture takes one position, the one after "a", so the selection from 1 to 2 holds it and
    // nothing else.
    Doc.SetSelection(0, 1, 0, 2);
  }

  static TEmbeddedData Picture(int32_t kind, TBytes data) {
    TEmbeddedData e;
    e.PictureKind = kind;
    e.PictureData = std::move(data);
    // 1440 twips are one inch. A metafile picture becomes 96 x 96 pixels by this, while a bitmap
    // picture is saved with its own 4 x 3 pixels.
    e.GoalWidth = e.GoalHeight = 1440;
    e.MappingMode = 8;
    return e;
  }

  // Saves the selected picture as path through the command, without the dialog.
  bool Save(const std::string& path, int32_t type) {
    // The callback stands where the dialog would be: it fills in name and type, and true means
    // accepted. Everything after that, from writing the file to advancing the index and reporting
    // errors, is the command's own work.
    return RunSavePicture(&Doc, Options, [&](std::string& name, int32_t& t) {
      name = path;
      t = type;
      return true;
    });
  }

  // The order of these members matters: HostScope, Fonts and Kerning each take an object declared
  // before them, and destruction runs the other way round.
  TScriptedMessageBoxHost Host;
  TMessageBoxHostScope HostScope{Host};
  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  TDocument Doc{false};
  TInternalOptions Options;
  test::TTestFolder Folder{"qm-savepict"};
};

TEST_F(SavePictureTest, EveryTypeFromABitmapPicture) {
  const QImage sample = Sample();
  const QRgb white = qRgb(255, 255, 255);
  // Compares an image with the sample pixel by pixel. With alphaKept the last pixel must be
  // transparent, otherwise opaque white. The ASSERT leaves only this lambda, so the test continues
  // with the next file type.
  auto expectSample = [&](const QImage& image, bool alphaKept, const char* what) {
    ASSERT_EQ(image.size(), sample.size()) << what;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const QRgb want = x == 3 && y == 2 ? (alphaKept ? 0u : white) : sample.pixel(x, y);
        // Only the alpha counts for a transparent pixel, since its colour may differ between file
        // types.
        if (alphaKept && qAlpha(want) == 0)
          EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << what;
        else
          EXPECT_EQ(image.pixel(x, y), want) << what << " at " << x << "," << y;
      }
  };
  ASSERT_TRUE(Save(Folder / "a.bmp", pftBmp));
  expectSample(ReadImage(Folder / "a.bmp", "bmp"), false, "bmp");
  ASSERT_TRUE(Save(Folder / "a.gif", pftGif));
  expectSample(ReadImage(Folder / "a.gif", "gif"), true, "gif");
  ASSERT_TRUE(Save(Folder / "a.png", pftPng));
  expectSample(ReadImage(Folder / "a.png", "png"), true, "png");
  ASSERT_TRUE(Save(Folder / "a.jpg", pftJpeg));
  const QImage jpeg = ReadImage(Folder / "a.jpg", "jpeg");
  // JPEG is lossy, so sharp rows of colour do not come back exactly and only the size is compared.
  EXPECT_EQ(jpeg.size(), sample.size());

  for (const int32_t type : {pftEmf, pftWmf}) {
    const std::string path = Folder / ("a." + PictureFileExtension(type));
    ASSERT_TRUE(Save(path, type));
    const TMetafile mf = ReadMetafile(path);
    EXPECT_EQ(mf.Kind(), type == pftEmf ? TMetafileKind::Emf : TMetafileKind::Wmf);
    TBitmap bitmap;
    std::string error;
    ASSERT_TRUE(MetafileToBitmap(mf, bitmap, error)) << error;
    // The image uses the pixels of bitmap without copying them, so bitmap has to live as long as
    // it does.
    const QImage image(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                       QImage::Format_ARGB32);
    expectSample(image, false, path.c_str());
  }
  EXPECT_TRUE(Host.Calls.empty());
  // Six files were saved, four bitmap types and two metafiles, and each moved the index on by one
  // from 1. The filter and the name are those of the last one, the WMF.
  EXPECT_EQ(Options.SavePictIndex, 7);
  EXPECT_EQ(Options.SavePictDlgFilter, pftWmf);
  EXPECT_EQ(LastSavedPictureName(), Folder / "a.wmf");
}

TEST_F(SavePictureTest, JpegDibAndGifPictures) {
  const TBytes jpeg = Encoded(Sample(), "JPEG");
  // Saving a JPEG picture as JPEG copies its bytes; encoding it again would lose quality and fail
  // the comparison below.
  Doc.Embedded[0] = Picture(pkJpeg, jpeg);
  ASSERT_TRUE(Save(Folder / "j.jpg", pftJpeg));
  EXPECT_EQ(test::ReadAll(Folder / "j.jpg"), std::string(jpeg.begin(), jpeg.end())) << "kept as it is";
  ASSERT_TRUE(Save(Folder / "j.png", pftPng));
  EXPECT_EQ(ReadImage(Folder / "j.png", "png").size(), QSize(4, 3));

  // A packed DIB (transparency already white in it).
  const QImage sample = Sample();
  TBitmap bitmap;
  bitmap.Width = 4;
  bitmap.Height = 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) bitmap.Pixels.push_back(sample.pixel(x, y));
  // Pixel 11 goes in with the value 0, fully transparent, and comes out of the saved PNG as opaque
  // white.
  Doc.Embedded[0] = Picture(pkDib, MakeCompact(bitmap));
  ASSERT_TRUE(Save(Folder / "d.png", pftPng));
  const QImage dib = ReadImage(Folder / "d.png", "png");
  EXPECT_EQ(dib.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(dib.pixel(3, 2), qRgb(255, 255, 255));

  // A transparent GIF made a metafile: its transparent pixel white.
  bitmap.Pixels[11] = 0;
  TBytes gif, emf;
  std::string error;
  ASSERT_TRUE(EncodeGif(bitmap, gif, error)) << error;
  ASSERT_TRUE(GifToMetafile(gif, emf, error)) << error;
  TMetafile mf;
  ASSERT_TRUE(mf.Parse(emf));
  TBitmap rendered;
  ASSERT_TRUE(MetafileToBitmap(mf, rendered, error)) << error;
  // Has to be an ASSERT, because pixel 11 is read below.
  ASSERT_EQ(rendered.Pixels.size(), 12u);
  EXPECT_EQ(rendered.Pixels[0], 0xFFFF0000u);
  EXPECT_EQ(rendered.Pixels[11], 0xFFFFFFFFu);
}

TEST_F(SavePictureTest, EveryTypeFromAWindowsMetafilePicture) {
  Doc.Embedded[0] = Picture(pkWmf, BlueWmf());
  const QRgb blue = qRgb(0, 0, 255);
  // The file types are numbered from 1 without gaps, so the loop reaches each of them.
  for (int32_t type = 1; type <= kPictureFileTypes; ++type) {
    const std::string path = Folder / ("w." + PictureFileExtension(type));
    ASSERT_TRUE(Save(path, type)) << path;
    QImage image;
    if (type == pftEmf || type == pftWmf) {
      const TMetafile mf = ReadMetafile(path);
      if (type == pftWmf) {
        EXPECT_TRUE(mf.Header().Placeable);
        const std::string data = test::ReadAll(path);
        const TBytes bits = BlueWmf();
        // The first 22 bytes are the placeable header put in front on saving; the picture's own
        // bytes follow unchanged.
        EXPECT_EQ(data.substr(22), std::string(bits.begin(), bits.end())) << "the records as they are";
      }
      TBitmap bitmap;
      std::string error;
      ASSERT_TRUE(MetafileToBitmap(mf, bitmap, error)) << error;
      // The copy is needed because bitmap ends with this block while image is used after it.
      image = QImage(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                     QImage::Format_ARGB32)
                  .copy();
    } else {
      image = ReadImage(path, type == pftBmp ? "bmp" : type == pftJpeg ? "jpeg" : type == pftGif ? "gif" : "png");
    }
    // One inch at 96 dpi, blue all over.
    ASSERT_EQ(image.size(), QSize(96, 96)) << path;
    const QRgb centre = image.pixel(48, 48);
    // The tolerance of 8 per channel (255 - 8 = 247) is for JPEG; the other types must give the
    // exact blue, as checked below.
    EXPECT_LE(qRed(centre), 8) << path;
    EXPECT_LE(qGreen(centre), 8) << path;
    EXPECT_GE(qBlue(centre), 247) << path;
    if (type != pftJpeg) {
      EXPECT_EQ(centre, blue) << path;
    }
  }
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(SavePictureTest, CorpusEnhancedMetafileToEveryType) {
  const std::filesystem::path source = std::filesystem::path(QM_TEST_CORPUS) / "metafiles" / "poi__SimpleEMF_windows.emf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "missing " << source;
  const std::string emf = test::ReadAll(source.string());
  Doc.Embedded[0] = Picture(pkEmf, TBytes(emf.begin(), emf.end()));
  TMetafile original;
  ASSERT_TRUE(original.Parse(Doc.Embedded[0].PictureData));
  int32_t w = 0, h = 0;
  MetafileBitmapSize(original, w, h);
  // Indexed by type - 1, so the order must follow the numbers of the file types. The two null
  // entries belong to the metafile types, which the branches below handle without this table.
  const char* formats[] = {"bmp", nullptr, nullptr, "jpeg", "gif", "png"};
  for (int32_t type = 1; type <= kPictureFileTypes; ++type) {
    const std::string path = Folder / ("e." + PictureFileExtension(type));
    ASSERT_TRUE(Save(path, type)) << path;
    if (type == pftEmf) {
      EXPECT_EQ(test::ReadAll(path), emf) << "copied as it is";
    } else if (type == pftWmf) {
      int32_t ww = 0, wh = 0;
      // The WMF is a conversion, so its bytes cannot be compared; it must still come out at the
      // pixel size of the original.
      MetafileBitmapSize(ReadMetafile(path), ww, wh);
      EXPECT_EQ(ww, w);
      EXPECT_EQ(wh, h);
    } else {
      EXPECT_EQ(ReadImage(path, formats[type - 1]).size(), QSize(w, h)) << path;
    }
  }
}

TEST_F(SavePictureTest, ProposedNamesAndTheirNumber) {
  // The folder comes from the previous file, the number is padded to three digits and the
  // extension follows the type, not the old name.
  EXPECT_EQ(ProposedPictureName("/pictures/old.png", 7, pftGif), "/pictures/Picture007.gif");
  EXPECT_EQ(ProposedPictureName("", 1, pftBmp), CurrentFolder() + "Picture001.bmp");
  EXPECT_EQ(ProposedPictureName("", 999, pftPng), CurrentFolder() + "Picture999.png");
  EXPECT_EQ(NextPictureIndex(1), 2);
  // The index wraps from 999 to 1, which keeps the number at three digits.
  EXPECT_EQ(NextPictureIndex(999), 1);

  // The command proposes the name of the index, then the next one after the folder of the last file.
  Options.SavePictIndex = 999;
  Options.SavePictDlgFilter = pftPng;
  std::vector<std::string> proposed;
  // Accepts the first call under another name and cancels the second. Returning type == pftPng
  // also checks that the remembered filter was handed in.
  auto choose = [&](std::string& name, int32_t& type) {
    proposed.push_back(name);
    if (proposed.size() > 1) return false;
    name = Folder / "first.png";
    return type == pftPng;
  };
  ASSERT_TRUE(RunSavePicture(&Doc, Options, choose));
  EXPECT_EQ(Options.SavePictIndex, 1);
  EXPECT_FALSE(RunSavePicture(&Doc, Options, choose)) << "cancelled";
  ASSERT_EQ(proposed.size(), 2u);
  // Only the file name is compared, since the folder depends on what was saved last, possibly by
  // an earlier test.
  EXPECT_EQ(ExtractFileName(proposed[0]), "Picture999.png");
  EXPECT_EQ(proposed[1], Folder / "Picture001.png");
  EXPECT_EQ(Options.SavePictIndex, 1) << "not advanced when cancelled";
}

TEST_F(SavePictureTest, FailuresAreReported) {
  // Into a folder that does not exist.
  Options.SavePictIndex = 5;
  EXPECT_FALSE(Save(Folder / "missing/x.bmp", pftBmp));
  ASSERT_EQ(Host.Calls.size(), 1u);
  EXPECT_EQ(Host.Calls[0].Kind, mtError);
  EXPECT_NE(Host.Calls[0].Text.find("missing/x.bmp"), std::string::npos) << Host.Calls[0].Text;
  // A failed save does not use up its number.
  EXPECT_EQ(Options.SavePictIndex, 5);

  // A damaged picture, and a metafile without the painter.
  Doc.Embedded[0] = Picture(pkPng, {1, 2, 3});
  EXPECT_FALSE(Save(Folder / "bad.wmf", pftWmf));
  Doc.Embedded[0] = Picture(pkWmf, BlueWmf());
  // The painter is shared by the whole process, so it is put back right after the one save that
  // has to do without it. No ASSERT may come in between, as it would skip that.
  SetBitmapPainter(nullptr);
  EXPECT_FALSE(Save(Folder / "w.png", pftPng));
  RegisterQtPicturePainter();
  ASSERT_EQ(Host.Calls.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Folder / "bad.wmf"));
  EXPECT_EQ(Options.SavePictIndex, 5);

  // Without a single picture selected.
  Doc.SetSelection(0, 0, 0, 2);
  bool asked = false;
  // The callback notes that it was called; the command has to stop before it, because the
  // selection now takes in the letter "a" as well.
  EXPECT_FALSE(RunSavePicture(&Doc, Options, [&](std::string&, int32_t&) { return asked = true; }));
  EXPECT_FALSE(asked);
  ASSERT_EQ(Host.Calls.size(), 4u);
  EXPECT_EQ(Host.Calls[3].Kind, mtInformation);
  EXPECT_NE(Host.Calls[3].Text.find("\"save picture to file\""), std::string::npos) << Host.Calls[3].Text;
}

TEST_F(SavePictureTest, DialogAddsTheExtensionAndAsksBeforeReplacing) {
  auto dlg = MakeSavePictureDialog(nullptr, Folder / "Picture001.gif", pftGif);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Save Picture As..."));
  ASSERT_EQ(dlg->nameFilters().size(), kPictureFileTypes);
  EXPECT_EQ(dlg->selectedNameFilter(), dlg->nameFilters()[pftGif - 1]);
  EXPECT_EQ(PictureNameAsWritten("/a/pic", pftPng), "/a/pic.png");
  // An extension that is already there is kept, even if it does not fit the type. In the next case
  // the dot belongs to the folder, so the extension is added.
  EXPECT_EQ(PictureNameAsWritten("/a/pic.bmp", pftPng), "/a/pic.bmp");
  EXPECT_EQ(PictureNameAsWritten("/a.b/pic", pftEmf), "/a.b/pic.emf");

  // "taken" is written as "taken.gif", which exists: No shows the dialog again, Yes takes it.
  test::WriteAll(Folder / "taken.gif", "x");
  Host.Answers = {mrNo, mrYes};
  int shown = 0;
  // Has to be started before the dialog, which blocks in its own event loop where the timer then
  // fires. The first acceptance meets the answer No, so the dialog comes up again; after the
  // second, shown is 2 and the timer ends.
  test::WhileModal<QFileDialog>([&](QFileDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return true;
    ++shown;
    edit->setText(QStringLiteral("taken"));
    // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog&>(d).accept();
    return shown < 2;
  });
  std::string name = Folder / "Picture001.gif";
  int32_t type = pftGif;
  ASSERT_TRUE(ExecSavePictureDialog(nullptr, name, type));
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(Host.Calls.size(), 2u);
  EXPECT_NE(Host.Calls[0].Text.find("taken.gif"), std::string::npos);
  EXPECT_EQ(name, Folder / "taken.gif");
  EXPECT_EQ(type, pftGif);
}

// The command of the main window: the dialog proposes the next name in the last file's folder, and
// accepting it writes the picture there.
class SavePictureCommandTest : public test::TMainWindowFixture {};

TEST_F(SavePictureCommandTest, SavesThroughTheDialog) {
  // This fixture is not SavePictureTest, so the application check, the dialog attribute and the
  // decoder are repeated here.
  if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's QApplication";
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  RegisterQtPictureDecoder();
  const TBytes bytes = Encoded(Sample(), "PNG");
  const std::string hex = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                              .toHex()
                              .toStdString();
  test::WriteAll(Dir / "pic.rtf", "{\\rtf1\\ansi a{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " + hex + "}b\\par}");
  ASSERT_EQ(Disp->OpenDocument(Dir / "pic.rtf", DetectFormatValue(), 0), 0);
  TDocument* doc = Main->ActiveDocument();
  ASSERT_NE(doc, nullptr);

  // Without a picture selected: the information, no dialog.
  Main->RunCommand(cmSavePicture);
  EXPECT_TRUE(Shown("save picture to file"));

  doc->SetSelection(0, 1, 0, 2);
  Options.Internal.SavePictIndex = 3;
  Options.Internal.SavePictDlgFilter = pftGif;
  // Set here so that the proposed folder is Dir and not one left by another test. Only its folder
  // matters; with index 3 and the GIF filter the proposal becomes Picture003.gif.
  LastSavedPictureName() = Dir / "earlier.bmp";
  bool shown = false;
  test::WhileModal<QFileDialog>([&](QFileDialog& d) {
    shown = true;
    static_cast<QDialog&>(d).accept();
    return false;
  });
  Main->RunCommand(cmSavePicture);
  EXPECT_TRUE(shown);
  // The file has the picture's own 4 x 3 pixels, not the one inch that the RTF gives it on the
  // page.
  EXPECT_EQ(ReadImage(Dir / "Picture003.gif", "gif").size(), QSize(4, 3));
  EXPECT_EQ(Options.Internal.SavePictIndex, 4);
}

}  // namespace
}  // namespace qm
