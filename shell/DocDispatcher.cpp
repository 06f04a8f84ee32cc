/*
 * Keeps the list of open documents, where an entry owns a document together with its file state.
 * Opening and creating both build an entry outside the list and hand it to Append once it is
 * ready, so a failed read leaves the list as it was. The host hears of a new document after it has
 * joined the list, and of a leaving one while it is still there and intact. Closing never asks: a
 * caller that wants the question calls QueryClose first and CloseDocument only when that returned
 * true.
 */
#include "shell/DocDispatcher.h"

#include <sys/stat.h>

#include <chrono>

#include "engine/DocumentNaming.h"
#include "formats/DocFormats.h"
#include "shell/Errors.h"
#include "shell/InstanceRequests.h"
#include "shell/MessageBox.h"
#include "shell/Options.h"
#include "shell/ResConst.h"
#include "shell/Utils.h"

namespace qm {

namespace {

TDocDispatcher* gInstance = nullptr;

// Equal text is enough, even when no such file exists. Otherwise device and inode must both agree,
// so a symbolic or hard link counts as the same file, while two different names of which one is
// missing do not.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TDocDispatcher::TDocDispatcher(IDocDispatcherHost& host, TOptions* options) : FHost(host), FOptions(options) {
  FContext.IsOpenElsewhere = [this](const std::string& path) { return FindOpenDocument(path) != nullptr; };
  FContext.StatusLine = [this](const std::string& text) { FHost.StatusMessage(text); };
  if (FOptions) FContext.CreateBackup = FOptions->LoadSave.CreateBackup;
  // The first dispatcher stays the instance while it lives; a second one does not replace it, and
  // the destructor clears only its own registration.
  if (!gInstance) gInstance = this;
}

TDocDispatcher::~TDocDispatcher() {
  while (!FDocs.empty()) {
    try {
      // CloseDocument takes the entry out of the list, and the catch drops it otherwise, so the
      // loop gets shorter and nothing escapes the destructor.
      CloseDocument(*FDocs.back().Doc);
    } catch (...) {
      FDocs.pop_back();
    }
  }
  if (gInstance == this) gInstance = nullptr;
}

TDocDispatcher* TDocDispatcher::Instance() { return gInstance; }

TDocument& TDocDispatcher::GetDocs(int32_t index) const {
  if (index < 0 || index >= DocCount()) RaiseIndexError("Document", index, DocCount(), "GetDocs", "TDocDispatcher");
  return *FDocs[static_cast<size_t>(index)].Doc;
}

size_t TDocDispatcher::IndexOf(const TDocument& doc) const {
  // Documents are compared by address. The list size as result means "not found", which the
  // callers test for.
  for (size_t i = 0; i < FDocs.size(); ++i)
    if (FDocs[i].Doc.get() == &doc) return i;
  return FDocs.size();
}

bool TDocDispatcher::IsOpen(const TDocument* doc) const { return doc && IndexOf(*doc) < FDocs.size(); }

TDocFileState& TDocDispatcher::FileState(const TDocument& doc) const {
  const size_t i = IndexOf(doc);
  if (i == FDocs.size()) RaiseInternalError("Invalid document", "TDocDispatcher.FileState");
  return *FDocs[i].File;
}

bool TDocDispatcher::CanOpenMore() {
  if (DocCount() < kMaxOpenDocuments) return true;
  ShowWarning(Msg(355));
  return false;
}

TDocument* TDocDispatcher::FindOpenDocument(const std::string& path) const {
  // The test comes before the decrement, so the unsigned index never wraps: with three documents
  // it takes the values 2, 1, 0.
  for (size_t i = FDocs.size(); i-- > 0;)
    if (SameFile(FDocs[i].Doc->FileName, path)) return FDocs[i].Doc.get();
  return nullptr;
}

bool TDocDispatcher::NewDocAtStartUp() const { return FOptions ? FOptions->General.NewDocAtStartUp : true; }

void TDocDispatcher::Append(TEntry entry) {
  // The reference is taken before the move empties entry; the document itself stays where it is,
  // as only its pointer moves.
  TDocument& doc = *entry.Doc;
  FDocs.push_back(std::move(entry));
  ++FSessionCount;
  try {
    FHost.DocumentAdded(doc);
  } catch (...) {
    // A document the host could not take must not stay listed, so it is destroyed here and the
    // caller gets the exception.
    FDocs.pop_back();
    throw;
  }
  FHost.DocumentsChanged();
}

int TDocDispatcher::OpenDocument(const std::string& path, int format, int flags) {
  // Checked before the limit, so that with 50 documents open a listed one can still be brought to
  // the front without a warning.
  if (TDocument* open = FindOpenDocument(path)) {
    FHost.ActivateDocument(*open);
    ShowInformation(FormatMsg(290, FHost.ShortPathForMessage(path, 350)));
    return 2;
  }
  if (FOpening) return 2;  // no second open while a file is being read
  if (!(flags & odRestoring) && !CanOpenMore()) return 2;

  TEntry entry{std::make_unique<TDocument>(), std::make_unique<TDocFileState>()};
  TDocument& doc = *entry.Doc;
  if (flags & odRestoring) doc.SetStateFlag(dsRestored, true);
  TDocOpeningOptions open;
  open.FileName = path;
  open.Format = IsValidFormat(format) ? format : DetectFormatValue();
  const auto start = std::chrono::steady_clock::now();
  // The flag has to be cleared on both ways out of the read; left set, it would make later opens
  // return 2.
  FOpening = true;
  bool ok = false;
  try {
    ok = qm::OpenDocument(doc, *entry.File, open, FContext);
  } catch (...) {
    FOpening = false;
    throw;
  }
  FOpening = false;
  // Returning here destroys the entry with its half-read document, which the host has never seen.
  if (!ok) return open.WrongPassword ? 1 : 2;
  doc.PreviewMode = open.Preview;

  // A start-up document nobody touched gives way to the first document opened.
  TDocument* untouched = nullptr;
  // Tested before Append, because the new document would raise both counts to 2.
  if (FSessionCount == 1 && FDocs.size() == 1 && NewDocAtStartUp() && FDocs[0].Doc->StateFlag(dsUntitled) &&
      !FDocs[0].Doc->Modified)
    untouched = FDocs[0].Doc.get();

  Append(std::move(entry));
  // Closed only after the new document is listed, so the list is not empty in between. The pointer
  // survives a growing vector because entries hold their documents through unique_ptr.
  if (untouched) CloseDocument(*untouched);

  // Measured after the document was shown, so the time includes the host's work; 2345 ms is
  // reported as 2 and 345.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  FHost.StatusMessage(FormatMsg(1260, FileNameOnly(path), open.CharactersRead, static_cast<int64_t>(ms / 1000),
                                static_cast<int64_t>(ms % 1000)));
  return 0;
}

bool TDocDispatcher::OpenFileOrPicture(const std::string& path) {
  if (!CanOpenMore()) return false;
  // Pictures become documents of their own with the picture feature; until then they open (and
  // are refused) like any file.
  OpenDocument(path, DetectFormatValue(), odFromOutside);
  // The result of the open is ignored on purpose of the return value: a file that fails to open
  // does not stop the remaining start-up files.
  return true;
}

bool TDocDispatcher::NewDocument(int format) {
  if (!CanOpenMore()) return false;
  if (!IsValidFormat(format) || !CanSaveFormat(format)) format = fmtRtf;
  TEntry entry{std::make_unique<TDocument>(), std::make_unique<TDocFileState>()};
  TDocument& doc = *entry.Doc;
  doc.InitNewDocument();
  doc.Format = format;
  std::string folder;
  if (FOptions && FOptions->LoadSave.UseDocFolder && !FOptions->LoadSave.DocFolder.empty())
    folder = FOptions->LoadSave.DocFolder;
  else
    folder = CurrentFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // Without options the dispatcher's own counter serves. The callback below lets the naming
  // routine ask about names that open documents hold but that have no file yet.
  int32_t& counter = FOptions ? FOptions->General.NewDocIndex : FNewDocCounter;
  doc.FileName = NewDocumentName(folder, counter, FormatDescription(format).Extension,
                                 [this](const std::string& name) { return FindOpenDocument(name) != nullptr; });
  // Untitled and unmodified together are what OpenDocument looks for when it replaces the start-up
  // document.
  doc.SetStateFlag(dsUntitled, true);
  doc.Modified = false;
  Append(std::move(entry));
  return true;
}

bool TDocDispatcher::QueryClose(TDocument& doc) {
  if (!doc.Modified || doc.StateFlag(dsClippyBank)) return true;
  FHost.ActivateDocument(doc);
  const int answer =
      ShowMessageBox(FormatMsg(980, FHost.ShortPathForMessage(doc.FileName, 350)), mtConfirmation, mbYesNoCancelSet);
  if (answer == mrNo) return true;
  // Any answer other than Yes or No keeps the document open.
  if (answer != mrYes) return false;
  return SaveDocument(doc, FileState(doc), FContext) == srDone;
}

void TDocDispatcher::CloseDocument(TDocument& doc) {
  const size_t i = IndexOf(doc);
  if (i == FDocs.size()) RaiseInternalError("Invalid document", "TDocDispatcher.CloseDocument");
  // Only the pointer is cleared. The depth stays, since the matching FinishCriticalAction raises
  // an error at depth 0.
  if (FCriticalDocument == &doc) FCriticalDocument = nullptr;
  try {
    FHost.DocumentRemoved(doc);
  } catch (...) {
    // The document goes anyway.
  }
  // Taken out of the list before it is destroyed, so DocumentsChanged finds a list without it.
  TEntry entry = std::move(FDocs[i]);
  FDocs.erase(FDocs.begin() + static_cast<std::ptrdiff_t>(i));
  entry.File.reset();
  entry.Doc.reset();
  try {
    FHost.DocumentsChanged();
  } catch (...) {
  }
}

void TDocDispatcher::StartupDocuments(const std::vector<std::string>& files, const std::string& startFolder,
                                      bool dontCreateNewDoc) {
  for (const std::string& file : files)
    if (!OpenFileOrPicture(AbsoluteFileName(file, startFolder))) break;
  // Also reached when files were given but none of them opened.
  if (FDocs.empty() && NewDocAtStartUp() && !dontCreateNewDoc)
    NewDocument(FOptions ? FOptions->General.DefDocTemplates.DefDocFmt : fmtRtf);
}

void TDocDispatcher::StartCriticalAction(TDocument& doc) {
  // In nested actions the latest document replaces the earlier one and stays until the depth is
  // back at 0.
  FCriticalDocument = &doc;
  ++FCriticalActionDepth;
}

void TDocDispatcher::FinishCriticalAction() {
  if (FCriticalActionDepth == 0)
    RaiseInternalError("CriticalActionDepth is equal to 0", "TDocDispatcher.FinishCriticalAction");
  if (--FCriticalActionDepth == 0) FCriticalDocument = nullptr;
}

void TDocDispatcher::ResetCriticalActions() {
  FCriticalActionDepth = 0;
  FCriticalDocument = nullptr;
}

}  // namespace qm
