// Inserting a picture at the caret as one undoable operation.
#pragma once

#include "engine/EmbeddedData.h"

namespace qm {

class TDocument;

// The operation name "insert picture" (message 3840 + 260).
inline constexpr int32_t kInsertPictureNameId = 260;

// Puts the picture at the caret, replacing the selection, as one "insert picture" operation; the
// picture joins the document's objects. False (the document and its objects unchanged) when
// nothing was inserted.
bool InsertPicture(TDocument& doc, TEmbeddedData picture);

}  // namespace qm
