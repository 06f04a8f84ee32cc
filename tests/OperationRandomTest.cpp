/*
 * Drives one document through 2500 random edits and tests that each leaves it consistent and can
 * be undone and redone exactly. Each round clears the commit flag, takes a dump, lets Step pick
 * and run an action, then runs Check. If the action committed an operation, that operation is
 * undone and redone by itself and the dumps are compared. At the end the whole history is undone
 * to the starting dump and redone to the final one. All choices draw on one seeded generator, so
 * adding or reordering a draw changes every later step.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editing/EditCommands.h"
#include "editing/ExecuteOperation.h"
#include "editing/EditFlags.h"
#include "editing/OperationManager.h"
#include "engine/LineLayout.h"
#include "engine/ModelChecker.h"
#include "engine/ParLine.h"
#include "engine/Page.h"
#include "tests/OperationTestSupport.h"

namespace qm {
namespace {

using test::CanonicalDump;

class TRandomOperations : public test::TOperationFixture {
protected:
  // Both bounds are inclusive, and lo must not exceed hi.
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }

  TTextPos RandomPos() {
    const int32_t p = Rand(0, Doc.ParagraphCount() - 1);
    // The offset may equal the paragraph's length, so positions after its last character are drawn
    // too.
    return TTextPos(p, Rand(0, Doc.GetParagraphs(p).Length()));
  }
  TTextRange RandomRange() {
    TTextPos a = RandomPos(), b = RandomPos();
    // One time in three the range is kept short, at most six characters within one paragraph; two
    // free positions would often span several paragraphs.
    if (Rand(0, 2) == 0) b = TTextPos(a.Paragraph, std::min(a.Offset + Rand(0, 6), Doc.GetParagraphs(a.Paragraph).Length()));
    // The ends are drawn in either order, so they are swapped to keep Start at or before End.
    if (ComparePos(a, b) > 0) std::swap(a, b);
    return TTextRange(a, b);
  }
  std::string RandomText() {
    static const std::string pieces[] = {"a", "b", " ", "x", "hello", "wo rld", ". ", "(", ")", "\t", "\r", "ab\r\ncd", "\x93q\x94"};
    std::string t;
    // The upper bound 12 is the last index of the 13 pieces; change it together with the array.
    for (int n = Rand(1, 3); n > 0; --n) t += pieces[Rand(0, 12)];
    return t;
  }
  void PlaceCaret() {
    const TTextPos c = RandomPos();
    // Unlike RandomPos, the caret stops before the paragraph's last character: with length 5, a
    // drawn offset of 5 becomes 4. This relies on no paragraph being empty.
    Doc.SetCaretAt(c.Paragraph, std::min(c.Offset, Doc.GetParagraphs(c.Paragraph).Length() - 1), NONE);
    if (Rand(0, 1)) {
      // The selection is drawn independently of the caret, so the two need not touch.
      const TTextRange r = RandomRange();
      Doc.SetSelection(r.Start.Paragraph, r.Start.Offset, r.End.Paragraph, r.End.Offset);
    } else {
      Doc.ClearSelection();
    }
  }

  // Picks an action by a number from 0 to 99, where the gap between successive bounds is its
  // percentage: typing a character has 18, typing text 6. The returns use the comma operator: the
  // edit runs first, its result is dropped, and the name is returned for failure messages.
  std::string Step() {
    PlaceCaret();
    TOperationArgs a;
    a.Range = RandomRange();
    const int op = Rand(0, 99);
    // Stored before the action runs, because a throwing action never returns its name.
    LastOp = op;
    if (op < 18) return TypeChar(Doc, "abc d.,("[Rand(0, 7)], Rand(0, 3) == 0), "type";
    if (op < 24) return TypeText(Doc, RandomText()), "type text";
    if (op < 27) return NewParagraph(Doc), "enter";
    if (op < 32) return DeleteBack(Doc), "backspace";
    if (op < 36) return DeleteForward(Doc), "delete";
    if (op < 38) return DeleteWordBack(Doc), "delete word";
    if (op < 44) {
      a.Flags = (Rand(0, 1) ? 16 : 0) | (Rand(0, 1) ? 32 : 0) | (Rand(0, 1) ? 8 : 0);
      return ExecuteOperation(Doc, okDelete, a), "delete range";
    }
    if (op < 52) {
      // Three draws in four stay between caBold and caUnderline; the rest may hit any slot.
      const int slot = Rand(0, 3) == 0 ? Rand(0, caCount - 1) : Rand(caBold, caUnderline);
      a.CharAttrs[slot] = slot == caFont ? Rand(0, 1) : slot == caSize ? 16 + 2 * Rand(0, 4) : Rand(0, 1);
      // This may overwrite a size chosen just above, and otherwise makes the operation set two
      // attributes at once.
      if (Rand(0, 2) == 0) a.CharAttrs[caSize] = 20 + Rand(0, 2) * 4;
      return ExecuteOperation(Doc, okFormatText, a), "format text";
    }
    if (op < 55) {
      a.Slot = std::array<int, 3>{caSize, caExpansion, caVertOffset}[static_cast<size_t>(Rand(0, 2))];
      a.Delta = std::array<int32_t, 5>{-2, 2, -2000, 2000, 2150}[static_cast<size_t>(Rand(0, 4))];
      return ExecuteOperation(Doc, okStepCharAttr, a), "step attribute";
    }
    if (op < 61) {
      const int slot = Rand(0, paCount - 1);
      if (slot == paStyle) a.ParAttrs[slot] = Rand(0, Doc.Styles->Count() - 1);
      else if (slot == paTabTable) a.ParAttrs[slot] = Rand(-1, Doc.TabManager.Count() - 1);
      else if (slot <= paRightIndent || slot >= paSpaceBefore) a.ParAttrs[slot] = Rand(-2, 6) * 120;
      else a.ParAttrs[slot] = Rand(0, 1);
      // The multiplier is paired with a fixed spacing value, so it is not applied by itself.
      if (slot == paLineSpacingMult) a.ParAttrs[paLineSpacing] = 240;
      return ExecuteOperation(Doc, okFormatParagraphs, a), "format paragraphs";
    }
    if (op < 64) {
      a.Step = static_cast<TParStep>(Rand(0, 5));
      return ExecuteOperation(Doc, okFormatParagraphsByDelta, a), "indent step";
    }
    if (op < 65) return ExecuteOperation(Doc, okUpdateStyle, a), "update style";
    if (op < 67) {
      a.Style = Rand(0, Doc.Styles->Count() - 1);
      a.WithChars = Rand(0, 1);
      return ExecuteOperation(Doc, Rand(0, 3) ? okApplyStyle : okResetToStyle, a), "style";
    }
    if (op < 70) {
      a.TabTable = Rand(0, 2) ? Rand(-1, Doc.TabManager.Count() - 1) : NONE;
      a.DefaultTabWidth = Rand(0, 1) ? 720 : 360;
      return ExecuteOperation(Doc, okFormatTabs, a), "tabs";
    }
    if (op < 74) {
      // First and Last are drawn separately, so the operation also receives them in reverse order.
      a.First = Rand(0, Doc.ParagraphCount() - 1);
      a.Last = Rand(0, Doc.ParagraphCount() - 1);
      a.Descending = Rand(0, 1);
      return ExecuteOperation(Doc, okSortParagraphs, a), "sort";
    }
    if (op < 79) {
      // The target is independent of a.Range and may lie inside the text being moved.
      a.Position = RandomPos();
      a.Flags = (Rand(0, 1) ? 2 : 0) | (Rand(0, 1) ? 16 : 0);
      return ExecuteOperation(Doc, okDragText, a), "move";
    }
    if (op < 81) {
      a.PageParams = Doc.PageParams;
      a.PageParams.MarginLeft = 360 + Rand(0, 3) * 120;
      return ExecuteOperation(Doc, okChangePageSettings, a), "page";
    }
    if (op < 83) {
      a.Language = std::array<int32_t, 3>{0, 0x0409, 0x0419}[static_cast<size_t>(Rand(0, 2))];
      return ExecuteOperation(Doc, okChangeDefaultLanguage, a), "language";
    }
    if (op < 85) {
      // A new style list: a style deleted, changed or added.
      auto info = std::make_unique<TFormatStyleListInfo>();
      info->NewStyles = std::make_unique<TStyleList>(&Doc, &Doc.TabManager);
      info->NewStyles->Assign(*Doc.Styles);
      const int what = Rand(0, 2);
      // Style 0 is never picked, since the styles added here are based on it. The draw needs at
      // least two styles, which the guard on deletion preserves: with three, one may go; with two,
      // a delete draw falls through to adding a style.
      const int32_t k = Rand(1, Doc.Styles->Count() - 1);
      if (what == 0 && Doc.Styles->Count() > 2) {
        info->NewStyles->Delete(k);
        info->DeletedStyles.push_back(k);
      } else if (what == 1 && Doc.Styles->Count() > 1) {
        info->NewStyles->GetStyles(k).CharAttrs[caItalic] = Rand(0, 1);
        info->NewStyles->GetStyles(k).ParAttrs[paSpaceBefore] = Rand(0, 3) * 60;
        info->ChangedStyles.push_back(k);
      } else {
        TStyle added;
        added.Name = "Added " + std::to_string(Rand(0, 99));
        added.BasedOn = 0;
        added.CharAttrs[caUnderline] = 1;
        info->NewStyles->Add(added);
      }
      info->ApplyStyle = Rand(0, 1) ? Rand(0, info->NewStyles->Count() - 1) : -1;
      // The outer shared pointer keeps the arguments copyable, while the inner unique pointer lets
      // the list be moved out.
      a.StyleListInfo = std::make_shared<std::unique_ptr<TFormatStyleListInfo>>(std::move(info));
      return ExecuteOperation(Doc, okFormatStyleList, a), "style list";
    }
    if (op < 86) {
      // Layout and pagination of what is visible, as a view would do.
      Doc.Paginate(0, Rand(1, 3), 0);
      return "paginate";
    }
    // With nothing to undo the step does nothing but still reports its name; redo works likewise.
    if (op < 93) return test::Ignore(Undo().CanUndo() ? (Undo().Undo(), 0) : 0), "undo";
    return test::Ignore(Undo().CanRedo() ? (Undo().Redo(), 0) : 0), "redo";
  }

  // The lines a laid-out paragraph keeps are those a fresh layout gives.
  std::string CheckLines() {
    for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) {
      const TParagraph& p = Doc.GetParagraphs(i);
      if (!p.LaidOut) continue;
      // The scratch paragraph gets only the inputs of layout, not the kept lines, so a stale line
      // in p shows up as a difference. It is never inserted into the document.
      TParagraph fresh(&Doc);
      fresh.Index = p.Index;
      fresh.Attrs = p.Attrs;
      fresh.Content = p.Content;
      fresh.PlainText = p.PlainText;
      LayOutParagraph(fresh);
      if (fresh.LineCount() != p.LineCount()) return "paragraph " + std::to_string(i) + ": line count";
      for (int32_t k = 0; k < p.LineCount(); ++k) {
        const TParLine &a = p.GetLines(k), &b = fresh.GetLines(k);
        // Count is compared before X, so both sides are measured at the same index, the end of the
        // line.
        if (a.FirstPos != b.FirstPos || a.Count != b.Count || a.ContentStart != b.ContentStart ||
            a.ContentLength != b.ContentLength || a.Height != b.Height || a.X(a.Count) != b.X(b.Count))
          return "paragraph " + std::to_string(i) + ": line " + std::to_string(k);
      }
    }
    return "";
  }

  // Returns an empty string when all holds, otherwise the first problem found. Lines are compared
  // only once the document itself has passed.
  std::string Check() {
    std::string e = CheckDocument(Doc);
    if (e.empty()) e = CheckLines();
    if (!e.empty()) return e;
    int64_t total = 0;
    // The running total must match a full recount, including operations currently undone.
    for (int32_t i = 0; i < Undo().OperationCount(); ++i) total += Undo().GetOperations(i).GetSize();
    if (total != Undo().TotalSize) return "TotalSize is not the sum of the operations' sizes";
    return "";
  }

  // The fixed seed makes a failing step number repeatable with the same standard library.
  std::mt19937 Rng{20261215};
  int LastOp = 0;
};

TEST_F(TRandomOperations, UndoAllAndRedoAllRestoreExactly) {
  Set(0, "Some {b1}bold{b0} text here{P}");
  Set(1, "{s28}Second{s20} paragraph{P}");
  Set(2, "x{T}y{P}");
  Doc.SetCaretAt(0, 0, NONE);
  for (const char* name : {"Heading", "Quote"}) {
    TStyle st;
    st.Name = name;
    st.BasedOn = 0;
    st.NextStyle = 0;
    st.CharAttrs[caBold] = 1;
    st.ParAttrs[paAlignment] = 1;
    Doc.Styles->Add(st);
  }
  // Tab tables are registered once and never change: the steps choose among these.
  for (int k = 1; k <= 3; ++k) {
    TTabTable t;
    t.Add(PackTab(k * 300, static_cast<uint32_t>(k), 0));
    Doc.TabManager.Register(t);
  }
  // Taken after the styles and tab tables are added directly, so undoing everything must lead back
  // to this state, not to an empty document.
  const std::string start = CanonicalDump(Doc);
  for (int step = 0; step < 2500; ++step) {
    std::string name;
    const std::string before = CanonicalDump(Doc);
    // Cleared here so that finding it set afterwards means this very step committed an operation.
    Doc.SetStateFlag(dsOperationCommitted, false);
    try {
      name = Step();
    } catch (const std::exception& e) {
      FAIL() << "step " << step << " (" << LastOp << "): " << e.what() << "\n" << CanonicalDump(Doc);
    }
    ASSERT_EQ(Check(), "") << "step " << step << ": " << name;
    if (Doc.StateFlag(dsOperationCommitted)) {
      // The operation alone undoes and redoes exactly.
      const std::string after = CanonicalDump(Doc);
      // The operation is called directly rather than through the manager, so undo and redo must
      // stay paired to leave the document matching the manager's Current.
      TOperation& op = Undo().GetOperations(Undo().Current);
      TOperationResult r;
      op.Undo(r);
      ASSERT_EQ(CanonicalDump(Doc), before) << "step " << step << ": undo of " << name;
      op.Redo(r);
      ASSERT_EQ(CanonicalDump(Doc), after) << "step " << step << ": redo of " << name;
      Undo().ApplyResult(r);
    }
  }
  // The random walk may stop with operations undone; redoing them first makes this dump comparable
  // with the one after the last RedoAll.
  Undo().RedoAll();
  const std::string end = CanonicalDump(Doc);
  ASSERT_EQ(Check(), "");
  Undo().UndoAll();
  ASSERT_EQ(Check(), "");
  EXPECT_EQ(CanonicalDump(Doc), start);
  Undo().RedoAll();
  ASSERT_EQ(Check(), "");
  EXPECT_EQ(CanonicalDump(Doc), end);
}

}  // namespace
}  // namespace qm
