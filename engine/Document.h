// TDocument: one open document - its paragraphs, page parameters, information, selection,
// caret and state flags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/Attrs.h"
#include "engine/DocumentInfo.h"
#include "engine/EmbeddedData.h"
#include "engine/PageLayout.h"
#include "engine/PageParams.h"
#include "engine/Paragraph.h"
#include "engine/StateFlags.h"
#include "engine/TextPos.h"
#include "engine/StyleList.h"
#include "engine/TabManager.h"

namespace qm {

// What a higher layer keeps in a document (its undo history, see editing/OperationManager.h):
// destroyed first, with the document.
class TDocumentPart {
public:
  virtual ~TDocumentPart() = default;
};

class TPage;
class TParLine;
struct TDocStatistics;

// What the document tells its view. Every call defaults to doing nothing.
class IDocumentObserver {
public:
  virtual ~IDocumentObserver() = default;
  // A part of the text must be painted again (selection changes).
  virtual void RepaintRange(const TTextRange& range) { (void)range; }
  // The selection changed; toolbar and status bar follow.
  virtual void SelectionChanged() {}
  // The caret was placed; flags as given to SetCaret.
  virtual void CaretMoved(int flags) { (void)flags; }
  // Pagination built another page ("Creating pages: %d" in the status bar).
  virtual void PaginationProgress(int32_t pageCount) { (void)pageCount; }
  // PageCountHint changed: page grid and extent follow.
  virtual void PageCountHintChanged() {}
  // A re-layout changed lines or pages that must be painted again.
  virtual void LayoutChanged(const TLayoutChange& change) { (void)change; }
  // Undo, redo or a commit changed what the edit commands may do (menus and toolbars follow).
  virtual void CommandStatesChanged() {}
  // The document's style list was replaced (the style box follows).
  virtual void StyleListChanged() {}
};

// Receives the texts of checks made while a document is destroyed (they cannot be raised).
// By default they go to standard error.
using TDiagnosticReporter = std::function<void(const std::string& text)>;
void SetDiagnosticReporter(TDiagnosticReporter reporter);

// Adapts typing attributes to the active input language; unchanged while none is installed.
using TInputLanguageAdapter = std::function<TCharAttrs(const TCharAttrs& attrs)>;
void SetInputLanguageAdapter(TInputLanguageAdapter adapter);

// SetSelection flags.
enum : int {
  sfNoNotify = 1,      // do not tell toolbar and status bar
  sfRepaintWhole = 2   // repaint the whole new selection (the old one counts as empty)
};

class TDocument {
public:
  // A headless document has no view, undo or reformatting.
  explicit TDocument(bool headless = false);
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  // Set-up of a new empty document: author, creation time, a 10 pt empty first paragraph,
  // page parameters, caret at the start, the default styles.
  void InitNewDocument();

  // ---- paragraphs ----
  int32_t ParagraphCount() const { return static_cast<int32_t>(FParagraphs.size()); }
  TParagraph& GetParagraphs(int32_t index) const;
  TParagraph& LastParagraph() const { return *FParagraphs.back(); }
  // Repairs the line spacing of `previous` (may be null), then appends a new empty paragraph.
  TParagraph& AppendParagraph(TParagraph* previous);
  // A new empty paragraph at `index` (0 .. ParagraphCount).
  TParagraph& InsertParagraph(int32_t index);
  // Removes a paragraph; the last remaining one cannot be removed. Caret and selection are the
  // caller's to move.
  void DeleteParagraph(int32_t index);
  // Exchanges two paragraphs with their lines; the pages must have been deleted first.
  void SwapParagraphs(int32_t a, int32_t b);

  // ---- pages (built by pagination) ----
  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  TPage& GetPages(int32_t index) const;
  // Rebuilds pages from index `from` until more than untilPageCount pages exist or the document
  // ends; progress is reported when untilPageCount - progressBase >= 4.
  void Paginate(int32_t from, int32_t untilPageCount, int32_t progressBase);
  // Builds every page (printing, statistics, moves to the end).
  void PaginateAll();
  // Paginates on, a page at a time, until the line is on a page; null when it never gets one.
  TPage* PageOfLine(TParagraph& paragraph, int32_t line);
  // Deletes the pages from index `from` on (their lines lose their page); not all pages are built
  // any more.
  void DeletePagesFrom(int32_t from);
  // Drops every line and page, each on its own so that one failure does not stop the rest.
  void ClearLayout();
  // Drops the lines of every paragraph (the text width changed).
  void InvalidateAllParagraphs();
  void SetPageCountHint(int32_t n);
  // The idle builder's step: three more pages unless all are built, or the document was
  // paginated once and has more than 199 pages. True when it built something.
  bool IdlePaginate();
  // Background layout work of the main window's timers: the reformatting queue after 300 ms and
  // idle pagination after 500 ms without user input, unless the view is busy.
  void LayoutTick(int32_t idleMs, bool viewBusy = false);
  // Pages built since the document was created (tests of lazy pagination).
  int64_t PagesBuilt() const { return FPagesBuilt; }
  // Pagination taken over by the reformatting queue and operations: deletes the pages from the
  // change's first page and tells the observer.
  void ApplyLayoutChange(const TLayoutChange& change);
  TParReformatingManager* Reformatter() { return FReformatter.get(); }

  // ---- positions ----
  // One position back or forward across paragraph ends; false (p unchanged) at the document's ends.
  bool PrevPos(TTextPos& p) const;
  bool NextPos(TTextPos& p) const;
  // Exactly one position, a picture or an object.
  bool IsSingleObject(const TTextRange& r) const;
  TCharAttrs CharAttrsAt(const TTextPos& p);
  TObjectId ObjectAt(const TTextPos& p) const;
  // Calls fn(paragraph index, from, to) for each paragraph that a range (end exclusive) touches,
  // clamped to the paragraph, or for every paragraph whole when range is null.
  void ForEachParagraphSpan(const TTextRange* range,
                            const std::function<void(int32_t index, int32_t from, int32_t to)>& fn) const;
  // Fills Line, Page and X (laying out and paginating as needed). The end of a paragraph
  // (offset = length) resolves to its last line. With force, a position on a soft wrap goes to the
  // earlier line whenever its hint asks for it.
  void ResolvePos(TTextPos& p, bool force = false);
  // The sentence around a position, inside its paragraph.
  TTextRange SentenceAt(const TTextPos& p) const;
  // Statistics of the selection, or of the whole document without one (all pages built first).
  void CountStatistics(TDocStatistics& out);
  // ---- words and links ----
  TTextRange WordAt(const TTextPos& p) const;
  TTextRange LinkAt(const TTextPos& p) const;
  TTextPos PrevWordStart(const TTextPos& p) const;
  TTextPos NextWordStart(const TTextPos& p) const;

  // ---- selection and caret ----
  void SetSelection(int32_t startPar, int32_t startOff, int32_t endPar, int32_t endOff, int flags = 0);
  void SelectAll();
  void ClearSelection(int flags = 0);
  bool HasSelection() const { return !SamePos(SelStart, SelEnd); }
  TTextRange Selection() const { return {SelStart, SelEnd}; }
  void SetCaret(const TTextPos& p, int flags = 0);
  void SetCaretAt(int32_t paragraph, int32_t offset, int32_t lineHint, int flags = 0);
  // Fills AttrsBeforeInsert, AttrsAtInsert and TypingAttrs for an insertion at p.
  void ComputeTypingAttrs(const TTextPos& p, bool useSelection);
  TCharAttrs AdaptToInputLanguage(const TCharAttrs& attrs) const;

  // ---- page parameters ----
  static void ValidatePageParams(TPageParams& p) { qm::ValidatePageParams(p); }
  void SetPageParams(const TPageParams& params, bool relayout);
  TPageMetrics PageMetrics() const;

  // ---- state flags ----
  bool StateFlag(int n) const { return FStates.Get(n); }
  void SetStateFlag(int n, bool value) { FStates.Set(n, value); }
  void PushStateFlag(int n, bool value) { FStates.Push(n, value); }
  void PopDocStateFlags(size_t count) { FStates.Pop(count); }
  TDocStateFlags& States() { return FStates; }

  // The view's listener; null restores the silent default.
  void SetObserver(IDocumentObserver* observer);
  IDocumentObserver& Observer() const { return *FObserver; }

  // Where editing keeps the undo history; only a document with a view (not headless) keeps one.
  bool KeepsHistory() const { return !StateFlag(dsHeadless); }
  std::unique_ptr<TDocumentPart>& HistorySlot() { return FHistory; }
  const TDocumentPart* History() const { return FHistory.get(); }

  // ---- fields ----
  int32_t Zoom = 100;  // percent, 10 .. 500
  bool Modified = false;
  int32_t PageCountHint = 0;
  bool PreviewMode = false;
  std::string FileName;  // empty for a new document until saved
  int32_t Format = 0;    // document format id
  uint8_t WordVersion = 0;  // read from MS Word: 0 6.0/95, 1 97 and later
  TDocumentInfo Info;
  int32_t EffectiveZoom = 100;
  int32_t ZoomDpiY = 96;
  int32_t ZoomDpiX = 96;
  int32_t ScreenDpi = 96;
  TPageParams PageParams;
  int32_t ShownPageTotal = 0;
  bool DefaultWidowControl = true;
  TCharAttrs DefaultCharAttrs;   // the document's defaults (file formats)
  int32_t DefaultLanguage = 0;   // 0: typed text takes the keyboard's language
  int32_t NameOverride = -1;     // the name the next committed operation gets, -1 none
  uint8_t ZoomMode = 0;
  int32_t CaretWidth = 0, CaretHeight = 0, CaretSlantStep = 0, CaretX = 0, CaretY = 0;
  TTextPos Caret;
  TTextPos SelStart, SelEnd;  // start <= end
  TParAttrs SelParAttrs;      // common to the selected paragraphs, NONE where they differ
  TCharAttrs SelCharAttrs;    // common to the selected text, NONE where it differs
  TTextPos SelAnchor;         // the fixed end while a selection is extended
  TCharAttrs AttrsBeforeInsert, AttrsAtInsert, TypingAttrs;
  // Links count as one word (an edit option, set by the caller).
  bool TreatURLsAsWords = true;
  TTabManager TabManager{this};
  std::unique_ptr<TStyleList> Styles = std::make_unique<TStyleList>(this, &TabManager);
  // Pictures and objects; the text's picture and object codes hold index + 1.
  std::vector<TEmbeddedData> Embedded;
  const TEmbeddedData* EmbeddedAt(TObjectId id) const {
    return id != NoObject && id <= Embedded.size() ? &Embedded[id - 1] : nullptr;
  }

private:
  void Renumber(size_t from);
  void RepaintSelectionChange(const TTextRange& oldSel, const TTextRange& newSel, bool oldCountsEmpty);
  void TakeSelectionAttrs();
  TTextPos ClampPos(int32_t paragraph, int32_t offset, int32_t maxOffsetFromEnd) const;
  TTextPos NextWordStartImpl(const TTextPos& p, bool urlsAsWords) const;

  TPage& AppendPage();
  bool PaginationComplete() const;

  std::vector<std::unique_ptr<TParagraph>> FParagraphs;
  // After the paragraphs, so that pages go first (they reset the lines' page).
  std::vector<std::unique_ptr<TPage>> FPages;
  std::unique_ptr<TParReformatingManager> FReformatter;
  std::unique_ptr<TDocumentPart> FHistory;
  int64_t FPagesBuilt = 0;
  TDocStateFlags FStates;
  IDocumentObserver* FObserver;
};

}  // namespace qm
