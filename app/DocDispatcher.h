// TDocDispatcher: the registry of open documents. It opens files through the one open routine
// (refusing duplicates, keeping the limit of open documents), creates new documents from templates,
// asks before a modified document closes, saves and closes them all, remembers recent documents,
// autosaves safe copies and restores those of a session that crashed, hands documents to the mail
// program and counts critical actions. Windows are made and destroyed by the host.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editing/CriticalAction.h"
#include "engine/Document.h"
#include "formats/OpenSave.h"
#include "app/FileList.h"

namespace qm {

struct TOptions;
class IMailSender;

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
  // A path shortened to about maxWidth pixels by leaving out folders in the middle.
  virtual std::string ShortPath(const std::string& path, int maxWidth) {
    (void)maxWidth;
    return path;
  }
};

// OpenDocument flags (any of them keeps the file off the recent list).
enum : int { odFromOutside = 1, odRestoring = 2, odTemplate = 4 };

// The dispatcher's folder histories (the insert-file and insert-picture ones come with their
// features).
enum TFolderHistory : int { fhOpen, fhSaveAs };

// The Save As dialog of the save routines: fills name (in: the proposed one) and format; false
// when cancelled.
using TChooseSaveName = std::function<bool(TDocument& doc, std::string& name, int& format)>;

class TDocDispatcher : public ICriticalActionRegistry {
public:
  static constexpr int32_t kMaxOpenDocuments = 50;

  // options may be null (defaults); neither is owned.
  TDocDispatcher(IDocDispatcherHost& host, TOptions* options);
  // Closes the remaining documents, last first, without questions; the safe copies of modified ones
  // are kept.
  ~TDocDispatcher();
  TDocDispatcher(const TDocDispatcher&) = delete;
  TDocDispatcher& operator=(const TDocDispatcher&) = delete;


  int32_t DocCount() const { return static_cast<int32_t>(FDocs.size()); }
  // Raises the index error for an index outside 0 .. DocCount - 1.
  TDocument& GetDocs(int32_t index) const;
  // The file state of an open document (raises for a document that is not in the list).
  TDocFileState& FileState(const TDocument& doc) const;
  bool IsOpen(const TDocument* doc) const;
  // A file is being read (a second open waits).
  bool Opening() const { return FOpening; }

  // True when fewer than 50 documents are open; otherwise message 355 as a warning.
  bool CanOpenMore();
  // The open document with this file (same path, or the same file through another name), last opened first.
  TDocument* FindOpenDocument(const std::string& path) const;

  // 0 opened, 1 the reader asks for a retry (wrong password), 2 failed or refused. A document that
  // is open already is activated and reported (message 290).
  int OpenDocument(const std::string& path, int format, int flags);
  // A file given at start-up or by another copy; false only when no more documents may be opened.
  bool OpenFileOrPicture(const std::string& path);
  // A new document from the format's default template (mode 0), named Doc<nn> with the format's
  // extension in the documents folder.
  bool NewDocument(int format);
  // mode 0: from the format's default template, in that format; mode 1: from the named template
  // (a name without folder is taken from the templates folder), in the template's format when it
  // can be saved, named with the template's extension. A missing template shows message 210 (but
  // for the built-in names) and the built-in Normal template is used instead.
  bool NewDocument(const std::string& templateName, int format, int mode);
  // Whether the document may close: a modified one asks message 980 (Yes saves, and closes only when
  // the save succeeded; No discards; Cancel keeps it).
  bool QueryClose(TDocument& doc);
  // Removes the document from the list and destroys it (its window first). Raises for a document
  // that is not in the list.
  void CloseDocument(TDocument& doc);

  // Asks every document in list order whether it may close; the first refusal stops it all and
  // keeps every document. Then closes them all, last first. False when refused.
  bool CloseAll();
  // The questions of CloseAll alone: false at the first document that may not close.
  bool QueryCloseAll();
  // Closes every document, last first, without questions.
  void CloseEveryDocument();
  // Saves every modified document in list order; stops at the first that is not saved (false).
  bool SaveAll();

  // The start-up work: the built-in templates written when missing (unless dontSaveSettings), the
  // safe copies found offered for restore (message 640), then the files given (relative names taken
  // from startFolder), else a new document unless the options or dontCreateNewDoc say otherwise.
  void StartupDocuments(const std::vector<std::string>& files, const std::string& startFolder, bool dontCreateNewDoc,
                        bool dontSaveSettings = false);

  // The start-up default for command 100: whether it shows the template chooser (option
  // AlwaysShowTemplWnd) instead of creating a document from the default template.
  bool ChooseTemplateOnNew() const;
  // A new document in the default format for new documents, from that format's default template.
  bool NewDefaultDocument();
  // Commands 1000..1099: a new document in format id - 1000 from its default template; false for
  // an id that names no format that can be saved.
  bool NewDocumentFromItem(int32_t id);
  // The open dialog's choice (command 200500): opens each file in the format (stopping when no more
  // documents may be opened) and remembers the folder of the files in the open-from-folder history.
  void OpenChosenFiles(const std::vector<std::string>& files, int format);

  // Save (180) and Save As (200) of an open document; a save that went through the Save As dialog
  // puts the new folder into the save-as history. srDone, srCancelled or srFailed.
  int Save(TDocument& doc);
  int SaveAs(TDocument& doc);
  // Save As Template (205): the dialog (choose) starts in the templates folder, which is made when
  // missing (message 243 when it cannot be); a name outside that folder shows message 350 and the
  // dialog again; the name of another open document shows message 340 and the dialog again. The
  // document's own name saves it; any other name saves a copy.
  int SaveAsTemplate(TDocument& doc, const TChooseSaveName& choose);

  // Recent documents, most recent first, at most the option DocsToKeep (none when it is 0).
  int32_t MemorizedDocCount() const { return FMemorized.Count(); }
  // Raises the index error for an index outside 0 .. MemorizedDocCount - 1.
  const std::string& GetMemorizedDocs(int32_t index) const;
  void Memorize(const std::string& path);
  // Drops entries whose file is gone, unless the document is open.
  void RemoveObsoleteMemorized();
  // Drops the entries from index `from` on.
  void ClearMemorized(int32_t from);

  // Folder histories, most recent first, at most DocsToKeep entries (folders with a trailing "/").
  const TFileList& FolderHistory(TFolderHistory which) const;
  // Puts a folder (or the folder of a file path: the part up to its last "/") on top.
  void RememberFolder(TFolderHistory which, const std::string& path);
  // Commands 347/351: drops folders that cannot be entered; 348/352: drops them all.
  void RemoveObsoleteFolders(TFolderHistory which);
  void ClearFolders(TFolderHistory which);

  // The recent list and the two folder histories from the options (after they are loaded) and back
  // (before they are saved); without options both do nothing.
  void LoadListsFromOptions();
  void StoreListsToOptions() const;
  // Cuts the lists to DocsToKeep (after the options changed).
  void TrimLists();

  // How a path is named to the user, in captions and questions alike: its file name, or with the
  // option FullPaths the whole path shortened to about maxWidth pixels.
  std::string DisplayName(const std::string& path, int maxWidth) const;
  // A document by that rule; a new document that was never saved by its name alone (it has no
  // folder yet).
  std::string DocumentName(const TDocument& doc, int maxWidth) const;
  // A document window's caption: its name, with "(read-only)", "(copy)" or "(restored)" around it.
  std::string DocumentCaption(const TDocument& doc) const;
  // The Window menu's entries for the first nine documents: "&n caption" with "&" doubled.
  std::vector<std::string> WindowListCaptions() const;

  // The templates folder (with a trailing "/"); by default in the user's data folder.
  const std::string& TemplatesFolder() const { return FTemplatesFolder; }
  void SetTemplatesFolder(const std::string& folder);
  // Creates the folder with the built-in templates that are missing; true when it exists afterwards.
  bool EnsureTemplatesFolder();
  // The names of the templates (the folder's files plus the built-in names whose files are
  // missing), sorted, and the same as paths in the templates folder.
  std::vector<std::string> TemplateFiles() const;
  std::vector<std::string> TemplateFilePaths() const;
  // A built-in template's name, alone or in the templates folder.
  bool IsBuiltInTemplate(const std::string& path) const;
  // The file lies in the templates folder itself (compared as canonical folders).
  bool IsInTemplatesFolder(const std::string& path) const;

  // Safe copies: every modified document (or one with a safe copy) writes its safe copy; the count
  // of documents whose safe copy could not be written.
  int AutosaveAll();
  // Looks for safe copies left by a session that ended without closing its documents, in the
  // context's safe copy folder (or the private temporary folder), and takes their locks, so that no
  // other program offers them meanwhile; copies that a running program holds are not found.
  // StartupDocuments runs it.
  void ScanSafeCopies();
  // Lets go of the found copies that were neither restored nor deleted.
  void ReleaseSafeCopyLocks();
  const std::vector<std::string>& SafeCopiesFound() const { return FSafeCopies; }

  // Hands the documents to the mail program: the file itself when it is saved and unchanged, else a
  // copy in a temporary file kept until the program ends. False when a copy failed or the mail
  // program could not be started.
  bool EmailDocuments(const std::vector<int32_t>& indexes, IMailSender& mail);
  bool EmailAllDocuments(IMailSender& mail);
  // Command 300: one open document (false for one that is not in the list).
  bool EmailDocument(const TDocument& doc, IMailSender& mail);

  // Critical actions: multi-step changes of a document that must not fail half-way unnoticed.
  void StartCriticalAction(TDocument& doc) override;
  // Raises "CriticalActionDepth is equal to 0 - TDocDispatcher.FinishCriticalAction" at depth 0.
  void FinishCriticalAction() override;
  bool InCriticalAction() const { return FCriticalActionDepth > 0; }
  TDocument* CriticalDocument() const { return FCriticalDocument; }
  void ResetCriticalActions();

  // Save routines' context (the GUI fills the Save As dialog and the status line).
  // The context with the current load and save options.
  TOpenSaveContext& Context();
  // The options it was made with (may be null).
  TOptions* Options() const { return FOptions; }

private:
  struct TEntry {
    std::unique_ptr<TDocument> Doc;
    std::unique_ptr<TDocFileState> File;
  };
  size_t IndexOf(const TDocument& doc) const;
  void Append(TEntry entry);
  bool NewDocAtStartUp() const;
  int DocsToKeep() const;
  void RestoreSafeCopies();
  bool LoadTemplate(TDocument& doc, TDocFileState& file, const std::string& templateName, std::string& extension);
  int SaveNotingFolder(TDocument& doc, bool saveAs);
  TFileList& History(TFolderHistory which);

  IDocDispatcherHost& FHost;
  TOptions* FOptions;
  std::vector<TEntry> FDocs;
  TOpenSaveContext FContext;
  int32_t FSessionCount = 0;
  int32_t FNewDocCounter = 1;
  int32_t FCriticalActionDepth = 0;
  TDocument* FCriticalDocument = nullptr;
  bool FOpening = false;
  bool FKeepSafeCopies = false;
  TFileList FMemorized{TFileListKind::Files};
  TFileList FOpenHistory{TFileListKind::Folders};
  TFileList FSaveAsHistory{TFileListKind::Folders};
  std::string FTemplatesFolder;
  std::vector<std::string> FSafeCopies;
  std::map<std::string, int> FSafeCopyLocks;  // of the found ones, held until restored or deleted
};

}  // namespace qm
