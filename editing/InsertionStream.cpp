/*
 * Reads and writes the byte form in which pieces of a document are moved around.
 * ParseInsertionStream walks the bytes once, passes 8-byte codes to CheckCode and, when strict,
 * paragraph attributes to CheckParAttrs, and yields either an error text or the list of parts. The
 * Append functions write the records it reads, so both sides have to change together.
 */
#include "editing/InsertionStream.h"

#include "engine/ContentStream.h"
#include "services/FontManager.h"
#include "base/Errors.h"

namespace qm {

namespace {

// An empty string means that all values are in range; the limit is 31680 * 2 = 63360.
std::string CheckParAttrs(const TParAttrs& a) {
  constexpr int32_t kTwips = 31680 * 2;
  for (int s : {paFirstIndent, paLeftIndent, paRightIndent, paLineSpacing})
    if (a[s] < -kTwips || a[s] > kTwips) return "paragraph attribute out of range";
  for (int s : {paSpaceBefore, paSpaceAfter})
    if (a[s] < 0 || a[s] > kTwips) return "paragraph attribute out of range";
  for (int s : {paLineSpacingMult, paKeepWithNext, paKeepIntact, paPageBreakBefore, paWidowControl, paBullet})
    if (a[s] < 0 || a[s] > 1) return "paragraph attribute out of range";
  if (a[paAlignment] < 0 || a[paAlignment] > 3) return "paragraph attribute out of range";
  return "";
}

// The caller has made sure that 8 bytes are there: the code at p[1], its value at p[3] to p[6] and
// the end byte 1 at p[7].
std::string CheckCode(const uint8_t* p, bool& paragraphEnd, bool strict) {
  paragraphEnd = false;
  if (p[7] != 1) return "code without its end byte";
  const uint8_t code = p[1];
  const int32_t value = ReadInt32(p + 3);
  if (IsAttrCode(code)) {
    if (value == NONE) return "attribute code without value";
    // Without strict only the structure counts, so ranges and fonts are not looked at.
    if (!strict) return "";
    // The ranges the program itself writes; anything else did not come from a document.
    static const int32_t lo[caCount] = {0, 2, 0, 0, 0, 0, 0, 0, -20000, -1000, 0, 0};
    static const int32_t hi[caCount] = {1 << 20, 2000, 1, 1, 1, 16, 1 << 20, 2, 20000, 1000, 2000, 0xFFFF};
    if (value < lo[code] || value > hi[code]) return "attribute value out of range";
    if (code == caFont)
      if (const TFontManager* fonts = TFontManager::Instance(); fonts && value >= fonts->RegisteredFontCount())
        return "unknown font";
    return "";
  }
  if (code == fcSpecial) {
    const int32_t kind = value & 0xFF;
    if (kind < skParagraphEnd || kind > skOptionalHyphen || kind == skPicture || kind == skObject)
      return "unknown special character";
    paragraphEnd = kind == skParagraphEnd;
    return "";
  }
  // Object numbers start at one, so 0 refers to nothing.
  if (code == fcPicture || code == fcObject) return value == 0 ? "object code without object" : "";
  return "unknown code";
}

}  // namespace

std::string ParseInsertionStream(const uint8_t* data, size_t length, std::vector<TStreamPart>& parts,
                                 bool strict) {
  parts.clear();
  TStreamPart part;
  bool ended = false;  // the current part has its paragraph end
  size_t i = 0;
  while (i < length) {
    const uint8_t b = data[i];
    if (b == 0) {
      // Must come before CheckCode, which reads up to the eighth byte.
      if (length - i < 8) return "cut code";
      if (ended) return "content after a paragraph end";
      bool end = false;
      std::string error = CheckCode(data + i, end, strict);
      if (!error.empty()) return error;
      // Once set, only a paragraph mark may follow.
      ended = end;
      i += 8;
    } else if (b == kParagraphMark) {
      if (!ended) return "paragraph break without paragraph end";
      // The part stops before the mark, so neither the mark nor the attributes behind it count as
      // content.
      part.End = i;
      ++i;
      // Byte 30 is accepted only right here; anywhere else it fails as a control byte.
      if (i < length && data[i] == kParAttrsMark) {
        if (length - i - 1 < kParAttrsBytes) return "cut paragraph attributes";
        part.HasAttrs = true;
        // i still stands on byte 30, so the 15 values lie at i + 1, i + 5 and so on up to i + 57.
        for (int s = 0; s < paCount; ++s) part.Attrs[s] = ReadInt32(data + i + 1 + 4 * static_cast<size_t>(s));
        if (strict) {
          std::string error = CheckParAttrs(part.Attrs);
          if (!error.empty()) return error;
        }
        i += 1 + kParAttrsBytes;
      }
      parts.push_back(part);
      part = TStreamPart{};
      part.Begin = i;
      ended = false;
    } else if (b < 32) {
      return "control byte in text";
    } else {
      if (ended) return "content after a paragraph end";
      ++i;
    }
  }
  if (ended) return "paragraph end without paragraph break";
  // Added even when empty: n marks give n + 1 parts, and an empty stream gives one.
  part.End = length;
  parts.push_back(part);
  return "";
}

std::vector<TStreamPart> ParseInsertionStreamOrRaise(const TFlexibleString& stream, bool strict) {
  std::vector<TStreamPart> parts;
  const std::string error = ParseInsertionStream(stream.Data(), stream.Length(), parts, strict);
  if (!error.empty()) throw EQuillmar("Bad insertion stream: " + error);
  return parts;
}

void AppendParagraphMark(TFlexibleString& stream) { stream.AppendByte(kParagraphMark); }

void AppendParAttrs(TFlexibleString& stream, const TParAttrs& attrs) {
  stream.AppendByte(kParAttrsMark);
  for (int s = 0; s < paCount; ++s) stream.AppendInt(attrs[s]);
}

void AppendAttrCodes(TFlexibleString& stream, const TCharAttrs& from, const TCharAttrs& to) {
  for (int s = 0; s < caCount; ++s)
    if (to[s] != NONE && to[s] != from[s]) AppendCode(stream, static_cast<uint8_t>(s), to[s]);
}

}  // namespace qm
