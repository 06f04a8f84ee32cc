// Page layout: placing laid-out lines on pages (forced breaks, page break before, keep with next,
// keep intact, widows and orphans), the change report of a re-layout and the reformatting queue.
// Pagination itself is TDocument::Paginate and its relatives (engine/Document.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "services/Attrs.h"

namespace qm {

class TDocument;
class TPage;
class TParagraph;

// Places the paragraph's next lines on the page: 0 nothing placed, 1 some lines placed (the
// paragraph goes on on a later page), 2 its remaining lines all placed.
int PlaceParagraph(TPage& page, TParagraph& paragraph, int32_t paragraphIndex);

// What a re-layout changed: where pagination must be redone (FirstParagraph NONE: the pages stay
// valid) and which lines must be painted again.
struct TLayoutChange {
  bool WholeDocument = false;
  int32_t FirstParagraph = NONE;
  int32_t FirstPage = NONE;
  struct TLineRef {
    int32_t Paragraph = 0;
    int32_t Line = 0;
  };
  std::vector<TLineRef> RepaintLines;

  bool Empty() const { return !WholeDocument && FirstParagraph == NONE && RepaintLines.empty(); }
  // The earlier first change; repaints added.
  void Merge(const TLayoutChange& other);
};

// Records paragraph pi as the first one changed, walked back over the "keep with next" paragraphs
// before it, with the page it starts on.
void SetFirstChanged(const TDocument& doc, TLayoutChange& change, int32_t pi);

class TParReformatingManager {
public:
  explicit TParReformatingManager(TDocument* document) : Document(document) {}

  // Adds a paragraph index unless queued already.
  void Enqueue(int32_t paragraphIndex);
  bool HasWork() const { return !Queue.empty(); }
  // Re-lays-out every queued paragraph, last queued first, and applies the merged change (through
  // the apply handler, by default TDocument::ApplyLayoutChange). Indexes that no longer name a
  // paragraph are skipped. False when there was nothing to do.
  bool ProcessQueue();
  // Lays the paragraph out again. When it is on a page and its lines keep their number and
  // heights, they keep their places and only the lines from hint - 1 on are reported for
  // repainting; otherwise its lines are dropped and the change reports where pagination is redone.
  void ReformatParagraph(int32_t paragraphIndex, int32_t lineHint, TLayoutChange& result);

  // Replaces the default application of the merged change (the operation manager's job).
  std::function<void(const TLayoutChange&)> ApplyHandler;

  std::vector<int32_t> Queue;
  TDocument* Document;
};

}  // namespace qm
