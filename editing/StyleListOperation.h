// Replacing a document's style list: the paragraphs of deleted and changed styles are restyled,
// those of styles that moved get their new index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editing/Operation.h"
#include "editing/SubOperation.h"
#include "engine/TextPos.h"
#include "engine/StyleList.h"

namespace qm {

struct TFormatStyleListInfo {
  std::unique_ptr<TStyleList> NewStyles;  // none when only a style is applied
  std::vector<int32_t> DeletedStyles;     // indexes in the current list
  std::vector<int32_t> ChangedStyles;     // indexes in the current list
  int32_t ApplyStyle = -1;                // applied to the range afterwards, -1 none
};

class TFormatStyleListOperation : public TSubOperation {
public:
  TFormatStyleListOperation(TDocument* doc, std::unique_ptr<TFormatStyleListInfo> info)
      : TSubOperation(doc), Info(std::move(info)) {}
  int64_t GetSize() const override;
  void Undo(TOperationResult& result) override;
  void Redo(TOperationResult& result) override;

  std::unique_ptr<TOperation> Nested;
  bool Performed = false;
  std::unique_ptr<TFormatStyleListInfo> Info;

private:
  void Exchange();
  void Restyle(TOperationResult& result, const TStyleList& old);
};

// Takes the selection's formatting into the style of the selected paragraphs.
TOperationResult UpdateStyle(TDocument& doc, TOperation* op);

// Installs the info's style list (when it has one) and applies its ApplyStyle to the range.
TOperationResult FormatStyleList(TDocument& doc, TOperation* op, const TTextRange& range,
                                 std::unique_ptr<TFormatStyleListInfo> info);

}  // namespace qm
