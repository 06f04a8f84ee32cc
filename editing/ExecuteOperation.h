// ExecuteOperation: the one way the program changes a document's content - builds an operation of
// a kind, performs it, shows the change and commits it to the undo history.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editing/Builders.h"
#include "editing/StyleListOperation.h"
#include "services/Attrs.h"
#include "engine/PageParams.h"
#include "engine/TextPos.h"
#include "base/FlexibleString.h"

namespace qm {

class TDocument;

enum TOperationKind : int {
  okChangePageSettings,     // PageParams
  okFormatParagraphs,       // Range, ParAttrs
  okFormatText,             // Range, CharAttrs
  okSetCharAttr,            // Range, CharAttrs (one slot)
  okStepCharAttr,           // Range, Slot, Delta
  okShrinkPageCount,
  okFormatTabs,             // DefaultTabWidth, TabTable
  okFormatParagraphsByDelta,// Range, Step
  okApplyStyle,             // Range, Style, WithChars
  okResetToStyle,           // Range, WithChars (characters or paragraphs)
  okInsertCharWithAttrs,    // Stream (attribute codes and one character), Flags
  okInsertText,             // Text, Flags
  okDelete,                 // Range, Flags
  okInsertFormattedText,    // Range, Stream, Flags
  okDragText,               // Range (source), Position (target), Flags
  okSortParagraphs,         // First, Last, Descending
  okFormatPicture,          // Position, ObjectFormat
  okChangeDefaultLanguage,  // Language
  okFormatStyleList,        // Range, StyleListInfo
  okUpdateStyle,            // the selection
  okKindCount
};

struct TOperationArgs {
  TTextRange Range;
  TTextPos Position;
  TCharAttrs CharAttrs = NoCharAttrs();
  TParAttrs ParAttrs = NoParAttrs();
  std::string Text;
  TFlexibleString Stream;
  int Flags = 0;
  int Slot = caSize;
  int32_t Delta = 0;
  TParStep Step = psIncreaseLeftIndent;
  int32_t Style = 0;
  bool WithChars = true;
  int32_t First = 0, Last = 0;
  bool Descending = false;
  TPageParams PageParams;
  int32_t Language = 0;
  int32_t DefaultTabWidth = 720, TabTable = NONE;
  TObjectFormat ObjectFormat;
  // Taken over by the operation.
  std::shared_ptr<std::unique_ptr<TFormatStyleListInfo>> StyleListInfo;
};

// The name id (message 3840 + id) the kind's operation gets.
int32_t OperationNameId(TOperationKind kind);
// True when an operation was committed (also in document state flag 45).
bool ExecuteOperation(TDocument& doc, TOperationKind kind, const TOperationArgs& args);

}  // namespace qm
