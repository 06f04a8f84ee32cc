/*
 * Puts a TDocument through 20000 pseudo-random edits and stops at the first step after which an
 * invariant fails. Each step changes one paragraph or the paragraph list, then moves caret,
 * selection and typing attributes and gathers word and link ranges. Content and PlainText are
 * edited separately at matching places, so both must be changed before the document is looked at
 * again. What the editor notices itself goes into Failure and the ranges go into Results, and the
 * test loop reads both after the step. The seed is fixed, so the same run can be repeated to reach
 * a failing step.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/Document.h"
#include "engine/ModelChecker.h"

namespace qm {
namespace {

// Edits a document the way readers and editing operations do: through ContentOffset-style item
// boundaries, keeping Content and PlainText in step with ContentToPlain.
class TRandomEditor {
public:
  TRandomEditor(TDocument& doc, uint32_t seed) : FDoc(doc), FRng(seed) {}

  // One random step; returns its name for failure messages.
  std::string Step() {
    // Chosen for the operations on one paragraph. The branches that add or remove paragraphs do
    // not use this reference afterwards, since it might no longer be valid.
    TParagraph& par = FDoc.GetParagraphs(Rand(0, FDoc.ParagraphCount() - 1));
    // Above 200 positions a paragraph gets attribute codes (op 0 to 39), deletions (40 to 89) or
    // an attribute query (90 to 99), so its length cannot keep growing.
    const bool big = par.Length() > 200;
    // A branch whose extra condition fails hands its numbers on to a later one. For a short
    // paragraph, 70 to 83 all delete once there are 12 paragraphs, and 79 to 83 normalize when one
    // is left, so the document keeps 1 to 12 paragraphs.
    const int op = Rand(0, 99);
    std::string name;
    if (op < 22 && !big) {
      name = "insert text";
      Insert(par, RandomText(Rand(1, 8)), false);
    } else if (op < 40) {
      // A run of codes, as readers write them; mostly on two slots so that codes of one slot
      // meet, repeat and cancel.
      name = "insert attribute codes";
      TFlexibleString codes;
      for (int n = Rand(1, 4); n > 0; --n) {
        const int slot = Rand(0, 9) < 6 ? (Rand(0, 1) ? int{caBold} : int{caSize}) : Rand(0, caCount - 1);
        AppendCode(codes, static_cast<uint8_t>(slot), RandomValue(slot));
      }
      Insert(par, codes, true);
    } else if (op < 48 && !big) {
      name = "insert special";
      TFlexibleString code;
      const int kind = Rand(0, 9);
      if (kind < 8) {
        static const uint8_t kinds[] = {skLineBreak,        skPageBreak,         skTab,      skNonbreakingSpace,
                                        skNonbreakingHyphen, skLongDash,          skShortDash, skOptionalHyphen};
        AppendCode(code, fcSpecial, kinds[kind]);
      } else {
        AppendCode(code, kind == 8 ? fcPicture : fcObject, Rand(1, 50));
      }
      Insert(par, code, false);
    } else if (op < 70 || (big && op < 90)) {
      name = "delete";
      Delete(par);
    } else if (op < 75 && FDoc.ParagraphCount() < 12) {
      name = "append paragraph";
      Fill(FDoc.AppendParagraph(&FDoc.LastParagraph()));
    } else if (op < 79 && FDoc.ParagraphCount() < 12) {
      name = "insert paragraph";
      // The index may equal the count, one past the last paragraph, while deletion below stays
      // within count - 1.
      Fill(FDoc.InsertParagraph(Rand(0, FDoc.ParagraphCount())));
    } else if (op < 84 && FDoc.ParagraphCount() > 1) {
      name = "delete paragraph";
      FDoc.DeleteParagraph(Rand(0, FDoc.ParagraphCount() - 1));
    } else if (op < 90) {
      name = "normalize";
      par.Normalize();
    } else {
      name = "attributes at a position";
      // Reaches one before the first position and one past the length, so lookups outside the
      // paragraph are tried as well.
      const int32_t pos = Rand(-1, par.Length() + 1);
      // Must be read before the non-const lookup, which may rewrite the content; a value taken
      // later could not show a change.
      const TCharAttrs before = par.CharAttrsAtConst(pos);
      if (!(par.CharAttrsAt(pos) == before)) Failure = "normalising changed the attributes";
    }
    MoveAround();
    return name;
  }

private:
  // Holds one place in both coordinates, so a single random choice edits Content and PlainText at
  // the same spot. Boundaries around an attribute code share Pos and differ in Offset.
  struct TBoundary {
    size_t Offset;  // byte offset in Content
    int32_t Pos;    // positions before it
  };

  // Both ends are inclusive, hence the size - 1 wherever an index is drawn.
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRng); }

  TFlexibleString RandomText(int n) {
    static const std::string alphabet =
        "abcdefghijklmnopqrstuvwxyz ABCXYZ 0123456789 .,;:!?'\"()-/@#%&=_~ "
        "\x85\x91\x92\x93\x94\x96\x97\xAB\xBB\xC0\xD7\xE0\xE9\xF7\xFF";
    TFlexibleString t;
    for (int i = 0; i < n; ++i) t.AppendByte(static_cast<uint8_t>(alphabet[Rand(0, int(alphabet.size()) - 1)]));
    return t;
  }

  // Few distinct values, so that codes often repeat or restore the value in force.
  int32_t RandomValue(int slot) {
    if (slot == caLanguage) {
      static const int32_t langs[] = {0x0409, 0x0419, 0x0408, 0x0405};
      return langs[Rand(0, 3)];
    }
    // Slots other than language and bold share the list below, so the negative value is also
    // written and read back as a code.
    if (slot == caBold) return Rand(0, 1);
    static const int32_t values[] = {0, 1, 20, 24, -3};
    return values[Rand(0, 4)];
  }

  // Every place between two items (and inside text runs), in stream order.
  static std::vector<TBoundary> Boundaries(const TParagraph& par) {
    // The start is a boundary even of empty content, so the list is never empty and callers may
    // index it.
    std::vector<TBoundary> out{{0, 0}};
    TContentWalker w(par.Content);
    TContentItem it;
    int32_t count = 0;
    while (w.Next(it)) {
      if (!it.IsCode) {
        // One text byte is one position: "abc" at byte 4 with 2 positions before it adds {5,3},
        // {6,4} and {7,5}.
        for (size_t k = 1; k <= it.Size; ++k) out.push_back({it.Offset + k, count + static_cast<int32_t>(k)});
        count += static_cast<int32_t>(it.Size);
      } else {
        // The place after a code is offered but none within its bytes, since cutting a code in two
        // would corrupt the stream.
        if (IsPositionedCode(it.Code.Code)) ++count;
        out.push_back({it.Offset + it.Size, count});
      }
    }
    return out;
  }

  // Inserts a fragment at a random boundary: anywhere for attribute codes, before the end mark
  // for anything with positions.
  void Insert(TParagraph& par, const TFlexibleString& fragment, bool anywhere) {
    std::vector<TBoundary> b = Boundaries(par);
    // Length counts the end mark. For "ab" and its mark the length is 3, so the boundary behind
    // the mark (Pos 3) is dropped and the last one left is Pos 2, just before it.
    if (!anywhere)
      while (b.size() > 1 && b.back().Pos >= par.Length()) b.pop_back();
    const TBoundary& at = b[static_cast<size_t>(Rand(0, int(b.size()) - 1))];
    TFlexibleString plain;
    ContentToPlain(fragment.Data(), fragment.Length(), plain);
    par.Content.Insert(fragment.Data(), at.Offset, fragment.Length());
    par.PlainText.Insert(plain.Data(), static_cast<size_t>(at.Pos), plain.Length());
    // Comes last, when both strings describe the same text again.
    par.ContentChanged();
  }

  // Removes the items between two boundaries before the end mark.
  void Delete(TParagraph& par) {
    std::vector<TBoundary> b = Boundaries(par);
    while (b.size() > 1 && b.back().Pos >= par.Length()) b.pop_back();
    const int i = Rand(0, int(b.size()) - 1);
    // Up to 40 boundaries on, cut off at the last one. When j equals i nothing is removed; when
    // just attribute codes lie between, Content shrinks and PlainText does not.
    const int j = std::min(int(b.size()) - 1, i + Rand(0, 40));
    const TBoundary from = b[static_cast<size_t>(i)], to = b[static_cast<size_t>(j)];
    par.Content.Delete(from.Offset, to.Offset - from.Offset);
    par.PlainText.Delete(static_cast<size_t>(from.Pos), static_cast<size_t>(to.Pos - from.Pos));
    par.ContentChanged();
  }

  // Replaces whatever the new paragraph held by up to 12 characters and one end mark, then derives
  // PlainText from Content instead of editing it alongside.
  void Fill(TParagraph& par) {
    par.Attrs[paAlignment] = Rand(0, 3);
    par.Attrs[paSpaceBefore] = Rand(0, 1) * 120;
    par.Content = RandomText(Rand(0, 12));
    AppendCode(par.Content, fcSpecial, skParagraphEnd);
    par.RebuildPlainText();
    par.ContentChanged();
  }

  // The attributes of every position, from a walk of the content.
  static std::vector<TCharAttrs> AttrsPerPosition(const TParagraph& par) {
    // Gets one entry per position, a code taking effect from the next position on: "a", bold on,
    // "b", end mark gives default, bold, bold.
    std::vector<TCharAttrs> out;
    TCharAttrs a = ProgramDefaultCharAttrs();
    TContentWalker w(par.Content);
    TContentItem it;
    while (w.Next(it)) {
      if (!it.IsCode)
        out.insert(out.end(), it.Size, a);
      else if (IsAttrCode(it.Code.Code))
        a[it.Code.Code] = it.Code.Value;
      else
        out.push_back(a);
    }
    return out;
  }

  // Recomputes the common attributes position by position and compares them with those the
  // document keeps for its selection.
  void CheckSelectionAttrs() {
    TCharAttrs chars;
    bool any = false;
    TParAttrs pars = FDoc.GetParagraphs(FDoc.SelStart.Paragraph).Attrs;
    for (int32_t i = FDoc.SelStart.Paragraph; i <= FDoc.SelEnd.Paragraph; ++i) {
      const TParagraph& par = FDoc.GetParagraphs(i);
      MergeCommon(pars, par.Attrs);
      const std::vector<TCharAttrs> attrs = AttrsPerPosition(par);
      // Just the first and last paragraphs are cut by the selection; one in between counts whole,
      // end mark included.
      const int32_t from = i == FDoc.SelStart.Paragraph ? FDoc.SelStart.Offset : 0;
      const int32_t to = i == FDoc.SelEnd.Paragraph ? FDoc.SelEnd.Offset : par.Length();
      for (int32_t k = from; k < to; ++k) {
        // The first position is copied, not merged, because merging with the initial value of
        // chars would count that value as part of the selection.
        if (any) MergeCommon(chars, attrs[static_cast<size_t>(k)]);
        else chars = attrs[static_cast<size_t>(k)];
        any = true;
      }
    }
    if (!(FDoc.SelCharAttrs == chars)) Failure = "selection's character attributes";
    if (!(FDoc.SelParAttrs == pars)) Failure = "selection's paragraph attributes";
  }

  // With endExtra 0 the furthest offset is the end mark itself; with 1 it is the place behind it,
  // which a selection may reach.
  TTextPos RandomPos(int32_t endExtra) {
    const int32_t p = Rand(0, FDoc.ParagraphCount() - 1);
    return TTextPos(p, Rand(0, FDoc.GetParagraphs(p).Length() - 1 + endExtra));
  }

  // Caret, selection, typing attributes and word movement at random places.
  void MoveAround() {
    const TTextPos c = RandomPos(0);
    FDoc.SetCaretAt(c.Paragraph, c.Offset, Rand(0, 1) ? NONE : LaterLine);
    if (Rand(0, 2) == 0) {
      FDoc.ClearSelection();
    } else {
      const TTextPos a = RandomPos(1), e = RandomPos(1);
      FDoc.SetSelection(a.Paragraph, a.Offset, e.Paragraph, e.Offset, Rand(0, 3));
    }
    FDoc.TreatURLsAsWords = Rand(0, 1);
    const TTextPos p = RandomPos(0);
    // One time in ten the position names a paragraph behind the last one, to try a place outside
    // the document.
    FDoc.ComputeTypingAttrs(Rand(0, 9) ? p : TTextPos(FDoc.ParagraphCount(), 0), Rand(0, 1));
    FDoc.ComputeTypingAttrs(FDoc.Caret, true);
    if (FDoc.HasSelection()) CheckSelectionAttrs();
    Results.push_back(FDoc.WordAt(p));
    Results.push_back(FDoc.LinkAt(p));
    // Pairing each move with its start lets CheckRange prove the direction: a previous word start
    // behind p would be a reversed range.
    Results.push_back(TTextRange(FDoc.PrevWordStart(p), p));
    Results.push_back(TTextRange(p, FDoc.NextWordStart(p)));
  }

public:
  std::vector<TTextRange> Results;  // ranges that must be ordered and inside the document
  std::string Failure;

private:
  TDocument& FDoc;
  std::mt19937 FRng;
};

// Returns an empty string for a good range. An offset equal to the length is accepted, being the
// end of a range that includes the end mark.
std::string CheckRange(const TDocument& doc, const TTextRange& r) {
  if (ComparePos(r.Start, r.End) > 0) return "reversed range";
  for (const TTextPos* p : {&r.Start, &r.End}) {
    if (p->Paragraph < 0 || p->Paragraph >= doc.ParagraphCount()) return "paragraph outside the document";
    if (p->Offset < 0 || p->Offset > doc.GetParagraphs(p->Paragraph).Length()) return "offset outside the paragraph";
  }
  return {};
}

TEST(ModelRandomEdit, InvariantsHoldAfterEveryStep) {
  TDocument doc(true);
  doc.InitNewDocument();
  ASSERT_EQ(CheckDocument(doc), "");
  TRandomEditor editor(doc, 20240611);
  for (int step = 0; step < 20000; ++step) {
    const std::string op = editor.Step();
    ASSERT_EQ(CheckDocument(doc), "") << "step " << step << ": " << op;
    for (const TTextRange& r : editor.Results)
      ASSERT_EQ(CheckRange(doc, r), "") << "step " << step << ": " << op << " (word or link result)";
    // The ranges describe the document as it is after this step; the next edit may make them
    // invalid.
    editor.Results.clear();
    ASSERT_EQ(editor.Failure, "") << "step " << step << ": " << op;
  }
}

}  // namespace
}  // namespace qm
