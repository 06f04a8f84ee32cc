/*
 * Exercises the document model without layout: paragraph list, positions and ranges, typing
 * attributes, selection and caret, page parameters, state flags and document naming. Most tests
 * build a headless document with MakeDoc, call one operation on it and compare positions as text
 * through Pos and Range or error messages through ErrorOf. Several tables are sequences: the
 * selection anchor and the repainted ranges depend on the selection left by the step before, so
 * their rows cannot be reordered. The input language adapter and the diagnostic reporter are set
 * outside a document, so the tests that install one take it out again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Document.h"
#include "engine/DocumentNaming.h"
#include "engine/ModelChecker.h"
#include "base/Errors.h"
#include "base/Utils.h"
#include "platform/Folders.h"
#include "tests/ModelNotation.h"

namespace qm {
namespace {

using namespace qm::test;

// PlainText has to match Content, so it is rebuilt after the new stream is in place; later checks
// read both.
void SetContent(TParagraph& par, std::string_view notation) {
  par.Content = Stream(notation);
  par.RebuildPlainText();
  par.ContentChanged();
}

// A headless document with one paragraph per content notation.
std::unique_ptr<TDocument> MakeDoc(const std::vector<std::string>& paragraphs) {
  // The constructor already supplies paragraph 0, so the first notation fills it and the others
  // are appended. An empty list throws in at(0).
  auto doc = std::make_unique<TDocument>(true);
  SetContent(doc->GetParagraphs(0), paragraphs.at(0));
  for (size_t i = 1; i < paragraphs.size(); ++i) SetContent(doc->AppendParagraph(&doc->LastParagraph()), paragraphs[i]);
  // The contents were replaced after construction, so caret and selection are set anew; with
  // nothing selected, the current attributes then come from the caret at (0,0).
  doc->SetCaretAt(0, 0, NONE);
  doc->ClearSelection();
  return doc;
}

// The line hint is left out, so positions that differ in nothing else print the same. Tests that
// care about the hint check it separately.
std::string Pos(const TTextPos& p) { return "(" + std::to_string(p.Paragraph) + "," + std::to_string(p.Offset) + ")"; }
std::string Range(const TTextRange& r) { return Pos(r.Start) + ".." + Pos(r.End); }

// Other exception types pass through and fail the test, so a wrong kind of error is not mistaken
// for the expected one.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EQuillmar& e) {
    return e.what();
  }
  return "no error";
}

// Repaints are kept as text in the order of arrival, so that one comparison covers number, order
// and extent. The two counters separate selection notices from caret moves.
class TRecorder : public IDocumentObserver {
public:
  void RepaintRange(const TTextRange& r) override { Repaints.push_back(Range(r)); }
  void SelectionChanged() override { ++Notified; }
  void CaretMoved(int) override { ++Moves; }
  std::vector<std::string> Repaints;
  int Notified = 0, Moves = 0;
};

// ---- creation ----

TEST(ModelDocument, NewDocument) {
  for (bool headless : {false, true}) {
    TDocument doc(headless);
    doc.InitNewDocument();
    ASSERT_EQ(doc.ParagraphCount(), 1);
    const TParagraph& par = doc.GetParagraphs(0);
    EXPECT_EQ(par.Length(), 1);
    EXPECT_EQ(par.PlainText.View(), std::string("\x02"));
    // Size 20 differs from the program default of 24, so it needs a code even in an empty
    // paragraph. The code stands before the end mark and thereby governs what is typed there.
    EXPECT_EQ(par.Content, Stream("{s20}{P}"));
    EXPECT_EQ(par.Attrs[paWidowControl], 1);
    EXPECT_EQ(Pos(doc.Caret), "(0,0)");
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.SelCharAttrs[caSize], 20);
    EXPECT_EQ(doc.Info.Operator, UserName());
    EXPECT_EQ(doc.Info.Properties.Author, UserName());
    EXPECT_NEAR(doc.Info.Created, NowAsDateTime(), 1.0 / 24);
    EXPECT_EQ(doc.PageParams.PageWidthPx, 816);
    EXPECT_FALSE(doc.StateFlag(dsCreating));
    EXPECT_EQ(doc.StateFlag(dsHeadless), headless);
    EXPECT_EQ(doc.StateFlag(dsHasView), !headless);
    EXPECT_FALSE(doc.StateFlag(dsNoView));
    EXPECT_EQ(doc.PageCountHint, headless ? 0 : 100);
    EXPECT_EQ(doc.Zoom, 100);
    EXPECT_EQ(doc.States().StackDepth(), 0u);
    EXPECT_EQ(CheckDocument(doc), "");
  }
  // With an empty user name the two comparisons above would pass without proving anything.
  EXPECT_FALSE(UserName().empty()) << "the test user is in the password database";
}

TEST(ModelDocument, IndexErrorTexts) {
  // The messages are compared in full because they carry the rejected index and the current count.
  // Without layout there are no pages or lines, so index 0 is already out of bounds for them.
  auto doc = MakeDoc({"a{P}", "b{P}", "c{P}"});
  EXPECT_EQ(ErrorOf([&] { doc->GetParagraphs(7); }),
            "Paragraph index is out of bounds (Paragraph invalid index: 7, Paragraph count: 3) - "
            "TDocument.GetParagraphs");
  EXPECT_EQ(ErrorOf([&] { doc->GetParagraphs(-1); }),
            "Paragraph index is out of bounds (Paragraph invalid index: -1, Paragraph count: 3) - "
            "TDocument.GetParagraphs");
  EXPECT_EQ(ErrorOf([&] { doc->GetPages(0); }),
            "Page index is out of bounds (Page invalid index: 0, Page count: 0) - TDocument.GetPages");
  EXPECT_EQ(doc->GetParagraphs(1).LineCount(), 0);
  EXPECT_EQ(ErrorOf([&] { doc->GetParagraphs(1).GetLines(0); }),
            "Line index is out of bounds (Line invalid index: 0, Line count: 0) - TParagraph.GetLines");
}

TEST(ModelDocument, ParagraphListPrimitives) {
  struct Case {
    int32_t spacing, mult, repaired;
  } cases[] = {{0, 1, 240}, {-100, 1, 240}, {360, 1, 360}, {-100, 0, -100}, {0, 0, 0}};
  // Appending also repairs the paragraph passed in: with a multiplier flag of 1, a spacing of 0 or
  // less becomes 240, while with 0 even -100 stays. The new paragraph gets the default attributes,
  // not those of its predecessor.
  for (const Case& c : cases) {
    TDocument doc(true);
    TParagraph& first = doc.GetParagraphs(0);
    first.Attrs[paLineSpacing] = c.spacing;
    first.Attrs[paLineSpacingMult] = c.mult;
    TParagraph& next = doc.AppendParagraph(&first);
    // The reference is used after the append, so paragraphs have to keep their address when the
    // list grows.
    EXPECT_EQ(first.Attrs[paLineSpacing], c.repaired) << c.spacing << "/" << c.mult;
    EXPECT_EQ(next.Index, 1);
    EXPECT_EQ(next.Document, &doc);
    EXPECT_EQ(next.Attrs, ProgramDefaultParAttrs());
  }

  auto doc = MakeDoc({"a{P}", "b{P}", "c{P}"});
  // The list goes from a, b, c to a, x, b, c and then to x, b, c. Both operations must renumber
  // Index in the paragraphs behind the change.
  SetContent(doc->InsertParagraph(1), "x{P}");
  doc->DeleteParagraph(0);
  ASSERT_EQ(doc->ParagraphCount(), 3);
  EXPECT_EQ(doc->GetParagraphs(0).PlainText.View(), std::string("x\x02"));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(doc->GetParagraphs(i).Index, i);
  doc->DeleteParagraph(2);
  doc->DeleteParagraph(1);
  EXPECT_EQ(ErrorOf([&] { doc->DeleteParagraph(0); }), "Cannot delete the only paragraph - TDocument.DeleteParagraph");
}

// ---- positions ----

TEST(ModelDocument, PositionSteps) {
  // The end mark is a position of its own: "ab{P}" has the offsets 0 to 2, and 3 lies behind the
  // mark. A forward step from either 2 or 3 leads to offset 0 of the next paragraph.
  auto doc = MakeDoc({"ab{P}", "{P}", "xyz{P}", "q{P}"});
  struct Case {
    bool forward;
    TTextPos from;
    bool moved;
    const char* to;
  } cases[] = {
      {false, {3, 0}, true, "(2,3)"},  // onto the end mark of paragraph 2
      {false, {2, 2}, true, "(2,1)"},
      {false, {2, 0}, true, "(1,0)"},
      {false, {0, 0}, false, "(0,0)"},
      {true, {0, 1}, true, "(0,2)"},
      {true, {0, 2}, true, "(1,0)"},  // from the end mark
      {true, {1, 0}, true, "(2,0)"},
      {true, {2, 4}, true, "(3,0)"},  // behind the end mark
      {true, {3, 1}, false, "(3,1)"},  // the last position of the document
  };
  for (const Case& c : cases) {
    // The functions move their argument in place, so a copy is passed. A refused step has to leave
    // it unchanged.
    TTextPos p = c.from;
    const bool moved = c.forward ? doc->NextPos(p) : doc->PrevPos(p);
    EXPECT_EQ(moved, c.moved) << Pos(c.from);
    EXPECT_EQ(Pos(p), c.to) << Pos(c.from);
  }
}

TEST(ModelDocument, Ranges) {
  const TTextRange r({1, 2}, {3, 0});
  EXPECT_TRUE(InRange({1, 2}, r));
  // The paragraph number decides first, so an offset of 99 in a paragraph between start and end is
  // inside whatever its length.
  EXPECT_TRUE(InRange({2, 99}, r));
  EXPECT_FALSE(InRange({3, 0}, r)) << "the end is outside";
  EXPECT_FALSE(InRange({1, 1}, r));
  EXPECT_TRUE(RangeEmpty(TTextRange({2, 5, 7}, {2, 5, NONE}))) << "hints do not count";
  EXPECT_TRUE(RangesEqual(r, TTextRange({1, 2, LaterLine}, {3, 0})));
  EXPECT_EQ(ComparePos({1, 5}, {2, 0}), -1);
  EXPECT_EQ(ComparePos({2, 1}, {2, 0}), 1);

  struct Case {
    TTextRange a, b;
    const char* result;  // nullptr: none
  } cases[] = {
      {r, TTextRange({2, 0}, {4, 0}), "(2,0)..(3,0)"},
      {r, TTextRange({0, 0}, {1, 5}), "(1,2)..(1,5)"},
      {r, TTextRange({3, 0}, {3, 4}), "(3,0)..(3,0)"},  // touching: empty, not reversed
      {r, TTextRange({3, 1}, {4, 0}), nullptr},
  };
  for (const Case& c : cases) {
    // The start value (9,9) is a marker: it shows that a failed intersection leaves the output
    // alone. Ranges that merely touch still succeed, with an empty result.
    TTextRange out({9, 9}, {9, 9});
    const bool ok = IntersectRange(c.a, c.b, out);
    EXPECT_EQ(ok, c.result != nullptr) << Range(c.b);
    EXPECT_EQ(Range(out), c.result ? c.result : "(9,9)..(9,9)") << Range(c.b);
  }

  auto doc = MakeDoc({"a{pic5}b{obj6}{T}{P}"});
  EXPECT_TRUE(doc->IsSingleObject(TTextRange({0, 1}, {0, 2})));
  EXPECT_TRUE(doc->IsSingleObject(TTextRange({0, 3}, {0, 4})));
  EXPECT_FALSE(doc->IsSingleObject(TTextRange({0, 4}, {0, 5}))) << "a tab";
  EXPECT_FALSE(doc->IsSingleObject(TTextRange({0, 1}, {0, 3})));
  // Paragraph 5 does not exist; the query answers false here, where GetParagraphs would throw.
  EXPECT_FALSE(doc->IsSingleObject(TTextRange({5, 1}, {5, 2})));
  EXPECT_EQ(doc->ObjectAt({0, 1}), 5u);
  EXPECT_EQ(doc->ObjectAt({0, 3}), 6u);
  EXPECT_EQ(doc->ObjectAt({0, 0}), NoObject);
  EXPECT_EQ(doc->ObjectAt({0, 99}), NoObject);
}

// ---- attributes at positions and typing ----

TEST(ModelDocument, TypingAfterABoldWordIsBold) {
  // "Hello " then "bold" in bold, then " rest".
  auto doc = MakeDoc({"Hello {b1}bold{b0} rest{P}", "{i1}Ital{i0}ic{P}"});
  // Typed text follows the character before it. Offset 10 comes after the d of "bold" at 9 and is
  // bold; offset 6 comes after the space at 5 and is not. Offset 0 has no character before it and
  // looks ahead instead.
  struct Case {
    TTextPos at;
    int32_t bold, italic;
  } cases[] = {
      {{0, 10}, 1, 0},  // at the end of "bold"
      {{0, 6}, 0, 0},   // before "bold": the space's formatting
      {{0, 7}, 1, 0},
      {{0, 11}, 0, 0},
      {{1, 0}, 0, 1},   // offset 0: the first character's formatting
      {{1, 5}, 0, 0},
  };
  for (const Case& c : cases) {
    doc->ComputeTypingAttrs(c.at, false);
    EXPECT_EQ(doc->TypingAttrs[caBold], c.bold) << Pos(c.at);
    EXPECT_EQ(doc->TypingAttrs[caItalic], c.italic) << Pos(c.at);
    // The three sets agree when nothing has been chosen by hand, so inserting text here needs no
    // codes around it.
    EXPECT_EQ(doc->AttrsBeforeInsert, doc->TypingAttrs);
    EXPECT_EQ(doc->AttrsAtInsert, doc->TypingAttrs);
  }

  // Typing at the caret takes the selection's attributes.
  doc->SetCaretAt(0, 10, NONE);
  EXPECT_EQ(doc->SelCharAttrs[caBold], 1);
  doc->ComputeTypingAttrs(doc->Caret, true);
  EXPECT_EQ(doc->TypingAttrs[caBold], 1);
  EXPECT_EQ(doc->AttrsAtInsert[caBold], 1);

  // A format command without selection changed SelCharAttrs.
  doc->SelCharAttrs[caItalic] = 1;
  doc->ComputeTypingAttrs(doc->Caret, true);
  EXPECT_EQ(doc->TypingAttrs[caItalic], 1);
  EXPECT_EQ(doc->AttrsBeforeInsert[caItalic], 1) << "the codes to write come from the difference";
  EXPECT_EQ(doc->AttrsAtInsert[caItalic], 0);
  // With this flag AttrsBeforeInsert describes the stored text again, so italic now differs in
  // front of the insertion as well as behind it. Without the flag the difference appeared only
  // behind.
  doc->SetStateFlag(dsTypingAttrsSet, true);
  doc->ComputeTypingAttrs(doc->Caret, true);
  EXPECT_EQ(doc->TypingAttrs[caItalic], 1);
  EXPECT_EQ(doc->AttrsBeforeInsert[caItalic], 0);
}

TEST(ModelDocument, TypingAttrsWithSelectionAndBeyondTheEnd) {
  auto doc = MakeDoc({"{s30}ab{s40}cd{P}", "{b1}x{P}"});
  // Selection "bc": typed text takes the first selected character's attributes; behind it is "d".
  doc->SetSelection(0, 1, 0, 3);
  doc->ComputeTypingAttrs(doc->SelStart, true);
  EXPECT_EQ(doc->TypingAttrs[caSize], 30);
  EXPECT_EQ(doc->AttrsBeforeInsert[caSize], 30);
  EXPECT_EQ(doc->AttrsAtInsert[caSize], 40);

  // A selection from offset 0 up to the paragraph's end: before = program defaults, behind = the
  // next paragraph's first character.
  doc->SetSelection(0, 0, 0, 5);
  doc->ComputeTypingAttrs(doc->SelStart, true);
  EXPECT_EQ(doc->TypingAttrs[caSize], 30);
  EXPECT_EQ(doc->AttrsBeforeInsert, ProgramDefaultCharAttrs());
  EXPECT_EQ(doc->AttrsAtInsert[caBold], 1);
  EXPECT_EQ(doc->AttrsAtInsert[caSize], 24);

  // One paragraph beyond the last stands for the end of the last.
  doc->ClearSelection();
  doc->ComputeTypingAttrs(TTextPos(2, 0), false);
  EXPECT_EQ(doc->TypingAttrs[caBold], 1);

  // The adapter changes what is typed, not the text around it; the difference in caLanguage is
  // what calls for a code.
  SetInputLanguageAdapter([](const TCharAttrs& a) {
    TCharAttrs r = a;
    r[caLanguage] = 0x0419;
    return r;
  });
  doc->SetCaretAt(1, 1, NONE);
  doc->ComputeTypingAttrs(doc->Caret, true);
  EXPECT_EQ(doc->TypingAttrs[caLanguage], 0x0419);
  EXPECT_EQ(doc->AttrsAtInsert[caLanguage], ProgramDefaultCharAttrs()[caLanguage]);
  // The adapter is not tied to this document and would otherwise alter typing attributes in later
  // tests of the same process.
  SetInputLanguageAdapter(nullptr);
}

// ---- selection ----

TEST(ModelDocument, SelectionIsOrderedAndNormalised) {
  auto doc = MakeDoc({"p0{P}", "p1{P}", "para2{P}", "p3{P}", "p4{P}", "para5{P}"});
  // In the fifth row the start (1,3) moves on to (2,0), while the end (2,0) would move back to
  // (1,3). That would reverse the range, so it collapses to (2,0). The last paragraph has no
  // successor, so (5,6) stays behind its end mark.
  struct Case {
    int32_t sp, so, ep, eo;
    const char* stored;
  } cases[] = {
      {5, 3, 2, 0, "(2,0)..(5,3)"},  // given in reverse
      {1, 1, 4, 0, "(1,1)..(3,3)"},  // an end at offset 0 goes to the previous paragraph's end
      {1, 3, 2, 2, "(2,0)..(2,2)"},  // a start at a paragraph's end goes to the next paragraph
      {5, 6, 5, 6, "(5,6)..(5,6)"},  // not in the last paragraph
      {1, 3, 2, 0, "(2,0)..(2,0)"},  // the end would precede the start
      {0, 0, 0, 0, "(0,0)..(0,0)"},
      {3, 99, 3, -4, "(3,0)..(3,3)"},  // offsets clamped, then ordered
  };
  for (const Case& c : cases) {
    doc->SetSelection(c.sp, c.so, c.ep, c.eo);
    EXPECT_EQ(Range(doc->Selection()), c.stored) << c.sp << "," << c.so << " " << c.ep << "," << c.eo;
    EXPECT_EQ(doc->SelStart.LineHint, LaterLine);
    EXPECT_EQ(doc->SelEnd.LineHint, NONE);
    EXPECT_EQ(CheckDocument(*doc), "");
  }
  doc->SelectAll();
  // The end lies behind the last end mark, one further than the caret can go.
  EXPECT_EQ(Range(doc->Selection()), "(0,0)..(5,6)");
  EXPECT_EQ(ErrorOf([&] { doc->SetSelection(0, 0, 6, 0); }).substr(0, 9), "Paragraph");
}

TEST(ModelDocument, SelectionAnchor) {
  // If either given end equals the present anchor, the anchor stays; otherwise the given start
  // becomes the anchor. For (0,7) to (0,4) that is (0,7), although the range is stored as
  // (0,4)..(0,7).
  auto doc = MakeDoc({"0123456789{P}", "abcdef{P}"});
  doc->SetSelection(0, 2, 0, 5);
  EXPECT_EQ(Pos(doc->SelAnchor), "(0,2)");
  doc->SetSelection(0, 2, 1, 3);  // extended from the anchor
  EXPECT_EQ(Pos(doc->SelAnchor), "(0,2)");
  doc->SetSelection(0, 1, 0, 2);  // extended backwards: the given end is the anchor
  EXPECT_EQ(Pos(doc->SelAnchor), "(0,2)");
  EXPECT_EQ(Range(doc->Selection()), "(0,1)..(0,2)");
  doc->SetSelection(0, 7, 0, 4);  // a new selection: the given start
  EXPECT_EQ(Pos(doc->SelAnchor), "(0,7)");
  doc->ClearSelection();
  doc->SetSelection(0, 7, 0, 8);  // no selection before: the anchor is the given start again
  EXPECT_EQ(Pos(doc->SelAnchor), "(0,7)");
}

TEST(ModelDocument, SelectionRepaintsOnlyTheDifference) {
  auto doc = MakeDoc({"0123456789{P}", "ab{pic4}cd{P}"});
  TRecorder rec;
  doc->SetObserver(&rec);
  // Each row starts from the selection of the row before. Going from (0,2)..(0,5) to (0,2)..(0,8)
  // repaints (0,5)..(0,8) alone. A picture selected by itself is the exception: when the selection
  // grows around it, the whole new range is repainted and not just the two sides.
  struct Case {
    int32_t sp, so, ep, eo, flags;
    std::vector<std::string> repaints;
  } cases[] = {
      {0, 2, 0, 5, 0, {"(0,2)..(0,5)"}},                  // from nothing
      {0, 2, 0, 8, 0, {"(0,5)..(0,8)"}},                  // extended
      {0, 4, 0, 8, 0, {"(0,2)..(0,4)"}},                  // shrunk at the start
      {1, 0, 1, 1, 0, {"(0,4)..(0,8)", "(1,0)..(1,1)"}},  // disjoint
      {1, 0, 1, 2, sfRepaintWhole, {"(1,0)..(1,2)"}},     // old counts as empty
      {1, 2, 1, 3, 0, {"(1,0)..(1,2)", "(1,2)..(1,3)"}},  // the picture alone
      {1, 1, 1, 4, 0, {"(1,1)..(1,4)"}},                  // the picture inside the new one: all
      {1, 1, 1, 1, 0, {"(1,1)..(1,4)"}},                  // cleared
  };
  for (const Case& c : cases) {
    rec.Repaints.clear();
    doc->SetSelection(c.sp, c.so, c.ep, c.eo, c.flags);
    EXPECT_EQ(rec.Repaints, c.repaints) << Range(doc->Selection());
  }
  rec.Repaints.clear();
  doc->PushStateFlag(dsNoSelectionRepaint, true);
  doc->SetSelection(0, 0, 0, 9);
  doc->PopDocStateFlags(1);
  EXPECT_TRUE(rec.Repaints.empty());

  // The steps above have already notified, so the count is compared with a start value. Moves can
  // be checked as 1 outright, because setting a selection does not report a caret move.
  const int before = rec.Notified;
  doc->SetSelection(0, 0, 0, 3, sfNoNotify);
  EXPECT_EQ(rec.Notified, before);
  doc->SetSelection(0, 0, 0, 4);
  EXPECT_EQ(rec.Notified, before + 1);
  doc->SetCaretAt(0, 1, NONE);
  EXPECT_EQ(rec.Moves, 1);
  // The recorder is destroyed before the document, which would otherwise be left holding a pointer
  // to it.
  doc->SetObserver(nullptr);
}

TEST(ModelDocument, SelectionCommonAttributes) {
  auto doc = MakeDoc({"{b1}{s30}ab{i1}c{P}", "{b1}de{P}", "f{P}"});
  doc->GetParagraphs(0).Attrs[paAlignment] = 2;
  doc->GetParagraphs(1).Attrs[paAlignment] = 2;
  doc->GetParagraphs(1).Attrs[paLeftIndent] = 720;

  doc->SetSelection(0, 0, 0, 2);  // "ab"
  EXPECT_EQ(doc->SelCharAttrs[caBold], 1);
  EXPECT_EQ(doc->SelCharAttrs[caSize], 30);
  EXPECT_EQ(doc->SelCharAttrs[caItalic], 0);
  EXPECT_EQ(doc->SelParAttrs[paAlignment], 2);

  // NONE marks a slot whose values differ within the selection: b is upright and c italic, and
  // size 30 meets the default 24 at the d. Bold is 1 throughout and stays 1. The paragraph
  // attributes merge the same way, with left indents of 0 and 720.
  doc->SetSelection(0, 1, 1, 1);  // "bc", the end mark, "d"
  EXPECT_EQ(doc->SelCharAttrs[caItalic], NONE);
  EXPECT_EQ(doc->SelCharAttrs[caSize], NONE);
  EXPECT_EQ(doc->SelCharAttrs[caBold], 1);
  EXPECT_EQ(doc->SelCharAttrs[caFont], ProgramDefaultCharAttrs()[caFont]);
  EXPECT_EQ(doc->SelParAttrs[paAlignment], 2);
  EXPECT_EQ(doc->SelParAttrs[paLeftIndent], NONE);

  doc->SetSelection(1, 0, 2, 1);  // "de", the end mark, "f"
  EXPECT_EQ(doc->SelCharAttrs[caBold], NONE);
  EXPECT_EQ(doc->SelParAttrs[paAlignment], NONE);

  // Without selection: the caret's attributes, unless they are kept.
  doc->SetCaretAt(0, 3, NONE);
  doc->ClearSelection();
  EXPECT_EQ(doc->SelCharAttrs[caItalic], 1);
  EXPECT_EQ(doc->SelParAttrs[paAlignment], 2);
  doc->SelCharAttrs[caUnderline] = 1;
  doc->SetStateFlag(dsTypingAttrsSet, true);
  {
    // While the guard is in force a caret move keeps the attributes chosen by hand. The same call
    // after the block, to the same position, computes them afresh and clears dsTypingAttrsSet, so
    // a move to the current place may not be skipped.
    TStateFlagGuard keep(doc->States(), dsKeepTypingAttrs, true);
    doc->SetCaretAt(2, 0, NONE);
    EXPECT_EQ(doc->SelCharAttrs[caUnderline], 1);
    EXPECT_TRUE(doc->StateFlag(dsTypingAttrsSet));
  }
  EXPECT_FALSE(doc->StateFlag(dsKeepTypingAttrs));
  doc->SetCaretAt(2, 0, NONE);
  EXPECT_EQ(doc->SelCharAttrs[caUnderline], 0);
  EXPECT_FALSE(doc->StateFlag(dsTypingAttrsSet));
  EXPECT_EQ(doc->SelParAttrs[paAlignment], 0);
}

TEST(ModelDocument, CaretStaysInsideItsParagraph) {
  auto doc = MakeDoc({"abc{P}", "de{P}"});
  doc->SetCaretAt(0, 9, 4);
  EXPECT_EQ(Pos(doc->Caret), "(0,3)") << "on the end mark, never behind it";
  EXPECT_EQ(doc->Caret.LineHint, 4);
  EXPECT_EQ(doc->Caret.Line, NONE) << "resolved with layout";
  doc->SetCaretAt(1, -3, NONE);
  EXPECT_EQ(Pos(doc->Caret), "(1,0)");
  // Offsets are clamped, but a paragraph index out of range is an error.
  EXPECT_NE(ErrorOf([&] { doc->SetCaretAt(2, 0, NONE); }), "no error");
}

// ---- page parameters ----

TEST(ModelDocument, PageParamsAreClamped) {
  // Page sides are held between 1440 and 31680 twips, and then a top or bottom margin to 40 % of
  // the resulting height: 6336 of 15840. The height has to be corrected first, since -5 becomes
  // 1440 and the limit of 576 follows from that.
  struct Case {
    const char* what;
    TPageParams in;
    int32_t width, height, left, right, top, bottom;
  } cases[] = {
      {"defaults", TPageParams{}, 12240, 15840, 1800, 1800, 1440, 1440},
      {"narrow page", [] { TPageParams p; p.PageWidth = 500; p.MarginLeft = p.MarginRight = 0; return p; }(),
       1440, 15840, 0, 0, 1440, 1440},
      {"top margin of 9000 on 11 inches", [] { TPageParams p; p.MarginTop = 9000; return p; }(), 12240, 15840, 1800,
       1800, 6336, 1440},
      {"huge page, negative margin",
       [] { TPageParams p; p.PageWidth = 40000; p.PageHeight = -5; p.MarginLeft = -10; return p; }(), 31680, 1440,
       0, 1800, 576, 576},
  };
  for (const Case& c : cases) {
    TPageParams p = c.in;
    TDocument::ValidatePageParams(p);
    EXPECT_EQ(p.PageWidth, c.width) << c.what;
    EXPECT_EQ(p.PageHeight, c.height) << c.what;
    EXPECT_EQ(p.MarginLeft, c.left) << c.what;
    EXPECT_EQ(p.MarginRight, c.right) << c.what;
    EXPECT_EQ(p.MarginTop, c.top) << c.what;
    EXPECT_EQ(p.MarginBottom, c.bottom) << c.what;
  }
}

TEST(ModelDocument, SetPageParamsDerivesPixelsAndDropsLines) {
  TDocument doc(true);
  doc.InitNewDocument();
  // Zoom and effective zoom are set to different values so that the results show which of them a
  // derived field uses.
  doc.Zoom = 150;
  doc.ZoomDpiX = doc.ZoomDpiY = 144;
  doc.EffectiveZoom = 200;
  doc.SetStateFlag(dsAllPagesBuilt, true);
  TParagraph& par = doc.GetParagraphs(0);
  // Layout state is set by hand, so that it can be seen being kept or dropped. The paragraph's
  // size of 20 is not the default, so there is something to save as line start attributes.
  par.LaidOut = true;
  par.SaveLineStartAttrs(par.CharAttrsAt(0));

  TPageParams p = doc.PageParams;
  p.MarginTop = 9000;
  doc.SetPageParams(p, true);
  const TPageParams& q = doc.PageParams;
  EXPECT_EQ(q.MarginTop, 6336) << "validated on the way in";
  // The text width stays in twips, while the text height below is in pixels.
  EXPECT_EQ(q.TextWidth, 12240 - 3600);
  EXPECT_EQ(q.TextHeight, 538);  // 8064 twips = 537.6 px
  EXPECT_EQ(q.PageWidthPx, 816);
  EXPECT_EQ(q.MarginLeftPx, 120);
  EXPECT_EQ(q.PageWidthView, 1224);
  EXPECT_EQ(q.MarginLeftView, 240) << "horizontal margins follow the effective zoom";
  EXPECT_EQ(q.MarginTopView, 633) << "vertical ones the zoom: 422 px at 150 %";
  EXPECT_FALSE(doc.StateFlag(dsAllPagesBuilt));
  EXPECT_TRUE(par.LaidOut) << "the text width did not change";

  p = doc.PageParams;
  // The text width grows from 8640 to 9000 twips, so line breaks computed before no longer hold,
  // and the saved line start attributes go with them.
  p.MarginLeft = 1440;
  doc.SetPageParams(p, true);
  EXPECT_FALSE(par.LaidOut);
  EXPECT_EQ(par.LineStartAttrs.Length(), 0u);
}

// ---- state flags ----

TEST(ModelDocument, StateFlagStack) {
  TDocument doc(true);
  // A push saves the old value and sets the new one. The saved values here are true, false and
  // false; popping two restores the later pair and leaves the first, so dsShowSpecial is false
  // until the last pop brings back true.
  doc.SetStateFlag(dsShowSpecial, true);
  doc.PushStateFlag(dsShowSpecial, false);
  doc.PushStateFlag(dsTrackCaret, true);
  doc.PushStateFlag(dsShowSpecial, true);
  EXPECT_TRUE(doc.StateFlag(dsTrackCaret));
  doc.PopDocStateFlags(2);
  EXPECT_FALSE(doc.StateFlag(dsShowSpecial)) << "restored in reverse order";
  EXPECT_FALSE(doc.StateFlag(dsTrackCaret));
  EXPECT_EQ(ErrorOf([&] { doc.PopDocStateFlags(2); }),
            "Attempt to pop DocState flag from empty DocStateFlagStack - TDocument.PopDocStateFlags");
  EXPECT_EQ(doc.States().StackDepth(), 1u) << "a refused pop changes nothing";
  EXPECT_FALSE(doc.StateFlag(dsShowSpecial));
  doc.PopDocStateFlags(1);
  EXPECT_TRUE(doc.StateFlag(dsShowSpecial));
  // A flag number out of range has to be refused before anything is saved, as the depth of 0 below
  // shows.
  EXPECT_NE(ErrorOf([&] { doc.PushStateFlag(48, true); }), "no error");
  EXPECT_EQ(doc.States().StackDepth(), 0u);

  {
    TStateFlagGuard guard(doc.States(), dsPainting, true);
    EXPECT_TRUE(doc.StateFlag(dsPainting));
  }
  EXPECT_FALSE(doc.StateFlag(dsPainting));
  try {
    TStateFlagGuard guard(doc.States(), dsPainting, true);
    throw EAbort();
  } catch (const EAbort&) {
  }
  EXPECT_FALSE(doc.StateFlag(dsPainting)) << "popped while unwinding";
}

TEST(ModelDocument, DestroyingWithPushedFlagsIsReported) {
  std::vector<std::string> reports;
  SetDiagnosticReporter([&reports](const std::string& text) { reports.push_back(text); });
  {
    TDocument doc(true);
    doc.PushStateFlag(dsPrinting, true);
  }
  {
    // The second document leaves no pushed flags and has to stay silent, so exactly one report is
    // expected.
    TDocument doc(false);
  }
  // The reporter refers to the local vector, so it is removed before that goes out of scope.
  SetDiagnosticReporter(nullptr);
  EXPECT_EQ(reports, std::vector<std::string>{"DocStateFlagStack is not empty - TDocument.Destroy"});
}

// ---- naming ----

TEST(ModelDocument, NewDocumentNames) {
  std::set<std::string> open;
  auto inUse = [&open](const std::string& name) { return open.count(name) > 0; };
  // The counter is input and output: it names the first number to try and is left one past the
  // number used. Starting at 2 with 02 and 03 in use gives Doc04 and leaves 5.
  int32_t counter = 1;
  EXPECT_EQ(NewDocumentName("/docs", counter, "rtf", inUse), "/docs/Doc01.rtf");
  EXPECT_EQ(counter, 2);
  open = {"/docs/Doc02.rtf", "/docs/Doc03.rtf"};
  EXPECT_EQ(NewDocumentName("/docs/", counter, ".rtf", inUse), "/docs/Doc04.rtf");
  EXPECT_EQ(counter, 5);

  // After 99 the counter starts again at 01, skipping names in use.
  counter = 99;
  EXPECT_EQ(NewDocumentName("/docs", counter, "rtf", inUse), "/docs/Doc99.rtf");
  EXPECT_EQ(counter, 1);
  open = {"/docs/Doc01.rtf"};
  EXPECT_EQ(NewDocumentName("/docs", counter, "rtf", inUse), "/docs/Doc02.rtf");
  EXPECT_EQ(counter, 3);

  // Every name in use: an error after one round instead of a search without end.
  int calls = 0;
  // The callback counts its calls and claims that every name is taken. The search starts at 3,
  // wraps after 99 and stops after 99 calls, one for each number.
  EXPECT_THROW(NewDocumentName("/docs", counter, "rtf", [&calls](const std::string&) { return ++calls > 0; }),
               EQuillmar);
  EXPECT_EQ(calls, 99);
  counter = 0;  // out of range from settings
  const std::string here = NewDocumentName("", counter, "txt", nullptr);
  // The folder chosen for an empty argument depends on the environment, so the test looks at the
  // last ten characters and at the path being absolute.
  EXPECT_EQ(here.substr(here.size() - 10), "/Doc01.txt");
  EXPECT_EQ(here.front(), '/');
}

TEST(ModelDocument, TitleFromText) {
  // Blank paragraphs are skipped and the text ends at the first sentence end. In "Report:
  // Q3*final? draft" the question mark ends it, and colon and asterisk become spaces, hence the
  // two spaces after Report. With keepAll such characters and outer spaces stay and no extension
  // is added, but a tab still becomes a space.
  struct Case {
    std::vector<std::string> paragraphs;
    bool keepAll;
    const char* title;
  } cases[] = {
      {{"Hello world. Second sentence{P}"}, false, "Hello world.rtf"},
      {{"{P}", "  {T}{P}", "Report: Q3*final? draft{P}"}, false, "Report  Q3 final.rtf"},
      {{"{P}", "{P}"}, false, "Doc01.rtf"},
      {{"a:b{T}c. d{P}"}, true, "a:b c"},
      {{"  spaced  {P}"}, true, "  spaced  "},
      {{std::string(150, 'x') + "{P}"}, false, nullptr},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc(c.paragraphs);
    // A null title stands for the long case: 150 characters are cut to 100, not counting the
    // extension.
    const std::string want = c.title ? c.title : std::string(100, 'x') + ".rtf";
    EXPECT_EQ(TitleFromText(*doc, "Doc01.rtf", c.keepAll), want) << c.paragraphs.back();
  }
  // The dot in the folder name does not start an extension, so the new one is appended and nothing
  // in the path is replaced.
  EXPECT_EQ(ChangeFileExt("/a.b/name", ".rtf"), "/a.b/name.rtf");
  EXPECT_EQ(ChangeFileExt("name.txt", ".rtf"), "name.rtf");
  EXPECT_EQ(ExtractFileExt("/a.b/name"), "");
}

}  // namespace
}  // namespace qm
