// A document with an undo history, laid out with the fixed-width fake font (12 characters a
// line on the small page), and a canonical dump of everything undo must restore.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "engine/StyleList.h"
#include "engine/TabManager.h"
#include "base/MessageBox.h"
#include "tests/ModelNotation.h"

namespace qm::test {

// Each position's attributes written as the codes that change them, in slot order: two contents
// that format every position alike dump alike.
inline std::string CanonicalContent(const TFlexibleString& content) {
  // Attribute codes only update state; the difference from shown is written when the next item
  // comes out. So a change undone before the next item leaves no trace, and codes behind the last
  // item are not dumped.
  std::string out;
  TCharAttrs state = ProgramDefaultCharAttrs(), shown = state;
  TContentWalker w(content);
  TContentItem it;
  auto item = [&](const std::string& text) {
    // Every differing slot is written, not just the last code read, so the order in which codes
    // stood in the content does not matter.
    for (int s = 0; s < caCount; ++s)
      if (state[s] != shown[s]) out += std::string("{") + kSlotLetters[s] + std::to_string(state[s]) + "}";
    shown = state;
    out += text;
  };
  while (w.Next(it)) {
    if (!it.IsCode) {
      // A text run is split into single characters; attributes cannot change inside it, so a code
      // can appear only before its first character.
      for (size_t k = 0; k < it.Size; ++k) item(std::string(1, static_cast<char>(content[it.Offset + k])));
    } else if (IsAttrCode(it.Code.Code)) {
      state[it.Code.Code] = it.Code.Value;
    } else {
      // Other codes count as positions too: each is rebuilt alone in a fresh stream and dumped,
      // and it takes the pending attributes first.
      TFlexibleString one;
      AppendCode(one, it.Code.Code, it.Code.Value);
      item(Dump(one));
    }
  }
  return out;
}

inline std::string CanonicalDump(const TDocument& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const TParagraph& p = doc.GetParagraphs(i);
    out += "[";
    for (int s = 0; s < paCount; ++s) out += std::to_string(p.Attrs[s]) + (s + 1 < paCount ? "," : "]");
    out += CanonicalContent(p.Content) + "\n";
  }
  out += "styles " + std::to_string(doc.Styles->Count()) + ":";
  // Styles are dumped in index order with BasedOn and NextStyle as plain numbers, so a style
  // restored at another index shows up as a difference.
  for (int32_t i = 0; i < doc.Styles->Count(); ++i) {
    const TStyle& st = doc.Styles->GetStyles(i);
    out += " " + st.Name + "/" + std::to_string(st.BasedOn) + "/" + std::to_string(st.NextStyle);
    for (int s = 0; s < caCount; ++s) out += "," + std::to_string(st.CharAttrs[s]);
    for (int s = 0; s < paCount; ++s) out += "," + std::to_string(st.ParAttrs[s]);
  }
  out += "\ntabs " + std::to_string(doc.TabManager.DefaultTabWidth) + ":";
  for (int32_t i = 0; i < doc.TabManager.Count(); ++i) {
    out += " (";
    for (TTabStop t : doc.TabManager.GetTabTables(i).Stops()) out += std::to_string(t) + " ";
    out += ")";
  }
  const TPageParams& pp = doc.PageParams;
  out += "\npage " + std::to_string(pp.PageWidth) + " " + std::to_string(pp.PageHeight) + " " +
         std::to_string(pp.Orientation) + " " + std::to_string(pp.MarginLeft) + " " +
         std::to_string(pp.MarginRight) + " " + std::to_string(pp.MarginTop) + " " +
         std::to_string(pp.MarginBottom) + "\nlanguage " + std::to_string(doc.DefaultLanguage) + "\n";
  for (const TEmbeddedData& e : doc.Embedded)
    out += "object " + std::to_string(e.GoalWidth) + " " + std::to_string(e.GoalHeight) + " " +
           std::to_string(e.ScaleX) + " " + std::to_string(e.ScaleY) + "\n";
  return out;
}

class TOperationFixture : public ::testing::Test {
protected:
  TOperationFixture() {
    Doc.InitNewDocument();
    TPageParams p = Doc.PageParams;
    // 2880 less two margins of 720 leaves 1440 both across and down.
    p.PageWidth = p.PageHeight = 2880;
    p.MarginLeft = p.MarginRight = p.MarginTop = p.MarginBottom = 720;
    Doc.SetPageParams(p, true);
    // The host is set for the whole program, not for this document, so the destructor has to take
    // it back. Its body runs before the members are destroyed, while Boxes still exists.
    SetMessageBoxHost(&Boxes);
  }
  ~TOperationFixture() override { SetMessageBoxHost(nullptr); }
  // The document must have an operation manager; the pointer is used without a check.
  TOperationManager& Undo() { return *OperationManagerOf(Doc); }
  // The document's text, paragraphs separated by '|'.
  std::string Text() const {
    std::string out;
    for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) {
      const TParagraph& par = Doc.GetParagraphs(i);
      // Length counts the paragraph's end mark, which is cut off: "ab" and its mark have length 3
      // and give two characters. The max keeps a paragraph of length 0 from turning into a huge
      // size_t.
      out += std::string(par.PlainText.View().substr(0, static_cast<size_t>(std::max(par.Length() - 1, 0))));
      if (i + 1 < Doc.ParagraphCount()) out += "|";
    }
    return out;
  }
  // Paragraph i's content from the model notation.
  void Set(int32_t i, std::string_view notation) {
    while (Doc.ParagraphCount() <= i) Doc.AppendParagraph(&Doc.LastParagraph());
    TParagraph& par = Doc.GetParagraphs(i);
    // The content is assigned directly, so the plain text made from it has to be rebuilt before
    // the paragraph is told of the change.
    par.Content = Stream(notation);
    par.RebuildPlainText();
    par.ContentChanged();
  }

  TScriptedMessageBoxHost Boxes;
  TFakeFontBackend Backend;
  // Declaration order matters here: Fonts is built from Backend and Kerning from Fonts, and
  // destruction runs in reverse.
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  TDocument Doc{false};
};

}  // namespace qm::test

namespace qm::test {
inline void Ignore(int) {}
}  // namespace qm::test
