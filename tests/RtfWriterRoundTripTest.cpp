// Writing, reading back and writing again gives the same bytes and the same text.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Document.h"
#include "engine/PictureImages.h"
#include "formats/RtfReader.h"
#include "formats/RtfWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "engine/Style.h"
#include "engine/TabTable.h"
#include "tests/ModelNotation.h"

namespace qm {
namespace {

// Checks that RTF saving is stable: a document is written, read into a fresh one and written
// again, and the two outputs must match byte for byte. A test fills a document with Build or by
// reading RTF, sets attributes, styles or embedded data on it directly, then hands it to
// ExpectFixedPoint. Font numbers in the attributes refer to FFonts, which Write also passes to the
// writer. Losses that leave both outputs equal need a direct comparison of the documents, which
// some tests add.
class RtfWriterRoundTripTest : public ::testing::Test {
protected:
  // Expects a fresh document: the first string goes into the paragraph it already has, and each
  // later one into a paragraph appended after the previous.
  void Build(TDocument& doc, const std::vector<std::string>& paragraphs) {
    TParagraph* prev = nullptr;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      TParagraph& par = i == 0 ? doc.GetParagraphs(0) : doc.AppendParagraph(prev);
      par.Content = test::Stream(paragraphs[i]);
      // PlainText is held apart from Content, so it has to be rebuilt after the assignment, or the
      // text comparison would see the old text.
      par.RebuildPlainText();
      par.ContentChanged();
      prev = &par;
    }
  }

  // Works on a copy of the options, so callers can leave Fonts unset. A failed write is reported
  // with the writer's message, but the test goes on with whatever reached the string.
  std::string Write(const TDocument& doc, const TRtfWriteOptions& base) {
    TRtfWriteOptions options = base;
    options.Fonts = &FFonts;
    std::string out;
    TRtfStringSink sink(out);
    std::string error;
    EXPECT_EQ(WriteRTF(doc, options, sink, &error), 0) << error;
    return out;
  }

  // Paragraphs are joined without a separator. Their end codes are part of the plain text, so a
  // lost or added paragraph end still shows as a difference.
  static std::string PlainText(const TDocument& doc) {
    std::string text;
    for (int32_t i = 0; i < doc.ParagraphCount(); ++i) text += doc.GetParagraphs(i).PlainText.View();
    return text;
  }

  // Equal bytes alone would not notice text that the first write dropped, since the second would
  // lack it too; hence the comparison of the plain text with the source document. Attributes
  // dropped by the first write pass unnoticed here.
  void ExpectFixedPoint(const TDocument& doc, const TRtfWriteOptions& options) {
    const std::string first = Write(doc, options);
    TDocument back(true);
    TRtfReader reader(std::span(reinterpret_cast<const uint8_t*>(first.data()), first.size()));
    // A failed ASSERT leaves only this helper; the calling test continues with its next statement.
    ASSERT_TRUE(reader.Read(back)) << reader.Result().ErrorMessage;
    EXPECT_EQ(PlainText(back), PlainText(doc));
    EXPECT_EQ(Write(back, options), first);
  }

  // Must stay declared before FFonts: members are constructed in this order, and the font manager
  // is given the backend.
  TFakeFontBackend FBackend;
  TFontManager FFonts{FBackend, ANSI_CHARSET};
};

TEST_F(RtfWriterRoundTripTest, FormattedTextInEveryMode) {
  TDocument doc(true);
  const std::string arial = std::to_string(FFonts.ArialIndex());
  Build(doc, {"Plain {b1}bold{b0} and {i1}{s32}big italic{s24}{i0} text{P}",
              "caf\xE9 \x96 dash{T}tab{L}line {c2}blue{c0} {u1}under{P}",
              "{f" + arial + "}Arial {e20}wide{e0} {v3}up{v0}{N}end{P}",
              "x"});
  // Braces enclose codes in the notation, so the characters RTF itself reserves are put in as raw
  // bytes, replacing the "x", and the paragraph end is appended by hand.
  TParagraph& last = doc.LastParagraph();
  last.Content = TFlexibleString(std::string_view("a{b}\\c"));
  AppendCode(last.Content, fcSpecial, skParagraphEnd);
  last.RebuildPlainText();
  doc.GetParagraphs(1).Attrs[paLeftIndent] = 720;
  doc.GetParagraphs(1).Attrs[paAlignment] = 3;
  doc.GetParagraphs(2).Attrs[paSpaceBefore] = 120;
  doc.Info.Properties.Title = "Round {trip}";
  doc.Info.Properties.Author = "A\xE9";
  doc.PageParams.MarginLeft = 1000;
  for (const bool compact : {false, true})
    for (const bool super : {false, true}) {
      TRtfWriteOptions options;
      options.CompactFontsAndColors = compact;
      options.SuperCompact = super;
      SCOPED_TRACE(std::to_string(compact) + std::to_string(super));
      ExpectFixedPoint(doc, options);
    }
  // A last paragraph holding only attributes and no end: nothing of it is written.
  TDocument tail(true);
  Build(tail, {"a{P}", "{f" + arial + "}{c1}{s40}"});
  tail.DefaultWidowControl = false;  // must survive: a document read starts with it on
  for (const bool compact : {false, true}) {
    TRtfWriteOptions options;
    options.CompactFontsAndColors = compact;
    ExpectFixedPoint(tail, options);
  }
}

TEST_F(RtfWriterRoundTripTest, TabsBulletsAndStyles) {
  TDocument doc(true);
  Build(doc, {"one{T}two{P}", "styled{P}", "bullet{P}", "bullet{P}", "after the list{P}"});
  TTabTable tabs;
  tabs.Add(PackTab(1440, tkRight, tlDots));
  tabs.Add(PackTab(3000, tkBar, tlNone));
  doc.GetParagraphs(0).Attrs[paTabTable] = doc.TabManager.Register(tabs);
  doc.GetParagraphs(1).Attrs[paKeepWithNext] = 1;
  doc.GetParagraphs(2).Attrs[paBullet] = 1;
  doc.GetParagraphs(3).Attrs[paBullet] = 1;
  TStyle normal;
  normal.Name = "Normal";
  normal.CharAttrs = ProgramDefaultCharAttrs();
  normal.ParAttrs = ProgramDefaultParAttrs();
  doc.Styles->Add(normal);
  TStyle head = normal;
  head.Name = "Heading";
  head.BasedOn = 0;
  head.NextStyle = 0;
  // Beginning from the empty attribute sets, the heading has only bold and the space after as its
  // own values, with style 0 as its base.
  head.CharAttrs = NoCharAttrs();
  head.ParAttrs = NoParAttrs();
  head.CharAttrs[caBold] = 1;
  head.ParAttrs[paSpaceAfter] = 60;
  head.HotKey = static_cast<THotKey>(hkCtrl | hkShift | 116);  // Ctrl+Shift+F5
  doc.Styles->Add(head);
  // Keys that are bytes, escaped or not, with and without modifiers.
  const THotKey keys[] = {static_cast<THotKey>(hkAlt | '{'), 'Q', ' ', static_cast<THotKey>(hkCtrl | 0xE9)};
  // Each style is a copy of the heading apart from name and key. The brace needs escaping in RTF,
  // and 0xE9 lies outside ASCII.
  for (const THotKey key : keys) {
    TStyle s = head;
    s.Name = "Key " + std::to_string(key);
    s.HotKey = key;
    doc.Styles->Add(s);
  }
  doc.GetParagraphs(1).Attrs[paStyle] = 1;
  ExpectFixedPoint(doc, {});
  // A hot key or bullet that the writer left out would be missing from both outputs, so the
  // document read back is compared with the source as well.
  TDocument back(true);
  const std::string rtf = Write(doc, {});
  ASSERT_TRUE(TRtfReader(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size())).Read(back));
  EXPECT_EQ(back.GetParagraphs(3).Attrs[paBullet], 1);
  EXPECT_EQ(back.GetParagraphs(4).Attrs[paBullet], 0) << "the bullet run ends at the paragraph after it";
  // Has to stop the test on a mismatch, because the loop indexes both style lists with the same
  // number.
  ASSERT_EQ(back.Styles->Count(), doc.Styles->Count());
  for (int32_t i = 0; i < doc.Styles->Count(); ++i)
    EXPECT_EQ(back.Styles->GetStyles(i).HotKey, doc.Styles->GetStyles(i).HotKey) << doc.Styles->GetStyles(i).Name;
}

// Every byte in fonts of other code pages than the document's (written as \uN with the byte as
// fallback) reads back as the same byte, also where a code page holds a character twice (the
// Symbol font's serif and sans copyright signs, the direction marks of Hebrew and Arabic).
TEST_F(RtfWriterRoundTripTest, EveryByteOfFontsOfOtherCodePagesComesBack) {
  TDocument doc(true);
  std::vector<std::string> paragraphs;
  for (const int32_t charSet : {SYMBOL_CHARSET, RUSSIAN_CHARSET, EASTEUROPE_CHARSET, GREEK_CHARSET, VIETNAMESE_CHARSET,
                                THAI_CHARSET, HEBREW_CHARSET, ARABIC_CHARSET, TURKISH_CHARSET, BALTIC_CHARSET}) {
    // The same name is registered once per charset, so the charset is what tells these fonts
    // apart.
    const int32_t font = charSet == SYMBOL_CHARSET ? FFonts.SymbolIndex() : FFonts.RegisterFont("Arial", charSet, false, 0);
    std::string p = "{f" + std::to_string(font) + "}";
    // 0x20 to 0xFF are 224 values; without the two braces, which the notation would take as a
    // code, each paragraph holds 222.
    for (int b = 0x20; b < 0x100; ++b)
      if (b != '{' && b != '}') p += static_cast<char>(b);
    paragraphs.push_back(p + "{P}");
  }
  Build(doc, paragraphs);
  ExpectFixedPoint(doc, {});
}

// A last paragraph without text is not written, nor is the Symbol font of its bullet (found by
// the fuzz target: "{\pnlvlblt").
TEST_F(RtfWriterRoundTripTest, BulletOfAnUnwrittenLastParagraphListsNoFont) {
  // There is neither an \rtf word nor a closing brace, yet the read is expected to succeed.
  const std::string rtf = "{\\pnlvlblt";
  TDocument doc(true);
  ASSERT_TRUE(TRtfReader(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size())).Read(doc));
  ExpectFixedPoint(doc, {});
  ExpectFixedPoint(doc, [] {
    TRtfWriteOptions o;
    o.CompactFontsAndColors = true;
    return o;
  }());
}

// Inputs the fuzz target found where the second save differed from the first: read, written,
// read and written again gives the same bytes, in both font-table modes.
TEST_F(RtfWriterRoundTripTest, ReadInputsAreFixedPoints) {
  const char* const inputs[] = {
      "{\\rtf1{\\pnlvlblt}}",
  };
  for (const char* rtf : inputs) {
    for (const bool compact : {false, true}) {
      TDocument doc(true);
      // The reader gets a span into this string, so the string has to live until Read returns.
      const std::string s = rtf;
      ASSERT_TRUE(TRtfReader(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size())).Read(doc)) << rtf;
      TRtfWriteOptions o;
      o.CompactFontsAndColors = compact;
      SCOPED_TRACE(std::string(rtf) + (compact ? " compact" : ""));
      ExpectFixedPoint(doc, o);
    }
  }
}

TEST_F(RtfWriterRoundTripTest, PicturesAndObjectsAreWrittenBack) {
  for (const int32_t kind : {pkPng, pkJpeg, pkEmf, pkDib}) {
    SCOPED_TRACE(kind);
    TDocument doc(true);
    TEmbeddedData pic;
    pic.PictureKind = kind;
    pic.Width = 16;
    pic.Height = 8;
    pic.GoalWidth = 240;
    pic.GoalHeight = 120;
    pic.ScaleX = 50;
    // The cast wraps at 256: i = 36 gives 252 and i = 37 gives 3. As 7 is odd, the first 256 bytes
    // hold every value once; 300 bytes make 600 hex digits.
    for (int i = 0; i < 300; ++i) pic.PictureData.push_back(static_cast<uint8_t>(i * 7));  // several hex lines
    // The object starts as a copy of the picture, so it has the same data and sizes, but its
    // picture is a WMF in every pass of the loop.
    TEmbeddedData obj = pic;
    obj.IsObject = true;
    obj.PictureKind = pkWmf;
    obj.MappingMode = 8;
    obj.ObjectKind = 2;
    obj.ObjectWidth = 500;
    obj.ObjectHeight = 400;
    obj.ObjectClass = "Paint.Picture";
    obj.ObjectName = "Bild {1}";
    obj.ObjectData = {0, 1, 0xFE, 0xFF};
    doc.Embedded = {pic, obj};
    // The numbers in the notation count from 1: pic1 is Embedded[0] and obj2 is Embedded[1].
    // ObjectAt below takes a position counted from 0, where "a" is 0, the picture 1, "b" 2 and the
    // object 3.
    Build(doc, {"a{pic1}b{obj2}c{P}"});
    ExpectFixedPoint(doc, {});
    const std::string rtf = Write(doc, {});
    TDocument back(true);
    ASSERT_TRUE(TRtfReader(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size())).Read(back));
    ASSERT_EQ(back.Embedded.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const TEmbeddedData& a = doc.Embedded[i];
      const TEmbeddedData& b = back.Embedded[i];
      // ScaleY is never set above, so this also checks that its default survives.
      EXPECT_EQ(std::tie(a.IsObject, a.PictureKind, a.MappingMode, a.Width, a.Height, a.GoalWidth, a.GoalHeight,
                         a.ScaleX, a.ScaleY, a.PictureData, a.ObjectKind, a.ObjectWidth, a.ObjectHeight,
                         a.ObjectClass, a.ObjectName, a.ObjectData),
                std::tie(b.IsObject, b.PictureKind, b.MappingMode, b.Width, b.Height, b.GoalWidth, b.GoalHeight,
                         b.ScaleX, b.ScaleY, b.PictureData, b.ObjectKind, b.ObjectWidth, b.ObjectHeight,
                         b.ObjectClass, b.ObjectName, b.ObjectData))
          << i;
    }
    EXPECT_EQ(back.GetParagraphs(0).ObjectAt(1), 1u);
    EXPECT_EQ(back.GetParagraphs(0).ObjectAt(3), 2u);
  }
}

TEST_F(RtfWriterRoundTripTest, LargeMetafilesAreKeptCompressedAndWrittenWhole) {
  // Three metafiles of 3 MiB: the first stays as it is, the ones past 4 MiB are compressed; a
  // picture that does not shrink stays as it is.
  TDocument doc(true);
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < 3; ++i) {
    TEmbeddedData e;
    e.PictureKind = i == 1 ? pkEmf : pkWmf;
    e.GoalWidth = e.GoalHeight = 1440;
    e.PictureData.resize(3u << 20);
    // The pattern repeats at least every 4096 bytes, so it compresses well. With i = 0, k = 10
    // gives 30 >> 4 = 1.
    for (size_t k = 0; k < e.PictureData.size(); ++k) e.PictureData[k] = static_cast<uint8_t>((k * (i + 3)) >> 4);
    // The copy has to be taken before e is moved into the document.
    data.push_back(e.PictureData);
    doc.Embedded.push_back(std::move(e));
  }
  TEmbeddedData noise;
  noise.PictureKind = pkEmf;
  noise.PictureData.resize(4096);
  uint32_t x = 12345;
  // The top byte of a generator with a fixed seed: the same noise in every run, and too irregular
  // to shrink. Unsigned overflow simply wraps.
  for (uint8_t& b : noise.PictureData) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  doc.Embedded.push_back(noise);
  Build(doc, {"{pic1}{pic2}{pic3}{pic4}{P}"});
  // Written before compression, as the reference for the last check.
  const std::string plainRtf = Write(doc, {});
  // The sizes add up in list order: 3 MiB is below the limit, 6 and 9 MiB are past it. The noise
  // comes after those, so only its failure to shrink keeps it uncompressed.
  CompressLargeMetafiles(doc.Embedded);
  EXPECT_FALSE(doc.Embedded[0].Compressed);
  EXPECT_TRUE(doc.Embedded[1].Compressed);
  EXPECT_TRUE(doc.Embedded[2].Compressed);
  EXPECT_FALSE(doc.Embedded[3].Compressed);
  EXPECT_LT(doc.Embedded[1].PictureData.size(), data[1].size() / 4);
  std::vector<uint8_t> scratch;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PictureBytes(doc.Embedded[i], scratch), data[i]) << i;
  // The saved file must not depend on whether the pictures are held compressed in memory.
  EXPECT_EQ(Write(doc, {}), plainRtf);
}

}  // namespace
}  // namespace qm
