/*
 * Gathers the document's counts for the selection or, without one, for all paragraphs.
 * CountStatistics paginates first because line and page numbers come from resolved positions, then
 * passes each paragraph's span to CountRange, which adds to the shared totals. CountRange finds
 * sentences by stepping through the paragraph with SentenceAt.
 */
#include "engine/Statistics.h"

#include <algorithm>

#include "engine/CharClasses.h"
#include "engine/Document.h"

namespace qm {

namespace {

// Text bytes from 32 up and the nonbreaking space, nonbreaking hyphen and the two dashes.
bool IsCountedChar(uint8_t c) { return c >= 32 || (c >= skNonbreakingSpace && c <= skShortDash); }

void CountRange(TDocument& doc, int32_t par, int32_t s, int32_t e, TDocStatistics& st) {
  const TParagraph& p = doc.GetParagraphs(par);
  const int32_t len = p.Length();
  s = std::clamp(s, 0, len);
  e = std::clamp(e, s, len);
  ++st.Paragraphs;

  TTextPos a(par, s, LaterLine), b(par, e, NONE);
  doc.ResolvePos(a);
  doc.ResolvePos(b);
  st.Lines += b.Line - a.Line + 1;

  bool inWord = false;
  for (int32_t i = s; i < e; ++i) {
    const uint8_t c = p.CharAt(i);
    if (IsWordSeparator(c)) {
      // A word is counted at the separator that closes it; inWord keeps a run of separators from
      // counting again.
      if (inWord) ++st.Words;
      inWord = false;
    } else {
      inWord = true;
    }
    if (IsCountedChar(c)) {
      ++st.CharsWithSpaces;
      if (c != ' ' && c != skNonbreakingSpace) ++st.CharsNoSpaces;
    }
    if (c == skPicture) ++st.Pictures;
  }

  if (s >= len - 1) return;
  int32_t pos = s + 1;
  while (true) {
    const TTextRange r = doc.SentenceAt(TTextPos(par, pos));
    if (RangeEmpty(r) || r.Start.Offset >= e) break;
    ++st.Sentences;
    // Moves on by at least one position each time, so the loop must end: past the paragraph's end
    // SentenceAt returns an empty range.
    pos = std::max(pos, r.End.Offset) + 1;
  }
}

}  // namespace

TTextRange TDocument::SentenceAt(const TTextPos& p) const {
  const TParagraph& par = GetParagraphs(p.Paragraph);
  const int32_t len = par.Length();
  if (p.Offset >= len) {
    const int32_t at = std::max(len - 1, 0);
    return {TTextPos(p.Paragraph, at), TTextPos(p.Paragraph, at)};
  }
  // Backs up to a sentence ender followed by a space, then skips the spaces. In "One. Two." plus a
  // paragraph byte, offset 6 goes back to 4, then forward to 5, and the result is 5..9.
  int32_t s = std::max(p.Offset, 0);
  while (s > 0 && IsSentenceEnder(par.CharAt(s - 1))) --s;
  while (s > 0 && !(IsSentenceEnder(par.CharAt(s - 1)) && par.CharAt(s) == ' ')) --s;
  if (s > 0 && IsSentenceEnder(par.CharAt(s - 1)))
    while (s < len - 1 && par.CharAt(s) == ' ') ++s;
  int32_t e = s;
  // The end stops at len - 1, so the paragraph's last byte is left out of the sentence.
  while (e < len - 1) {
    ++e;
    if (IsSentenceEnder(par.CharAt(e - 1)) && (e >= len - 1 || par.CharAt(e) == ' ')) break;
  }
  return {TTextPos(p.Paragraph, s), TTextPos(p.Paragraph, e)};
}

void TDocument::CountStatistics(TDocStatistics& st) {
  st = TDocStatistics{};
  PaginateAll();
  if (HasSelection()) {
    TTextPos a = SelStart, b = SelEnd;
    // The hints are set on copies, leaving the selection itself as it was.
    a.LineHint = LaterLine;
    b.LineHint = NONE;
    ResolvePos(a);
    ResolvePos(b);
    st.Pages = b.Page - a.Page + 1;
    if (SelStart.Paragraph == SelEnd.Paragraph) {
      CountRange(*this, SelStart.Paragraph, SelStart.Offset, SelEnd.Offset, st);
    } else {
      CountRange(*this, SelStart.Paragraph, SelStart.Offset, GetParagraphs(SelStart.Paragraph).Length(), st);
      for (int32_t i = SelStart.Paragraph + 1; i < SelEnd.Paragraph; ++i) CountRange(*this, i, 0, GetParagraphs(i).Length(), st);
      CountRange(*this, SelEnd.Paragraph, 0, SelEnd.Offset, st);
    }
  } else {
    st.Pages = PageCount();
    for (int32_t i = 0; i < ParagraphCount(); ++i) CountRange(*this, i, 0, GetParagraphs(i).Length(), st);
  }
  st.FileSize = Info.FileSize;
  st.Format = Format;
  st.WordVersion = WordVersion;
}

}  // namespace qm
