// Paragraph content streams: text bytes mixed with 8-byte format codes
//   [0] 0x00  [1] code number  [2] aux  [3..6] value, int32 little-endian  [7] 0x01
// Codes 0..11 set a character attribute (no position); 12..14 stand for one position each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/Attrs.h"
#include "base/FlexibleString.h"

namespace qm {

constexpr size_t CodeSize = 8;

enum TCodeNumber : uint8_t {
  fcSpecial = 12,  // special character, low byte of the value is its kind
  fcPicture = 13,  // object id of a picture
  fcObject = 14,   // object id of an OLE object
  fcReserved = 15  // never written
};

// Kinds of fcSpecial; the same numbers stand in the plain text.
enum TSpecialKind : uint8_t {
  skParagraphEnd = 2,
  skLineBreak = 3,
  skPageBreak = 4,
  skTab = 5,
  skPicture = 6,  // plain-text stand-in of fcPicture
  skObject = 7,   // plain-text stand-in of fcObject
  skNonbreakingSpace = 8,
  skNonbreakingHyphen = 9,
  skLongDash = 10,
  skShortDash = 11,
  skOptionalHyphen = 12
};

// Objects are referenced by id, resolved by the document's object manager; 0 is no object.
using TObjectId = uint32_t;
constexpr TObjectId NoObject = 0;

struct TFormatCode {
  uint8_t Code = 0;
  uint8_t Aux = 0;
  int32_t Value = 0;
};

constexpr bool IsAttrCode(uint8_t code) { return code < caCount; }
constexpr bool IsPositionedCode(uint8_t code) { return code >= fcSpecial && code <= fcObject; }

// A little-endian 32-bit value (code values and attribute records).
inline int32_t ReadInt32(const uint8_t* p) {
  const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(u);
}

void AppendCode(TFlexibleString& stream, uint8_t code, int32_t value);
void InsertCode(TFlexibleString& stream, size_t byteOffset, uint8_t code, int32_t value);

// Reads the code starting at `offset`; false unless a whole code starts there.
bool ReadCode(const uint8_t* data, size_t length, size_t offset, TFormatCode& out);
// Rewrites the value or the aux byte of the code starting at `offset` (which must hold a whole code).
void WriteCodeValue(TFlexibleString& stream, size_t offset, int32_t value);
void WriteCodeAux(TFlexibleString& stream, size_t offset, uint8_t aux);

// The plain-text byte of a positioned code, 0 for a code without position.
uint8_t PlainByteOf(const TFormatCode& code);

// One item of a stream: a run of text bytes (one position each) or one code.
struct TContentItem {
  size_t Offset = 0;
  size_t Size = 0;
  bool IsCode = false;
  TFormatCode Code;
};

// Walks a stream item by item. Never reads past the end: a code cut short at the end stops the
// walk and sets Truncated.
class TContentWalker {
public:
  TContentWalker(const uint8_t* data, size_t length) : FData(data), FLength(length) {}
  explicit TContentWalker(const TFlexibleString& s) : FData(s.Data()), FLength(s.Length()) {}

  bool Next(TContentItem& item);
  bool Truncated() const { return FTruncated; }
  size_t Offset() const { return FOffset; }

private:
  const uint8_t* FData;
  size_t FLength;
  size_t FOffset = 0;
  bool FTruncated = false;
};

// Number of positions (text bytes and codes 12..14).
size_t PositionCount(const uint8_t* data, size_t length);

// The plain text of a content fragment (replaces `out`).
void ContentToPlain(const uint8_t* data, size_t length, TFlexibleString& out);

// Byte offset of positioned item `pos` (attribute codes before it are skipped); `length` when the
// stream has no such item.
size_t ContentOffset(const uint8_t* data, size_t length, size_t pos);

// The attributes in force at positioned item `pos`: the defaults with every attribute code before
// that item applied (all codes when there is no such item).
TCharAttrs AttrsAtItem(const uint8_t* data, size_t length, size_t pos);

// Merges into `common` the attributes of the positioned items from..to-1 (slots that differ
// become NONE); `any` tells whether `common` already holds a value and is set by the first item.
void MergeItemAttrs(const uint8_t* data, size_t length, size_t from, size_t to, TCharAttrs& common, bool& any);

// The values of the attribute codes before the first positioned item; NONE for other slots.
TCharAttrs LeadingAttrs(const uint8_t* data, size_t length);

// Puts a stream into normal form: no attribute code that repeats the value in force, at most one
// code per slot between two positioned items, no attribute codes at the end (while the stream is
// longer than 15 bytes). Only attribute codes are removed, so positions and the attributes at
// every position stay as they were. True when something was removed.
bool NormalizeContent(TFlexibleString& stream);

// Line-start attribute snapshots: [slot][value int32 LE] for every slot that differs from the
// program defaults, ended by LineStartAttrsEnd. Save returns the snapshot's offset, or -1 (and
// writes nothing) when every slot has its default.
constexpr uint8_t LineStartAttrsEnd = 29;
int32_t SaveLineStartAttrs(TFlexibleString& buffer, const TCharAttrs& attrs);
TCharAttrs LoadLineStartAttrs(const TFlexibleString& buffer, int32_t offset);

}  // namespace qm
