/*
 * Checks a document and hands back the first broken rule as text, an empty string meaning that
 * none was found. CheckDocument goes through the paragraphs and only then tests caret and
 * selection, because those tests read paragraph lengths. Within a paragraph the raw bytes are
 * checked first, since the later steps walk the stream as whole codes; then come the plain text,
 * the normal form and a trial normalisation. The trial runs on copies, so checking leaves the
 * document unchanged.
 */
#include "engine/ModelChecker.h"

#include <string>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/Document.h"

namespace qm {

namespace {

std::string At(const char* what, size_t offset) { return std::string(what) + " at byte " + std::to_string(offset); }

bool KnownSpecialKind(uint8_t kind) {
  return (kind >= skParagraphEnd && kind <= skTab) || (kind >= skNonbreakingSpace && kind <= skOptionalHyphen);
}

// The attributes in force at every position.
std::vector<TCharAttrs> AttrsPerPosition(const TFlexibleString& s) {
  // A text run adds it.Size entries, a positioned code one and an attribute code none; an
  // attribute code changes only what follows it. An attribute code, three letters and the
  // paragraph end give four equal entries.
  std::vector<TCharAttrs> out;
  TCharAttrs a = ProgramDefaultCharAttrs();
  TContentWalker w(s);
  TContentItem it;
  while (w.Next(it)) {
    if (!it.IsCode)
      out.insert(out.end(), it.Size, a);
    else if (IsAttrCode(it.Code.Code))
      a[it.Code.Code] = it.Code.Value;
    else if (IsPositionedCode(it.Code.Code))
      out.push_back(a);
  }
  return out;
}

// maxFromEnd sets how near the end an offset may lie. In a paragraph of length 5, 0 allows offsets
// 0 to 5, the last being behind the end mark, and 1 allows only 0 to 4, as the caret needs.
std::string CheckPosition(const TDocument& doc, const TTextPos& p, const char* name, int32_t maxFromEnd) {
  if (p.Paragraph < 0 || p.Paragraph >= doc.ParagraphCount())
    return std::string(name) + " paragraph " + std::to_string(p.Paragraph) + " outside the document";
  const int32_t len = doc.GetParagraphs(p.Paragraph).Length();
  if (p.Offset < 0 || p.Offset > len - maxFromEnd)
    return std::string(name) + " offset " + std::to_string(p.Offset) + " outside paragraph " +
           std::to_string(p.Paragraph) + " of length " + std::to_string(len);
  return {};
}

}  // namespace

std::string CheckContentStream(const uint8_t* data, size_t length) {
  size_t i = 0;
  size_t ends = 0;
  bool lastIsEnd = false;
  while (i < length) {
    if (data[i] != 0) {
      if (data[i] < 32) return At("text byte below 32", i);
      lastIsEnd = false;
      ++i;
      continue;
    }
    // Once ReadCode has succeeded the eight bytes are there, so reading data[i + 7] below stays
    // inside the stream.
    TFormatCode code;
    if (!ReadCode(data, length, i, code)) return At("code cut short", i);
    if (data[i + 7] != 1) return At("code not closed by 1", i);
    if (code.Code > fcObject) return At(("code number " + std::to_string(code.Code)).c_str(), i);
    if (IsAttrCode(code.Code) && code.Value == NONE) return At("attribute code with NONE", i);
    // Attribute codes reach neither branch and leave lastIsEnd alone, so one standing behind the
    // paragraph end still passes; text, a picture or an object there does not.
    if (code.Code == fcSpecial) {
      const uint8_t kind = PlainByteOf(code);
      if (!KnownSpecialKind(kind)) return At(("special kind " + std::to_string(kind)).c_str(), i);
      if (kind == skParagraphEnd) ++ends;
      lastIsEnd = kind == skParagraphEnd;
    } else if (code.Code == fcPicture || code.Code == fcObject) {
      if (static_cast<TObjectId>(code.Value) == NoObject) return At("object code without an object", i);
      lastIsEnd = false;
    }
    i += CodeSize;
  }
  if (ends != 1) return std::to_string(ends) + " paragraph ends";
  if (!lastIsEnd) return "the paragraph end is not the last position";
  return {};
}

std::string CheckNormalForm(const uint8_t* data, size_t length) {
  TCharAttrs cur = ProgramDefaultCharAttrs();
  unsigned seen = 0;  // slots with a code since the last position
  bool lastIsAttr = false;
  TContentWalker w(data, length);
  TContentItem it;
  while (w.Next(it)) {
    lastIsAttr = it.IsCode && IsAttrCode(it.Code.Code);
    if (!lastIsAttr) {
      if (!it.IsCode || IsPositionedCode(it.Code.Code)) seen = 0;
      continue;
    }
    const int slot = it.Code.Code;
    // Two different cases: a code that changes nothing, counting from the program defaults at the
    // start, and a code overridden before it reached a position. Setting a slot to 1 and then to 0
    // with no text between passes the first test and fails the second.
    if (it.Code.Value == cur[slot]) return At("attribute code repeating the value in force", it.Offset);
    if (seen & (1u << slot)) return At("second code of a slot before a position", it.Offset);
    seen |= 1u << slot;
    cur[slot] = it.Code.Value;
  }
  if (w.Truncated()) return At("code cut short", w.Offset());
  // Two codes take 16 bytes, so a stream of up to 15 holds at most one; there an attribute code at
  // the end is let through.
  if (lastIsAttr && length > 15) return "attribute code at the end";
  return {};
}

std::string CheckParagraph(const TParagraph& par) {
  const TFlexibleString& content = par.Content;
  std::string err = CheckContentStream(content.Data(), content.Length());
  if (!err.empty()) return "content: " + err;

  TFlexibleString plain;
  ContentToPlain(content.Data(), content.Length(), plain);
  if (!(plain == par.PlainText)) {
    // When one text is the beginning of the other, k stops at the shorter length.
    size_t k = 0;
    while (k < plain.Length() && k < par.PlainText.Length() && plain[k] == par.PlainText[k]) ++k;
    return "plain text differs from the content at position " + std::to_string(k) + " (lengths " +
           std::to_string(par.PlainText.Length()) + " and " + std::to_string(plain.Length()) + ")";
  }
  if (par.Normalized) {
    err = CheckNormalForm(content.Data(), content.Length());
    if (!err.empty()) return "marked normalised but " + err;
  }

  TFlexibleString once = content;
  NormalizeContent(once);
  err = CheckNormalForm(once.Data(), once.Length());
  if (!err.empty()) return "after Normalize: " + err;
  TFlexibleString twice = once;
  // The second run has to return false and also leave the bytes equal.
  if (NormalizeContent(twice) || !(twice == once)) return "Normalize is not idempotent";
  ContentToPlain(once.Data(), once.Length(), plain);
  if (!(plain == par.PlainText)) return "Normalize changed the plain text";
  const std::vector<TCharAttrs> before = AttrsPerPosition(content);
  const std::vector<TCharAttrs> after = AttrsPerPosition(once);
  for (size_t k = 0; k < before.size(); ++k)
    if (!(before[k] == after[k])) return "Normalize changed the attributes at position " + std::to_string(k);

  // CharAttrsAt and ContentOffset agree with the walk, at a sample of positions (each call walks
  // the stream, so checking them all would make the check quadratic).
  auto checkAt = [&](size_t k) -> std::string {
    // The two calls count differently: CharAttrsAtConst is asked with k + 1 for the item at
    // position k, while ContentOffset takes k itself.
    if (!(par.CharAttrsAtConst(static_cast<int32_t>(k) + 1) == before[k]))
      return "CharAttrsAt disagrees at position " + std::to_string(k + 1);
    const size_t off = par.ContentOffset(static_cast<int32_t>(k));
    TFormatCode code;
    const bool isCode = ReadCode(content.Data(), content.Length(), off, code);
    if (off >= content.Length() || (isCode && !IsPositionedCode(code.Code)) ||
        (!isCode && content[off] != par.PlainText[k]))
      return "ContentOffset of position " + std::to_string(k) + " is not that position's item";
    return {};
  };
  const size_t n = before.size();
  // At 100 positions the step is 6, giving 0, 6 and so on up to 96; the last position, 99, is
  // reached only by the separate call after the loop.
  const size_t step = n <= 32 ? 1 : n / 16;
  for (size_t k = 0; k < n; k += step)
    if (err = checkAt(k); !err.empty()) return err;
  if (n > 0)
    if (err = checkAt(n - 1); !err.empty()) return err;
  return {};
}

std::string CheckDocument(const TDocument& doc) {
  if (doc.ParagraphCount() < 1) return "no paragraphs";
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const TParagraph& par = doc.GetParagraphs(i);
    const std::string where = "paragraph " + std::to_string(i) + ": ";
    if (par.Document != &doc) return where + "owned by another document";
    if (par.Index != i) return where + "index " + std::to_string(par.Index);
    if (par.Length() < 1) return where + "empty";
    const std::string err = CheckParagraph(par);
    if (!err.empty()) return where + err;
  }
  std::string err = CheckPosition(doc, doc.SelStart, "selection start", 0);
  if (err.empty()) err = CheckPosition(doc, doc.SelEnd, "selection end", 0);
  if (err.empty()) err = CheckPosition(doc, doc.SelAnchor, "selection anchor", 0);
  if (err.empty()) err = CheckPosition(doc, doc.Caret, "caret", 1);
  if (!err.empty()) return err;
  if (ComparePos(doc.SelStart, doc.SelEnd) > 0) return "selection reversed";
  if (doc.HasSelection()) {
    // A selection start behind the end mark takes nothing from its paragraph and belongs at offset
    // 0 of the next; the last paragraph has no next one, so it is exempt.
    if (doc.SelStart.Offset == doc.GetParagraphs(doc.SelStart.Paragraph).Length() &&
        doc.SelStart.Paragraph < doc.ParagraphCount() - 1)
      return "selection starts at a paragraph's end";
    if (doc.SelEnd.Offset == 0) return "selection ends at a paragraph's start";
  }
  return {};
}

}  // namespace qm
