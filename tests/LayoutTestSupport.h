// A document laid out with the fixed-width fake font on a small page, for the layout tests.
// 12 pt text: 8 px (64 precise units) per character, ascent 13 px, descent 3 px, lines of 16 px.
// The text is 96 px wide (12 characters) unless a test changes the page.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/Document.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "tests/ModelNotation.h"

namespace qm::test {

constexpr int32_t kCharW = 64;  // precise units
constexpr int32_t kLineH = 16;  // layout pixels

class TLayoutFixture : public ::testing::Test {
protected:
  TLayoutFixture() { SetPage(2880, 2880, 720, 720, 720, 720); }

  // Page size and margins in twips (the text area is 1440 x 1440 twips = 96 x 96 px by default).
  void SetPage(int32_t w, int32_t h, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    TPageParams p = Doc.PageParams;
    p.PageWidth = w;
    p.PageHeight = h;
    p.MarginLeft = left;
    p.MarginRight = right;
    p.MarginTop = top;
    p.MarginBottom = bottom;
    Doc.SetPageParams(p, true);
  }

  // Paragraph i (appended while needed) gets the content written in the model notation.
  TParagraph& Set(int32_t i, std::string_view notation) {
    while (Doc.ParagraphCount() <= i) Doc.AppendParagraph(&Doc.LastParagraph());
    TParagraph& p = Doc.GetParagraphs(i);
    p.Content = Stream(notation);
    p.RebuildPlainText();
    p.ContentChanged();
    return p;
  }
  TParagraph& LaidOut(int32_t i, std::string_view notation) {
    TParagraph& p = Set(i, notation);
    LayOutParagraph(p);
    return p;
  }
  // Paragraphs 0..n-1 of `lines` lines each (12 characters a line).
  void Paragraphs(const std::vector<int>& lineCounts) {
    for (size_t i = 0; i < lineCounts.size(); ++i) {
      std::string text;
      for (int k = 0; k < lineCounts[i]; ++k) text += k + 1 < lineCounts[i] ? "aaaaaaaaaaa " : "aaaa";
      Set(static_cast<int32_t>(i), text + "{P}");
    }
  }
  static std::vector<int32_t> Counts(const TParagraph& p) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k < p.LineCount(); ++k) out.push_back(p.GetLines(k).Count);
    return out;
  }
  static std::vector<int32_t> Xs(const TParLine& l) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i <= l.Count; ++i) out.push_back(l.GetPreciseCharPositions(i));
    return out;
  }
  // Page index of every paragraph's first and last line.
  std::string PageMap() {
    std::string out;
    for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) {
      const TParagraph& p = Doc.GetParagraphs(i);
      for (int32_t k = 0; k < p.LineCount(); ++k) {
        const TParLine& l = p.GetLines(k);
        out += l.Page ? std::to_string(l.Page->Index) : std::string("-");
      }
      out += i + 1 < Doc.ParagraphCount() ? " " : "";
    }
    return out;
  }

  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  TDocument Doc{true};
};

}  // namespace qm::test
