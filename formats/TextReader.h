// The plain-text reader: bytes of one coding (or Unicode) into paragraphs.
#pragma once

#include <cstdint>

#include "engine/Document.h"
#include "formats/InputWindow.h"

namespace qm {

class TCodingManager;
class TFontManager;

struct TTextReadOptions {
  int Coding = 0;
  const TCodingManager* Codings = nullptr;  // null: TCodingManager::Instance()
  // Unicode only: runs take the font of a charset that holds their characters. Null:
  // TFontManager::Instance(); without any, only the ANSI code page is used.
  TFontManager* Fonts = nullptr;
  // The default template loaded for the file: its first character attributes (the font in the
  // system default charset, the template's default language) start every paragraph as codes, its
  // first paragraph's attributes are every paragraph's. Null: the program defaults.
  const TDocument* Template = nullptr;
};

struct TTextReadResult {
  int64_t CharCount = 0;  // characters of the paragraphs ended
  int32_t ParagraphCount = 0;
  // Unicode: characters no single-byte code page holds, bad sequences, unpaired surrogates and a
  // unit cut by the end became '?'
  bool DataLoss = false;
};

// Reads the rest of the window into the document (which must be new: its paragraphs are replaced).
// The UTF-8 coding reads UTF-16 and UTF-32 text (either byte order) after their byte-order mark.
// CR LF and LF CR end one paragraph, any other CR or LF one each; tab, form feed, 0x0B, 0x0E, 0x1F
// and the two dashes become special characters, other control bytes are dropped. A last line
// without a line end stays a paragraph without one; after a final line end an empty paragraph
// without one follows.
TTextReadResult ReadText(TInputWindow& in, TDocument& doc, const TTextReadOptions& options);

}  // namespace qm
