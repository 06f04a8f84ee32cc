// Selection, caret and typing attributes of TDocument.
#include <algorithm>
#include <utility>

#include "engine/Document.h"

namespace qm {

namespace {

// One adapter serves all documents. It is empty until SetInputLanguageAdapter is called, and
// attributes then pass through AdaptToInputLanguage unchanged.
TInputLanguageAdapter& Adapter() {
  static TInputLanguageAdapter adapter;
  return adapter;
}

const TTextPos& MinPos(const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) <= 0 ? a : b; }
const TTextPos& MaxPos(const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) >= 0 ? a : b; }

}  // namespace

void SetInputLanguageAdapter(TInputLanguageAdapter adapter) { Adapter() = std::move(adapter); }

TCharAttrs TDocument::AdaptToInputLanguage(const TCharAttrs& attrs) const {
  return Adapter() ? Adapter()(attrs) : attrs;
}

// A position of an existing paragraph with the offset clamped to 0 .. length - maxOffsetFromEnd.
TTextPos TDocument::ClampPos(int32_t paragraph, int32_t offset, int32_t maxOffsetFromEnd) const {
  // SetSelection passes 0 and may end behind the last byte; SetCaret passes 1 and stays on it. In
  // a paragraph of 5 bytes the limits are 5 and 4. The inner max keeps the upper bound at 0 for an
  // empty paragraph, as clamp needs bounds in order.
  const TParagraph& par = GetParagraphs(paragraph);
  return TTextPos(paragraph, std::clamp(offset, 0, std::max(par.Length() - maxOffsetFromEnd, 0)));
}

void TDocument::SetSelection(int32_t startPar, int32_t startOff, int32_t endPar, int32_t endOff, int flags) {
  TTextPos s = ClampPos(startPar, startOff, 0);
  TTextPos e = ClampPos(endPar, endOff, 0);
  const TTextRange oldSel(SelStart, SelEnd);

  // The anchor stays while a selection exists and one new end still lies on it; otherwise it moves
  // to the start as given. With the anchor at 3, a change from 3..7 to 3..9 keeps it, and 5..9
  // moves it to 5. This must come before the swap, which loses the caller's direction.
  if (!(HasSelection() && (SamePos(s, SelAnchor) || SamePos(e, SelAnchor))))
    SelAnchor = TTextPos(s.Paragraph, s.Offset);

  if (ComparePos(s, e) > 0) std::swap(s, e);
  // A start at the end of a paragraph moves to the next one, and an end at offset 0 moves back to
  // the previous one, so neither edge takes in a paragraph without selecting any of its bytes.
  if (s.Offset >= GetParagraphs(s.Paragraph).Length() && s.Paragraph < ParagraphCount() - 1)
    s = TTextPos(s.Paragraph + 1, 0);
  if (e.Offset == 0 && e.Paragraph > 0) e = TTextPos(e.Paragraph - 1, GetParagraphs(e.Paragraph - 1).Length());
  // Those moves can cross. An empty range at the end of a 10-byte paragraph 2 gives start (3, 0)
  // and end (2, 10); the end is pulled to the start and the range stays empty.
  if (ComparePos(e, s) < 0) e = s;
  s.LineHint = LaterLine;
  e.LineHint = NONE;
  SelStart = s;
  SelEnd = e;

  if (!StateFlag(dsNoSelectionRepaint)) {
    const TTextRange newSel(SelStart, SelEnd);
    // When a lone selected object becomes part of a larger range, the old selection is treated as
    // empty, so the whole new range is repainted and not just its moved edges.
    const bool objectInside =
        IsSingleObject(oldSel) && InRange(oldSel.Start, newSel) && ComparePos(oldSel.End, newSel.End) <= 0;
    RepaintSelectionChange(oldSel, newSel, (flags & sfRepaintWhole) || objectInside);
  }
  // Attributes are refreshed before the observer is told, so it finds current values. sfNoNotify
  // holds back only that call, not the repaint.
  TakeSelectionAttrs();
  if (!(flags & sfNoNotify)) FObserver->SelectionChanged();
}

void TDocument::RepaintSelectionChange(const TTextRange& oldSel, const TTextRange& newSel, bool oldCountsEmpty) {
  auto repaint = [this](const TTextPos& a, const TTextPos& b) {
    if (ComparePos(a, b) < 0) FObserver->RepaintRange(TTextRange(a, b));
  };
  const bool oldEmpty = oldCountsEmpty || RangeEmpty(oldSel);
  const bool newEmpty = RangeEmpty(newSel);
  if (oldEmpty && newEmpty) return;
  if (oldEmpty) return repaint(newSel.Start, newSel.End);
  if (newEmpty) return repaint(oldSel.Start, oldSel.End);
  // Ranges that are apart or only touch share nothing, so each is repainted in full.
  if (ComparePos(oldSel.End, newSel.Start) <= 0 || ComparePos(newSel.End, oldSel.Start) <= 0) {
    repaint(oldSel.Start, oldSel.End);
    repaint(newSel.Start, newSel.End);
    return;
  }
  // Overlapping ranges differ only where an edge moved: from 5..10 to 5..14 repaints 10..14, and
  // the unmoved start gives an empty span that is skipped.
  repaint(MinPos(oldSel.Start, newSel.Start), MaxPos(oldSel.Start, newSel.Start));
  repaint(MinPos(oldSel.End, newSel.End), MaxPos(oldSel.End, newSel.End));
}

void TDocument::TakeSelectionAttrs() {
  if (!HasSelection()) {
    TParagraph& par = GetParagraphs(Caret.Paragraph);
    SelParAttrs = par.Attrs;
    // The paragraph attributes are refreshed even when the flag protects the typing attributes.
    if (!StateFlag(dsKeepTypingAttrs)) {
      SelCharAttrs = par.CharAttrsAt(Caret.Offset);
      FStates.Set(dsTypingAttrsSet, false);
    }
    return;
  }
  SelParAttrs = GetParagraphs(SelStart.Paragraph).Attrs;
  bool any = false;
  TCharAttrs common;
  for (int32_t i = SelStart.Paragraph; i <= SelEnd.Paragraph; ++i) {
    const TParagraph& par = GetParagraphs(i);
    if (i > SelStart.Paragraph) MergeCommon(SelParAttrs, par.Attrs);
    // Only the first and last paragraphs are cut: a selection from (1, 4) to (3, 2) merges from 4
    // to the end, then all of paragraph 2, then 0..2.
    const int32_t from = i == SelStart.Paragraph ? SelStart.Offset : 0;
    const int32_t to = i == SelEnd.Paragraph ? SelEnd.Offset : par.Length();
    MergeItemAttrs(par.Content.Data(), par.Content.Length(), static_cast<size_t>(from), static_cast<size_t>(to),
                   common, any);
  }
  SelCharAttrs = any ? common : ProgramDefaultCharAttrs();
  FStates.Set(dsTypingAttrsSet, false);
}

void TDocument::SelectAll() {
  const int32_t last = ParagraphCount() - 1;
  SetSelection(0, 0, last, GetParagraphs(last).Length());
}

void TDocument::ClearSelection(int flags) {
  SetSelection(Caret.Paragraph, Caret.Offset, Caret.Paragraph, Caret.Offset, flags);
}

void TDocument::SetCaret(const TTextPos& p, int flags) {
  TTextPos c = ClampPos(p.Paragraph, p.Offset, 1);
  // ClampPos builds a position without the caller's line hint, so it is carried over here.
  c.LineHint = p.LineHint;  // Line, Page and X are resolved with layout
  Caret = c;
  // With a selection, the current attributes describe the selected text and must not be replaced
  // by those at the caret.
  if (!HasSelection() && !StateFlag(dsKeepTypingAttrs)) {
    TParagraph& par = GetParagraphs(Caret.Paragraph);
    SelParAttrs = par.Attrs;
    SelCharAttrs = par.CharAttrsAt(Caret.Offset);
    FStates.Set(dsTypingAttrsSet, false);
  }
  FObserver->CaretMoved(flags);
}

void TDocument::SetCaretAt(int32_t paragraph, int32_t offset, int32_t lineHint, int flags) {
  SetCaret(TTextPos(paragraph, offset, lineHint), flags);
}

void TDocument::ComputeTypingAttrs(const TTextPos& position, bool useSelection) {
  TTextPos p = position;
  // A paragraph number one past the last stands for the end of the document.
  if (p.Paragraph == ParagraphCount()) p = TTextPos(p.Paragraph - 1, LastParagraph().Length());

  if (useSelection && HasSelection()) {
    TypingAttrs = CharAttrsAt(SelStart);
    // At offset 0 nothing precedes the selection in its paragraph, so the program defaults stand
    // in.
    AttrsBeforeInsert = SelStart.Offset != 0 ? TypingAttrs : ProgramDefaultCharAttrs();
    TTextPos behind = SelEnd;
    // Looks one position past the first byte behind the selection: an end at 4 in a 9-byte
    // paragraph is looked up at 5, and an end at the paragraph's end goes on to the next
    // paragraph.
    if (behind.Offset >= GetParagraphs(behind.Paragraph).Length() && behind.Paragraph < ParagraphCount() - 1)
      behind = TTextPos(behind.Paragraph + 1, 0);
    if (behind.Offset < GetParagraphs(behind.Paragraph).Length()) ++behind.Offset;
    AttrsAtInsert = CharAttrsAt(behind);
    return;
  }
  if (useSelection && SamePos(p, Caret)) {
    // Only at the caret do the current typing attributes apply, and only they are adapted to the
    // input language.
    TypingAttrs = AdaptToInputLanguage(SelCharAttrs);
    AttrsAtInsert = CharAttrsAt(Caret);
    // With dsTypingAttrsSet, SelCharAttrs need not match the text at the caret, so the attributes
    // read from the text are used instead.
    AttrsBeforeInsert = StateFlag(dsTypingAttrsSet) ? AttrsAtInsert : SelCharAttrs;
    return;
  }
  TypingAttrs = AttrsBeforeInsert = AttrsAtInsert = CharAttrsAt(p);
}

}  // namespace qm
