/*
 * Holds a document's ordered paragraphs and its pages, and carries out structural changes on them.
 * A paragraph stores its own index, so inserting, deleting and swapping must renumber what moved.
 * Pages are derived data: inserting a paragraph or setting page parameters deletes the ones that
 * no longer hold, and pagination builds them again. A text position is a paragraph index plus an
 * offset, and the helpers that step or look up by position rely on GetParagraphs for the index
 * check. The constructor supplies one paragraph, and InitNewDocument gives it content afterwards.
 */
#include "engine/Document.h"

#include "base/Utils.h"
#include "platform/Folders.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Units.h"
#include "engine/StyleManager.h"
#include "base/Errors.h"

namespace qm {

namespace {

// Lives until the program ends, so FObserver has a target even when no observer is set and
// notifying code needs no null check.
IDocumentObserver& SilentObserver() {
  static IDocumentObserver silent;
  return silent;
}

TDiagnosticReporter& Reporter() {
  static TDiagnosticReporter reporter;
  return reporter;
}

void Report(const std::string& text) {
  if (Reporter()) {
    Reporter()(text);
    return;
  }
  std::cerr << text << '\n';
}

}  // namespace

// An empty reporter sends later messages to standard error again.
void SetDiagnosticReporter(TDiagnosticReporter reporter) { Reporter() = std::move(reporter); }

TDocument::TDocument(bool headless) : FObserver(&SilentObserver()) {
  FStates.Set(dsCreating, true);
  ScreenDpi = qm::ScreenDpi();
  Zoom = 100;
  EffectiveZoom = Zoom;
  // At zoom 100 this equals ScreenDpi; 96 dpi at zoom 150 would give 144.
  ZoomDpiX = ZoomDpiY = MulDiv(ScreenDpi, Zoom, 100);
  PageParams = TPageParams{};
  // PageMetrics reads the dpi and zoom members, so they have to be set before this call.
  ComputeDerivedPageValues(PageParams, PageMetrics());
  DefaultWidowControl = true;
  DefaultCharAttrs = ProgramDefaultCharAttrs();
  DefaultLanguage = 0;

  // From here on the document has at least one paragraph: DeleteParagraph refuses to remove the
  // last one, and InitNewDocument relies on front().
  TParagraph& first = InsertParagraph(0);
  first.Attrs[paWidowControl] = DefaultWidowControl ? 1 : 0;
  SelParAttrs = first.Attrs;
  SelCharAttrs = AttrsBeforeInsert = AttrsAtInsert = TypingAttrs = ProgramDefaultCharAttrs();

  if (headless) {
    FStates.Set(dsHeadless, true);
  } else {
    // The window layer builds the view while dsNoView is pushed; there is none yet.
    PushStateFlag(dsNoView, true);
    // Balances the push above; the destructor reports a state stack that is not empty.
    PopDocStateFlags(1);
    Zoom = 100;
    PageCountHint = 100;
    FReformatter = std::make_unique<TParReformatingManager>(this);
    FStates.Set(dsHasView, true);
    Modified = false;
  }
  FStates.Set(dsCreating, false);
}

TDocument::~TDocument() {
  // The history refers to the document's paragraphs: it goes first.
  FHistory.reset();
  // During exception unwinding, pushed states may not have been popped yet, so the check is
  // skipped then.
  if (FStates.StackDepth() != 0 && std::uncaught_exceptions() == 0)
    Report("DocStateFlagStack is not empty - TDocument.Destroy");
}

void TDocument::InitNewDocument() {
  const std::string user = UserName();
  Info.Properties.Author = user;
  Info.Operator = user;
  Info.Created = NowAsDateTime();
  TParagraph& first = *FParagraphs.front();
  if (first.Length() == 0) {
    first.Content.Clear();
    // The size code goes first because a code affects the items behind it. The result is 16 bytes
    // with one position, the paragraph end.
    AppendCode(first.Content, caSize, 20);
    AppendCode(first.Content, fcSpecial, skParagraphEnd);
    first.RebuildPlainText();
    first.ContentChanged();
  }
  SetPageParams(PageParams, false);
  SetSelection(0, 0, 0, 0, sfNoNotify);
  SetCaretAt(0, 0, NONE);
  StyleManager().InstallDefaults(*Styles);
}

void TDocument::SetObserver(IDocumentObserver* observer) { FObserver = observer ? observer : &SilentObserver(); }

TParagraph& TDocument::GetParagraphs(int32_t index) const {
  if (index < 0 || index >= ParagraphCount())
    RaiseIndexError("Paragraph", index, ParagraphCount(), "GetParagraphs", "TDocument");
  return *FParagraphs[static_cast<size_t>(index)];
}

TParagraph& TDocument::AppendParagraph(TParagraph* previous) {
  if (previous) {
    // The copy allows AttrsChanged to be called just when the repair altered something.
    const TParAttrs before = previous->Attrs;
    RepairLineSpacing(previous->Attrs);
    if (!(before == previous->Attrs)) previous->AttrsChanged();
  }
  return InsertParagraph(ParagraphCount());
}

TParagraph& TDocument::InsertParagraph(int32_t index) {
  if (index < 0 || index > ParagraphCount())
    RaiseIndexError("Paragraph", index, ParagraphCount(), "InsertParagraph", "TDocument");
  if (!FPages.empty()) {
    // The pages from the one that holds the paragraph before are no longer right.
    int32_t from = 0;
    if (index > 0) {
      const TParagraph& prev = *FParagraphs[static_cast<size_t>(index - 1)];
      // A previous paragraph without lines, or whose last line has no page, gives PageCount(), and
      // then no page is deleted. For index 0, from stays 0 and all pages go.
      from = prev.LineCount() > 0 && prev.Lines.back()->Page ? prev.Lines.back()->Page->Index : PageCount();
    }
    if (from < PageCount()) DeletePagesFrom(from);
  }
  const auto at = static_cast<size_t>(index);
  FParagraphs.insert(FParagraphs.begin() + index, std::make_unique<TParagraph>(this));
  Renumber(at);
  return *FParagraphs[at];
}

void TDocument::DeleteParagraph(int32_t index) {
  if (index < 0 || index >= ParagraphCount())
    RaiseIndexError("Paragraph", index, ParagraphCount(), "DeleteParagraph", "TDocument");
  if (ParagraphCount() == 1) RaiseInternalError("Cannot delete the only paragraph", "TDocument.DeleteParagraph");
  // The lines are dropped while the paragraph still exists and before the indexes behind it shift.
  FParagraphs[static_cast<size_t>(index)]->DropLines();
  FParagraphs.erase(FParagraphs.begin() + index);
  Renumber(static_cast<size_t>(index));
}

void TDocument::SwapParagraphs(int32_t a, int32_t b) {
  (void)GetParagraphs(a);
  (void)GetParagraphs(b);
  // The pointers trade places, not the contents, so references to either paragraph stay valid;
  // just the two stored indexes need correcting.
  std::swap(FParagraphs[static_cast<size_t>(a)], FParagraphs[static_cast<size_t>(b)]);
  FParagraphs[static_cast<size_t>(a)]->Index = a;
  FParagraphs[static_cast<size_t>(b)]->Index = b;
}

void TDocument::Renumber(size_t from) {
  for (size_t i = from; i < FParagraphs.size(); ++i) FParagraphs[i]->Index = static_cast<int32_t>(i);
}

TPage& TDocument::GetPages(int32_t index) const {
  if (index < 0 || index >= PageCount()) RaiseIndexError("Page", index, PageCount(), "GetPages", "TDocument");
  return *FPages[static_cast<size_t>(index)];
}

bool TDocument::PrevPos(TTextPos& p) const {
  (void)GetParagraphs(p.Paragraph);  // index check
  if (p.Offset > 0) {
    --p.Offset;
    return true;
  }
  if (p.Paragraph <= 0) return false;
  const TParagraph& prev = GetParagraphs(p.Paragraph - 1);
  p.Paragraph -= 1;
  // The last position is Length() - 1; an empty paragraph has none, so the offset is held at 0.
  p.Offset = std::max(prev.Length() - 1, 0);
  return true;
}

// In a paragraph of length 5 the offsets run from 0 to 4, so stepping on from 4 goes to offset 0
// of the next paragraph. At the end of the document p is unchanged and the result is false.
bool TDocument::NextPos(TTextPos& p) const {
  const TParagraph& par = GetParagraphs(p.Paragraph);
  if (p.Offset < par.Length() - 1) {
    ++p.Offset;
    return true;
  }
  if (p.Paragraph >= ParagraphCount() - 1) return false;
  p.Paragraph += 1;
  p.Offset = 0;
  return true;
}

bool TDocument::IsSingleObject(const TTextRange& r) const {
  if (r.Start.Paragraph != r.End.Paragraph || r.Start.Paragraph < 0 || r.Start.Paragraph >= ParagraphCount())
    return false;
  // The end offset is exclusive, so one item means end = start + 1; 64-bit arithmetic keeps the
  // addition from overflowing at the largest offset.
  if (static_cast<int64_t>(r.End.Offset) != static_cast<int64_t>(r.Start.Offset) + 1) return false;
  const uint8_t c = GetParagraphs(r.Start.Paragraph).CharAt(r.Start.Offset);
  return c == skPicture || c == skObject;
}

TCharAttrs TDocument::CharAttrsAt(const TTextPos& p) { return GetParagraphs(p.Paragraph).CharAttrsAt(p.Offset); }

TObjectId TDocument::ObjectAt(const TTextPos& p) const { return GetParagraphs(p.Paragraph).ObjectAt(p.Offset); }

void TDocument::ForEachParagraphSpan(const TTextRange* range,
                                     const std::function<void(int32_t index, int32_t from, int32_t to)>& fn) const {
  int32_t first = 0, last = ParagraphCount() - 1;
  // A lastTo of -1 means up to the paragraph's end. A range from paragraph 2, offset 3 to
  // paragraph 4, offset 5 calls fn with (2, 3, length), (3, 0, length) and (4, 0, 5), provided the
  // paragraphs are that long.
  int32_t firstFrom = 0, lastTo = -1;
  if (range) {
    first = std::clamp(range->Start.Paragraph, 0, last);
    last = std::clamp(range->End.Paragraph, first, last);
    firstFrom = range->Start.Paragraph == first ? range->Start.Offset : 0;
    // When the range ends behind the last paragraph, its end offset belongs to no existing
    // paragraph, so the last one is taken to its end.
    if (range->End.Paragraph == last) lastTo = range->End.Offset;
  }
  for (int32_t i = first; i <= last; ++i) {
    const int32_t length = GetParagraphs(i).Length();
    const int32_t from = i == first ? std::clamp(firstFrom, 0, length) : 0;
    const int32_t to = i == last && lastTo >= 0 ? std::clamp(lastTo, from, length) : length;
    fn(i, from, to);
  }
}

TPageMetrics TDocument::PageMetrics() const { return {ScreenDpi, ZoomDpiX, ZoomDpiY, Zoom, EffectiveZoom}; }

void TDocument::SetPageParams(const TPageParams& params, bool relayout) {
  const int32_t oldTextWidth = PageParams.TextWidth;
  // Validation and derivation work on a copy, so PageParams changes in one step and may itself be
  // passed in, as InitNewDocument does.
  TPageParams p = params;
  qm::ValidatePageParams(p);
  ComputeDerivedPageValues(p, PageMetrics());
  PageParams = p;
  DeletePagesFrom(0);
  // Paragraphs are invalidated just for a new text width; for other changes, such as a height that
  // leaves the width alone, deleting the pages is enough.
  if (relayout && PageParams.TextWidth != oldTextWidth) InvalidateAllParagraphs();
  // Pages are rebuilt by pagination.
  FStates.Set(dsAllPagesBuilt, false);
}

}  // namespace qm
