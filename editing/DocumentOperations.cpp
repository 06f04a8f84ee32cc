/*
 * Changes to the document as a whole, each able to reverse itself: Undo and Redo both run Toggle,
 * which must leave the object holding what the next run needs. Page parameters, default language,
 * tab width and object format are exchanged with the document's values. The sort and the tab
 * tables do their real work on the first run, marked by Performed, and replay the recorded changes
 * after that.
 */
#include "editing/DocumentOperations.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <string>

#include "editing/ContentEdit.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "platform/CodePages.h"
#include "base/QuickList.h"

namespace qm {

namespace {

// Collation keys of the system's default locale; case and accents count, punctuation too.
class TSortKeys {
public:
  TSortKeys() {
    UErrorCode status = U_ZERO_ERROR;
    FCollator = ucol_open("", &status);
    // Key then falls back to the raw bytes. One object serves a whole sort, so the two kinds of
    // key are not mixed.
    if (U_FAILURE(status)) FCollator = nullptr;
  }
  ~TSortKeys() {
    if (FCollator) ucol_close(FCollator);
  }
  TSortKeys(const TSortKeys&) = delete;
  TSortKeys& operator=(const TSortKeys&) = delete;

  // Turns the code-page bytes into UTF-16 and that into a binary sort key, so that a plain byte
  // comparison of two keys gives the locale's order.
  std::string Key(const TFlexibleString& plain) {
    const auto& table = CodePageToUnicode(AnsiCodePage());
    FText.clear();
    for (size_t i = 0; i < plain.Length(); ++i) {
      const char32_t c = table[plain[i]];
      // Characters above the basic plane need a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
      // which gives 0xD83D and 0xDE00.
      if (c >= 0x10000) {
        FText.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
        FText.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        FText.push_back(static_cast<UChar>(c));
      }
    }
    if (!FCollator) return std::string(plain.View());
    // A first guess: 10 units get 56 bytes. If the key needs more, ucol_getSortKey returns the
    // full length, the buffer grows to it and the second pass fits. A return of 0 signals an error
    // and yields an empty key.
    std::string key(FText.size() * 4 + 16, '\0');
    for (;;) {
      const int32_t n = ucol_getSortKey(FCollator, FText.data(), static_cast<int32_t>(FText.size()),
                                        reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
      if (n <= static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(std::max(n - 1, 0)));  // without the closing zero
        return key;
      }
      key.resize(static_cast<size_t>(n));
    }
  }

private:
  UCollator* FCollator = nullptr;
  std::u16string FText;
};

}  // namespace

int64_t TSortParsOperation::GetSize() const {
  return static_cast<int64_t>(sizeof(*this) + sizeof(Swaps) + 4 * Swaps.size());
}

void TSortParsOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  TDocument& doc = *Document;
  // Pages refer to paragraphs by place: they go before anything moves.
  doc.DeletePagesFrom(0);
  // Swaps was already put in replay order by the previous run, so it is walked forwards for undo
  // and redo alike.
  if (Performed) {
    for (size_t i = 0; i + 1 < Swaps.size(); i += 2) doc.SwapParagraphs(Swaps[i], Swaps[i + 1]);
  } else {
    const int32_t first = std::clamp(FirstParagraph, 0, doc.ParagraphCount() - 1);
    // Clamped against first, so the range holds at least one paragraph.
    const int32_t last = std::clamp(LastParagraph, first, doc.ParagraphCount() - 1);
    TSortKeys collation;
    std::vector<std::string> keys;
    std::vector<int32_t> lengths;
    keys.reserve(static_cast<size_t>(last - first + 1));
    for (int32_t i = first; i <= last; ++i) {
      keys.push_back(collation.Key(doc.GetParagraphs(i).PlainText));
      lengths.push_back(doc.GetParagraphs(i).Length());
    }
    auto at = [first](int i) { return static_cast<size_t>(i - first); };
    QuickSort(
        first, last,
        [&](int a, int b) {
          int c = keys[at(a)].compare(keys[at(b)]);
          c = c < 0 ? -1 : (c > 0 ? 1 : 0);
          // Equal keys go by length, shorter first; Descending turns this order round as well.
          if (c == 0) c = lengths[at(a)] < lengths[at(b)] ? -1 : (lengths[at(a)] > lengths[at(b)] ? 1 : 0);
          return Descending ? -c : c;
        },
        [&](int a, int b) {
          // Keys and lengths are computed once and must move with their paragraphs, or later
          // comparisons would judge the wrong ones.
          std::swap(keys[at(a)], keys[at(b)]);
          std::swap(lengths[at(a)], lengths[at(b)]);
          doc.SwapParagraphs(a, b);
          Swaps.push_back(a);
          Swaps.push_back(b);
          const int32_t low = std::min(a, b);
          if (FirstChanged == NONE || low < FirstChanged) FirstChanged = low;
        });
    Performed = true;
  }
  // The next execution replays the exchanges backwards.
  std::vector<int32_t> reversed;
  // The pairs change order but stay intact: 1,4,2,3 becomes 2,3,1,4. Exchanging the same two
  // paragraphs again puts them back, so this is enough to reverse the sort.
  reversed.reserve(Swaps.size());
  for (size_t i = Swaps.size(); i >= 2; i -= 2) {
    reversed.push_back(Swaps[i - 2]);
    reversed.push_back(Swaps[i - 1]);
  }
  Swaps.swap(reversed);
  if (!Swaps.empty()) result.WholeDocument = true;
}

void TChangePageParamsOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  TDocument& doc = *Document;
  TStateFlagGuard tracking(doc.States(), dsTrackCaret, false);
  // Copied before SetPageParams overwrites it; the copy is what the next run puts back.
  const TPageParams old = doc.PageParams;
  doc.SetPageParams(PageParams, true);
  PageParams = old;
  doc.TabManager.InvalidateEffective();
  doc.Observer().PageCountHintChanged();
  result.WholeDocument = true;
}

void TChangeDefLangOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  // Exchanges only the default; the language of existing text is changed by a separate formatting
  // step in ChangeDefaultLanguage.
  std::swap(Language, Document->DefaultLanguage);
}

int64_t TFormatTabsOperation::GetSize() const {
  return static_cast<int64_t>(sizeof(*this)) + (Nested ? Nested->GetSize() : 0);
}

void TFormatTabsOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  TDocument& doc = *Document;
  if (doc.TabManager.DefaultTabWidth != DefaultTabWidth) {
    std::swap(doc.TabManager.DefaultTabWidth, DefaultTabWidth);
    doc.TabManager.InvalidateEffective();
    // Recorded before the layout is dropped, since the page of the first change is taken from it.
    SetFirstChanged(doc, result, 0);
    doc.InvalidateAllParagraphs();
  }
  if (Performed) {
    if (Nested) {
      TOperationResult r;
      Nested->Redo(r);  // a paragraph-attribute exchange: redoing it again reverses it
      result.MergeLayout(r);
    }
  } else {
    if (TabTable != NONE) {
      // Nested keeps the paragraphs' former tables for later runs. If no paragraph changed it is
      // released, which tells FormatTabs that this part needs no step.
      Nested = std::make_unique<TOperation>(&doc, 0);
      TParAttrs attrs = NoParAttrs();
      attrs[paTabTable] = TabTable;
      TOperationResult r = FormatParagraphs(doc, Nested.get(), Range, attrs);
      result.MergeLayout(r);
      if (Nested->IsEmpty()) Nested.reset();
    }
    Performed = true;
  }
}

void TFormatObjectOperation::Toggle(TOperationResult& result) {
  result = TOperationResult{};
  TDocument& doc = *Document;
  // Object numbers start at 1 and 0 means none, so object 3 is Embedded[2].
  if (DocObject == 0 || DocObject > doc.Embedded.size()) return;
  TEmbeddedData& e = doc.Embedded[DocObject - 1];
  TObjectFormat now{e.GoalWidth, e.GoalHeight, e.ScaleX, e.ScaleY};
  e.GoalWidth = ObjectFormat.GoalWidth;
  e.GoalHeight = ObjectFormat.GoalHeight;
  e.ScaleX = ObjectFormat.ScaleX;
  e.ScaleY = ObjectFormat.ScaleY;
  ObjectFormat = now;
  // The paragraph serves only the layout; the format has been exchanged even if the index is out
  // of range.
  if (Paragraph >= 0 && Paragraph < doc.ParagraphCount()) RelayoutParagraph(doc, Paragraph, 0, result);
}

}  // namespace qm
