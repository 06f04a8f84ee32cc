// Builders that format characters, paragraphs and styles.
#include <algorithm>
#include <memory>

#include "editing/Builders.h"
#include "editing/EditOptions.h"
#include "editing/FormatOperations.h"
#include "editing/Operation.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "engine/Style.h"
#include "engine/StyleList.h"

namespace qm {

namespace {

// NONE in a slot means "leave as it is", so a set holding nothing else asks for no change.
bool AllNone(const TCharAttrs& a) {
  for (int s = 0; s < caCount; ++s)
    if (a[s] != NONE) return false;
  return true;
}
bool AllNone(const TParAttrs& a) {
  for (int s = 0; s < paCount; ++s)
    if (a[s] != NONE) return false;
  return true;
}

// A range inside the document, ordered, its end at most behind the last paragraph's end mark.
TTextRange Clamped(const TDocument& doc, TTextRange r) {
  if (ComparePos(r.Start, r.End) > 0) std::swap(r.Start, r.End);
  const int32_t last = doc.ParagraphCount() - 1;
  for (TTextPos* p : {&r.Start, &r.End}) {
    // A position behind the last paragraph goes to that paragraph's end, whatever its offset. With
    // 3 paragraphs, (7, 2) becomes paragraph 2 at its full length; the clamps below alone would
    // give offset 2. A negative paragraph becomes 0 and keeps its offset as far as it fits.
    if (p->Paragraph > last) *p = TTextPos(last, doc.GetParagraphs(last).Length());
    p->Paragraph = std::clamp(p->Paragraph, 0, last);
    p->Offset = std::clamp(p->Offset, 0, doc.GetParagraphs(p->Paragraph).Length());
  }
  return r;
}

TTextRange WholeParagraphs(const TDocument& doc, int32_t first, int32_t last) {
  return TTextRange(TTextPos(first, 0), TTextPos(last, doc.GetParagraphs(last).Length()));
}

// Sizes are held doubled, so the table's 12 is 24 here. The delta has four meanings: -2000 and
// 2000 go to the next smaller or larger table size, a value above 2000 is a percentage plus 2000,
// and the rest is added. From 24, 2000 gives 28, -2000 gives 22, 2150 gives 24 * 150 / 100 = 36,
// and 2 gives 26.
int32_t StepSize(int32_t v, int32_t delta) {
  static const int32_t standard[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
  int64_t n = v;
  if (delta == -2000) {
    // Searched from the large end, so the first hit is the nearest size below v. At 12 or less
    // there is none and v stays as it is.
    for (auto it = std::rbegin(standard); it != std::rend(standard); ++it)
      if (*it * 2 < v) {
        n = *it * 2;
        break;
      }
  } else if (delta == 2000) {
    // At 144 or more there is no larger table size and v stays as it is.
    for (int32_t s : standard)
      if (s * 2 > v) {
        n = s * 2;
        break;
      }
  } else if (delta > 2000) {
    n = static_cast<int64_t>(v) * (delta - 2000) / 100;
  } else {
    n = static_cast<int64_t>(v) + delta;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(n, 2, 2000));
}

int32_t StepValue(int slot, int32_t v, int32_t delta) {
  if (slot == caSize) return StepSize(v, delta);
  if (slot == caExpansion) {
    // Rounds to the nearest multiple of 20, halves away from zero, before the step is added: 33
    // becomes 40 and -33 becomes -40. The sign test is needed because integer division cuts
    // towards zero.
    const int64_t whole = (static_cast<int64_t>(v) + (v >= 0 ? 10 : -10)) / 20 * 20;
    return static_cast<int32_t>(std::clamp<int64_t>(whole + delta, -20000, 20000));
  }
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) + delta, -1000, 1000));
}

}  // namespace

// Formats a range, or sets the typing attributes when the range is empty and can't be widened. The
// other character builders here call it several times with the same operation, so each call may
// add one more sub-operation or none.
TOperationResult FormatText(TDocument& doc, TOperation* op, TTextRange range, const TCharAttrs& attrs) {
  TOperationResult result = KeepSelectionResult(doc);
  if (AllNone(attrs)) return result;
  range = Clamped(doc, range);
  if (RangeEmpty(range) && EditOptions().FmtWithoutSel) {
    const TTextPos c = range.Start;
    const TParagraph& p = doc.GetParagraphs(c.Paragraph);
    const TTextRange word = doc.WordAt(c);
    // The caret must be strictly inside the word. At either edge the word is left alone, and the
    // values go to the typing attributes unless the paragraph has length 1.
    if (ComparePos(word.Start, c) < 0 && ComparePos(c, word.End) < 0)
      range = word;
    else if (p.Length() == 1)
      range = TTextRange(TTextPos(c.Paragraph, 0), TTextPos(c.Paragraph, 1));
  }
  if (RangeEmpty(range)) {
    // Slots that are NONE keep their current typing value. Nothing is added to the operation on
    // this path, so it makes no undo step by itself.
    for (int s = 0; s < caCount; ++s)
      if (attrs[s] != NONE) doc.SelCharAttrs[s] = attrs[s];
    doc.SetStateFlag(dsTypingAttrsSet, true);
    doc.Observer().SelectionChanged();
    return result;
  }
  // Nothing to do when every character has the values already.
  TCharAttrs common;
  bool any = false;
  doc.ForEachParagraphSpan(&range, [&](int32_t i, int32_t from, int32_t to) {
    const TParagraph& p = doc.GetParagraphs(i);
    MergeItemAttrs(p.Content.Data(), p.Content.Length(), static_cast<size_t>(from), static_cast<size_t>(to),
                   common, any);
  });
  bool differs = false;
  for (int s = 0; s < caCount; ++s) differs = differs || (attrs[s] != NONE && attrs[s] != common[s]);
  // Leaving here adds nothing to the operation, which spares the history a step without effect.
  if (!any || !differs) return result;
  PerformSub(op, std::make_unique<TFormatTextOperation>(&doc, range, attrs), result);
  return result;
}

// Steps each stretch of equal values by itself, so mixed sizes keep their differences: 20 and 24
// stepped by 2 become 22 and 26. With an empty range the typing value is stepped instead, if there
// is one.
TOperationResult StepCharAttr(TDocument& doc, TOperation* op, const TTextRange& given, int slot, int32_t delta) {
  TOperationResult result = KeepSelectionResult(doc);
  const TTextRange range = Clamped(doc, given);
  if (RangeEmpty(range)) {
    if (doc.SelCharAttrs[slot] != NONE) {
      doc.SelCharAttrs[slot] = StepValue(slot, doc.SelCharAttrs[slot], delta);
      doc.SetStateFlag(dsTypingAttrsSet, true);
      doc.Observer().SelectionChanged();
    }
    return result;
  }
  // A stretch [From, To) of one paragraph in which the slot has one value.
  struct TRun {
    int32_t Paragraph, From, To, Value;
  };
  std::vector<TRun> runs;
  doc.ForEachParagraphSpan(&range, [&](int32_t i, int32_t from, int32_t to) {
    const TParagraph& p = doc.GetParagraphs(i);
    // Codes record changes, so the value at a position is known only by walking from the
    // paragraph's start with the defaults, also over the part before the range.
    TCharAttrs a = ProgramDefaultCharAttrs();
    TContentWalker w(p.Content);
    TContentItem it;
    int32_t pos = 0;
    // Called for each item that takes up a position. Values 24, 24, 28 at positions 0 to 2 give
    // the runs [0, 2) with 24 and [2, 3) with 28.
    auto at = [&](int32_t value) {
      if (pos >= from && pos < to) {
        if (!runs.empty() && runs.back().Paragraph == i && runs.back().To == pos && runs.back().Value == value)
          ++runs.back().To;
        else
          runs.push_back({i, pos, pos + 1, value});
      }
      ++pos;
    };
    while (w.Next(it) && pos < to) {
      if (!it.IsCode) {
        for (size_t k = 0; k < it.Size; ++k) at(a[slot]);
      } else if (IsAttrCode(it.Code.Code)) {
        a[it.Code.Code] = it.Code.Value;
      } else if (IsPositionedCode(it.Code.Code)) {
        at(a[slot]);
      }
    }
  });
  // Done after the walk because FormatText replaces the content the walker reads. The collected
  // positions stay valid, since attribute codes don't count as positions.
  for (const TRun& r : runs) {
    TCharAttrs attrs = NoCharAttrs();
    attrs[slot] = StepValue(slot, r.Value, delta);
    // A value already at its limit does not move.
    if (attrs[slot] == r.Value) continue;
    FormatText(doc, op, TTextRange(TTextPos(r.Paragraph, r.From), TTextPos(r.Paragraph, r.To)), attrs);
  }
  return result;
}

// Compares the wanted attributes with those of each paragraph and records just the slots that
// differ, in ascending paragraph order, which the operation's Toggle relies on. A range that
// touches a paragraph covers all of it.
TOperationResult FormatParagraphs(TDocument& doc, TOperation* op, const TTextRange& given, const TParAttrs& attrs) {
  TOperationResult result = KeepSelectionResult(doc);
  if (AllNone(attrs)) return result;
  const TTextRange range = Clamped(doc, given);
  auto sub = std::make_unique<TFormatParagraphsOperation>(&doc);
  for (int32_t i = range.Start.Paragraph; i <= range.End.Paragraph; ++i) {
    const TParAttrs& old = doc.GetParagraphs(i).Attrs;
    TParAttrs n = old;
    for (int s = 0; s < paCount; ++s)
      if (attrs[s] != NONE && s != paFirstIndent && s != paLeftIndent) n[s] = attrs[s];
    // The two indents depend on each other. Given both, they are taken as they are. Given the
    // first indent alone, the outer edge, left + min(first, 0), is kept: left 720 and first -270
    // with a new first of 0 give left 450. Given the left indent alone, it means that outer edge:
    // 720 with first -270 gives left 990.
    const int32_t f = attrs[paFirstIndent], l = attrs[paLeftIndent];
    if (f != NONE && l != NONE) {
      n[paFirstIndent] = f;
      n[paLeftIndent] = l;
    } else if (f != NONE) {
      n[paFirstIndent] = f;
      n[paLeftIndent] = static_cast<int32_t>(static_cast<int64_t>(old[paLeftIndent]) + std::min(old[paFirstIndent], 0) -
                                             std::min(f, 0));
    } else if (l != NONE) {
      n[paLeftIndent] = static_cast<int32_t>(static_cast<int64_t>(l) - std::min(old[paFirstIndent], 0));
    }
    for (int s = 0; s < paCount; ++s)
      if (n[s] != old[s]) sub->Changes.push_back({i, s, n[s]});
  }
  if (sub->Empty()) return result;
  PerformSub(op, std::move(sub), result);
  return result;
}

// Takes neighbouring paragraphs with the same indents and bullet as one group, computes the new
// values once and passes both indents to FormatParagraphs, which then uses them unchanged.
TOperationResult StepParagraphAttrs(TDocument& doc, TOperation* op, const TTextRange& given, TParStep step) {
  TOperationResult result = KeepSelectionResult(doc);
  const TTextRange range = Clamped(doc, given);
  // A negative width would put the upper bound of the clamps below under their lower bound 0,
  // which std::clamp does not allow.
  const int32_t width = std::max(doc.PageParams.TextWidth, 0);
  int32_t i = range.Start.Paragraph;
  while (i <= range.End.Paragraph) {
    // A copy, because FormatParagraphs changes the paragraph's own attributes.
    const TParAttrs a = doc.GetParagraphs(i).Attrs;
    int32_t j = i;
    while (j + 1 <= range.End.Paragraph) {
      const TParAttrs& b = doc.GetParagraphs(j + 1).Attrs;
      if (b[paLeftIndent] != a[paLeftIndent] || b[paFirstIndent] != a[paFirstIndent] || b[paBullet] != a[paBullet])
        break;
      ++j;
    }
    int64_t left = a[paLeftIndent], first = a[paFirstIndent];
    int32_t bullet = a[paBullet];
    switch (step) {
      case psIncreaseLeftIndent:
      case psDecreaseLeftIndent:
        left = std::clamp<int64_t>(left + (step == psIncreaseLeftIndent ? 720 : -720), 0, width);
        // Keeps a hanging first line from passing the margin: left 1000 and first -720 decreased
        // by 720 give left 280, so first becomes -280.
        if (first < 0 && left < -first) first = -left;
        break;
      case psIncreaseFirstOutdent:
      case psDecreaseFirstOutdent: {
        const int64_t oldLeft = left;
        left = std::clamp<int64_t>(left + (step == psIncreaseFirstOutdent ? 720 : -720), 0, width);
        // The sum of both indents stays the same, so the first line keeps its place while the
        // others move: 0 and 0 become 720 and -720. Using the clamped left makes this hold at the
        // limits too.
        first = first + oldLeft - left;
        break;
      }
      case psBulletOn:
      case psBulletOff:
        // Folds a hanging indent into the left one first, so switching a bullet on twice does not
        // indent twice: 990 and -270 become 720 and 0, then 990 and -270 again.
        if (first < 0) {
          left += first;
          first = 0;
        }
        if (step == psBulletOn) {
          left += 270;
          first = -270;
          bullet = 1;
        } else {
          bullet = 0;
        }
        break;
    }
    TParAttrs n = NoParAttrs();
    n[paLeftIndent] = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN + 1, INT32_MAX));
    n[paFirstIndent] = static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN + 1, INT32_MAX));
    n[paBullet] = bullet;
    FormatParagraphs(doc, op, WholeParagraphs(doc, i, j), n);
    i = j + 1;
  }
  return result;
}

// Works on whole paragraphs even when the range is a caret or part of one. An unknown style number
// changes nothing.
TOperationResult ApplyStyle(TDocument& doc, TOperation* op, TTextRange range, int32_t style, bool withChars) {
  TOperationResult result = KeepSelectionResult(doc);
  if (!doc.Styles->IsStyle(style)) return result;
  range = Clamped(doc, range);
  const int32_t first = range.Start.Paragraph, last = range.End.Paragraph;
  TCharAttrs ca;
  TParAttrs pa;
  doc.Styles->GetStyles(style).ResolveAttrs(ca, pa);
  pa[paStyle] = style;
  // Here the paragraphs get the style number alone; their other attributes and their characters
  // stay as they are.
  if (!withChars) {
    TParAttrs only = NoParAttrs();
    only[paStyle] = style;
    FormatParagraphs(doc, op, WholeParagraphs(doc, first, last), only);
    return result;
  }
  // One call for each paragraph lets FormatText pass over those that already have the style's
  // values.
  for (int32_t i = first; i <= last; ++i) FormatText(doc, op, WholeParagraphs(doc, i, i), ca);
  TParAttrs given = pa;
  given[paTabTable] = NONE;  // tab tables belong to the paragraphs
  FormatParagraphs(doc, op, WholeParagraphs(doc, first, last), given);
  return result;
}

// Gives whole paragraphs back the values of the style they carry, either for the characters or for
// the paragraph attributes, not both in one call. Neighbours with the same style form one group; a
// group whose number is not a known style is skipped.
TOperationResult ResetToStyle(TDocument& doc, TOperation* op, const TTextRange& given, bool characters) {
  TOperationResult result = KeepSelectionResult(doc);
  const TTextRange range = Clamped(doc, given);
  int32_t i = range.Start.Paragraph;
  while (i <= range.End.Paragraph) {
    const int32_t style = doc.GetParagraphs(i).Attrs[paStyle];
    int32_t j = i;
    while (j + 1 <= range.End.Paragraph && doc.GetParagraphs(j + 1).Attrs[paStyle] == style) ++j;
    if (doc.Styles->IsStyle(style)) {
      TCharAttrs ca;
      TParAttrs pa;
      doc.Styles->GetStyles(style).ResolveAttrs(ca, pa);
      if (characters) {
        FormatText(doc, op, WholeParagraphs(doc, i, j), ca);
      } else {
        pa[paStyle] = style;
        // NONE makes FormatParagraphs leave the paragraphs' tab tables alone.
        pa[paTabTable] = NONE;
        FormatParagraphs(doc, op, WholeParagraphs(doc, i, j), pa);
      }
    }
    i = j + 1;
  }
  return result;
}

}  // namespace qm
