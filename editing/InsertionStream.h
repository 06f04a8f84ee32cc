// Insertion streams: content-stream bytes (text and 8-byte codes) with paragraph breaks. Byte 29
// ends a paragraph (after its paragraph-end code); 30 and 60 bytes (15 int32 little-endian)
// follow with that paragraph's attributes when they differ from the previous paragraph's.
// Streams also come from the clipboard, so they are parsed item by item and checked whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/Attrs.h"
#include "base/FlexibleString.h"

namespace qm {

constexpr uint8_t kParagraphMark = 29;
constexpr uint8_t kParAttrsMark = 30;
constexpr size_t kParAttrsBytes = 4 * paCount;

// One paragraph's part of a stream: content bytes [Begin, End), and its attributes when given.
struct TStreamPart {
  size_t Begin = 0;
  size_t End = 0;
  bool HasAttrs = false;
  TParAttrs Attrs;
};

// Splits a stream into its parts: every part but the last ends with a paragraph-end code and was
// closed by 29; the last part has no paragraph end. An empty string when the stream is sound,
// else what is wrong (a cut code or record, an unknown code, a control byte as text...). Strict
// parsing (streams from outside) also refuses attribute values the program never writes.
std::string ParseInsertionStream(const uint8_t* data, size_t length, std::vector<TStreamPart>& parts,
                                 bool strict = true);
// The same, raising EQuillmar with the text.
std::vector<TStreamPart> ParseInsertionStreamOrRaise(const TFlexibleString& stream, bool strict = true);

void AppendParagraphMark(TFlexibleString& stream);
void AppendParAttrs(TFlexibleString& stream, const TParAttrs& attrs);
// One code per slot where `to` differs from `from` (slots NONE in `to` are left alone).
void AppendAttrCodes(TFlexibleString& stream, const TCharAttrs& from, const TCharAttrs& to);

}  // namespace qm
