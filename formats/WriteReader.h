// TWriteReader: reads a Windows Write document (128-byte pages) into a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

class TDocument;

struct TWriteReadOptions {
  std::string FileName;  // used in the error message
  // The default template loaded for the file: its first character and paragraph attributes are
  // what the file's properties overlay. Null: the program defaults.
  const TDocument* Template = nullptr;
};

struct TWriteReadResult {
  bool Ok = false;
  std::string ErrorMessage;  // the program's message (440) when !Ok
  bool DataLoss = false;     // running heads, OLE objects or pictures that could not be kept
  int64_t CharCount = 0;     // characters of the finished paragraphs
  std::vector<int32_t> Fonts;  // the file's font table: font manager index of each entry
};

// Windows Write files hold at most 65535 pages; anything much larger is refused before it is read.
constexpr uint64_t kMaxWriteFileSize = uint64_t{64} << 20;

class TWriteReader {
public:
  // data: the whole file.
  explicit TWriteReader(std::span<const uint8_t> data, TWriteReadOptions options = {});

  // Appends the document to `document` (its last paragraph is the first one filled). False for a
  // file that is not a Write document or is damaged, with the message in Result().ErrorMessage;
  // what was read so far stays in the document.
  bool Read(TDocument& document);
  const TWriteReadResult& Result() const { return FResult; }

private:
  std::span<const uint8_t> FData;
  TWriteReadOptions FOptions;
  TWriteReadResult FResult;
};

}  // namespace qm
