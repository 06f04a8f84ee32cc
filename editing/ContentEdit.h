// Content-stream helpers shared by the sub-operations: where an insertion goes, the attributes
// in force at a byte offset, and re-laying out a paragraph after a change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editing/OperationResult.h"
#include "services/Attrs.h"
#include "base/FlexibleString.h"

namespace qm {

class TDocument;
class TParagraph;

// Byte offset where text inserted at position pos goes: behind the item before it (so it takes
// that item's attributes), or behind the leading attribute codes at position 0.
size_t InsertionOffset(const TParagraph& par, int32_t pos);
// The attributes in force at a byte offset (every attribute code before it applied).
TCharAttrs StateAtByte(const TFlexibleString& content, size_t byteOffset);
// Re-lays-out a changed paragraph when it is on a page (the lines that only changed are queued for
// repainting), else drops its layout and records it as the first change.
void RelayoutParagraph(TDocument& doc, int32_t pi, int32_t offset, TOperationResult& result);
// Drops a paragraph's layout after recording it as the first change (the page is taken first).
void InvalidateParagraph(TDocument& doc, int32_t pi, TOperationResult& result);
// Records paragraph pi as the first change (also without an operation manager).
void SetFirstChanged(TDocument& doc, TOperationResult& result, int32_t pi);
// Paragraph attributes from outside: indexes that name nothing are reset.
void SanitizeParAttrs(const TDocument& doc, TParAttrs& attrs);

}  // namespace qm
