// Builders that insert, delete and move text.
#include <algorithm>
#include <cstring>
#include <memory>

#include "editing/Builders.h"
#include "editing/ContentEdit.h"
#include "editing/EditFlags.h"
#include "editing/EditOptions.h"
#include "editing/InsertDeleteOperation.h"
#include "editing/InsertionStream.h"
#include "editing/Operation.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "base/Errors.h"
#include "base/Utils.h"
#include "platform/CodePages.h"
#include "services/FontManager.h"

namespace qm {

namespace {

TCharAttrs StateAtPos(const TParagraph& p, int32_t pos) { return StateAtByte(p.Content, InsertionOffset(p, pos)); }

// Slots that are NONE take the value of `base`.
TCharAttrs Filled(const TCharAttrs& a, const TCharAttrs& base) {
  TCharAttrs r = a;
  for (int s = 0; s < caCount; ++s)
    if (r[s] == NONE) r[s] = base[s];
  return r;
}

void CaretResult(TOperationResult& r, int32_t p, int32_t o) {
  r.SetCaret(p, o);
  r.SetSelection(p, o, p, o);
}

// ---- smart spacing ----

bool IsOpening(uint8_t c) {
  if (c == 2 || c == 3 || c == 4 || c == 5 || c == 8 || c == 9 || c == ' ') return true;
  if (c == 132 || c == 145 || c == 147 || c == 171) return true;
  // strchr also finds the string's terminating zero, so without the test for 0 a zero byte would
  // count as opening.
  return c != 0 && std::strchr("#$(*+-/<=>[\\^_`{|~@", c) != nullptr;
}

bool IsClosing(uint8_t c) {
  if (c == 2 || c == 3 || c == 4 || c == 5 || c == 8 || c == 9 || c == ' ') return true;
  if (c == 133 || c == 146 || c == 147 || c == 148 || c == 187) return true;
  return c != 0 && std::strchr("!%)*+,-./:;<=>?\\]^_`|}~@", c) != nullptr;
}

// "Closing or other" before a position, "opening or other" at it: the two want a space between.
bool WantsSpaceAfter(const TParagraph& p, int32_t i) {  // the character at i
  if (i < 0) return false;
  const uint8_t c = p.CharAt(i);
  return c != ' ' && !IsOpening(c);
}
bool WantsSpaceBefore(const TParagraph& p, int32_t i) {
  // The last position holds the paragraph's end mark, and no space is wanted in front of it.
  if (i >= p.Length() - 1) return false;  // the end of the paragraph
  const uint8_t c = p.CharAt(i);
  return c != ' ' && !IsClosing(c);
}

// A range start behind a paragraph's end mark is the next paragraph's start.
void NormalizeStart(const TDocument& doc, TTextPos& s) {
  s.Paragraph = std::clamp(s.Paragraph, 0, doc.ParagraphCount() - 1);
  s.Offset = std::max(s.Offset, 0);
  // In a paragraph of length 5, offset 5 becomes offset 0 of the next paragraph; in the last
  // paragraph it becomes 4, in front of the end mark.
  if (s.Offset >= doc.GetParagraphs(s.Paragraph).Length()) {
    if (s.Paragraph < doc.ParagraphCount() - 1)
      s = TTextPos(s.Paragraph + 1, 0);
    else
      s.Offset = doc.GetParagraphs(s.Paragraph).Length() - 1;
  }
}

// The caret after inserted text from start to end; the text selected when the flags ask.
void CaretAfterInsertion(TOperationResult& result, const TTextPos& start, const TTextPos& end, int flags) {
  result.SetCaret(end.Paragraph, end.Offset);
  if (flags & ifSelect)
    result.SetSelection(start.Paragraph, start.Offset, end.Paragraph, end.Offset);
  else
    result.SetSelection(end.Paragraph, end.Offset, end.Paragraph, end.Offset);
}

}  // namespace

void PerformSub(TOperation* op, std::unique_ptr<TSubOperation> sub, TOperationResult& result) {
  // Builders read their sub-operations back after performing them: the operation holds them.
  if (!op) RaiseInternalError("No operation to record the change in", "PerformSub");
  TOperationResult r;
  sub->Redo(r);
  // Only the layout part is taken over, so each builder decides on selection and caret itself.
  result.MergeLayout(r);
  // Recorded only after Redo has returned: if it throws, the sub-operation is destroyed and op
  // never lists it.
  op->Add(std::move(sub));
}

TOperationResult KeepSelectionResult(const TDocument& doc) {
  TOperationResult r;
  r.SetSelection(doc.SelStart.Paragraph, doc.SelStart.Offset, doc.SelEnd.Paragraph, doc.SelEnd.Offset);
  r.SetCaret(doc.Caret.Paragraph, doc.Caret.Offset, doc.Caret.LineHint);
  return r;
}

// Reduces the spaces around a position to one or none, or inserts one where two words meet. The
// return value is what the caller must add to an offset at that position: 1 after an insertion,
// otherwise 0 or minus the number of deleted spaces in front of it.
int32_t SmartSpaceAt(TDocument& doc, TOperation* op, TTextPos at, TOperationResult& result) {
  if (at.Paragraph < 0 || at.Paragraph >= doc.ParagraphCount()) return 0;
  TParagraph& p = doc.GetParagraphs(at.Paragraph);
  const int32_t o = std::clamp(at.Offset, 0, p.Length() - 1);
  int32_t l = o, r = o;
  while (l > 0 && p.CharAt(l - 1) == ' ') --l;
  while (r < p.Length() - 1 && p.CharAt(r) == ' ') ++r;
  // At a paragraph's start l - 1 is -1, and at its end r is the end mark; neither wants a space,
  // so a run there is removed whole.
  const bool want = WantsSpaceAfter(p, l - 1) && WantsSpaceBefore(p, r);
  if (l == r) {
    if (!want) return 0;
    TFlexibleString space;
    space.AppendByte(' ');
    PerformSub(op, TInsertDeleteOperation::Insertion(&doc, space, at.Paragraph, o, 0), result);
    return 1;
  }
  // Keep one space of the run (from the left part when there is one) when both sides want it.
  int32_t delFrom = l, delTo = r;
  // With spaces at 2 to 5 and the position at 4, l is 2 and r is 6. One space stays, 3 to 6 is
  // deleted and -1 is returned, so the position ends at 3, right behind the space kept. With no
  // spaces on the left, the last one on the right stays and 0 is returned.
  if (want) {
    if (l < o)
      ++delFrom;
    else
      --delTo;
  }
  if (delFrom >= delTo) return 0;
  PerformSub(op, TInsertDeleteOperation::Deletion(&doc, at.Paragraph, delFrom, at.Paragraph, delTo), result);
  // Positions before `at` that went.
  return -(std::min(o, delTo) - std::min(o, delFrom));
}

namespace {

TOperationResult InsertStreamChecked(TDocument& doc, TOperation* op, const TFlexibleString& stream,
                                     const TTextPos& at, int flags, int32_t paragraphBreaks, bool strict) {
  TOperationResult result;
  if (stream.Empty()) {
    CaretResult(result, at.Paragraph, at.Offset);
    return result;
  }
  // Streams from outside (the clipboard) are checked whole before anything changes.
  if (static_cast<int32_t>(ParseInsertionStreamOrRaise(stream, strict).size()) != paragraphBreaks + 1)
    throw EQuillmar("Bad insertion stream: paragraph breaks do not match");
  auto sub = TInsertDeleteOperation::Insertion(&doc, stream, at.Paragraph, at.Offset, paragraphBreaks);
  sub->OwnsObjects = !(flags & ifKeepObjects);
  // Taken before the pointer is moved away; the object lives on in op, so its end position can be
  // read once the insertion is performed.
  TInsertDeleteOperation& ins = *sub;
  PerformSub(op, std::move(sub), result);
  TTextPos start = at, end(ins.EndParagraph, ins.EndOffset);
  if (flags & ifSmartSpacing) {
    // The end is handled before the start, so that the start is still where the text went in.
    // Putting "new" at 3 into "oldtext" gives an end of 6; a space there makes it 7. The space at
    // the start then moves start to 4 and end to 8.
    end.Offset += SmartSpaceAt(doc, op, end, result);
    if (!SamePos(start, end)) {
      const int32_t d = SmartSpaceAt(doc, op, start, result);
      start.Offset += d;
      // A space at the start shifts the end only when both are in the same paragraph.
      if (end.Paragraph == start.Paragraph) end.Offset += d;
    }
  }
  CaretAfterInsertion(result, start, end, flags);
  return result;
}

}  // namespace

TOperationResult InsertStream(TDocument& doc, TOperation* op, const TFlexibleString& stream, const TTextPos& at,
                              int flags, int32_t paragraphBreaks) {
  return InsertStreamChecked(doc, op, stream, at, flags, paragraphBreaks, true);
}

TOperationResult DeleteRange(TDocument& doc, TOperation* op, TTextPos start, TTextPos end, int flags) {
  TOperationResult result;
  const int32_t count = doc.ParagraphCount();
  if (ComparePos(start, end) > 0) std::swap(start, end);
  NormalizeStart(doc, start);
  if (end.Paragraph >= count) end = TTextPos(count - 1, doc.LastParagraph().Length());
  end.Offset = std::clamp(end.Offset, 0, doc.GetParagraphs(end.Paragraph).Length());
  bool trailing = false;
  // An end behind a paragraph's end mark means that the mark goes too, which is written as the
  // start of the next paragraph. The last paragraph has no next one, so its mark stays unless the
  // whole paragraph is to go.
  if (end.Offset >= doc.GetParagraphs(end.Paragraph).Length()) {
    if (end.Paragraph < count - 1) {
      end = TTextPos(end.Paragraph + 1, 0);
    } else if ((flags & dfWholeTrailing) && start.Offset == 0 && start.Paragraph > 0) {
      // The end one past the last paragraph stands for removing that paragraph whole. Requiring
      // start.Paragraph > 0 makes sure that at least one paragraph is left.
      end = TTextPos(count, 0);
      trailing = true;
    } else {
      end.Offset = doc.GetParagraphs(end.Paragraph).Length() - 1;
    }
  }
  if (ComparePos(start, end) >= 0) {
    TParagraph& p = doc.GetParagraphs(start.Paragraph);
    // Nothing is deleted, but the typing attributes are still set from the character behind the
    // start.
    doc.TypingAttrs = p.CharAttrsAt(start.Offset + 1);
    CaretResult(result, start.Paragraph, start.Offset);
    return result;
  }
  // With start.Offset at 0 nothing of the first paragraph remains, so the last one rightly keeps
  // its own attributes. For a range from (2,3) to (4,1), paragraph 4 is first given the attributes
  // of paragraph 2.
  if (!trailing && end.Paragraph > start.Paragraph && start.Offset > 0 && !(flags & dfKeepFirstAttrs)) {
    // The joined paragraph keeps the last one's attributes: it gets the first one's first.
    TParAttrs attrs = doc.GetParagraphs(start.Paragraph).Attrs;
    FormatParagraphs(doc, op, TTextRange(TTextPos(end.Paragraph, 0), TTextPos(end.Paragraph, 0)), attrs);
  }
  auto sub = TInsertDeleteOperation::Deletion(&doc, start.Paragraph, start.Offset, end.Paragraph, end.Offset);
  sub->OwnsObjects = !(flags & ifKeepObjects);
  PerformSub(op, std::move(sub), result);
  TTextPos caret = start;
  // Deleting a whole trailing paragraph leaves start behind the document: with three paragraphs
  // and start at (2,0), the caret goes to the end of paragraph 1.
  if (caret.Paragraph >= doc.ParagraphCount())
    caret = TTextPos(doc.ParagraphCount() - 1, doc.LastParagraph().Length() - 1);
  if (flags & ifSmartSpacing) caret.Offset += SmartSpaceAt(doc, op, caret, result);
  CaretResult(result, caret.Paragraph, caret.Offset);
  return result;
}

TOperationResult InsertFormattedText(TDocument& doc, TOperation* op, const TTextRange& range,
                                     const TFlexibleString& stream, int flags) {
  // A bad stream is refused before anything changes.
  const auto breaks = static_cast<int32_t>(ParseInsertionStreamOrRaise(stream).size()) - 1;
  TOperationResult result = DeleteRange(doc, op, range.Start, range.End, 0);
  // DeleteRange may have swapped or moved the ends of the range, so its caret, not range.Start, is
  // the place to insert.
  const TTextPos at(result.CaretParagraph, result.CaretOffset);
  TOperationResult r = InsertStream(doc, op, stream, at, flags, breaks);
  result.Merge(r);
  return result;
}

TOperationResult InsertText(TDocument& doc, TOperation* op, std::string_view text, int flags) {
  TOperationResult result = KeepSelectionResult(doc);
  size_t at = 0;
  const char32_t unicode = (flags & ifUnicode) && !text.empty() ? DecodeUtf8At(text, at) : 0;
  // An empty text leaves unicode at 0, so it is refused here together with control characters and
  // undecodable input.
  if ((flags & ifUnicode) && (unicode < 32 || unicode == 0xFFFD)) return result;
  std::string bytes;  // a typed Unicode character in the code page of its font
  bool printable = text.size() == 1 && static_cast<uint8_t>(text[0]) >= 32;
  // The attributes the text gets.
  TCharAttrs typing;
  TTextPos pos = doc.Caret;
  if (doc.HasSelection()) {
    const TTextPos s = doc.SelStart, e = doc.SelEnd;
    if (EditOptions().ReplaceSel) {
      // Read before the deletion, so the new text takes the format of the first selected
      // character.
      typing = doc.AdaptToInputLanguage(doc.GetParagraphs(s.Paragraph).CharAttrsAt(s.Offset + 1));
      result = DeleteRange(doc, op, s, e, 0);
      pos = TTextPos(result.CaretParagraph, result.CaretOffset);
    } else {
      pos = e;
      // A selection that includes the end mark would put the text behind the mark; it goes in
      // front of it instead.
      if (pos.Offset >= doc.GetParagraphs(pos.Paragraph).Length()) pos.Offset = doc.GetParagraphs(pos.Paragraph).Length() - 1;
      doc.ComputeTypingAttrs(pos, false);
      typing = doc.AdaptToInputLanguage(doc.TypingAttrs);
    }
  } else {
    doc.ComputeTypingAttrs(pos, true);
    typing = doc.TypingAttrs;
  }
  // The document's default language overrides the input language.
  if (doc.DefaultLanguage != 0) typing[caLanguage] = doc.DefaultLanguage;
  TParagraph& p = doc.GetParagraphs(pos.Paragraph);
  pos.Offset = std::clamp(pos.Offset, 0, p.Length() - 1);
  const TCharAttrs before = StateAtPos(p, pos.Offset);
  // Every slot left at NONE takes the state at the insertion point, so no attribute code is needed
  // for it.
  typing = Filled(typing, before);
  if (flags & ifUnicode) {
    // In the typing font when its code page holds the character, else in the same font registered
    // with the charset of one that does; a character of no code page is not typed.
    int32_t font = typing[caFont];
    if (TFontManager* fonts = TFontManager::Instance()) {
      if (!fonts->FontForChar(typing[caFont], unicode, AnsiCodePage(), font, bytes)) return result;
    } else if (unicode < 0x80) {
      bytes.assign(1, static_cast<char>(unicode));
    } else {
      return result;
    }
    typing[caFont] = font;
    // text is only a view, so bytes is declared at function level to stay alive while the loop
    // below reads it.
    text = bytes;
    printable = bytes.size() == 1;
  }

  TFlexibleString stream;
  AppendAttrCodes(stream, before, typing);
  // Marks where the leading attribute codes end; a stream no longer than this, without breaks,
  // holds no text and is not inserted.
  const size_t head = stream.Length();
  int32_t breaks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '\r' || c == '\n') {
      // A pair of different line-end characters is one break, two equal ones are two: "\r\n" gives
      // one paragraph, "\n\n" gives two.
      if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != text[i]) ++i;
      AppendCode(stream, fcSpecial, skParagraphEnd);
      AppendParagraphMark(stream);
      // After a paragraph mark the codes are worked out from the program defaults, not from the
      // previous paragraph's state, so the typing attributes are stated again.
      AppendAttrCodes(stream, ProgramDefaultCharAttrs(), typing);
      ++breaks;
    } else if (c == '\t') {
      AppendCode(stream, fcSpecial, skTab);
    } else if (c >= 32) {
      stream.AppendByte(c);
    }
  }
  if (stream.Length() == head && breaks == 0) return result;  // nothing to insert
  // Typed text carries the document's own attribute values.
  TOperationResult r = InsertStreamChecked(doc, op, stream, pos, ifHasRestoringCodes, breaks, false);
  result.Merge(r);
  TTextPos caret(result.CaretParagraph, result.CaretOffset);
  // Overwriting removes one position behind the new character and stops at the end mark, so it
  // never joins paragraphs. It needs printable, which is true only for a text of a single byte.
  if ((flags & ifOverwrite) && printable && breaks == 0 && !doc.StateFlag(dsNoOverwrite)) {
    TParagraph& q = doc.GetParagraphs(caret.Paragraph);
    if (caret.Offset < q.Length() - 1) {
      TOperationResult d = DeleteRange(doc, op, caret, TTextPos(caret.Paragraph, caret.Offset + 1), 0);
      result.MergeLayout(d);
    }
  }
  if (breaks == 1 && text.find_first_not_of("\r\n") == std::string_view::npos) {
    // A new empty paragraph after Enter at a paragraph end takes the style's next style.
    TParagraph& np = doc.GetParagraphs(caret.Paragraph);
    // The caret is in the paragraph behind the break; standing at its end mark, it shows that
    // Enter carried no text over. The style to follow is therefore read from the paragraph before.
    if (caret.Offset == np.Length() - 1 && caret.Paragraph > 0) {
      const int32_t style = doc.GetParagraphs(caret.Paragraph - 1).Attrs[paStyle];
      if (doc.Styles->IsStyle(style)) {
        const int32_t next = doc.Styles->GetStyles(style).NextStyle;
        if (next != style && doc.Styles->IsStyle(next)) {
          TOperationResult s = ApplyStyle(doc, op, TTextRange(caret, caret), next, true);
          result.MergeLayout(s);
        }
      }
    }
  }
  CaretResult(result, caret.Paragraph, caret.Offset);
  return result;
}

TOperationResult MoveText(TDocument& doc, TOperation* op, TTextRange source, TTextPos target, int flags) {
  TOperationResult result = KeepSelectionResult(doc);
  const int32_t count = doc.ParagraphCount();
  TTextPos& s = source.Start;
  TTextPos& e = source.End;
  if (ComparePos(s, e) > 0) std::swap(s, e);
  NormalizeStart(doc, s);
  if (e.Paragraph >= count) e = TTextPos(count - 1, doc.LastParagraph().Length());
  if (e.Offset >= doc.GetParagraphs(e.Paragraph).Length()) {
    if (e.Paragraph < count - 1)
      e = TTextPos(e.Paragraph + 1, 0);
    else
      e.Offset = doc.GetParagraphs(e.Paragraph).Length() - 1;
  }
  if (ComparePos(s, e) >= 0) return result;
  target.Paragraph = std::clamp(target.Paragraph, 0, count - 1);
  target.Offset = std::clamp(target.Offset, 0, doc.GetParagraphs(target.Paragraph).Length() - 1);
  // A target inside the source or on either edge would leave the text where it is, so nothing is
  // recorded.
  if (ComparePos(target, s) >= 0 && ComparePos(target, e) <= 0) return result;

  // Must be read before the deletion, while the source text is still in place.
  const TCharAttrs sourceState = StateAtPos(doc.GetParagraphs(s.Paragraph), s.Offset);
  const int32_t breaks = e.Paragraph - s.Paragraph;
  auto del = TInsertDeleteOperation::Deletion(&doc, s.Paragraph, s.Offset, e.Paragraph, e.Offset);
  // The same stream is inserted again below, so the deletion does not claim the objects in it.
  del->OwnsObjects = false;
  TInsertDeleteOperation& d = *del;
  PerformSub(op, std::move(del), result);
  const TFlexibleString moved = d.Stream;
  // A target behind the source moves with the deletion. With the source from (1,2) to (3,4), a
  // target of (3,10) becomes (1,8), and one of (5,0) becomes (3,0).
  if (ComparePos(target, e) > 0) {
    if (target.Paragraph == e.Paragraph)
      target = TTextPos(s.Paragraph, s.Offset + (target.Offset - e.Offset));
    else
      target.Paragraph -= breaks;
  }
  // The moved text starts in the state it had at its source.
  TFlexibleString stream;
  AppendAttrCodes(stream, StateAtPos(doc.GetParagraphs(target.Paragraph), target.Offset), sourceState);
  stream.AppendString(moved);
  auto ins = TInsertDeleteOperation::Insertion(&doc, stream, target.Paragraph, target.Offset, breaks);
  TInsertDeleteOperation& in = *ins;
  PerformSub(op, std::move(ins), result);
  TTextPos ms = target, me(in.EndParagraph, in.EndOffset);
  if (flags & ifSmartSpacing) {
    // The joins from the last to the first, so that earlier places stay where they are.
    TTextPos gap = s;
    // Here gap is where the source was taken out, and text inserted in front pushes it on. With
    // target (0,2), source start (0,8) and three characters moved, me is (0,5) and gap becomes
    // (0,11).
    if (ComparePos(target, s) <= 0) {
      if (gap.Paragraph == target.Paragraph) gap = TTextPos(me.Paragraph, me.Offset + (s.Offset - target.Offset));
      else gap.Paragraph += breaks;
    }
    // The gap lies either behind the moved text or in front of it, so it is spaced first or last
    // of the three places.
    const bool gapLast = ComparePos(gap, me) > 0;
    if (gapLast) SmartSpaceAt(doc, op, gap, result);
    const int32_t dEnd = SmartSpaceAt(doc, op, me, result);
    me.Offset += dEnd;
    const int32_t dStart = SmartSpaceAt(doc, op, ms, result);
    ms.Offset += dStart;
    if (me.Paragraph == ms.Paragraph) me.Offset += dStart;
    if (!gapLast) {
      const int32_t dGap = SmartSpaceAt(doc, op, gap, result);
      // Spacing a gap in front of the moved text shifts its ends, but only those in the gap's own
      // paragraph.
      if (gap.Paragraph == ms.Paragraph && gap.Offset <= ms.Offset) ms.Offset += dGap;
      if (gap.Paragraph == me.Paragraph && gap.Offset <= me.Offset) me.Offset += dGap;
    }
  }
  CaretAfterInsertion(result, ms, me, flags);
  return result;
}

}  // namespace qm
