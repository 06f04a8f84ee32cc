// Words, links and moving by words (TDocument), all on the plain text.
#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/CharClasses.h"
#include "engine/Document.h"

namespace qm {

namespace {

// The caLanguage of every position of a paragraph, from one walk of its content.
class TPositionLanguages {
public:
  explicit TPositionLanguages(const TParagraph& par) {
    // A run at position 0 always exists, so At finds a language even before the first language
    // code.
    FRuns.push_back({0, ProgramDefaultCharAttrs()[caLanguage]});
    TContentWalker w(par.Content);
    TContentItem it;
    size_t count = 0;
    while (w.Next(it)) {
      if (!it.IsCode) {
        count += it.Size;
      } else if (it.Code.Code == caLanguage) {
        // A language code takes no position itself. Several at one position overwrite each other,
        // the last one counting, which keeps First strictly ascending for the binary search in At.
        if (FRuns.back().First == count)
          FRuns.back().Language = it.Code.Value;
        else
          FRuns.push_back({count, it.Code.Value});
      } else if (IsPositionedCode(it.Code.Code)) {
        ++count;
      }
    }
  }

  int32_t At(size_t pos) const {
    // Finds the first run that starts after pos; the one before it covers pos. With runs starting
    // at 0 and 4, position 3 belongs to the first and 4 to the second.
    auto it = std::upper_bound(FRuns.begin(), FRuns.end(), pos,
                               [](size_t p, const TRun& r) { return p < r.First; });
    return std::prev(it)->Language;
  }

private:
  struct TRun {
    size_t First;
    int32_t Language;
  };
  std::vector<TRun> FRuns;
};

bool IsPunctuation(uint8_t c) { return c != ' ' && IsWordSeparator(c); }

}  // namespace

// Grows from the offset in both directions over link characters, trims punctuation from both ends,
// and accepts the result only if it has a dot followed by two letters. Without a link the result
// is an empty range at p, which callers test with RangeEmpty.
TTextRange TDocument::LinkAt(const TTextPos& p) const {
  const TParagraph& par = GetParagraphs(p.Paragraph);
  const auto n = static_cast<size_t>(par.Length());
  const uint8_t* t = par.PlainText.Data();
  const auto o = static_cast<size_t>(std::clamp(p.Offset, 0, par.Length()));
  const TTextRange none(TTextPos(p.Paragraph, p.Offset), TTextPos(p.Paragraph, p.Offset));

  // A punctuation character is taken in only when the character beyond it is a link character
  // other than itself.
  size_t e = o;
  while (e < n && IsLinkChar(t[e])) {
    if (IsLinkPunct(t[e]) && !(e + 1 < n && IsLinkChar(t[e + 1]) && t[e + 1] != t[e])) break;
    ++e;
  }
  size_t s = o;
  while (s > 0 && IsLinkChar(t[s - 1])) {
    if (IsLinkPunct(t[s - 1]) && !(s >= 2 && IsLinkChar(t[s - 2]) && t[s - 2] != t[s - 1])) break;
    --s;
  }
  while (s < e && IsLinkPunct(t[s])) ++s;
  while (e > s && IsLinkPunct(t[e - 1])) --e;
  // Trimming may have moved an end past the offset. An offset directly behind the link (o == e)
  // still counts as on it.
  if (o < s || o > e) return none;
  bool dotTwoLetters = false;
  // Both letters must lie inside the trimmed range: "a.bc" passes with i = 1, since 3 < 4, while
  // "a.b" and "1.25" do not.
  for (size_t i = s; i + 2 < e && !dotTwoLetters; ++i)
    dotTwoLetters = t[i] == '.' && IsAlphaSystem(t[i + 1]) && IsAlphaSystem(t[i + 2]);
  if (!dotTwoLetters) return none;
  return TTextRange(TTextPos(p.Paragraph, static_cast<int32_t>(s)), TTextPos(p.Paragraph, static_cast<int32_t>(e)));
}

TTextRange TDocument::WordAt(const TTextPos& p) const {
  if (TreatURLsAsWords) {
    const TTextRange link = LinkAt(p);
    if (!RangeEmpty(link)) return link;
  }
  const TParagraph& par = GetParagraphs(p.Paragraph);
  const int32_t n = par.Length();
  const uint8_t* t = par.PlainText.Data();
  const int32_t o = std::clamp(p.Offset, 0, n);
  const TTextRange none(TTextPos(p.Paragraph, p.Offset), TTextPos(p.Paragraph, p.Offset));

  // The forward scan stops at n - 1, so that it does not run over the paragraph's end mark.
  int32_t s = o, e = o;
  while (s > 0 && !IsWordSeparator(t[s - 1])) --s;
  while (e < n - 1 && !IsWordSeparator(t[e])) ++e;
  if (s < e) {
    // Leading characters that are not alphanumeric in their language are dropped. The content walk
    // is made only when there are characters to test.
    const TPositionLanguages lang(par);
    while (s < e && !IsAlnumInLanguage(t[s], lang.At(static_cast<size_t>(s)))) ++s;
  }
  if (o < s) return none;
  return TTextRange(TTextPos(p.Paragraph, s), TTextPos(p.Paragraph, e));
}

TTextPos TDocument::PrevWordStart(const TTextPos& p) const {
  const TParagraph& par = GetParagraphs(p.Paragraph);
  if (p.Offset <= 0) {
    if (p.Paragraph == 0) return TTextPos(0, 0);
    return TTextPos(p.Paragraph - 1, std::max(GetParagraphs(p.Paragraph - 1).Length() - 1, 0));
  }
  const uint8_t* t = par.PlainText.Data();
  const int32_t o = std::min(p.Offset, par.Length());
  if (o <= 0) return TTextPos(p.Paragraph, 0);
  int32_t pos = o - 1;
  while (pos > 0 && t[pos] == ' ') --pos;

  bool moved = false;
  // Steps back through a run of punctuation to its first character, but goes no further once it
  // has passed a line ender.
  while (pos > 0 && IsPunctuation(t[pos]) && IsPunctuation(t[pos - 1])) {
    const uint8_t c = t[pos--];
    moved = true;
    if (IsLineEnder(c)) break;
  }
  if (!moved) {
    const TPositionLanguages lang(par);
    while (pos > 0 && !IsWordSeparator(t[pos]) && IsAlnumInLanguage(t[pos - 1], lang.At(static_cast<size_t>(pos - 1))))
      --pos;
  }
  // The loop above tests t[pos - 1] only for being alphanumeric, so it can land on a separator
  // that also counts as alphanumeric; this returns to the first character of the word. The
  // distance check keeps pos + 1 before the starting offset.
  if (o - pos > 1 && IsWordSeparator(t[pos]) && !IsWordSeparator(t[pos + 1])) ++pos;

  if (TreatURLsAsWords) {
    const TTextRange link = LinkAt(TTextPos(p.Paragraph, pos));
    if (!RangeEmpty(link) && link.Start.Offset < pos) pos = link.Start.Offset;
  }
  return TTextPos(p.Paragraph, pos);
}

TTextPos TDocument::NextWordStart(const TTextPos& p) const {
  const TParagraph& par = GetParagraphs(p.Paragraph);
  const int32_t last = par.Length() - 1;  // the end mark
  if (p.Offset >= last) {
    if (p.Paragraph >= ParagraphCount() - 1) return TTextPos(p.Paragraph, p.Offset, p.LineHint);
    return TTextPos(p.Paragraph + 1, 0);
  }
  return NextWordStartImpl(TTextPos(p.Paragraph, std::max(p.Offset, 0)), TreatURLsAsWords);
}

// Passes one word or one run of punctuation, then the spaces behind it, and stops at the end mark
// at the latest. The caller must give an offset from 0 up to, but not including, the end mark.
TTextPos TDocument::NextWordStartImpl(const TTextPos& p, bool urlsAsWords) const {
  const TParagraph& par = GetParagraphs(p.Paragraph);
  const int32_t last = par.Length() - 1;
  const uint8_t* t = par.PlainText.Data();
  const int32_t o = p.Offset;
  int32_t pos = o;

  // The word: stop right after the first character that is not alphanumeric.
  if (pos < last && !IsWordSeparator(t[pos])) {
    const TPositionLanguages lang(par);
    while (pos < last && !IsWordSeparator(t[pos])) {
      const bool alnum = IsAlnumInLanguage(t[pos], lang.At(static_cast<size_t>(pos)));
      ++pos;
      if (!alnum) break;
    }
  } else {
    // Punctuation; a line ender is passed only as the first character and ends the step.
    while (pos < last && IsPunctuation(t[pos])) {
      if (IsLineEnder(t[pos])) {
        if (pos == o) ++pos;
        break;
      }
      ++pos;
    }
  }
  while (pos < last && t[pos] == ' ') ++pos;

  if (urlsAsWords) {
    const TTextRange link = LinkAt(p);
    // Inside a link the step is repeated from the link's last character, which also passes the
    // spaces behind the link. Passing false keeps the repeated call from finding the same link
    // again. An empty link never contains p.
    if (InRange(p, link) && pos < link.End.Offset)
      return NextWordStartImpl(TTextPos(p.Paragraph, link.End.Offset - 1), false);
  }
  return TTextPos(p.Paragraph, pos);
}

}  // namespace qm
