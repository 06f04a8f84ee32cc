// TDocDispatcher: the registry of open documents. It opens files through the one open routine
// (refusing duplicates, keeping the limit of open documents), creates new documents, asks before
// a modified document closes, closes documents and counts critical actions. Windows are made and
// destroyed by the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Document.h"
#include "formats/OpenSave.h"

namespace qm {

struct TOptions;

// What the dispatcher needs from the window side. Every member but the first three may be left alone.
class IDocDispatcherHost {
public:
  virtual ~IDocDispatcherHost() = default;
  // A document joined the list: give it a window and show it.
  virtual void DocumentAdded(TDocument& doc) = 0;
  // Bring the document's window to the front (restoring it when minimised).
  virtual void ActivateDocument(TDocument& doc) = 0;
  // The document leaves the list and is destroyed right after: drop its window.
  virtual void DocumentRemoved(TDocument& doc) = 0;
  // The list or a caption changed (Window menu, status bar).
  virtual void DocumentsChanged() {}
  // A status message for a few seconds.
  virtual void StatusMessage(const std::string& text) { (void)text; }
  // A path shortened to about maxWidth pixels for a message.
  virtual std::string ShortPathForMessage(const std::string& path, int maxWidth) {
    (void)maxWidth;
    return path;
  }
};

// OpenDocument flags.
enum : int { odFromOutside = 1, odRestoring = 2, odTemplate = 4 };

class TDocDispatcher {
public:
  static constexpr int32_t kMaxOpenDocuments = 50;

  // options may be null (defaults); neither is owned.
  TDocDispatcher(IDocDispatcherHost& host, TOptions* options);
  // Closes the remaining documents, last first, without questions.
  ~TDocDispatcher();
  TDocDispatcher(const TDocDispatcher&) = delete;
  TDocDispatcher& operator=(const TDocDispatcher&) = delete;

  // The dispatcher that exists, or null.
  static TDocDispatcher* Instance();

  int32_t DocCount() const { return static_cast<int32_t>(FDocs.size()); }
  // Raises the index error for an index outside 0 .. DocCount - 1.
  TDocument& GetDocs(int32_t index) const;
  // The file state of an open document (raises for a document that is not in the list).
  TDocFileState& FileState(const TDocument& doc) const;
  bool IsOpen(const TDocument* doc) const;
  // A file is being read (a second open waits).
  bool Opening() const { return FOpening; }
  // Open or created in this session.
  int32_t SessionDocumentCount() const { return FSessionCount; }

  // True when fewer than 50 documents are open; otherwise message 355 as a warning.
  bool CanOpenMore();
  // The open document with this file (same path, or the same file through another name), last opened first.
  TDocument* FindOpenDocument(const std::string& path) const;

  // 0 opened, 1 the reader asks for a retry (wrong password), 2 failed or refused. A document that
  // is open already is activated and reported (message 290).
  int OpenDocument(const std::string& path, int format, int flags);
  // A file given at start-up or by another copy; false only when no more documents may be opened.
  bool OpenFileOrPicture(const std::string& path);
  // An empty document named Doc<nn> with the format's extension in the documents folder.
  bool NewDocument(int format);
  // Whether the document may close: a modified one asks message 980 (Yes saves, and closes only when
  // the save succeeded; No discards; Cancel keeps it).
  bool QueryClose(TDocument& doc);
  // Removes the document from the list and destroys it (its window first). Raises for a document
  // that is not in the list.
  void CloseDocument(TDocument& doc);

  // The start-up work: the files given (relative names taken from startFolder), else a new document
  // unless the options or dontCreateNewDoc say otherwise.
  void StartupDocuments(const std::vector<std::string>& files, const std::string& startFolder, bool dontCreateNewDoc);

  // Critical actions: multi-step changes of a document that must not fail half-way unnoticed.
  void StartCriticalAction(TDocument& doc);
  // Raises "CriticalActionDepth is equal to 0 - TDocDispatcher.FinishCriticalAction" at depth 0.
  void FinishCriticalAction();
  bool InCriticalAction() const { return FCriticalActionDepth > 0; }
  TDocument* CriticalDocument() const { return FCriticalDocument; }
  void ResetCriticalActions();

  // Save routines' context (the GUI fills the Save As dialog and the status line).
  TOpenSaveContext& Context() { return FContext; }

private:
  struct TEntry {
    std::unique_ptr<TDocument> Doc;
    std::unique_ptr<TDocFileState> File;
  };
  size_t IndexOf(const TDocument& doc) const;
  void Append(TEntry entry);
  bool NewDocAtStartUp() const;

  IDocDispatcherHost& FHost;
  TOptions* FOptions;
  std::vector<TEntry> FDocs;
  TOpenSaveContext FContext;
  int32_t FSessionCount = 0;
  int32_t FNewDocCounter = 1;
  int32_t FCriticalActionDepth = 0;
  TDocument* FCriticalDocument = nullptr;
  bool FOpening = false;
};

}  // namespace qm
