// Sub-operations on the document as a whole: paragraph sort, page parameters, default language,
// default tab width with tab tables, and the format of a picture or object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editing/Builders.h"
#include "editing/Operation.h"
#include "editing/SubOperation.h"
#include "engine/PageParams.h"
#include "engine/TextPos.h"

namespace qm {

// Sorts paragraphs First..Last by their plain text; the exchanges are kept and replayed backwards
// by the next execution.
class TSortParsOperation : public TSubOperation {
public:
  TSortParsOperation(TDocument* doc, int32_t first, int32_t last, bool descending)
      : TSubOperation(doc), FirstParagraph(first), LastParagraph(last), Descending(descending) {}
  int64_t GetSize() const override;
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }

  int32_t FirstChanged = NONE;
  std::vector<int32_t> Swaps;  // pairs of paragraph indexes
  int32_t FirstParagraph, LastParagraph;
  bool Descending;
  bool Performed = false;

private:
  void Toggle(TOperationResult& result);
};

class TChangePageParamsOperation : public TSubOperation {
public:
  TChangePageParamsOperation(TDocument* doc, const TPageParams& params) : TSubOperation(doc), PageParams(params) {}
  int64_t GetSize() const override { return sizeof(*this); }
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }
  TPageParams PageParams;

private:
  void Toggle(TOperationResult& result);
};

class TChangeDefLangOperation : public TSubOperation {
public:
  TChangeDefLangOperation(TDocument* doc, int32_t language) : TSubOperation(doc), Language(language) {}
  int64_t GetSize() const override { return sizeof(*this); }
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }
  int32_t Language;

private:
  void Toggle(TOperationResult& result);
};

// Exchanges the default tab width with the document's and gives the range's paragraphs a tab table.
class TFormatTabsOperation : public TSubOperation {
public:
  TFormatTabsOperation(TDocument* doc, int32_t defaultTabWidth, int32_t tabTable, const TTextRange& range)
      : TSubOperation(doc), DefaultTabWidth(defaultTabWidth), TabTable(tabTable), Range(range) {}
  int64_t GetSize() const override;
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }

  std::unique_ptr<TOperation> Nested;
  bool Performed = false;
  int32_t DefaultTabWidth;
  int32_t TabTable;
  TTextRange Range;

private:
  void Toggle(TOperationResult& result);
};

class TFormatObjectOperation : public TSubOperation {
public:
  TFormatObjectOperation(TDocument* doc, uint32_t object, const TObjectFormat& format, int32_t paragraph)
      : TSubOperation(doc), DocObject(object), ObjectFormat(format), Paragraph(paragraph) {}
  int64_t GetSize() const override { return 2 * static_cast<int64_t>(sizeof(*this)); }
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }
  uint32_t DocObject;
  TObjectFormat ObjectFormat;
  int32_t Paragraph;

private:
  void Toggle(TOperationResult& result);
};

}  // namespace qm
