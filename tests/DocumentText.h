// A document's text as UTF-8 for comparing the readers' results with expected texts: each run's
// bytes in the code page of its font, a paragraph per line, white space folded.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "platform/CodePages.h"
#include "services/Attrs.h"
#include "services/FontManager.h"

namespace qm::test {

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Paragraphs on lines of their own; line and page breaks (and pictures) are line ends too, tabs
// tabs. A run's bytes are read in the code page of its font; codePage (when not 0) stands for the
// fonts of the default charset, as the document's own code page.
inline std::string DocumentText(const TDocument& doc, const TFontManager& fonts, int codePage = 0) {
  std::string out;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const TParagraph& par = doc.GetParagraphs(i);
    int32_t font = par.CharAttrsAtConst(0)[caFont];
    TContentWalker w(par.Content);
    TContentItem it;
    while (w.Next(it)) {
      if (it.IsCode) {
        if (it.Code.Code == caFont) font = it.Code.Value;
        if (it.Code.Code != fcSpecial) continue;
        switch (it.Code.Value & 0xFF) {
          case skTab: out += '\t'; break;
          case skNonbreakingSpace: out += ' '; break;
          case skNonbreakingHyphen: out += '-'; break;
          case skLongDash: AppendUtf8(out, 0x2014); break;
          case skShortDash: AppendUtf8(out, 0x2013); break;
          case skOptionalHyphen: case skParagraphEnd: break;
          default: out += '\n'; break;
        }
        continue;
      }
      int page = 0;
      if (font >= 0 && font < fonts.RegisteredFontCount()) {
        page = fonts.FontCodePage(font);
        if (codePage != 0 && fonts.GetRegisteredFonts(font).CharSet == DEFAULT_CHARSET) page = codePage;
      }
      if (page == 0) page = codePage != 0 ? codePage : 1252;
      const auto& table = CodePageToUnicode(page);
      for (size_t k = 0; k < it.Size; ++k) {
        const uint8_t byte = par.Content.Data()[it.Offset + k];
        if (byte >= 0x20) AppendUtf8(out, table[byte] ? table[byte] : U'?');
      }
    }
    out += '\n';
  }
  return out;
}

// Every run of white space one space, the ends trimmed.
inline std::string FoldSpace(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace qm::test
