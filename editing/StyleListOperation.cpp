/*
 * Replaces a document's style list as one undoable step. UpdateStyle edits a copy of the list and
 * hands it to FormatStyleList, which performs the operation that swaps the copy in. The first Redo
 * then walks the paragraphs and records their restyling in a nested operation; later steps replay
 * that record. Paragraphs store style indexes, so the installed list and the paragraphs' indexes
 * have to change together and in matching order.
 */
#include "editing/StyleListOperation.h"

#include <algorithm>

#include "editing/Builders.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "services/FontManager.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

int64_t TFormatStyleListOperation::GetSize() const {
  int64_t size = static_cast<int64_t>(sizeof(*this)) + (Nested ? Nested->GetSize() : 0);
  if (Info) {
    size += static_cast<int64_t>(sizeof(*Info) + 4 * (Info->DeletedStyles.size() + Info->ChangedStyles.size()));
    if (Info->NewStyles) size += Info->NewStyles->GetSize();
  }
  return size;
}

void TFormatStyleListOperation::Exchange() {
  // The info holds whichever list is not installed, so the same swap serves both directions.
  if (Info && Info->NewStyles) std::swap(Document->Styles, Info->NewStyles);
  Document->Observer().StyleListChanged();
}

void TFormatStyleListOperation::Redo(TOperationResult& result) {
  result = TOperationResult{};
  Exchange();
  // From the second time on the recorded changes are replayed, so Restyle's mapping is worked out
  // just once.
  if (Performed) {
    if (Nested) {
      TOperationResult r;
      Nested->Redo(r);
      result.MergeLayout(r);
    }
    return;
  }
  Nested = std::make_unique<TOperation>(Document, 0);
  if (Info && Info->NewStyles) Restyle(result, *Info->NewStyles);  // the old list is the info's now
  if (Nested->IsEmpty()) Nested.reset();
  Performed = true;
}

void TFormatStyleListOperation::Undo(TOperationResult& result) {
  result = TOperationResult{};
  // The nested changes were made with the new list installed, so they are undone before the old
  // list comes back.
  if (Nested) {
    TOperationResult r;
    Nested->Undo(r);
    result.MergeLayout(r);
  }
  Exchange();
}

void TFormatStyleListOperation::Restyle(TOperationResult& result, const TStyleList& old) {
  TDocument& doc = *Document;
  const TStyleList& now = *doc.Styles;
  const int32_t n = old.Count();
  std::vector<int32_t> newIndex(static_cast<size_t>(n));
  std::vector<bool> restyle(static_cast<size_t>(n), false), deleted(static_cast<size_t>(n), false);
  for (int32_t d : Info->DeletedStyles)
    if (d >= 0 && d < n) deleted[static_cast<size_t>(d)] = true;
  for (int32_t c : Info->ChangedStyles)
    if (c >= 0 && c < n) restyle[static_cast<size_t>(c)] = true;
  // Survivors close up over the deleted entries: with style 1 of four deleted, 0 stays 0, 2
  // becomes 1 and 3 becomes 2.
  int32_t shift = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (deleted[static_cast<size_t>(i)]) {
      ++shift;
      continue;
    }
    newIndex[static_cast<size_t>(i)] = i - shift;
  }
  // A second pass, because a base style may stand behind the style built on it and its new index
  // must be known already. A deleted style maps to its namesake in the new list, else to its first
  // surviving base, else to 0.
  for (int32_t i = 0; i < n; ++i) {
    if (!deleted[static_cast<size_t>(i)]) continue;
    int32_t target = now.FindByName(old.GetStyles(i).Name);
    if (target < 0)
      for (int32_t b : old.BaseChain(i))
        if (b >= 0 && b < n && !deleted[static_cast<size_t>(b)]) {
          target = newIndex[static_cast<size_t>(b)];
          break;
        }
    newIndex[static_cast<size_t>(i)] = target >= 0 && now.IsStyle(target) ? target : 0;
    restyle[static_cast<size_t>(i)] = true;
  }
  int32_t i = 0;
  const int32_t count = doc.ParagraphCount();
  while (i < count) {
    const int32_t s = doc.GetParagraphs(i).Attrs[paStyle];
    const bool known = s >= 0 && s < n;
    const int32_t target = known ? newIndex[static_cast<size_t>(s)] : 0;
    const bool again = known ? restyle[static_cast<size_t>(s)] : true;
    // Neighbours with the same target and the same restyle flag form one run, so a single
    // ApplyStyle covers them. A style index outside the old list counts as target 0, restyled.
    int32_t j = i;
    while (j + 1 < count) {
      const int32_t t = doc.GetParagraphs(j + 1).Attrs[paStyle];
      const bool tk = t >= 0 && t < n;
      if ((tk ? newIndex[static_cast<size_t>(t)] : 0) != target || (tk ? restyle[static_cast<size_t>(t)] : true) != again)
        break;
      ++j;
    }
    if (again || target != s) {
      const TTextRange range(TTextPos(i, 0), TTextPos(j, doc.GetParagraphs(j).Length()));
      TOperationResult r = ApplyStyle(doc, Nested.get(), range, target, again);
      result.MergeLayout(r);
    }
    i = j + 1;
  }
}

TOperationResult FormatStyleList(TDocument& doc, TOperation* op, const TTextRange& range,
                                 std::unique_ptr<TFormatStyleListInfo> info) {
  TOperationResult result = KeepSelectionResult(doc);
  if (!info) return result;
  // Read now, because info is moved into the operation below.
  const int32_t apply = info->ApplyStyle;
  if (info->NewStyles) {
    info->NewStyles->Document = &doc;
    info->NewStyles->TabManager = &doc.TabManager;
    PerformSub(op, std::make_unique<TFormatStyleListOperation>(&doc, std::move(info)), result);
  }
  if (apply != -1) {
    TOperationResult r = ApplyStyle(doc, op, range, apply, true);
    result.MergeLayout(r);
  }
  return result;
}

}  // namespace qm

namespace qm {

namespace {

// Without a font manager, or for an index it does not hold, the index itself stands for the font.
int32_t FontNumberOf(int32_t font) {
  const TFontManager* fonts = TFontManager::Instance();
  if (!fonts || font < 0 || font >= fonts->RegisteredFontCount()) return font;
  return fonts->GetRegisteredFonts(font).FontNumber;
}

}  // namespace

TOperationResult UpdateStyle(TDocument& doc, TOperation* op) {
  TOperationResult result = KeepSelectionResult(doc);
  const int32_t style = doc.SelParAttrs[paStyle];
  if (!doc.Styles->IsStyle(style)) {
    ShowInformation(FormatMsg(2685, Msg(3840 + 435)));
    return result;
  }
  TCharAttrs ca;
  TParAttrs pa;
  doc.Styles->GetStyles(style).ResolveAttrs(ca, pa);
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc, &doc.TabManager);
  // The edits go into a copy; the document's own list stays as it is until the operation swaps it
  // out.
  info->NewStyles->Assign(*doc.Styles);
  TStyle& updated = info->NewStyles->GetStyles(style);
  bool changed = false;
  for (int s = 0; s < paCount; ++s) {
    const int32_t v = doc.SelParAttrs[s];
    // Values that are NONE or equal to what the style already resolves to are skipped, so
    // inherited attributes are not written into the style as its own.
    if (s == paStyle || s == paTabTable || v == NONE || v == pa[s]) continue;
    updated.ParAttrs[s] = v;
    changed = true;
  }
  for (int s = 0; s < caCount; ++s) {
    const int32_t v = doc.SelCharAttrs[s];
    if (s == caScript || s == caLanguage || v == NONE || v == ca[s]) continue;
    // Two registered fonts with the same FontNumber count as the same font and leave the style's
    // font alone.
    if (s == caFont && ca[s] != NONE && FontNumberOf(v) == FontNumberOf(ca[s])) continue;
    updated.CharAttrs[s] = v;
    changed = true;
  }
  if (!changed) return result;
  info->ChangedStyles.push_back(style);
  const TTextRange range = doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
  TOperationResult r = FormatStyleList(doc, op, range, std::move(info));
  result.MergeLayout(r);
  return result;
}

}  // namespace qm
