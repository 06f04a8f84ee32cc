/*
 * Adds the picture to the document's embedded objects, runs a formatted-text insertion whose
 * stream is a single picture code, and takes the object back out if that throws or inserts
 * nothing.
 */
#include "editing/InsertPicture.h"

#include <utility>

#include "editing/ExecuteOperation.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"

namespace qm {

bool InsertPicture(TDocument& doc, TEmbeddedData picture) {
  picture.Loaded.reset();
  const size_t count = doc.Embedded.size();
  doc.Embedded.push_back(std::move(picture));
  // Undo takes the code out and leaves the object, so redo finds it again.
  const auto undoObject = [&] {
    if (doc.Embedded.size() > count) doc.Embedded.resize(count);
    doc.NameOverride = -1;
  };
  TOperationArgs args;
  args.Range = doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
  // Codes number objects from one: with 3 objects present the new one is 4.
  AppendCode(args.Stream, fcPicture, static_cast<int32_t>(count + 1));
  doc.NameOverride = kInsertPictureNameId;
  bool done;
  try {
    done = ExecuteOperation(doc, okInsertFormattedText, args);
  } catch (...) {
    undoObject();
    throw;
  }
  if (!done) undoObject();
  doc.NameOverride = -1;
  if (done) CompressLargeMetafiles(doc.Embedded);
  return done;
}

}  // namespace qm
