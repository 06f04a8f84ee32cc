// TRtfWriter: a document, or a range of it, as RTF bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/Attrs.h"
#include "engine/EmbeddedData.h"
#include "engine/TextPos.h"
#include "formats/RtfSink.h"

namespace qm {

class TDocument;
class TParagraph;
class TFontManager;
class TTabManager;

struct TRtfWriteOptions {
  // Only the fonts used and, when no colour is used, no colour table.
  bool CompactFontsAndColors = false;
  // 8-bit text raw, paragraph ends as backslash + CR, no line ends (also the encrypted format).
  bool SuperCompact = false;
  // Caret and scroll position in the info group (always written for safe copies).
  bool SaveCaretPos = false;
  int32_t LeftTopX = 0, LeftTopY = 0;
  // A safe copy made by autosave: the source document's file name and format short name.
  bool SafeCopy = false;
  std::string OrigName;
  std::string OrigFormat;
  // Write only this range (end position exclusive) instead of the whole document.
  bool WholeDocument = true;
  TTextRange Range;
  // The registry font numbers refer to; null: TFontManager::Instance().
  const TFontManager* Fonts = nullptr;
};

class TRtfWriter {
public:
  static constexpr size_t kBufferSize = 65536;

  TRtfWriter(const TDocument& document, const TRtfWriteOptions& options, IRtfSink& sink);
  TRtfWriter(const TRtfWriter&) = delete;
  TRtfWriter& operator=(const TRtfWriter&) = delete;

  // Writes everything and flushes; raises on a failed write.
  void Write();

private:
  // ---- output ----
  void Put(const char* data, size_t n);
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  void PutChar(char c);
  void Flush();
  void Word(std::string_view word);
  void Word(std::string_view word, int64_t value);
  void Open() { PutChar('{'); }
  void Close() { PutChar('}'); }
  // Escaped bytes; a pending delimiter is honoured.
  void Text(const uint8_t* data, size_t n);
  void Text(std::string_view s) { Text(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  // Text of the body in the current font: bytes that stand for another character in the font's
  // code page than in the document's are written as \uN with the byte as fallback.
  void BodyText(const uint8_t* data, size_t n);
  // {\word text} or {\*\word text}.
  void StringGroup(std::string_view word, std::string_view text, bool starred);

  // ---- document parts ----
  void PrePass();
  // The number a registered font has in the written font table.
  int32_t FontNumber(int32_t font) const;
  void Header();
  void FontTable();
  void ColorTable();
  void StyleSheet();
  void InfoGroup();
  void DocumentSettings();
  void Body();
  void Paragraph(const TParagraph& par, int32_t from, int32_t to);
  void ParagraphStart(const TParAttrs& attrs);
  void BulletGroups();
  // {\pict ...} or {\object ...} of a kept picture or object.
  void EmbeddedGroup(const TEmbeddedData& data);
  void PictureGroup(const TEmbeddedData& data);
  void HexData(const std::vector<uint8_t>& bytes);
  // Paragraph attribute words for the slots of attrs that differ from ref (NONE slots of attrs skipped).
  void ParDelta(const TParAttrs& attrs, const TParAttrs& ref, bool withStyle, const TTabManager& tabs);
  void CharWord(int slot, int32_t value);

  const TDocument& FDoc;
  const TRtfWriteOptions& FOptions;
  IRtfSink& FSink;
  const TFontManager* FFonts;
  std::string FBuffer;
  bool FDelimiterPending = false;
  bool FNoColors = false;
  std::vector<int32_t> FFontNumber;  // registered index -> written number, -1 when not written
  std::vector<int32_t> FFontOrder;   // written number -> registered index
  TCharAttrs FCurrent;
  int FDocCodePage;
  TParAttrs FPrevPar;
  int32_t FReaderWidowControl = 1;
  bool FFreshPard = false;  // nothing written since the body's \pard
};

// Writes the document through the options to the sink: 0 on success, 2 when an exception ended
// the writing (its text goes to errorText when given).
int WriteRTF(const TDocument& document, const TRtfWriteOptions& options, IRtfSink& sink,
             std::string* errorText = nullptr);

}  // namespace qm
