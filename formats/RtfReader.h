// TRtfReader: reads RTF bytes into a document in one forward pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qm {

class TDocument;

// Bounds-checked forward cursor over the input. When the current block is used up it asks the
// refill function for the next one (an empty block ends the input).
class TRtfCursor {
public:
  using TRefill = std::function<std::span<const uint8_t>()>;

  explicit TRtfCursor(std::span<const uint8_t> data, TRefill refill = {}) : FData(data), FRefill(std::move(refill)) {}

  bool AtEnd() { return FPos >= FData.size() && !Refill(); }
  // The next byte, or -1 at the end.
  int Peek() { return AtEnd() ? -1 : FData[FPos]; }
  // Consumes and returns the next byte, or -1 at the end.
  int Get() { return AtEnd() ? -1 : FData[FPos++]; }
  // The unread bytes of the current block (empty at the end).
  std::span<const uint8_t> Block() {
    if (AtEnd()) return {};
    return FData.subspan(FPos);
  }
  // Consumes n bytes of the current block (n <= Block().size()).
  void Advance(size_t n) {
    FPos += n <= FData.size() - FPos ? n : FData.size() - FPos;
  }
  // Skips up to n bytes across blocks; returns how many were skipped.
  uint64_t Skip(uint64_t n);
  // Bytes consumed so far.
  uint64_t Position() const { return FBase + FPos; }

private:
  bool Refill();

  std::span<const uint8_t> FData;
  size_t FPos = 0;
  uint64_t FBase = 0;
  TRefill FRefill;
};

struct TRtfReadOptions {
  // The input is a restored safe copy: the original name and format stored in it are taken.
  bool RestoredSafeCopy = false;
  // The input comes from memory (the clipboard): a picture or object that cannot be kept ends
  // the read with an error.
  bool FromMemory = false;
  // Name used in the error message.
  std::string FileName;
  // Groups nested deeper are skipped and the document is marked as opened with data losses.
  int32_t MaxDepth = 2000;
};

// A font of the file's font table.
struct TRtfFontInfo {
  int32_t Number = 0;  // as in the file
  int32_t FontId = 0;  // font manager index (the file's number when there is no font manager)
  int32_t Pitch = 0;
  int32_t Family = 0;
  std::string Name;
  int32_t CharSet = 0;  // NONE while not given
};

struct TRtfColorInfo {
  bool Auto = false;
  uint32_t Rgb = 0;      // 0x00BBGGRR
  int32_t ColorId = 0;   // 0 automatic, else the nearest standard colour
};

// Opened with data losses (document state flag).
constexpr int kDataLossStateFlag = 32;

struct TRtfReadResult {
  bool Ok = false;
  std::string ErrorMessage;  // the program's message when !Ok
  bool DataLoss = false;
  bool Truncated = false;  // the data ended before its groups were closed (DataLoss is set too)
  int64_t CharCount = 0;  // characters of the finished paragraphs
  bool PreviewMode = false;
  // Desktop values of the info group (NONE when absent).
  int32_t CaretParagraph, CaretChar, LeftTopX, LeftTopY;
  // Restored safe copy only: the original file name and format short name.
  bool HasOriginalName = false;
  std::string OriginalName;
  std::string OriginalFormat;
  bool HasStyleSheet = false;
  int32_t CodePage = 0;  // of the \ansicpg word, else the system's: the code page of the text bytes
  std::vector<TRtfFontInfo> Fonts;
  std::vector<TRtfColorInfo> Colors;

  TRtfReadResult();
};

class TRtfReader {
public:
  explicit TRtfReader(std::span<const uint8_t> data, TRtfReadOptions options = {});
  TRtfReader(TRtfCursor cursor, TRtfReadOptions options);
  ~TRtfReader();
  TRtfReader(const TRtfReader&) = delete;
  TRtfReader& operator=(const TRtfReader&) = delete;

  // Appends the input to the document (its last paragraph is the first one filled). False on
  // error, with the message in Result().ErrorMessage; what was read so far stays in the document.
  bool Read(TDocument& document);
  const TRtfReadResult& Result() const { return FResult; }
  TRtfReadResult& Result() { return FResult; }

private:
  TRtfCursor FCursor;
  TRtfReadOptions FOptions;
  TRtfReadResult FResult;
};

}  // namespace qm
