/*
 * Distributes the paragraphs' lines over pages and brings the pages up to date after edits.
 * Paginate continues behind the last page kept, laying out paragraphs as it meets them;
 * PlaceParagraph puts what fits of one on the last page and reports whether to go on or open
 * another. An edited paragraph waits in the queue until LayoutTick sees enough idle time, and then
 * either takes over its old places or costs the pages from the first changed one on, which later
 * calls rebuild. Pages hold bare pointers to lines, so they have to go, or be repointed, before
 * those lines do.
 */
#include "engine/PageLayout.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "engine/Document.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/Units.h"
#include "base/Errors.h"

namespace qm {

// ---- placing a paragraph ----

int PlaceParagraph(TPage& page, TParagraph& p, int32_t pi) {
  // The result is 0 when no line went on the page, 1 when some did and others remain for the next
  // page, and 2 when the paragraph's last line is placed.
  if (page.Full) return 0;
  TDocument& doc = *page.Document;
  if (const int32_t own = page.FindParInfo(pi); own >= 0) page.RemoveParInfo(own);

  int32_t e = 0;
  if (page.Index > 0) {
    const TPage& prev = doc.GetPages(page.Index - 1);
    if (!prev.ParInfos.empty() && prev.ParInfos.back().Paragraph == &p) e = prev.ParInfos.back().LastLine + 1;
  }
  const int32_t n = p.LineCount();
  if (e >= n) return 0;
  if (p.Attrs[paPageBreakBefore] && page.ParInfoCount() > 0) return 0;

  const int32_t textHeight = doc.PageParams.TextHeight;
  const int32_t marginTop = doc.PageParams.MarginTopPx;
  const int32_t used0 = page.UsedHeight;
  const bool hadEntries = page.ParInfoCount() > 0;
  // On the page only UsedHeight needs undoing: no entry has been added yet, and Full is set only
  // on paths that never get here.
  auto restore = [&] {
    page.UsedHeight = used0;
    return 0;
  };
  int32_t g = e - 1;
  bool pageBreakLast = false;
  for (int32_t h = e; h < n; ++h) {
    TParLine& line = p.GetLines(h);
    // A line on a page with no height used is taken even when too tall; otherwise it would be
    // refused on page after page.
    if (page.UsedHeight > 0 && static_cast<int64_t>(page.UsedHeight) + line.NaturalHeight() > textHeight) {
      // A line that is just a page break stays here though it no longer fits, so that it does not
      // open the next page only to close it.
      if (line.IsLonePageBreak()) {
        line.Top = ClampToInt32(static_cast<int64_t>(marginTop) + page.UsedHeight);
        page.UsedHeight = ClampToInt32(static_cast<int64_t>(page.UsedHeight) + line.Height);
        page.Full = true;
        pageBreakLast = true;
        g = h;
      }
      break;
    }
    // No space before at the top of a page (unless the page starts with a forced break).
    int32_t o = 0;
    if (!hadEntries && page.UsedHeight == 0 && h == 0 && page.Index > 0 && !p.Attrs[paPageBreakBefore])
      o = line.SpaceBeforePx();
    // With a height of 30 including 12 dropped at the page top, the line starts 12 above the
    // margin and uses 18.
    line.Top = ClampToInt32(static_cast<int64_t>(marginTop) + page.UsedHeight - o);
    page.UsedHeight = ClampToInt32(static_cast<int64_t>(page.UsedHeight) + line.Height - o);
    g = h;
    if (line.EndsWithPageBreak()) {
      page.Full = true;
      pageBreakLast = true;
      break;
    }
  }
  if (g < e) return restore();
  const bool all = g == n - 1;
  // On a page without entries the paragraph is split all the same, since a fresh page would offer
  // no more room.
  if (p.Attrs[paKeepIntact] && hadEntries && e == 0 && !pageBreakLast && !all) return restore();
  if (p.Attrs[paWidowControl] && !all && !pageBreakLast) {
    if (e == 0 && g == 0 && hadEntries) return restore();  // no orphan
    if (g == n - 2) {
      if (e == 0 && g == 1 && hadEntries) return restore();  // a three-line paragraph moves whole
      if (g - e >= 2) {                                      // no widow: two lines go on together
        // Line g is not the paragraph's first here, so its full height was counted and can be
        // taken off whole.
        page.UsedHeight -= p.GetLines(g).Height;
        --g;
      }
    }
  }
  page.AddParagraphLines(p, e, g);
  // RemoveParInfo subtracts this figure, so it must be exactly what was added, without the space
  // dropped at the page top.
  page.ParInfos.back().TotalHeight = page.UsedHeight - used0;
  p.Index = pi;
  return g == n - 1 ? 2 : 1;
}

// ---- change reports ----

void TLayoutChange::Merge(const TLayoutChange& other) {
  WholeDocument = WholeDocument || other.WholeDocument;
  if (other.FirstParagraph != NONE && (FirstParagraph == NONE || other.FirstParagraph < FirstParagraph)) {
    FirstParagraph = other.FirstParagraph;
    FirstPage = other.FirstPage;
  }
  RepaintLines.insert(RepaintLines.end(), other.RepaintLines.begin(), other.RepaintLines.end());
}

void SetFirstChanged(const TDocument& doc, TLayoutChange& change, int32_t pi) {
  // A new height may move the paragraphs kept with this one, so the change starts at the head of
  // their run: with only 4 and 5 kept with next, a change in 6 starts at 4.
  int32_t first = pi;
  while (first > 0 && doc.GetParagraphs(first - 1).Attrs[paKeepWithNext]) --first;
  int32_t page = NONE;
  for (int32_t i = first; i <= pi && page == NONE; ++i) {
    const TParagraph& par = doc.GetParagraphs(i);
    if (par.LineCount() > 0 && par.Lines.front()->Page) page = par.Lines.front()->Page->Index;
  }
  if (change.FirstParagraph == NONE || first < change.FirstParagraph) {
    change.FirstParagraph = first;
    change.FirstPage = page == NONE ? 0 : page;
  }
}

// ---- the reformatting queue ----

void TParReformatingManager::Enqueue(int32_t paragraphIndex) {
  if (std::find(Queue.begin(), Queue.end(), paragraphIndex) == Queue.end()) Queue.push_back(paragraphIndex);
}

void TParReformatingManager::ReformatParagraph(int32_t pi, int32_t hint, TLayoutChange& result) {
  result = TLayoutChange{};
  TParagraph& p = Document->GetParagraphs(pi);
  if (p.LaidOut && p.LineCount() > 0 && p.Lines.front()->Page) {
    SetFirstChanged(*Document, result, pi);
    const int32_t n = std::clamp(hint > 0 ? hint - 1 : 0, 0, p.LineCount() - 1);
    bool breaks = false;
    for (int32_t pos = p.Lines[static_cast<size_t>(n)]->FirstPos; pos < p.Length() && !breaks; ++pos) {
      const uint8_t c = p.CharAt(pos);
      breaks = c == skLineBreak || c == skPageBreak;
    }
    if (!breaks) {
      struct TSaved {
        TPage* Page;
        int32_t IndexOnPage;
        int32_t Top;
        int32_t Height;
      };
      std::vector<TSaved> saved;
      saved.reserve(p.Lines.size());
      for (const auto& line : p.Lines)
        saved.push_back({line->Page, line->Page ? line->IndexOnPage() : 0, line->Top, line->Height});
      // The old lines stay alive (and on their pages) until the new ones are in their slots.
      std::vector<std::unique_ptr<TParLine>> old = std::move(p.Lines);
      p.Lines.clear();
      p.Normalized = false;
      p.LaidOut = false;
      try {
        LayOutParagraph(p);
      } catch (...) {
        // The pages still point at the old lines, so putting them back makes lines and pages agree
        // again before the error goes on.
        p.Lines = std::move(old);
        p.LaidOut = true;
        throw;
      }
      // An equal line count and equal heights mean that nothing on the pages moves, so the new
      // lines can take the old slots and tops.
      bool same = p.Lines.size() == saved.size();
      for (size_t k = 0; same && k < saved.size(); ++k) same = p.Lines[k]->Height == saved[k].Height;
      if (same) {
        for (size_t k = 0; k < saved.size(); ++k) {
          TParLine& line = *p.Lines[k];
          line.Top = saved[k].Top;
          if (!saved[k].Page) continue;
          line.Page = saved[k].Page;
          line.Page->SetPageLines(saved[k].IndexOnPage, &line);
        }
        for (int32_t k = n; k < p.LineCount() && p.Lines[static_cast<size_t>(k)]->Page; ++k)
          result.RepaintLines.push_back({pi, k});
        // Withdraws what SetFirstChanged entered, so that ApplyLayoutChange deletes no page for
        // this paragraph.
        result.FirstParagraph = NONE;
        result.FirstPage = NONE;
        return;
      }
      // The line structure changed: the pages that hold the old lines go before those lines do.
      for (const TSaved& s : saved)
        if (s.Page) {
          Document->DeletePagesFrom(s.Page->Index);
          break;
        }
      return;
    }
  }
  p.Normalized = false;
  p.SetLaidOut(false);
}

bool TParReformatingManager::ProcessQueue() {
  if (Queue.empty()) return false;
  TLayoutChange total;
  while (!Queue.empty()) {
    const int32_t index = Queue.back();
    Queue.pop_back();
    // A stale index (the paragraph is gone) is skipped.
    if (index < 0 || index >= Document->ParagraphCount()) continue;
    TLayoutChange r;
    ReformatParagraph(index, 0, r);
    total.Merge(r);
  }
  TStateFlagGuard keep(Document->States(), dsKeepTypingAttrs, true);
  if (ApplyHandler)
    ApplyHandler(total);
  else
    Document->ApplyLayoutChange(total);
  return true;
}

// ---- pagination ----

TPage& TDocument::AppendPage() {
  FPages.push_back(std::make_unique<TPage>(this, PageCount()));
  ++FPagesBuilt;
  return *FPages.back();
}

void TDocument::DeletePagesFrom(int32_t from) {
  from = std::max(from, 0);
  if (from < PageCount()) {
    while (PageCount() > from) FPages.pop_back();
  }
  FStates.Set(dsAllPagesBuilt, false);
}

bool TDocument::PaginationComplete() const {
  if (FPages.empty()) return false;
  const TPage& last = *FPages.back();
  if (last.ParInfos.empty()) return false;
  const TParOnPageInfo& e = last.ParInfos.back();
  return e.Paragraph == FParagraphs.back().get() && e.LastLine == e.Paragraph->LineCount() - 1;
}

void TDocument::Paginate(int32_t from, int32_t until, int32_t base) {
  // Building stops once there are more than until pages and no chain is open: with 10 pages kept
  // and until 12, three pages are added when no chain is open. base only decides whether progress
  // is reported.
  TStateFlagGuard paginating(FStates, dsPaginating, true);
  from = std::clamp(from, 0, PageCount());
  DeletePagesFrom(from);
  int32_t i = 0;
  // Pages before `from` that hold nothing (a document whose pages were emptied) are rebuilt too.
  while (from > 0 && GetPages(from - 1).ParInfos.empty()) DeletePagesFrom(--from);
  if (from > 0) {
    const TParOnPageInfo& e = GetPages(from - 1).ParInfos.back();
    i = e.Paragraph->Index;
    // A paragraph that ran past that page is resumed under the same index; PlaceParagraph finds
    // its next line.
    if (e.LastLine >= e.Paragraph->LineCount() - 1) ++i;
  }
  const bool progress = !FStates.Get(dsSilentPagination) && static_cast<int64_t>(until) - base >= 4;
  if (i < ParagraphCount()) {
    AppendPage();
    if (progress) FObserver->PaginationProgress(PageCount());
    struct TChain {
      bool Active = false;
      int32_t Par = 0, Page = 0, Entry = 0;
    } chain;
    // Takes the run of kept-together paragraphs off its page, along with the page begun after it,
    // and places it again from its first paragraph on a fresh page.
    auto moveChain = [&] {
      if (PageCount() == chain.Page + 2) FPages.pop_back();
      GetPages(chain.Page).RemoveParInfosFrom(chain.Entry);
      AppendPage();
      i = chain.Par;
      chain.Active = false;
    };
    // Ends the run when a forced break separates its page from the next, so that it cannot be kept
    // together, or when a paragraph not kept with the next closes it, on the same page or beyond
    // the second.
    auto chainCheck = [&](const TParagraph& p) {
      if (!chain.Active || chain.Par == i) return;
      const int32_t pc = PageCount();
      if (pc == chain.Page + 2 && (GetPages(chain.Page).Full || p.Attrs[paPageBreakBefore]))
        chain.Active = false;
      else if ((pc == chain.Page + 1 || pc > chain.Page + 2) && !p.Attrs[paKeepWithNext])
        chain.Active = false;
    };
    while (i < ParagraphCount()) {
      TParagraph& p = GetParagraphs(i);
      if (!p.LaidOut) LayOutParagraph(p);
      TPage& page = *FPages.back();
      const int r = PlaceParagraph(page, p, i);
      if ((r == 1 || r == 2) && !chain.Active && p.Attrs[paKeepWithNext]) {
        chain = {true, i, page.Index, page.ParInfoCount() - 1};
      }
      if (r == 2) {
        chainCheck(p);
        // With the run starting as entry 2 of page 3, a paragraph landing on page 4 sends the run
        // there too. A run at entry 0 already has its page from the top; moving it again would
        // never end.
        if (chain.Active && chain.Par != i && PageCount() == chain.Page + 2 && chain.Entry != 0)
          moveChain();
        else
          ++i;
        continue;
      }
      if (r == 1) {
        chainCheck(p);
        if (chain.Active && chain.Par != i && PageCount() == chain.Page + 2 && chain.Entry != 0) {
          moveChain();
          continue;
        }
      } else {
        // Nothing of p was placed, so it would open the next page apart from its run; the run
        // moves along unless p demands a page of its own.
        if (chain.Active && PageCount() == chain.Page + 1 && p.Attrs[paPageBreakBefore]) chain.Active = false;
        if (chain.Active && PageCount() == chain.Page + 1 && chain.Entry != 0) {
          moveChain();
          continue;
        }
      }
      // A new page.
      if (PageCount() > until && !chain.Active) break;
      if (page.ParInfos.empty() && r == 0 && !page.Full) {
        // Nothing fits even on an empty page (cannot happen: the first line always goes); avoid
        // building empty pages for ever.
        ++i;
        continue;
      }
      AppendPage();
      if (progress) FObserver->PaginationProgress(PageCount());
    }
  }
  if (PageCount() > 1 && FPages.back()->ParInfos.empty()) FPages.pop_back();
  if (PaginationComplete()) {
    FStates.Set(dsAllPagesBuilt, true);
    FStates.Set(dsPaginatedOnce, true);
    FStates.Set(dsRepaginating, false);
  } else {
    FStates.Set(dsAllPagesBuilt, false);
  }
  // A partial count only raises the hint: with hint 50 and 12 pages built it stays 50, and drops
  // to 12 only once pagination is complete.
  if ((FStates.Get(dsAllPagesBuilt) && PageCount() != PageCountHint) || PageCount() > PageCountHint)
    SetPageCountHint(PageCount());
}

void TDocument::PaginateAll() {
  if (!FStates.Get(dsAllPagesBuilt)) Paginate(PageCount(), INT32_MAX, PageCount());
}

TPage* TDocument::PageOfLine(TParagraph& paragraph, int32_t line) {
  if (!paragraph.LaidOut) LayOutParagraph(paragraph);
  TParLine& l = paragraph.GetLines(line);
  while (!l.Page && !FStates.Get(dsAllPagesBuilt)) {
    const int32_t before = PageCount();
    const int64_t built = FPagesBuilt;
    Paginate(before, before, before);
    if (FPagesBuilt == built) break;
    if (!paragraph.LaidOut) return nullptr;  // its lines were replaced meanwhile
  }
  return l.Page;
}

void TDocument::ClearLayout() {
  // Pages go first, as their destructor still writes to the paragraphs' lines.
  while (!FPages.empty()) {
    try {
      FPages.pop_back();
    } catch (...) {
    }
  }
  for (auto& par : FParagraphs) {
    try {
      par->SetLaidOut(false);
    } catch (...) {
    }
  }
  FStates.Set(dsAllPagesBuilt, false);
}

void TDocument::InvalidateAllParagraphs() {
  DeletePagesFrom(0);
  for (auto& par : FParagraphs) par->SetLaidOut(false);
}

void TDocument::SetPageCountHint(int32_t n) {
  if (n == PageCountHint) return;
  PageCountHint = n;
  TStateFlagGuard quiet(FStates, dsQuietScroll, true);
  FObserver->PageCountHintChanged();
  if (FStates.Get(dsPainting)) FStates.Set(dsPagesChangedInPaint, true);
}

bool TDocument::IdlePaginate() {
  if (FStates.Get(dsAllPagesBuilt)) return false;
  if (FStates.Get(dsPaginatedOnce) && PageCount() > 199) return false;
  const int32_t count = PageCount();
  Paginate(count, count + 2, count);
  return true;
}

void TDocument::LayoutTick(int32_t idleMs, bool viewBusy) {
  if (viewBusy) return;
  // Edits are laid out before pages are added, so a tick past 500 ms paginates with the new lines.
  if (idleMs >= 300 && FReformatter) FReformatter->ProcessQueue();
  if (idleMs >= 500) IdlePaginate();
}

void TDocument::ApplyLayoutChange(const TLayoutChange& change) {
  if (change.WholeDocument)
    DeletePagesFrom(0);
  else if (change.FirstParagraph != NONE)
    DeletePagesFrom(change.FirstPage == NONE ? 0 : change.FirstPage);
  if (!change.Empty()) FObserver->LayoutChanged(change);
}

// ---- positions ----

void TDocument::ResolvePos(TTextPos& p, bool force) {
  TStateFlagGuard tracking(FStates, dsTrackCaret, false);
  TParagraph& par = GetParagraphs(p.Paragraph);
  if (!par.LaidOut) LayOutParagraph(par);
  const int32_t offset = std::clamp(p.Offset, 0, par.Length());
  // The last line whose first position is at or before the offset; the end of the paragraph
  // (offset = length) is on the last line.
  auto it = std::upper_bound(par.Lines.begin(), par.Lines.end(), offset,
                             [](int32_t v, const std::unique_ptr<TParLine>& l) { return v < l->FirstPos; });
  int32_t k = std::max(static_cast<int32_t>(it - par.Lines.begin()) - 1, 0);
  if (k > 0 && offset == par.Lines[static_cast<size_t>(k)]->FirstPos && p.LineHint < k &&
      (force || !par.Lines[static_cast<size_t>(k - 1)]->EndsWithBreak()))
    --k;
  TParLine& line = *par.Lines[static_cast<size_t>(k)];
  p.Line = k;
  const int32_t at = std::clamp(offset - line.FirstPos, 0, line.Count);
  p.X = line.X(at);
  TPage* page = line.Page ? line.Page : PageOfLine(par, k);
  p.Page = page ? page->Index : NONE;
}

}  // namespace qm
