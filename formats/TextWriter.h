// The plain-text writer: paragraphs into the bytes of one coding (or UTF-8).
#pragma once

#include <string>

#include "engine/Document.h"
#include "engine/TextPos.h"

namespace qm {

class TCodingManager;
class TFontManager;

struct TTextWriteOptions {
  int Coding = 0;
  bool WholeDocument = true;
  TTextRange Range;        // when WholeDocument is false
  bool OneLine = false;    // line ends, tabs and page breaks become spaces, dashes and hyphens '-'
  bool FileTarget = true;  // the document's final paragraph end is not written
  const TCodingManager* Codings = nullptr;  // null: TCodingManager::Instance()
  // The character set of each run's font gives the code page of its bytes. Null:
  // TFontManager::Instance(); without any, every byte counts as ANSI.
  const TFontManager* Fonts = nullptr;
};

// Appends the text to out. A byte that no text may hold raises EQuillmar
// ("Inavalid character in paragraph (#n)").
void WriteText(const TDocument& doc, const TTextWriteOptions& options, std::string& out);

}  // namespace qm
