/*
 * Carries out and reverses two kinds of formatting. Character formatting rebuilds each paragraph's
 * content stream: redo takes out the codes of the changed slots and records them, and undo takes
 * out the new codes and puts the recorded ones back. Paragraph formatting swaps stored values with
 * the live attributes, so one routine serves both directions. Both then either lay out a single
 * paragraph at once or mark the paragraphs for a later layout, and they report the caret and
 * selection in the result.
 */
#include "editing/FormatOperations.h"

#include <algorithm>

#include "editing/ContentEdit.h"
#include "editing/InsertionStream.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "services/FontManager.h"

namespace qm {

namespace {

// The font `number` in the character set of `inCharSetOf`.
int32_t FontLike(int32_t number, int32_t inCharSetOf) {
  // Without a font manager, or with a number outside the registered fonts, the number comes back
  // unchanged.
  TFontManager* fonts = TFontManager::Instance();
  if (!fonts || number < 0 || inCharSetOf < 0 || number >= fonts->RegisteredFontCount() ||
      inCharSetOf >= fonts->RegisteredFontCount())
    return number;
  const int32_t charSet = fonts->GetRegisteredFonts(inCharSetOf).CharSet;
  if (fonts->GetRegisteredFonts(number).CharSet == charSet) return number;
  return fonts->FontWithCharSet(fonts->GetRegisteredFonts(number).FontNumber, charSet);
}

}  // namespace

TFormatTextOperation::TFormatTextOperation(TDocument* doc, const TTextRange& range, const TCharAttrs& newAttrs)
    : TSubOperation(doc),
      StartParagraph(range.Start.Paragraph),
      StartOffset(range.Start.Offset),
      EndParagraph(range.End.Paragraph),
      EndOffset(range.End.Offset),
      NewAttrs(newAttrs),
      EndAttrs(NoCharAttrs()) {}

int64_t TFormatTextOperation::GetSize() const {
  return static_cast<int64_t>(sizeof(*this) + sizeof(Changes) + Changes.size() * sizeof(TRemovedCode));
}

void TFormatTextOperation::Redo(TOperationResult& result) { Apply(true, result); }
void TFormatTextOperation::Undo(TOperationResult& result) { Apply(false, result); }

void TFormatTextOperation::Apply(bool redo, TOperationResult& result) {
  result = TOperationResult{};
  TDocument& doc = *Document;
  // Redo records the removed codes afresh. Undo needs them for all paragraphs, so it clears the
  // list after the loop.
  if (redo) Changes.clear();
  const bool single = StartParagraph == EndParagraph;
  if (!single) SetFirstChanged(doc, result, StartParagraph);
  for (int32_t i = StartParagraph; i <= EndParagraph; ++i) {
    TParagraph& p = doc.GetParagraphs(i);
    const int32_t a = i == StartParagraph ? StartOffset : 0;
    const int32_t b = i == EndParagraph ? std::min(EndOffset, p.Length()) : p.Length();
    ApplyToParagraph(redo, i, a, b);
    if (single)
      RelayoutParagraph(doc, i, 0, result);
    else
      p.SetLaidOut(false);
  }
  if (!redo) Changes.clear();
  result.SetSelection(StartParagraph, StartOffset, EndParagraph, EndOffset);
  result.SetCaret(EndParagraph, EndOffset);
}

// Rebuilds the paragraph's content: changed-slot codes inside [a, b) are taken out (redo records
// them, undo puts the recorded ones back); redo sets the new values at a and restores the old
// ones at b.
void TFormatTextOperation::ApplyToParagraph(bool redo, int32_t pi, int32_t a, int32_t b) {
  TParagraph& p = Document->GetParagraphs(pi);
  if (!p.Normalized) p.Normalize();
  const TFlexibleString& in = p.Content;
  const uint8_t* d = in.Data();
  TFlexibleString out;
  TCharAttrs state = ProgramDefaultCharAttrs();
  int32_t pos = 0;
  const int32_t length = p.Length();
  auto changed = [this](int slot) { return NewAttrs[slot] != NONE; };
  // Recorded codes of this paragraph, in position order.
  std::vector<TRemovedCode> mine;
  if (!redo)
    for (const TRemovedCode& c : Changes)
      if (c.Paragraph == pi) mine.push_back(c);
  // Index of the next recorded code to put back; it moves forward along with pos.
  size_t next = 0;

  // Before the positioned item at `pos`.
  auto beforeItem = [&] {
    if (!redo) {
      // Several codes can stand before one character, such as a font and a size; they go back in
      // the order in which they were recorded.
      while (next < mine.size() && mine[next].Position == pos) {
        AppendCode(out, static_cast<uint8_t>(mine[next].Slot), mine[next].Value);
        ++next;
      }
      // The first character behind the range keeps what it has now: normalisation may have
      // dropped codes there that only repeated the new values.
      if (pos == b && b > a)
        for (int s = 0; s < caCount; ++s)
          if (changed(s)) AppendCode(out, static_cast<uint8_t>(s), state[s]);
    } else if (pos == a && a < b) {
      for (int s = 0; s < caCount; ++s) {
        if (!changed(s)) continue;
        // The new font is fitted to the character set of the font in force at a. Font changes
        // further on in the range are fitted one by one below.
        const int32_t v = s == caFont ? FontLike(NewAttrs[s], state[caFont]) : NewAttrs[s];
        AppendCode(out, static_cast<uint8_t>(s), v);
      }
    }
  };
  // Behind the positioned item at `pos` - 1.
  auto afterItem = [&] {
    // At this point state holds the old values, so the text behind the range keeps its look. Codes
    // already standing at b follow these in the stream and still win. When the range ends with the
    // paragraph there is nothing to restore.
    if (redo && pos == b && b > a && b < length) {
      EndAttrs = state;
      for (int s = 0; s < caCount; ++s)
        if (changed(s)) AppendCode(out, static_cast<uint8_t>(s), state[s]);
    }
  };

  TContentWalker w(in);
  TContentItem it;
  while (w.Next(it)) {
    if (!it.IsCode) {
      for (size_t k = 0; k < it.Size; ++k) {
        beforeItem();
        out.AppendByte(d[it.Offset + k]);
        ++pos;
        afterItem();
      }
      continue;
    }
    const uint8_t code = it.Code.Code;
    if (IsAttrCode(code)) {
      const int slot = code;
      // A code acts on the item at its position, so one at a belongs to the range and one at b to
      // the text behind it.
      if (changed(slot) && pos >= a && pos < b) {
        // On undo, a code met here comes from the formatting and is dropped; beforeItem writes the
        // recorded ones.
        if (redo) {
          Changes.push_back({pi, pos, slot, it.Code.Value});
          // The old font may have another character set than the one before it, so a fitted font
          // takes its place. Other slots need no code here: the value set at a holds up to b.
          if (slot == caFont) AppendCode(out, code, FontLike(NewAttrs[caFont], it.Code.Value));
        }
      } else {
        out.Append(d + it.Offset, it.Size);
      }
      // Followed for removed codes too, since afterItem must know the values the text had before
      // the change.
      state[slot] = it.Code.Value;
      continue;
    }
    if (IsPositionedCode(code)) {
      beforeItem();
      out.Append(d + it.Offset, it.Size);
      ++pos;
      afterItem();
      continue;
    }
    out.Append(d + it.Offset, it.Size);
  }
  p.Content = std::move(out);
  // The rebuilt stream can hold codes that repeat a value or are overridden at once, so it has to
  // be normalised before its next use here.
  p.Normalized = false;
}

int64_t TFormatParagraphsOperation::GetSize() const {
  return static_cast<int64_t>(sizeof(*this) + sizeof(Changes) + Changes.size() * sizeof(TEntry));
}

// After the swap each entry holds the value to return to, so the same call undoes and redoes. This
// needs each pair of paragraph and slot at most once: with two entries for one pair, a second pass
// in the same order would not restore the first value.
void TFormatParagraphsOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  if (Changes.empty()) return;
  TDocument& doc = *Document;
  // Taken as the topmost changed paragraph, so the entries must be in ascending paragraph order.
  const int32_t first = Changes.front().Paragraph;
  bool several = false, pagination = false;
  for (TEntry& e : Changes) {
    TParagraph& p = doc.GetParagraphs(e.Paragraph);
    std::swap(p.Attrs[e.Slot], e.Value);
    several = several || e.Paragraph != first;
    // Relies on the pagination slots standing together in the enum, from paKeepWithNext to
    // paWidowControl. A change to one of them takes the wider path even for a single paragraph.
    pagination = pagination || (e.Slot >= paKeepWithNext && e.Slot <= paWidowControl);
  }
  if (several || pagination) {
    SetFirstChanged(doc, result, first);
    int32_t last = -1;
    for (const TEntry& e : Changes)
      if (e.Paragraph != last) {
        doc.GetParagraphs(e.Paragraph).SetLaidOut(false);
        last = e.Paragraph;
      }
  } else {
    RelayoutParagraph(doc, first, 0, result);
  }
  // Paragraph attributes don't move text positions, so the current selection and caret still fit.
  result.SetSelection(doc.SelStart.Paragraph, doc.SelStart.Offset, doc.SelEnd.Paragraph, doc.SelEnd.Offset);
  result.SetCaret(doc.Caret.Paragraph, doc.Caret.Offset, doc.Caret.LineHint);
}

}  // namespace qm
