/*
 * Inserts or deletes a range of the document and can reverse that again and again: Toggle looks at
 * RangePresent, either takes the range out into Stream or puts Stream back, and then flips the
 * flag. The single variants stay within one paragraph; the multi variants, chosen by
 * ParagraphBreaks, also create or delete paragraphs. Both directions bridge the character
 * attributes at the seams, so that the text behind the edit keeps its look. What one run leaves in
 * Stream and in the end position is the input of the next, so insertion and deletion have to
 * alternate.
 */
#include "editing/InsertDeleteOperation.h"

#include <algorithm>
#include <memory>

#include "editing/ContentEdit.h"
#include "editing/EditFlags.h"
#include "editing/InsertionStream.h"
#include "engine/ContentStream.h"
#include "editing/OperationManager.h"
#include "engine/Document.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "base/Errors.h"

namespace qm {

namespace {

// Goes through the walker instead of scanning bytes, because the value bytes inside a code can
// hold any number.
bool HasAttrCode(const uint8_t* data, size_t length) {
  TContentWalker w(data, length);
  TContentItem it;
  while (w.Next(it))
    if (it.IsCode && IsAttrCode(it.Code.Code)) return true;
  return false;
}

// The range is half-open and counts plain text positions, not content bytes.
bool HasPageBreak(const TFlexibleString& plain, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i)
    if (plain[static_cast<size_t>(i)] == skPageBreak) return true;
  return false;
}

// Codes that set every slot where `to` differs from `from`.
TFlexibleString Codes(const TCharAttrs& from, const TCharAttrs& to) {
  // Equal states give an empty string; otherwise each differing slot costs one 8-byte code. A slot
  // that is NONE in `to` gets no code, as a code cannot carry NONE.
  TFlexibleString s;
  AppendAttrCodes(s, from, to);
  return s;
}

// The line of a laid-out paragraph on a page that holds position pos, -1 when none.
int32_t LineHolding(const TParagraph& p, int32_t pos) {
  // -1 sends the caller to the full layout. A line with FirstPos 10 and Count 5 holds 10 to 14;
  // position 15 belongs to the next line, if there is one.
  if (!p.LaidOut || p.LineCount() == 0 || !p.Lines.front()->Page) return -1;
  for (int32_t k = 0; k < p.LineCount(); ++k) {
    const TParLine& l = *p.Lines[static_cast<size_t>(k)];
    if (pos >= l.FirstPos && pos < l.FirstPos + l.Count) return k;
  }
  return -1;
}

// The typing fast path: a one-character edit inside line k (bytes [from, to) of the old content,
// byteDelta bytes and posDelta positions in all) is laid out in that line alone when its breaks
// and height stay; only that line is repainted then.
bool RefillEditedLine(TDocument& doc, TParagraph& p, int32_t k, size_t from, size_t to, int32_t byteDelta,
                      int32_t posDelta) {
  // Without a manager there is nowhere to record the line repaint, and k is -1 when LineHolding
  // found no line.
  TOperationManager* manager = OperationManagerOf(doc);
  if (!manager || k < 0) return false;
  TParLine& line = p.GetLines(k);
  // Both ends are inclusive, so an insertion exactly at the end of the line's bytes still
  // qualifies: start 40 and length 20 accept from = to = 60.
  if (from < static_cast<size_t>(line.ContentStart) ||
      to > static_cast<size_t>(line.ContentStart) + static_cast<size_t>(line.ContentLength))
    return false;
  const int32_t height = line.Height;
  // The content has already changed, so the line bookkeeping is brought into step with it before
  // the line is refilled.
  AdjustLinesForEdit(p, k, byteDelta, posDelta);
  if (RefillLine(line)) {
    if (line.Height == height) {
      manager->AddLineRepaint(p.Index, k);
      return true;
    }
    return false;  // the caller lays the paragraph out again (its lines are sound)
  }
  // The line could not be refilled in place: the same shift with negated deltas takes the
  // bookkeeping back before the caller lays the paragraph out.
  AdjustLinesForEdit(p, k, -byteDelta, -posDelta);
  return false;
}

// Queued paragraph indices must follow their paragraphs when others appear or vanish before them.
// Two breaks inserted at paragraph 5 turn a queued 7 into 9 and leave 5 alone.
void ShiftQueue(TDocument& doc, int32_t above, int32_t by) {
  if (TParReformatingManager* r = doc.Reformatter())
    for (int32_t& i : r->Queue)
      if (i > above) i += by;
}

// Forgets queued paragraphs that are being deleted; both ends are inclusive.
void DropQueueRange(TDocument& doc, int32_t from, int32_t to) {
  if (TParReformatingManager* r = doc.Reformatter())
    std::erase_if(r->Queue, [from, to](int32_t i) { return i >= from && i <= to; });
}

}  // namespace

// Only records what to insert; the document changes at the first toggle, which inserts because
// RangePresent is false. The end position is not known yet and is worked out when the stream goes
// in.
std::unique_ptr<TInsertDeleteOperation> TInsertDeleteOperation::Insertion(TDocument* doc,
                                                                         const TFlexibleString& stream,
                                                                         int32_t paragraph, int32_t offset,
                                                                         int32_t breaks) {
  auto op = std::make_unique<TInsertDeleteOperation>(doc);
  op->Stream = stream;
  op->StartParagraph = paragraph;
  op->StartOffset = offset;
  op->ParagraphBreaks = breaks;
  op->RangePresent = false;
  return op;
}

// ParagraphBreaks is the number of paragraph ends in the range: from paragraph 3 to 5 it is 2.
// With 6 paragraphs, deleting everything from 4 on has endPar 6 and also 2 breaks.
std::unique_ptr<TInsertDeleteOperation> TInsertDeleteOperation::Deletion(TDocument* doc, int32_t startPar,
                                                                        int32_t startOff, int32_t endPar,
                                                                        int32_t endOff) {
  auto op = std::make_unique<TInsertDeleteOperation>(doc);
  op->StartParagraph = startPar;
  op->StartOffset = startOff;
  op->EndParagraph = endPar;
  op->EndOffset = endOff;
  op->ParagraphBreaks = endPar - startPar;
  op->RangePresent = true;
  return op;
}

// The size grows and shrinks with Stream, so whoever keeps a total must subtract it before a
// toggle and add the new value afterwards.
int64_t TInsertDeleteOperation::GetSize() const {
  return static_cast<int64_t>(sizeof(*this) + sizeof(Stream) + Stream.Length()) + ObjectsSize;
}

void TInsertDeleteOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  // These describe the latest run only; the single variants set them again when exactly one
  // character goes in or out.
  SpaceChar = SingleChar = false;
  ObjectsSize = 0;
  if (RangePresent) {
    if (ParagraphBreaks > 0)
      DeleteMulti(result);
    else
      DeleteSingle(result);
  } else {
    if (ParagraphBreaks > 0)
      InsertMulti(result);
    else
      InsertSingle(result);
  }
  // Flipped after the work, so a check that raises leaves the flag as it was. The caret choice
  // below already reads the new value: behind the range when it is present, else at its start.
  RangePresent = !RangePresent;
  result.SetCaret(EndParagraph, EndOffset);
  if (!RangePresent) result.SetCaret(StartParagraph, StartOffset);
  result.SetSelection(result.CaretParagraph, result.CaretOffset, result.CaretParagraph, result.CaretOffset);
}

void TInsertDeleteOperation::InsertSingle(TOperationResult& result) {
  TDocument& doc = *Document;
  TParagraph& p = doc.GetParagraphs(StartParagraph);
  // An empty paragraph still accepts offset 0. Otherwise the offset must be below the length: 5
  // positions allow 0 to 4.
  if (StartOffset < 0 || StartOffset >= std::max(p.Length(), 1))
    RaiseInternalError("Insertion outside the paragraph", "TInsertDeleteOperation.Insert");
  // Not strict: the structure is checked but attribute ranges are not. The checks come before the
  // first change, so a raise leaves the paragraph as it was.
  const std::vector<TStreamPart> parts = ParseInsertionStreamOrRaise(Stream, false);
  if (parts.size() != 1) RaiseInternalError("Paragraph breaks in a single insertion", "TInsertDeleteOperation.Insert");
  TFlexibleString plain;
  ContentToPlain(Stream.Data(), Stream.Length(), plain);
  const size_t at = InsertionOffset(p, StartOffset);
  // What follows keeps the state it had at the insertion point.
  const TCharAttrs atState = StateAtByte(p.Content, at);
  // Replays the stream's codes over the state at the insertion point to learn the state it ends
  // in; the last code for a slot wins. If the stream switches slot 2 from 0 to 1, the codes
  // appended below set it back to 0 for the text that follows.
  TCharAttrs endState = atState;
  {
    TContentWalker w(Stream);
    TContentItem it;
    while (w.Next(it))
      if (it.IsCode && IsAttrCode(it.Code.Code)) endState[it.Code.Code] = it.Code.Value;
  }
  TFlexibleString inserted = Stream;
  inserted.AppendString(Codes(endState, atState));
  // A single byte has no room for an 8-byte code, so this is one plain character that needs no
  // closing codes. Other insertions keep line at -1 and skip the fast path.
  const bool oneByte = Stream.Length() == 1 && inserted.Length() == 1;
  const int32_t line = oneByte ? LineHolding(p, StartOffset) : -1;
  // `at` and StartOffset name the same place, once in bytes and once in positions. Content and
  // PlainText have to change together or later offsets disagree.
  p.Content.Insert(inserted.Data(), at, inserted.Length());
  p.PlainText.Insert(plain.Data(), static_cast<size_t>(StartOffset), plain.Length());
  const auto n = static_cast<int32_t>(plain.Length());
  // The next toggle deletes exactly this range: 3 characters inserted at offset 4 end at 7.
  EndParagraph = StartParagraph;
  EndOffset = StartOffset + n;
  CharCount = n;
  if (n == 1) {
    SingleChar = true;
    SpaceChar = plain[0] == ' ';
  }
  // A text byte behind an item keeps the normal form.
  if (!oneByte) p.Normalized = false;
  if (!RefillEditedLine(doc, p, line, at, at, 1, 1)) RelayoutParagraph(doc, StartParagraph, StartOffset, result);
  Stream.Clear();
}

// Places k + 1 parts for k breaks. Behind the last paragraph it appends k whole paragraphs;
// elsewhere it cuts the start paragraph, gives it the first part, inserts k paragraphs after it
// and hands the cut-off tail to the last of them.
void TInsertDeleteOperation::InsertMulti(TOperationResult& result) {
  TDocument& doc = *Document;
  const std::vector<TStreamPart> parts = ParseInsertionStreamOrRaise(Stream, false);
  const int32_t k = ParagraphBreaks;
  if (static_cast<int32_t>(parts.size()) != k + 1)
    RaiseInternalError("Paragraph breaks do not match the stream", "TInsertDeleteOperation.Insert");
  const uint8_t* d = Stream.Data();
  const TStreamPart& lastPart = parts.back();
  // The start paragraph does not exist here, so text in the last part would have no paragraph to
  // go into.
  if (StartParagraph == doc.ParagraphCount()) {
    if (lastPart.End != lastPart.Begin)
      RaiseInternalError("Text behind the last paragraph", "TInsertDeleteOperation.Insert");
    SetFirstChanged(doc, result, StartParagraph - 1);
    // A part without attributes repeats those of the paragraph before it, which is how DeleteMulti
    // writes them; prev carries them along.
    TParAttrs prev = doc.LastParagraph().Attrs;
    for (int32_t j = 0; j < k; ++j) {
      const TStreamPart& part = parts[static_cast<size_t>(j)];
      TParagraph& np = doc.InsertParagraph(doc.ParagraphCount());
      np.Attrs = part.HasAttrs ? part.Attrs : prev;
      SanitizeParAttrs(doc, np.Attrs);
      prev = np.Attrs;
      np.Content.Assign(d + part.Begin, part.End - part.Begin);
      np.RebuildPlainText();
      np.ContentChanged();
    }
    EndParagraph = StartParagraph + k;
    EndOffset = 0;
  } else {
    TParagraph& p = doc.GetParagraphs(StartParagraph);
    if (StartOffset < 0 || StartOffset >= std::max(p.Length(), 1))
      RaiseInternalError("Insertion outside the paragraph", "TInsertDeleteOperation.Insert");
    SetFirstChanged(doc, result, StartParagraph);
    const size_t at = InsertionOffset(p, StartOffset);
    const TCharAttrs atState = StateAtByte(p.Content, at);
    // Copied before SetLength cuts it off; it rejoins the document at the end of the last new
    // paragraph.
    TFlexibleString tail(p.Content.Data() + at, p.Content.Length() - at);
    // The original paragraph end moves down with the tail, and its attributes must move with it.
    const TParAttrs oldAttrs = p.Attrs;
    p.Content.SetLength(at);
    p.Content.Append(d + parts[0].Begin, parts[0].End - parts[0].Begin);
    if (parts[0].HasAttrs) {
      p.Attrs = parts[0].Attrs;
      SanitizeParAttrs(doc, p.Attrs);
    }
    TParAttrs prev = p.Attrs;
    for (int32_t j = 1; j <= k; ++j) {
      const TStreamPart& part = parts[static_cast<size_t>(j)];
      TParagraph& np = doc.InsertParagraph(StartParagraph + j);
      np.Content.Assign(d + part.Begin, part.End - part.Begin);
      if (j < k) {
        np.Attrs = part.HasAttrs ? part.Attrs : prev;
        SanitizeParAttrs(doc, np.Attrs);
        prev = np.Attrs;
      } else {
        // The rest of the first paragraph follows in the state it had there.
        np.Attrs = oldAttrs;
        np.Content.AppendString(Codes(StateAtByte(np.Content, np.Content.Length()), atState));
        np.Content.AppendString(tail);
      }
    }
    // Covers the start paragraph too, since its content was cut and refilled: k + 1 paragraphs in
    // all.
    for (int32_t j = 0; j <= k; ++j) {
      TParagraph& q = doc.GetParagraphs(StartParagraph + j);
      q.RebuildPlainText();
      q.ContentChanged();
    }
    EndParagraph = StartParagraph + k;
    // The last part now stands in front of the tail, so its number of positions is the offset just
    // behind the range.
    EndOffset = static_cast<int32_t>(PositionCount(d + lastPart.Begin, lastPart.End - lastPart.Begin));
    // Skipped under dsUndoing, which the manager sets for its undo and redo, and when the last
    // part sets attributes of its own.
    if (!doc.StateFlag(dsUndoing) && !HasAttrCode(d + lastPart.Begin, lastPart.End - lastPart.Begin)) {
      doc.SetStateFlag(dsTypingAttrsSet, true);
      doc.SetStateFlag(dsKeepTypingAttrs, true);
    }
  }
  ShiftQueue(doc, StartParagraph, k);
  Stream.Clear();
}

// Cuts the bytes [b0, b1) out, repairs the state of the text behind them and builds the Stream
// from which InsertSingle can restore the range.
void TInsertDeleteOperation::DeleteSingle(TOperationResult& result) {
  TDocument& doc = *Document;
  TParagraph& p = doc.GetParagraphs(StartParagraph);
  // EndOffset is exclusive yet must stay below the length, because the last position is the
  // paragraph end: 5 positions allow at most [0, 4).
  if (StartOffset < 0 || EndOffset < StartOffset || EndOffset >= p.Length())
    RaiseInternalError("Deletion outside the paragraph", "TInsertDeleteOperation.Delete");
  // Comes before the attribute lookups and byte offsets, which must describe the content that is
  // actually cut.
  if (!p.Normalized) p.Normalize();
  DeletedStartAttrs = p.CharAttrsAtConst(StartOffset + 1);
  AfterDeletedAttrs = p.CharAttrsAtConst(EndOffset + 1);
  const size_t b0 = InsertionOffset(p, StartOffset);
  const size_t b1 = EndOffset > StartOffset ? InsertionOffset(p, EndOffset) : b0;
  // s0 is in force before the range and s1 behind it. They differ when the range holds attribute
  // codes, which the cut takes away from the text that follows.
  const TCharAttrs s0 = StateAtByte(p.Content, b0), s1 = StateAtByte(p.Content, b1);
  TFlexibleString removed(p.Content.Data() + b0, b1 - b0);
  const size_t oldLength = p.Content.Length();
  // One text byte right behind an item, without codes of its own: the content keeps its normal
  // form (and the lines their byte offsets).
  const bool oneByte = StartOffset > 0 && removed.Length() == 1 && removed[0] != 0 && s0 == s1;
  const int32_t line = oneByte ? LineHolding(p, StartOffset) : -1;
  p.Content.Delete(b0, b1 - b0);
  // The text behind the range keeps its formatting.
  const TFlexibleString keep = Codes(s0, s1);
  p.Content.Insert(keep.Data(), b0, keep.Length());
  // Reinserted where InsertionOffset will put it, the stream must start in the state it had.
  Stream = Codes(StateAtByte(p.Content, InsertionOffset(p, StartOffset)), s0);
  // Codes inside the range travel along, so only the opening state has to be put in front of them.
  Stream.AppendString(removed);
  CharCount = EndOffset - StartOffset;
  if (CharCount == 1) {
    SingleChar = true;
    SpaceChar = p.PlainText[static_cast<size_t>(StartOffset)] == ' ';
  }
  // Asked while PlainText still holds the range. Losing a page break rules out a local layout, so
  // the paragraph is invalidated instead.
  const bool pageBreak = HasPageBreak(p.PlainText, StartOffset, EndOffset);
  p.PlainText.Delete(static_cast<size_t>(StartOffset), static_cast<size_t>(CharCount));
  if (!oneByte) p.Normalized = false;
  // The net change with the added codes included; on the fast path it is -1. Signed 64-bit
  // operands keep the subtraction from wrapping below zero.
  const auto byteDelta = static_cast<int32_t>(static_cast<int64_t>(p.Content.Length()) - static_cast<int64_t>(oldLength));
  if (pageBreak)
    InvalidateParagraph(doc, StartParagraph, result);
  else if (!RefillEditedLine(doc, p, line, b0, b1, byteDelta, -1))
    RelayoutParagraph(doc, StartParagraph, StartOffset, result);
}

// Writes the range into Stream as it removes it. Trailing paragraphs go whole; otherwise the start
// paragraph absorbs what lies behind the end, and the paragraphs after it up to the end paragraph
// are deleted.
void TInsertDeleteOperation::DeleteMulti(TOperationResult& result) {
  TDocument& doc = *Document;
  const int32_t count = doc.ParagraphCount();
  if (StartParagraph < 0 || EndParagraph <= StartParagraph || EndParagraph > count)
    RaiseInternalError("Deletion outside the document", "TInsertDeleteOperation.Delete");
  SetFirstChanged(doc, result, StartParagraph);
  Stream.Clear();
  if (EndParagraph == count) {
    // Trailing paragraphs go from their first position on, and one paragraph must remain in front
    // of them.
    if (StartOffset != 0 || StartParagraph == 0)
      RaiseInternalError("Deletion of the last paragraph end", "TInsertDeleteOperation.Delete");
    // InsertMulti starts from this same paragraph when it fills in attributes left out of the
    // stream.
    TParAttrs prev = doc.GetParagraphs(StartParagraph - 1).Attrs;
    for (int32_t i = StartParagraph; i < count; ++i) {
      const TParagraph& q = doc.GetParagraphs(i);
      Stream.AppendString(q.Content);
      AppendParagraphMark(Stream);
      if (!(q.Attrs == prev)) AppendParAttrs(Stream, q.Attrs);
      prev = q.Attrs;
    }
    DeletedStartAttrs = doc.GetParagraphs(StartParagraph).CharAttrsAtConst(1);
    AfterDeletedAttrs = doc.LastParagraph().CharAttrsAtConst(doc.LastParagraph().Length());
    // From the back, so that the indices still to be deleted stay valid.
    for (int32_t i = count - 1; i >= StartParagraph; --i) doc.DeleteParagraph(i);
  } else {
    TParagraph& p = doc.GetParagraphs(StartParagraph);
    TParagraph& last = doc.GetParagraphs(EndParagraph);
    if (StartOffset < 0 || StartOffset >= std::max(p.Length(), 1) || EndOffset < 0 || EndOffset >= last.Length())
      RaiseInternalError("Deletion outside the paragraph", "TInsertDeleteOperation.Delete");
    DeletedStartAttrs = p.CharAttrsAtConst(StartOffset + 1);
    AfterDeletedAttrs = last.CharAttrsAtConst(EndOffset + 1);
    const size_t b0 = InsertionOffset(p, StartOffset);
    // At offset 0 no byte of the end paragraph joins the range; its leading codes stay with its
    // text.
    const size_t b1 = EndOffset > 0 ? InsertionOffset(last, EndOffset) : 0;
    const TCharAttrs s0 = StateAtByte(p.Content, b0), s1 = StateAtByte(last.Content, b1);
    TFlexibleString body(p.Content.Data() + b0, p.Content.Length() - b0);
    AppendParagraphMark(body);
    // Written without comparing: the start paragraph takes over the end paragraph's attributes
    // below, so only the stream still knows its old ones.
    AppendParAttrs(body, p.Attrs);
    TParAttrs prev = p.Attrs;
    for (int32_t i = StartParagraph + 1; i < EndParagraph; ++i) {
      const TParagraph& q = doc.GetParagraphs(i);
      body.AppendString(q.Content);
      AppendParagraphMark(body);
      if (!(q.Attrs == prev)) AppendParAttrs(body, q.Attrs);
      prev = q.Attrs;
    }
    body.Append(last.Content.Data(), b1);
    // body has its copy by now. The tail of the end paragraph must be taken over before that
    // paragraph is deleted.
    p.Content.SetLength(b0);
    p.Content.AppendString(Codes(s0, s1));
    p.Content.Append(last.Content.Data() + b1, last.Content.Length() - b1);
    // The paragraph end that survives is the end paragraph's, so its attributes win; InsertMulti
    // reverses this through oldAttrs.
    p.Attrs = last.Attrs;
    for (int32_t i = EndParagraph; i > StartParagraph; --i) doc.DeleteParagraph(i);
    p.RebuildPlainText();
    p.ContentChanged();
    // Built last, because it needs the state in the joined content at the place where the stream
    // will go back.
    Stream = Codes(StateAtByte(p.Content, InsertionOffset(p, StartOffset)), s0);
    Stream.AppendString(body);
  }
  // Dropping must come before shifting. For a range from paragraph 3 to 5, queued 4 and 5 go first
  // and then 6 becomes 4; the other way round that 4 would be dropped.
  DropQueueRange(doc, StartParagraph + 1, EndParagraph);
  ShiftQueue(doc, EndParagraph, -ParagraphBreaks);
}

}  // namespace qm
