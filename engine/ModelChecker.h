// Invariants of the text model. Each check returns a description of the first broken invariant,
// or an empty string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

class TDocument;
class TParagraph;

// Codes whole (8 bytes, byte 0 = 0, byte 7 = 1), code numbers 0..14, special kinds known, object
// codes with an id, no NONE in attribute codes, text bytes >= 32, exactly one paragraph end and
// it is the last position.
std::string CheckContentStream(const uint8_t* data, size_t length);

// No attribute code repeating the value in force, at most one code per slot between two
// positions, no attribute code at the end of a stream longer than 15 bytes.
std::string CheckNormalForm(const uint8_t* data, size_t length);

// The content stream, PlainText equal to the content's plain text, the normal form when
// Normalized is set, and Normalize idempotent without changing the attributes at any position.
std::string CheckParagraph(const TParagraph& par);

// Every paragraph (never empty, owned and numbered by the document), the selection ordered and
// normalised, the caret and the anchor inside the document. A document fresh from the
// constructor fails until a reader or InitNewDocument fills its first paragraph.
std::string CheckDocument(const TDocument& doc);

}  // namespace qm
