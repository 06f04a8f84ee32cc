// ReadWordDocument: imports an MS Word 6/95 or 97 (and later binary) document into a document: text,
// character and paragraph formatting, paragraph styles, fonts, document properties and the page
// setup of the last section. Tables are flattened (a tab after every cell, a paragraph per row);
// field codes are dropped and their results kept; notes, headers, annotations and objects are not
// imported and set the data-loss mark.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qm {

class TDocument;

struct TWordReadResult {
  bool Ok = false;
  std::string ErrorMessage;  // the program's message (440) when !Ok
  bool DataLoss = false;     // content the model cannot hold was left out
  int WordVersion = -1;      // 0 Word 6.0/95, 1 Word 97 and later
  int64_t CharCount = 0;     // characters of the main text read
  // The document's associated strings (empty when absent).
  std::string Title, Subject, Keywords, Comments, Author, Operator;
};

// Word documents larger than this are refused before they are parsed.
constexpr uint64_t kMaxWordFileSize = uint64_t{512} << 20;

// file: the whole compound file. Appends to `doc` (its last paragraph is the first one filled).
// False for a file that is not a Word document, is encrypted or damaged, with the reason in
// result.ErrorMessage (naming fileName); what was read so far stays in the document.
bool ReadWordDocument(std::span<const uint8_t> file, TDocument& doc, TWordReadResult& result,
                      const std::string& fileName = {});

}  // namespace qm
