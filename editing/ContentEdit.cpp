/*
 * Works on a paragraph's content bytes, where plain characters take one byte and codes start with
 * a zero byte and take CodeSize, and on the layout that depends on them. Sub-operations find a
 * byte offset here, change the content, then have the paragraph laid out again, with the first
 * change merged into the operation's result.
 */
#include "editing/ContentEdit.h"

#include <algorithm>

#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/PageLayout.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"

namespace qm {

// Steps one past the item before pos instead of looking up pos itself, since attribute codes may
// lie between the two. For pos 3 the item at 2 is found at o; a plain byte gives o + 1, a code o +
// CodeSize.
size_t InsertionOffset(const TParagraph& par, int32_t pos) {
  const uint8_t* d = par.Content.Data();
  const size_t n = par.Content.Length();
  if (pos <= 0) return ContentOffset(d, n, 0);
  const size_t o = ContentOffset(d, n, static_cast<size_t>(pos - 1));
  // A position behind the last item appends.
  if (o >= n) return n;
  return d[o] == 0 ? std::min(o + CodeSize, n) : o + 1;
}

TCharAttrs StateAtByte(const TFlexibleString& content, size_t byteOffset) {
  TCharAttrs a = ProgramDefaultCharAttrs();
  TContentWalker w(content.Data(), std::min(byteOffset, content.Length()));
  TContentItem it;
  while (w.Next(it))
    if (it.IsCode && IsAttrCode(it.Code.Code)) a[it.Code.Code] = it.Code.Value;
  return a;
}

void SetFirstChanged(TDocument& doc, TOperationResult& result, int32_t pi) {
  if (TOperationManager* m = OperationManagerOf(doc)) {
    m->SetFirstChanged(result, pi);
    return;
  }
  // Without a manager the page is unknown, so page 0 stands for it; the clamp lets pi be one past
  // the last paragraph after a removal.
  TOperationResult r;
  r.FirstParagraph = std::clamp(pi, 0, doc.ParagraphCount() - 1);
  r.FirstPage = 0;
  result.MergeLayout(r);
}

void InvalidateParagraph(TDocument& doc, int32_t pi, TOperationResult& result) {
  SetFirstChanged(doc, result, pi);
  TParagraph& p = doc.GetParagraphs(pi);
  p.Normalized = false;
  p.SetLaidOut(false);
}

void RelayoutParagraph(TDocument& doc, int32_t pi, int32_t offset, TOperationResult& result) {
  TParagraph& p = doc.GetParagraphs(pi);
  TParReformatingManager* reformatter = doc.Reformatter();
  if (!reformatter || !p.LaidOut || p.LineCount() == 0 || !p.Lines.front()->Page) {
    InvalidateParagraph(doc, pi, result);
    return;
  }
  int32_t line = 0;
  while (line + 1 < p.LineCount() && p.Lines[static_cast<size_t>(line + 1)]->FirstPos <= offset) ++line;
  TLayoutChange change;
  reformatter->ReformatParagraph(pi, line, change);
  if (change.FirstParagraph != NONE) {
    TOperationResult r;
    r.FirstParagraph = change.FirstParagraph;
    r.FirstPage = change.FirstPage;
    result.MergeLayout(r);
  }
  if (TOperationManager* m = OperationManagerOf(doc))
    for (const auto& l : change.RepaintLines) m->AddLineRepaint(l.Paragraph, l.Line);
}

void SanitizeParAttrs(const TDocument& doc, TParAttrs& attrs) {
  const TParAttrs& def = ProgramDefaultParAttrs();
  // Defaults go in first, so the index checks below do not meet an unset slot. A tab table of -1
  // means none and is kept.
  for (int s = 0; s < paCount; ++s)
    if (attrs[s] == NONE) attrs[s] = def[s];
  if (!doc.Styles->IsStyle(attrs[paStyle])) attrs[paStyle] = 0;
  if (attrs[paTabTable] != -1 && !doc.TabManager.IsTable(attrs[paTabTable])) attrs[paTabTable] = -1;
}

}  // namespace qm
