// Inserting a picture: one "insert picture" operation at the caret or over the selection, undone
// and redone as one step, and kept through saving to RTF and reading back.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "editing/InsertPicture.h"
#include "editing/OperationManager.h"
#include "engine/ModelChecker.h"
#include "formats/PictureFile.h"
#include "formats/PngWriter.h"
#include "formats/RtfReader.h"
#include "formats/RtfWriter.h"
#include "tests/OperationTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

// Each test starts from two short paragraphs, "abcdef" and "gh", so that a caret position or a
// selection across the paragraph end can be given as plain numbers.
class InsertPictureTest : public test::TOperationFixture {
protected:
  InsertPictureTest() {
    Set(0, "abcdef{P}");
    Set(1, "gh{P}");
  }
  // Builds the PNG in memory, so the test needs no picture file. A failure is reported with
  // EXPECT, because the ASSERT macros can't be used in a function that returns a value; the
  // possibly empty data is then returned all the same.
  static TEmbeddedData Picture() {
    TEmbeddedData e;
    std::string reason;
    const TBitmap bmp{3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0xFF000000, 0x00000000}};
    const std::vector<uint8_t> png = EncodePng(bmp, 6);
    EXPECT_TRUE(PictureFromData(png, "dot.png", e, reason)) << reason;
    return e;
  }
  // Dumps a paragraph in the model notation, where a picture shows as {picN}. N counts from 1, so
  // {pic1} is Doc.Embedded[0].
  std::string Par(int32_t i) const { return test::Dump(Doc.GetParagraphs(i).Content); }
  void Check() { EXPECT_EQ(CheckDocument(Doc), ""); }
};

TEST_F(InsertPictureTest, AtTheCaretUndoAndRedo) {
  Doc.SetCaretAt(0, 2, NONE);
  const std::string before = test::CanonicalDump(Doc);
  ASSERT_TRUE(InsertPicture(Doc, Picture()));
  Check();
  ASSERT_EQ(Doc.Embedded.size(), 1u);
  EXPECT_EQ(Doc.Embedded[0].PictureKind, pkPng);
  EXPECT_EQ(Par(0), "ab{pic1}cdef{P}");
  EXPECT_EQ(Doc.Caret.Paragraph, 0);
  // The picture takes one position, so the caret moves from 2 to 3 and stands right behind it.
  EXPECT_EQ(Doc.Caret.Offset, 3);
  EXPECT_EQ(Doc.NameOverride, -1);
  ASSERT_EQ(Undo().OperationCount(), 1);
  EXPECT_EQ(Undo().GetOperations(0).NameId, kInsertPictureNameId);
  EXPECT_NE(Undo().UndoCaption().find("insert picture"), std::string::npos) << Undo().UndoCaption();

  Undo().Undo();
  Check();
  EXPECT_EQ(Par(0), "abcdef{P}");
  Undo().Redo();
  Check();
  EXPECT_EQ(Par(0), "ab{pic1}cdef{P}");
  // A second picture gets the next id; the first keeps its own.
  ASSERT_TRUE(InsertPicture(Doc, Picture()));
  // The second picture lands behind the first, which also shows that Redo put the caret back
  // behind the picture and not at offset 2.
  EXPECT_EQ(Par(0), "ab{pic1}{pic2}cdef{P}");
  Undo().UndoAll();
  // Only the text ahead of "styles" is compared. Both dumps are cut at the place found in the
  // earlier one, so a shift in that part fails the test too.
  EXPECT_EQ(test::CanonicalDump(Doc).substr(0, before.find("styles")), before.substr(0, before.find("styles")));
}

TEST_F(InsertPictureTest, ReplacesTheSelectionAcrossParagraphs) {
  // From offset 4 of the first paragraph to offset 1 of the second: "ef", the paragraph end and
  // "g" go, which joins the rest into one paragraph.
  Doc.SetSelection(0, 4, 1, 1);
  ASSERT_TRUE(InsertPicture(Doc, Picture()));
  Check();
  EXPECT_EQ(Doc.ParagraphCount(), 1);
  EXPECT_EQ(Par(0).find("abcd{pic1}h"), 0u) << Par(0);
  EXPECT_FALSE(Doc.HasSelection());
  Undo().Undo();
  Check();
  EXPECT_EQ(Text(), "abcdef|gh");
  // An undone operation stays in the list for Redo, so the count is still 1 after the undo.
  EXPECT_EQ(Undo().OperationCount(), 1);  // one step, not a delete and an insert
}

TEST_F(InsertPictureTest, SavedToRtfAndReadBack) {
  Doc.SetCaretAt(1, 1, NONE);
  const TEmbeddedData picture = Picture();
  ASSERT_TRUE(InsertPicture(Doc, picture));
  // A metafile too, from the corpus when it is there.
  const std::filesystem::path wmf = std::filesystem::path(QM_TEST_CORPUS) / "metafiles" / "tika__testWMF.wmf";
  TEmbeddedData metafile;
  std::string error;
  // Without the file the test still runs, with the PNG alone; the expected number of pictures
  // below follows this flag.
  const bool haveWmf = std::filesystem::exists(wmf);
  if (haveWmf) {
    ASSERT_TRUE(LoadPictureFile(wmf.string(), metafile, error)) << error;
    // The caret stands behind the PNG by now, so the metafile becomes the second picture, here and
    // in the document read back.
    ASSERT_TRUE(InsertPicture(Doc, metafile));
  }
  TRtfWriteOptions options;
  options.Fonts = &Fonts;
  std::string rtf;
  TRtfStringSink sink(rtf);
  ASSERT_EQ(WriteRTF(Doc, options, sink, &error), 0) << error;

  TDocument back(true);
  TRtfReader reader(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
  ASSERT_TRUE(reader.Read(back)) << reader.Result().ErrorMessage;
  ASSERT_EQ(back.Embedded.size(), haveWmf ? 2u : 1u);
  // In the plain text a picture is the single character skPicture. The caret was between "g" and
  // "h", so the first two characters are the same with or without the metafile.
  EXPECT_EQ(back.GetParagraphs(1).PlainText.View().substr(0, 2), std::string("g") + char(skPicture));
  // Compares the measures and scaling as well as the bytes, since a picture could keep its data
  // and still come back in another size.
  const auto same = [](const TEmbeddedData& a, const TEmbeddedData& b) {
    EXPECT_EQ(a.PictureKind, b.PictureKind);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.GoalWidth, b.GoalWidth);
    EXPECT_EQ(a.GoalHeight, b.GoalHeight);
    EXPECT_EQ(a.ScaleX, b.ScaleX);
    EXPECT_EQ(a.ScaleY, b.ScaleY);
    EXPECT_EQ(a.MappingMode, b.MappingMode);
    EXPECT_EQ(a.PictureData, b.PictureData);
  };
  same(back.Embedded[0], picture);
  if (haveWmf) same(back.Embedded[1], metafile);
}

}  // namespace
}  // namespace qm
