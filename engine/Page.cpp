/*
 * Keeps a page's two lists in step: the paragraph entries, and the lines that belong to them as
 * consecutive runs in the same order. Adding or removing an entry also sets or clears the lines'
 * pointer back to the page. The binary searches rely on document order, so entries must be
 * appended in that order and paragraph indexes be current. Lines are not owned and must outlive
 * the page, or be replaced in its list first, as the destructor writes to them.
 */
#include "engine/Page.h"

#include <algorithm>

#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "base/Errors.h"

namespace qm {

TPage::~TPage() {
  for (TParLine* line : Lines)
    if (line->Page == this) line->Page = nullptr;
}

const TParOnPageInfo& TPage::GetPParagraphInfos(int32_t i) const {
  if (i < 0 || i >= ParInfoCount()) RaiseIndexError("Paragraph info", i, ParInfoCount(), "GetPParagraphInfos", "TPage");
  return ParInfos[static_cast<size_t>(i)];
}

TParLine& TPage::GetPageLines(int32_t i) const {
  if (i < 0 || i >= LineCount()) RaiseIndexError("Page line", i, LineCount(), "GetPageLines", "TPage");
  return *Lines[static_cast<size_t>(i)];
}

// Swaps the pointer only; the caller sets the new line's Page.
void TPage::SetPageLines(int32_t i, TParLine* line) {
  if (i < 0 || i >= LineCount()) RaiseIndexError("Page line", i, LineCount(), "SetPageLines", "TPage");
  Lines[static_cast<size_t>(i)] = line;
}

int32_t TPage::FindParInfo(int32_t paragraphIndex) const {
  auto it = std::lower_bound(ParInfos.begin(), ParInfos.end(), paragraphIndex,
                             [](const TParOnPageInfo& e, int32_t v) { return e.Paragraph->Index < v; });
  if (it == ParInfos.end() || it->Paragraph->Index != paragraphIndex) return -1;
  return static_cast<int32_t>(it - ParInfos.begin());
}

void TPage::AddParagraphLines(TParagraph& paragraph, int32_t first, int32_t last) {
  TParOnPageInfo info;
  info.Paragraph = &paragraph;
  info.FirstLine = first;
  info.LastLine = last;
  int64_t total = 0;
  for (int32_t h = first; h <= last; ++h) {
    TParLine& line = paragraph.GetLines(h);
    total += line.Height;
    line.Page = this;
    Lines.push_back(&line);
  }
  // A plain sum of line heights; PlaceParagraph overwrites it with the height really used and also
  // raises UsedHeight, which is not touched here.
  info.TotalHeight = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  ParInfos.push_back(info);
}

void TPage::RemoveParInfo(int32_t i) {
  const TParOnPageInfo info = GetPParagraphInfos(i);
  UsedHeight -= info.TotalHeight;
  // The entry's lines are a contiguous run of Lines.
  int32_t start = 0;
  for (int32_t k = 0; k < i; ++k) start += ParInfos[static_cast<size_t>(k)].LastLine - ParInfos[static_cast<size_t>(k)].FirstLine + 1;
  const int32_t n = info.LastLine - info.FirstLine + 1;
  for (int32_t k = start + n - 1; k >= start; --k) {
    TParLine* line = Lines[static_cast<size_t>(k)];
    if (line->Page == this) line->Page = nullptr;
  }
  Lines.erase(Lines.begin() + start, Lines.begin() + start + n);
  ParInfos.erase(ParInfos.begin() + i);
}

void TPage::RemoveParInfosFrom(int32_t i) {
  // Backwards, so that the indexes still to be removed stay valid.
  for (int32_t k = ParInfoCount() - 1; k >= i; --k) RemoveParInfo(k);
}

int32_t TPage::IndexOfLine(const TParLine& line) const {
  const int32_t par = line.Paragraph->Index;
  const int32_t idx = line.IndexInParagraph();
  auto it = std::lower_bound(Lines.begin(), Lines.end(), &line, [&](const TParLine* a, const TParLine*) {
    const int32_t ap = a->Paragraph->Index;
    return ap < par || (ap == par && a->IndexInParagraph() < idx);
  });
  if (it == Lines.end() || *it != &line) RaiseInternalError("Line is not on its page", "TParLine.GetLineNrOnPage");
  return static_cast<int32_t>(it - Lines.begin());
}

}  // namespace qm
