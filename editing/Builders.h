// The editing routines behind the operation kinds: each checks its arguments, performs
// sub-operations, adds them to the operation (when one is given) and reports the change.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "editing/OperationResult.h"
#include "services/Attrs.h"
#include "engine/PageParams.h"
#include "engine/TextPos.h"
#include "base/FlexibleString.h"

namespace qm {

class TDocument;
class TOperation;
class TSubOperation;

// InsertStream / DeleteRange / MoveText / InsertText flags.
enum : int {
  ifHasRestoringCodes = 1,  // the stream already ends with codes restoring the attributes
  ifSelect = 2,             // select the inserted (or moved) text
  ifKeepObjects = 4,        // objects in the stream stay the caller's
  dfKeepFirstAttrs = 8,     // a join keeps the last paragraph's attributes
  ifSmartSpacing = 16,      // adjust spaces at the joins
  dfWholeTrailing = 32,     // a range to the end from a paragraph start removes whole paragraphs
  ifOverwrite = 64,         // typing replaces the next character
  ifUnicode = 128           // the text is one character in UTF-8, typed in a font that holds it
};

// Performs a sub-operation (its first Redo), merges its layout report and adds it to op.
void PerformSub(TOperation* op, std::unique_ptr<TSubOperation> sub, TOperationResult& result);

TOperationResult InsertStream(TDocument& doc, TOperation* op, const TFlexibleString& stream, const TTextPos& at,
                              int flags, int32_t paragraphBreaks);
// Typed or pasted plain text (Windows-1252) at the caret or over the selection.
TOperationResult InsertText(TDocument& doc, TOperation* op, std::string_view text, int flags);
// Replaces a range by an insertion stream.
TOperationResult InsertFormattedText(TDocument& doc, TOperation* op, const TTextRange& range,
                                     const TFlexibleString& stream, int flags);
TOperationResult DeleteRange(TDocument& doc, TOperation* op, TTextPos start, TTextPos end, int flags);
TOperationResult MoveText(TDocument& doc, TOperation* op, TTextRange source, TTextPos target, int flags);
// Smart spacing at a join position: returns the change in positions before `at` (+1 inserted,
// -n removed) so callers can shift positions behind it.
int32_t SmartSpaceAt(TDocument& doc, TOperation* op, TTextPos at, TOperationResult& result);

TOperationResult FormatText(TDocument& doc, TOperation* op, TTextRange range, const TCharAttrs& attrs);
// slot caSize, caExpansion or caVertOffset; see the step commands.
TOperationResult StepCharAttr(TDocument& doc, TOperation* op, const TTextRange& range, int slot, int32_t delta);
TOperationResult FormatParagraphs(TDocument& doc, TOperation* op, const TTextRange& range, const TParAttrs& attrs);

enum TParStep : int {
  psIncreaseLeftIndent,
  psDecreaseLeftIndent,
  psIncreaseFirstOutdent,
  psDecreaseFirstOutdent,
  psBulletOn,
  psBulletOff
};
TOperationResult StepParagraphAttrs(TDocument& doc, TOperation* op, const TTextRange& range, TParStep step);
TOperationResult ApplyStyle(TDocument& doc, TOperation* op, TTextRange range, int32_t style, bool withChars);
TOperationResult ResetToStyle(TDocument& doc, TOperation* op, const TTextRange& range, bool characters);
TOperationResult FormatTabs(TDocument& doc, TOperation* op, int32_t defaultTabWidth, int32_t tabTable);
TOperationResult SortParagraphs(TDocument& doc, TOperation* op, int32_t first, int32_t last, bool descending);
TOperationResult ChangePageParams(TDocument& doc, TOperation* op, const TPageParams& params);
TOperationResult ChangeDefaultLanguage(TDocument& doc, TOperation* op, int32_t language);
// Object format: goal width and height (twips), horizontal and vertical scale (percent).
struct TObjectFormat {
  int32_t GoalWidth = 0, GoalHeight = 0, ScaleX = 100, ScaleY = 100;
  bool operator==(const TObjectFormat&) const = default;
};
TOperationResult FormatObject(TDocument& doc, TOperation* op, const TTextPos& at, const TObjectFormat& format);
TOperationResult ShrinkPageCount(TDocument& doc, TOperation* op);

// The result that keeps the document's selection and caret.
TOperationResult KeepSelectionResult(const TDocument& doc);

}  // namespace qm
