// A picture file given at start-up or by another copy becomes a new document of its own: the
// picture centred, no undo history, unmodified, named after the picture.
#include <gtest/gtest.h>

#include <string>

#include "app/DocDispatcher.h"
#include "app/Options.h"
#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "formats/DocFormats.h"
#include "formats/PngWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "base/MessageBox.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

// The dispatcher needs a host to tell about its documents. This one ignores the calls, so the
// tests look at the dispatcher's own list.
class TQuietHost : public IDocDispatcherHost {
public:
  void DocumentAdded(TDocument&) override {}
  void ActivateDocument(TDocument&) override {}
  void DocumentRemoved(TDocument&) override {}
};

// Prepares a folder with one good and one broken picture, and options that make it the document
// folder, where the tests expect the new document's name.
class OpenPictureFileTest : public ::testing::Test {
protected:
  OpenPictureFileTest() {
    RegisterBuiltInFormatIo();
    // Members are constructed before this body runs, so Boxes already exists.
    SetMessageBoxHost(&Boxes);
    Options.General.NewDocIndex = 1;
    Options.LoadSave.UseDocFolder = true;
    Options.LoadSave.DocFolder = Dir.Path;
    const std::vector<uint8_t> png = EncodePng(TBitmap{4, 2, std::vector<uint32_t>(8, 0xFF336699)}, 6);
    test::WriteAll(Dir / "photo.png", std::string(png.begin(), png.end()));
    // Starts like a GIF but holds no picture.
    test::WriteAll(Dir / "broken.gif", "GIF89a but nothing after it");
  }
  // The host is a global pointer. This body runs before the members are destroyed, so the pointer
  // never outlives Boxes.
  ~OpenPictureFileTest() override { SetMessageBoxHost(nullptr); }
  void Prepare(TDocDispatcher& disp) { disp.SetTemplatesFolder(Dir / "Templates"); }

  // Order matters here: Fonts is built on Backend and Kerning on Fonts, and destruction runs the
  // other way round.
  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  TScriptedMessageBoxHost Boxes;
  test::TTestFolder Dir;
  TOptions Options = DefaultOptions(TSystemDefaults{});
  TQuietHost Host;
};

TEST_F(OpenPictureFileTest, PictureBecomesANewDocumentNamedAfterIt) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  EXPECT_TRUE(disp.OpenFileOrPicture(Dir / "photo.png"));
  ASSERT_EQ(disp.DocCount(), 1);
  TDocument& doc = disp.GetDocs(0);
  EXPECT_EQ(doc.FileName, Dir / "photo.rtf");
  EXPECT_TRUE(doc.StateFlag(dsUntitled));
  EXPECT_FALSE(doc.Modified);
  const TOperationManager* ops = OperationManagerOf(doc);
  // Either no manager was made for the document or it has nothing to undo; both mean no history.
  EXPECT_TRUE(ops == nullptr || !ops->CanUndo());
  ASSERT_EQ(doc.Embedded.size(), 1u);
  EXPECT_EQ(doc.Embedded[0].PictureKind, pkPng);
  // The bitmap is 4 pixels wide, so 60 is 15 units for each pixel.
  EXPECT_EQ(doc.Embedded[0].GoalWidth, 60);
  // The picture takes a position of its own, shown in the plain text by its kind, and here it is
  // the first one.
  EXPECT_EQ(doc.GetParagraphs(0).PlainText.View()[0], char(skPicture));
  EXPECT_EQ(doc.GetParagraphs(0).Attrs[paAlignment], 1);  // centred

  // The same picture again: that name is taken, so the new document keeps its own.
  EXPECT_TRUE(disp.OpenFileOrPicture(Dir / "photo.png"));
  ASSERT_EQ(disp.DocCount(), 2);
  EXPECT_NE(disp.GetDocs(1).FileName, Dir / "photo.rtf");
  EXPECT_EQ(disp.GetDocs(1).Embedded.size(), 1u);
}

TEST_F(OpenPictureFileTest, BadPictureIsReportedAndMakesNoDocument) {
  TDocDispatcher disp(Host, &Options);
  Prepare(disp);
  // True although no document results, so the return value does not tell success; the count and
  // the message below do.
  EXPECT_TRUE(disp.OpenFileOrPicture(Dir / "broken.gif"));
  EXPECT_EQ(disp.DocCount(), 0);
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_NE(Boxes.Calls[0].Text.find("broken.gif"), std::string::npos) << Boxes.Calls[0].Text;
}

}  // namespace
}  // namespace qm
