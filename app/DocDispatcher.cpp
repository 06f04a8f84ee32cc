/*
 * Keeps the open documents, each paired with the state of its file, and carries out their opening,
 * creation from templates, saving, closing, mailing and restoring after a crash or a lost session.
 * Documents enter the list through Append and normally leave it through CloseDocument; both tell
 * the host, which shows them. The reading and writing itself is done by free functions that get
 * their settings and callbacks from Context(). The options may be null, and the methods then fall
 * back on defaults of their own. The recent documents and the two folder histories are kept here
 * too and are copied from and to the options on request.
 */
#include "app/DocDispatcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "engine/DocumentInfo.h"
#include "engine/DocumentNaming.h"
#include "formats/DocFormats.h"
#include "formats/PictureFile.h"
#include "editing/EditCommands.h"
#include "editing/InsertPicture.h"
#include "editing/OperationManager.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "platform/Mail.h"
#include "platform/TempFiles.h"
#include "base/Errors.h"
#include "app/InstanceRequests.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "base/ResConst.h"
#include "app/SafeCopies.h"
#include "formats/SafeCopyFiles.h"
#include "app/Templates.h"
#include "base/Utils.h"
#include "platform/Folders.h"

namespace qm {

namespace {

// The program's dispatcher (the first one made) counts the critical actions of editing.
TDocDispatcher* gInstance = nullptr;

// Two different paths can lead to one file, through a link for instance, so device and inode
// decide when the text differs. A path that cannot be examined matches only its own exact text.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// On false, data may hold nothing or only a part of the file.
bool ReadWholeFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A dot before the last slash belongs to a folder: "/a.b/c" has no extension, "/a.b/c.rtf" has
// "rtf". The dot itself is not returned.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// The list becomes the first `keep` distinct non-empty entries, in their order.
void AssignList(TFileList& list, const std::vector<std::string>& entries, int keep) {
  std::vector<std::string> kept;
  for (const std::string& e : entries)
    if (!e.empty() && std::find(kept.begin(), kept.end(), e) == kept.end() && static_cast<int>(kept.size()) < keep)
      kept.push_back(e);
  list.Clear();
  // Room for one more than there is, so that refilling does not push an entry out. The entries go
  // in from last to first because the one added last stands in front.
  const int room = static_cast<int>(kept.size()) + 1;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) list.Add(*it, room);
}

}  // namespace

TDocDispatcher::TDocDispatcher(IDocDispatcherHost& host, TOptions* options)
    : FHost(host), FOptions(options), FTemplatesFolder(DefaultTemplatesFolder()) {
  // The callbacks set here capture this, so the context must not be used after the dispatcher is
  // gone.
  FContext.IsOpenElsewhere = [this](const std::string& path) { return FindOpenDocument(path) != nullptr; };
  // A saved document joins the recent list under its (maybe new) name.
  FContext.DocumentSaved = [this](TDocument& doc) {
    // The callback can also concern a document that is not in the list, and that one must not get
    // into the recent files.
    if (!IsOpen(&doc) || doc.StateFlag(dsClippyBank)) return;
    Memorize(doc.FileName);
    FHost.DocumentsChanged();
  };
  FContext.StatusLine = [this](const std::string& text) { FHost.StatusMessage(text); };
  // Write and text files take the page settings, styles and default attributes of the default
  // template of their format, loaded without a window.
  FContext.LoadDefaultTemplate = [this](int format) -> std::unique_ptr<TDocument> {
    auto tmpl = std::make_unique<TDocument>(true);
    TDocFileState file;
    std::string extension;
    const std::string name =
        FOptions ? FOptions->General.DefDocTemplates.TemplateFor(format) : std::string(kNormalTemplate);
    // An abort while the template loads means going on without one; other exceptions pass to the
    // caller.
    try {
      if (!LoadTemplate(*tmpl, file, name, extension)) return nullptr;
    } catch (const EAbort&) {
      return nullptr;
    }
    return tmpl;
  };
  // Later dispatchers leave the registration alone, and the destructor withdraws it only for the
  // one that made it.
  if (!gInstance) {
    gInstance = this;
    SetCriticalActionRegistry(this);
  }
}

TDocDispatcher::~TDocDispatcher() {
  // These are the locks on leftover copies that no open document has taken over.
  ReleaseSafeCopyLocks();
  // Documents still here were not asked about: the safe copies of changed ones stay for the restore.
  FKeepSafeCopies = true;
  while (!FDocs.empty()) {
    try {
      CloseDocument(*FDocs.back().Doc);
    } catch (...) {
      FDocs.pop_back();
    }
  }
  if (gInstance == this) {
    gInstance = nullptr;
    SetCriticalActionRegistry(nullptr);
  }
}

// Raises an index error instead of returning when the index is out of range.
TDocument& TDocDispatcher::GetDocs(int32_t index) const {
  if (index < 0 || index >= DocCount()) RaiseIndexError("Document", index, DocCount(), "GetDocs", "TDocDispatcher");
  return *FDocs[static_cast<size_t>(index)].Doc;
}

// Compares addresses, not names. The size of the list stands for "not found", and callers test for
// that.
size_t TDocDispatcher::IndexOf(const TDocument& doc) const {
  for (size_t i = 0; i < FDocs.size(); ++i)
    if (FDocs[i].Doc.get() == &doc) return i;
  return FDocs.size();
}

bool TDocDispatcher::IsOpen(const TDocument* doc) const { return doc && IndexOf(*doc) < FDocs.size(); }

// The state lies behind a pointer of its own, so the reference stays good when the list grows or
// shifts, until the document is closed.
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

// Searches from the newest document back. Untitled documents take part with the name proposed for
// them, which keeps two new documents from getting the same one.
TDocument* TDocDispatcher::FindOpenDocument(const std::string& path) const {
  for (size_t i = FDocs.size(); i-- > 0;)
    if (SameFile(FDocs[i].Doc->FileName, path)) return FDocs[i].Doc.get();
  return nullptr;
}

bool TDocDispatcher::NewDocAtStartUp() const { return FOptions ? FOptions->General.NewDocAtStartUp : true; }

void TDocDispatcher::Append(TEntry entry) {
  // Taken before the entry is moved; the document itself stays where it is, as only its pointer
  // moves.
  TDocument& doc = *entry.Doc;
  FDocs.push_back(std::move(entry));
  ++FSessionCount;
  try {
    FHost.DocumentAdded(doc);
  } catch (...) {
    // A document that the host could not take must not stay in the list, where nothing would show
    // it.
    FDocs.pop_back();
    throw;
  }
  FHost.DocumentsChanged();
}

// Returns 0 when the document was opened, 1 for a wrong password and 2 for everything else, also
// when the file was open already and has only been activated.
int TDocDispatcher::OpenDocument(const std::string& path, int format, int flags) {
  if (TDocument* open = FindOpenDocument(path)) {
    if (!(flags & odTemplate)) Memorize(open->FileName);
    FHost.ActivateDocument(*open);
    ShowInformation(FormatMsg(290, DisplayName(path, 350)));
    return 2;
  }
  if (FOpening) return 2;  // no second open while a file is being read
  // Restoring ignores the limit, so that no leftover copy is turned away because of it.
  if (!(flags & odRestoring) && !CanOpenMore()) return 2;

  TEntry entry{std::make_unique<TDocument>(), std::make_unique<TDocFileState>()};
  TDocument& doc = *entry.Doc;
  if (flags & odRestoring) doc.SetStateFlag(dsRestored, true);
  TDocOpeningOptions open;
  open.FileName = path;
  open.Format = IsValidFormat(format) ? format : DetectFormatValue();
  // A built-in template whose file is gone opens from the program's own copy, under its path.
  std::string builtIn;
  // builtIn is declared outside this block because open.Data points into it until the reading is
  // done.
  if (!IsRegularFile(path) && IsBuiltInTemplate(path)) {
    builtIn = BuiltInTemplateText(FileNameOnly(path));
    open.Source = 1;
    open.Data = builtIn.data();
    open.Size = builtIn.size();
    open.Format = DetectFormatValue();
  }
  const auto start = std::chrono::steady_clock::now();
  FOpening = true;
  bool ok = false;
  try {
    ok = qm::OpenDocument(doc, *entry.File, open, Context());
  } catch (...) {
    // If the flag stayed set after an exception, each later call for a file not yet open would
    // return 2 at once.
    FOpening = false;
    throw;
  }
  FOpening = false;
  // The entry has not joined the list yet, so leaving here discards the document and its file
  // state.
  if (!ok) return open.WrongPassword ? 1 : 2;
  doc.PreviewMode = open.Preview;

  // A start-up document nobody touched gives way to the first document opened.
  TDocument* untouched = nullptr;
  // A session count of 1 means that the only document here is also the first one ever added. This
  // is tested before Append, which raises the count, and the document is closed after it, so the
  // list does not run empty in between.
  if (FSessionCount == 1 && FDocs.size() == 1 && NewDocAtStartUp() && FDocs[0].Doc->StateFlag(dsUntitled) &&
      !FDocs[0].Doc->Modified)
    untouched = FDocs[0].Doc.get();

  Append(std::move(entry));
  // Templates, restored copies and files from outside carry a flag and are left out of the recent
  // list here.
  if (!flags) Memorize(doc.FileName);
  if (untouched) CloseDocument(*untouched);

  // The message takes seconds and milliseconds apart: 2345 ms becomes 2 and 345.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Parts the model cannot hold are said at once, not only when saving asks about them.
  if (doc.StateFlag(dsDataLoss))
    FHost.StatusMessage(FormatMsg(1265, FileNameOnly(path)));
  else
    FHost.StatusMessage(FormatMsg(1260, FileNameOnly(path), open.CharactersRead, static_cast<int64_t>(ms / 1000),
                                  static_cast<int64_t>(ms % 1000)));
  return 0;
}

// False means only that there is no room for more documents, which ends the loop in
// StartupDocuments. A file that fails to load still gives true, so the files after it get their
// turn.
bool TDocDispatcher::OpenFileOrPicture(const std::string& path) {
  if (!CanOpenMore()) return false;
  if (!IsPictureFileName(path)) {
    OpenDocument(path, DetectFormatValue(), odFromOutside);
    return true;
  }
  // A picture becomes a new document that shows it centred, named after it.
  TEmbeddedData picture;
  std::string error;
  if (!LoadPictureFile(path, picture, error)) {
    ShowError(error);
    return true;
  }
  if (!NewDefaultDocument()) return true;
  // NewDefaultDocument has just put the new document at the end of the list.
  TDocument& doc = *FDocs.back().Doc;
  SetAlignment(doc, 1);
  {
    // Commands act on the manager's target document, which need not be the new one, so it is named
    // as the target for this block.
    const TTargetOverride target(CommandManager(), &doc);
    CommandManager().Execute(cmCentrePage);
  }
  InsertPicture(doc, std::move(picture));
  if (TOperationManager* ops = OperationManagerOf(doc)) ops->ClearUndoPart();
  // The picture and its layout count as the starting state, so closing the document right away
  // asks nothing.
  doc.Modified = false;
  const std::string extension = FileExtension(doc.FileName);
  // With "/docs/new1.rtf" as the proposed name, the picture "cat.png" gives "/docs/cat.rtf". The
  // name changes only if no open document has it, and the document stays untitled.
  const std::string name = ExtractFilePath(doc.FileName) + WithoutExtension(ExtractFileName(path)) +
                           (extension.empty() ? "" : "." + extension);
  if (!FindOpenDocument(name)) doc.FileName = name;
  FHost.DocumentsChanged();
  return true;
}

bool TDocDispatcher::NewDocument(int format) { return NewDocument(std::string(), format, 0); }

// Loads the template into the new document; false when it cannot be had.
bool TDocDispatcher::LoadTemplate(TDocument& doc, TDocFileState& file, const std::string& templateName,
                                  std::string& extension) {
  // A name without a slash is looked for in the templates folder; the folder's own trailing slash
  // joins the two.
  const bool hasFolder = templateName.find('/') != std::string::npos;
  const std::string path = hasFolder ? templateName : FTemplatesFolder + templateName;
  std::string data;
  bool haveData = false;
  int sourceFormat = fmtNone;
  if (TDocument* open = FindOpenDocument(path)) {
    // The data taken from an open template is RTF whatever its own format, so that format is noted
    // here and put back at the end.
    sourceFormat = open->Format;
    // An open template gives its current state, saved as RTF.
    TFlexibleString buffer;
    TDocSavingOptions save;
    save.Target = 1;
    save.Format = fmtRtf;
    save.MemoryString = &buffer;
    save.Flags = svWriteCopy;
    if (SaveDocumentData(*open, FileState(*open), save, Context()) != srDone) return false;
    data.assign(buffer.View());
    haveData = true;
  } else if (IsRegularFile(path)) {
    haveData = ReadWholeFile(path, data);
  }
  if (haveData) {
    extension = ExtensionOf(path);
  } else {
    const std::string name = FileNameOnly(path);
    // A built-in template without a file is no error. For another name the message is shown and
    // the normal template steps in, first from its file in the templates folder, then from the
    // program's own text.
    if (!qm::IsBuiltInTemplate(name)) ShowError(FormatMsg(210, path));
    const std::string builtIn = qm::IsBuiltInTemplate(name) ? name : std::string(kNormalTemplate);
    const std::string normal = FTemplatesFolder + builtIn;
    // When the names are equal, this same file has been tried above, so it is not read again.
    if (builtIn != name && IsRegularFile(normal)) haveData = ReadWholeFile(normal, data);
    if (!haveData) data = BuiltInTemplateText(builtIn);
    extension = "rtf";
  }
  TDocOpeningOptions open;
  open.Source = 1;
  open.Data = data.data();
  open.Size = data.size();
  open.Format = DetectFormatValue();
  open.FileName = path;
  if (!qm::OpenDocument(doc, file, open, Context())) return false;
  // The file state has served the template only; neither its open file nor its password may pass
  // to the document being made.
  CloseDocumentFile(file);
  file.Password.reset();
  // For data that was not taken from an open template, the format is the one the reading left in
  // open.
  doc.Format = sourceFormat != fmtNone ? sourceFormat : open.Format;
  return true;
}

// Mode 0 takes the default template of the given format, and the document gets that format and its
// extension. In other modes the named template decides both, and an empty name falls back on the
// default template.
bool TDocDispatcher::NewDocument(const std::string& templateName, int format, int mode) {
  if (!CanOpenMore()) return false;
  // The document must be savable later, so a format that cannot be written becomes RTF; the
  // template's own format is held to the same rule below.
  if (!IsValidFormat(format) || !CanSaveFormat(format)) format = fmtRtf;
  std::string name = templateName;
  if (mode == 0 || name.empty())
    name = FOptions ? FOptions->General.DefDocTemplates.TemplateFor(format) : std::string(kNormalTemplate);
  TEntry entry{std::make_unique<TDocument>(), std::make_unique<TDocFileState>()};
  TDocument& doc = *entry.Doc;
  std::string extension;
  try {
    if (!LoadTemplate(doc, *entry.File, name, extension)) return false;
  } catch (const EAbort&) {
    return false;
  }
  if (mode == 0 || !IsValidFormat(doc.Format) || !CanSaveFormat(doc.Format)) doc.Format = mode == 0 ? format : fmtRtf;
  if (mode == 0 || extension.empty()) extension = FormatDescription(doc.Format).Extension;
  // A document of its own: the template's file, password and properties stay behind.
  const std::string user = UserName();
  doc.Info.Properties.Author = user;
  doc.Info.Operator = user;
  doc.Info.Created = NowAsDateTime();
  doc.SetStateFlag(dsReadOnly, false);
  doc.SetStateFlag(dsRestored, false);
  // The loaded template may have left a selection of its own. The host does not know the document
  // yet, so nobody is notified.
  doc.SetSelection(0, 0, 0, 0, sfNoNotify);
  std::string folder;
  if (FOptions && FOptions->LoadSave.UseDocFolder && !FOptions->LoadSave.DocFolder.empty())
    folder = FOptions->LoadSave.DocFolder;
  else
    folder = CurrentFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // With options the numbering goes on from the value they hold; without them the dispatcher
  // counts for itself.
  int32_t& counter = FOptions ? FOptions->General.NewDocIndex : FNewDocCounter;
  doc.FileName = NewDocumentName(folder, counter, extension,
                                 [this](const std::string& n) { return FindOpenDocument(n) != nullptr; });
  doc.SetStateFlag(dsUntitled, true);
  doc.Modified = false;
  Append(std::move(entry));
  return true;
}

// True means that the document may go; it is not closed here. After "yes" that holds only if the
// save succeeds, so a failed or cancelled save keeps the document open, as does any answer but yes
// or no.
bool TDocDispatcher::QueryClose(TDocument& doc) {
  if (!doc.Modified || doc.StateFlag(dsClippyBank)) return true;
  FHost.ActivateDocument(doc);
  const int answer =
      ShowMessageBox(FormatMsg(980, DocumentName(doc, 350)), mtConfirmation, mbYesNoCancelSet);
  if (answer == mrNo) return true;
  if (answer != mrYes) return false;
  return Save(doc) == srDone;
}

void TDocDispatcher::CloseDocument(TDocument& doc) {
  const size_t i = IndexOf(doc);
  if (i == FDocs.size()) RaiseInternalError("Invalid document", "TDocDispatcher.CloseDocument");
  // Otherwise the pointer would outlive the document.
  if (FCriticalDocument == &doc) FCriticalDocument = nullptr;
  try {
    // The host hears of it while the document is still whole and in the list, so it can still look
    // it up.
    FHost.DocumentRemoved(doc);
  } catch (...) {
    // The document goes anyway.
  }
  // Taken out of the list before it is destroyed, so a search of the list no longer finds it.
  TEntry entry = std::move(FDocs[i]);
  FDocs.erase(FDocs.begin() + static_cast<std::ptrdiff_t>(i));
  // Closed on purpose: its safe copy is not needed any more.
  if (!(FKeepSafeCopies && entry.Doc->Modified)) DeleteSafeCopy(*entry.Doc, *entry.File);
  // The file state goes first, while its document still exists.
  entry.File.reset();
  entry.Doc.reset();
  try {
    FHost.DocumentsChanged();
  } catch (...) {
  }
}

// Nothing is closed here, so a cancel at the third document leaves the first two open too, though
// they may have been saved by then.
bool TDocDispatcher::QueryCloseAll() {
  for (size_t i = 0; i < FDocs.size(); ++i)
    if (!QueryClose(*FDocs[i].Doc)) return false;
  return true;
}

void TDocDispatcher::CloseEveryDocument() {
  while (!FDocs.empty()) CloseDocument(*FDocs.back().Doc);
}

bool TDocDispatcher::CloseAll() {
  if (!QueryCloseAll()) return false;
  CloseEveryDocument();
  return true;
}

// Stops at the first save that does not succeed; the documents before it stay saved.
bool TDocDispatcher::SaveAll() {
  for (size_t i = 0; i < FDocs.size(); ++i) {
    TDocument& doc = *FDocs[i].Doc;
    if (!doc.Modified || doc.StateFlag(dsClippyBank)) continue;
    if (Save(doc) != srDone) return false;
  }
  return true;
}

// Safe copies come before the files asked for. The empty new document is made last and only if
// nothing else is open, so a restored document is enough to prevent it.
void TDocDispatcher::StartupDocuments(const std::vector<std::string>& files, const std::string& startFolder,
                                      bool dontCreateNewDoc, bool dontSaveSettings) {
  if (!dontSaveSettings) EnsureTemplatesFolder();
  ScanSafeCopies();
  RestoreSafeCopies();
  for (const std::string& file : files)
    if (!OpenFileOrPicture(AbsoluteFileName(file, startFolder))) break;
  if (FDocs.empty() && NewDocAtStartUp() && !dontCreateNewDoc)
    NewDocument(FOptions ? FOptions->General.DefDocTemplates.DefDocFmt : fmtRtf);
}

// Collects the leftovers and holds a lock on each, so that another program does not offer the same
// copies. RestoreSafeCopies then works on this list and its locks.
void TDocDispatcher::ScanSafeCopies() {
  std::string folder = Context().SafeCopyFolder;
  if (folder.empty()) {
    try {
      folder = TempFolder();
    } catch (const std::exception&) {
      folder.clear();
    }
  }
  FSafeCopies.clear();
  // Locks of an earlier scan go first; the map would otherwise overwrite them below without their
  // being released.
  ReleaseSafeCopyLocks();
  for (const std::string& path : FindSafeCopies(folder)) {
    bool mine = false;  // a safe copy of a document open here is no leftover
    for (const TEntry& e : FDocs) mine = mine || e.File->SafeCopy == path;
    if (mine) continue;
    const int lock = LockSafeCopy(path);
    if (lock < 0) continue;  // another program has just taken it
    FSafeCopyLocks[path] = lock;
    FSafeCopies.push_back(path);
  }
}

void TDocDispatcher::ReleaseSafeCopyLocks() {
  for (auto& [path, lock] : FSafeCopyLocks) ReleaseSafeCopyLock(lock);
  FSafeCopyLocks.clear();
}

void TDocDispatcher::RestoreSafeCopies() {
  // The list is emptied before the question is asked, so a call made meanwhile finds nothing to
  // offer a second time.
  const std::vector<std::string> found = std::move(FSafeCopies);
  FSafeCopies.clear();
  if (found.empty()) return;
  // Any answer but yes removes the copies that were found.
  if (ShowMessageBox(FormatMsg(640, static_cast<int64_t>(found.size())), mtConfirmation, mbYesNoSet) != mrYes) {
    for (const std::string& path : found) RemoveSafeCopyFiles(path, FSafeCopyLocks[path]);
    ReleaseSafeCopyLocks();
    return;
  }
  for (const std::string& path : found) {
    // A wrong password may be tried again.
    int result;
    // Only result 1 asks again. If the user gives up, the copy is not deleted here, its lock is
    // released at the end, and the next copy follows.
    while ((result = OpenDocument(path, DetectFormatValue(), odRestoring)) == 1)
      if (ShowMessageBox(Msg(3025), mtConfirmation, mbYesNoSet) != mrYes) break;
    // The restored document keeps the copy, and with it the lock.
    for (TEntry& e : FDocs)
      if (result == 0 && e.File->SafeCopy == path && e.File->SafeCopyLock < 0) {
        e.File->SafeCopyLock = FSafeCopyLocks[path];
        // The lock now belongs to the document; -1 keeps the release below from letting go of it.
        FSafeCopyLocks[path] = -1;
      }
  }
  ReleaseSafeCopyLocks();
}

// Goes on after a failure and returns how many documents could not be copied.
int TDocDispatcher::AutosaveAll() {
  int failed = 0;
  for (size_t i = 0; i < FDocs.size(); ++i) {
    TDocument& doc = *FDocs[i].Doc;
    if (doc.StateFlag(dsClippyBank)) continue;
    if (AutosaveSafeCopy(doc, *FDocs[i].File, Context()) != srDone) ++failed;
  }
  return failed;
}

// Limits the recent documents and both folder histories; 0 or less stops new entries.
int TDocDispatcher::DocsToKeep() const { return FOptions ? FOptions->General.DocsToKeep : 10; }

const std::string& TDocDispatcher::GetMemorizedDocs(int32_t index) const {
  if (index < 0 || index >= MemorizedDocCount())
    RaiseIndexError("Memorized document", index, MemorizedDocCount(), "GetMemorizedDocs", "TDocDispatcher");
  return FMemorized.Get(index);
}

void TDocDispatcher::Memorize(const std::string& path) {
  if (DocsToKeep() <= 0 || path.empty()) return;
  FMemorized.Add(path, DocsToKeep());
  FHost.DocumentsChanged();
}

// An open document keeps its entry even when its file is gone from the disk.
void TDocDispatcher::RemoveObsoleteMemorized() {
  std::vector<std::string> kept;
  for (const std::string& path : FMemorized.Strings())
    if (IsRegularFile(path) || FindOpenDocument(path)) kept.push_back(path);
  FMemorized.Clear();
  const int room = static_cast<int>(kept.size()) + 1;
  // Added from last to first, so that the old order comes out again.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) FMemorized.Add(*it, room);
  FHost.DocumentsChanged();
}

// Keeps the first entries up to from and drops the others; 0 or a negative value empties the list.
void TDocDispatcher::ClearMemorized(int32_t from) {
  FMemorized.Trim(from < 0 ? 0 : from);
  FHost.DocumentsChanged();
}

std::string TDocDispatcher::DisplayName(const std::string& path, int maxWidth) const {
  return FOptions && FOptions->General.FullPaths ? FHost.ShortPath(path, maxWidth) : ExtractFileName(path);
}

// An untitled document shows its bare name even when full paths are wanted, as its folder is only
// proposed.
std::string TDocDispatcher::DocumentName(const TDocument& doc, int maxWidth) const {
  return doc.StateFlag(dsUntitled) ? ExtractFileName(doc.FileName) : DisplayName(doc.FileName, maxWidth);
}

std::string TDocDispatcher::DocumentCaption(const TDocument& doc) const {
  std::string caption = DocumentName(doc, 300);
  // The marks wrap each other, so a read-only document that was restored shows both, the restored
  // one outermost.
  if (doc.StateFlag(dsReadOnly)) caption = FormatMsg(580, caption);
  if (doc.StateFlag(dsFromTempCopy)) caption = FormatMsg(500, caption);
  if (doc.StateFlag(dsRestored)) caption = FormatMsg(660, caption);
  return caption;
}

std::vector<std::string> TDocDispatcher::WindowListCaptions() const {
  std::vector<std::string> captions;
  // Only nine entries, so that each gets one digit as its access key. Ampersands in names are
  // doubled to be shown as they are: "R&D.rtf" comes out as "&1 R&&D.rtf".
  for (size_t i = 0; i < FDocs.size() && i < 9; ++i)
    captions.push_back("&" + std::to_string(i + 1) + " " + DoubleAmpersands(DocumentCaption(*FDocs[i].Doc)));
  return captions;
}

void TDocDispatcher::SetTemplatesFolder(const std::string& folder) {
  FTemplatesFolder = folder;
  // The other methods put file names straight behind the folder and count on this slash.
  if (!FTemplatesFolder.empty() && FTemplatesFolder.back() != '/') FTemplatesFolder += '/';
}

bool TDocDispatcher::EnsureTemplatesFolder() { return qm::EnsureTemplatesFolder(FTemplatesFolder); }

std::vector<std::string> TDocDispatcher::TemplateFiles() const { return qm::TemplateFiles(FTemplatesFolder); }

std::vector<std::string> TDocDispatcher::TemplateFilePaths() const {
  std::vector<std::string> paths = TemplateFiles();
  for (std::string& p : paths) p = FTemplatesFolder + p;
  return paths;
}

// A file elsewhere that merely has the name of a built-in template is an ordinary file; a name
// without a folder counts as the template.
bool TDocDispatcher::IsBuiltInTemplate(const std::string& path) const {
  if (!qm::IsBuiltInTemplate(FileNameOnly(path))) return false;
  return path.find('/') == std::string::npos || IsInTemplatesFolder(path);
}

bool TDocDispatcher::IsInTemplatesFolder(const std::string& path) const { return IsInFolder(path, FTemplatesFolder); }

bool TDocDispatcher::ChooseTemplateOnNew() const { return FOptions && FOptions->General.AlwaysShowTemplWnd; }

bool TDocDispatcher::NewDefaultDocument() { return NewDocument(DefaultNewDocumentFormat(FOptions)); }

// False also when the id is not one of the new-document items.
bool TDocDispatcher::NewDocumentFromItem(int32_t id) {
  const int format = NewDocumentItemFormat(id);
  return format != fmtNone && NewDocument(format);
}

void TDocDispatcher::OpenChosenFiles(const std::vector<std::string>& files, int format) {
  // Result 2 alone may concern just this one file; only together with a full list does it end the
  // loop.
  for (const std::string& file : files)
    if (OpenDocument(file, format, 0) == 2 && DocCount() >= kMaxOpenDocuments) break;
  if (!files.empty()) RememberFolder(fhOpen, files.front());
}

// Saves through the save routine; a Save As dialog that was used and a save that succeeded put the
// document's new folder into the save-as history.
int TDocDispatcher::SaveNotingFolder(TDocument& doc, bool saveAs) {
  TDocFileState& file = FileState(doc);
  bool dialogUsed = false;
  // A copy, so that the wrapper set below lasts for this save alone. Put into FContext itself, it
  // would call itself without end.
  TOpenSaveContext ctx = Context();
  if (FContext.ChooseSaveName)
    ctx.ChooseSaveName = [this, &dialogUsed](TDocument& d, std::string& name, int& format) {
      const bool chosen = FContext.ChooseSaveName(d, name, format);
      dialogUsed = dialogUsed || chosen;
      return chosen;
    };
  const int result = saveAs ? qm::SaveDocumentAs(doc, file, ctx) : qm::SaveDocument(doc, file, ctx);
  // By now FileName is the name just saved under. A plain save that asked for no name leaves the
  // history alone.
  if (result == srDone && dialogUsed) RememberFolder(fhSaveAs, doc.FileName);
  if (result == srDone) FHost.DocumentsChanged();
  return result;
}

int TDocDispatcher::Save(TDocument& doc) { return SaveNotingFolder(doc, false); }

int TDocDispatcher::SaveAs(TDocument& doc) { return SaveNotingFolder(doc, true); }

int TDocDispatcher::SaveAsTemplate(TDocument& doc, const TChooseSaveName& choose) {
  TOpenSaveContext ctx = Context();
  // The given chooser replaces the usual one in this copy only.
  ctx.ChooseSaveName = choose;
  const int result = qm::SaveAsTemplate(doc, FileState(doc), ctx, FTemplatesFolder);
  if (result == srDone) FHost.DocumentsChanged();
  return result;
}

TFileList& TDocDispatcher::History(TFolderHistory which) { return which == fhOpen ? FOpenHistory : FSaveAsHistory; }

const TFileList& TDocDispatcher::FolderHistory(TFolderHistory which) const {
  return which == fhOpen ? FOpenHistory : FSaveAsHistory;
}

void TDocDispatcher::RememberFolder(TFolderHistory which, const std::string& path) {
  const size_t slash = path.rfind('/');
  if (DocsToKeep() <= 0 || slash == std::string::npos) return;
  // The folder is stored with its trailing slash: "/home/docs/a.rtf" gives "/home/docs/".
  History(which).Add(path.substr(0, slash + 1), DocsToKeep());
  FHost.DocumentsChanged();
}

void TDocDispatcher::RemoveObsoleteFolders(TFolderHistory which) {
  History(which).RemoveObsolete();
  FHost.DocumentsChanged();
}

void TDocDispatcher::ClearFolders(TFolderHistory which) {
  History(which).Clear();
  FHost.DocumentsChanged();
}

void TDocDispatcher::LoadListsFromOptions() {
  if (!FOptions) return;
  const int keep = DocsToKeep();
  // The options may hold repeated or empty entries, or more than the limit allows; AssignList
  // leaves these out.
  AssignList(FMemorized, FOptions->RecentDocs, keep);
  AssignList(FOpenHistory, FOptions->OpenDocHistory, keep);
  AssignList(FSaveAsHistory, FOptions->SaveDocAsHistory, keep);
  FHost.DocumentsChanged();
}

// The other half of LoadListsFromOptions. Changes to the lists reach the options only through this
// call.
void TDocDispatcher::StoreListsToOptions() const {
  if (!FOptions) return;
  FOptions->RecentDocs = FMemorized.Strings();
  FOptions->OpenDocHistory = FOpenHistory.Strings();
  FOptions->SaveDocAsHistory = FSaveAsHistory.Strings();
}

void TDocDispatcher::TrimLists() {
  // A negative limit counts as 0 and empties the lists.
  const int keep = std::max(DocsToKeep(), 0);
  for (TFileList* list : {&FMemorized, &FOpenHistory, &FSaveAsHistory}) list->Trim(keep);
  FHost.DocumentsChanged();
}

// All files go into one mail. An invalid index raises an error, and an empty list of indexes still
// reaches the mail sender.
bool TDocDispatcher::EmailDocuments(const std::vector<int32_t>& indexes, IMailSender& mail) {
  std::vector<std::string> files;
  std::vector<std::string> made;
  for (int32_t index : indexes) {
    TDocument& doc = GetDocs(index);
    // Only a document whose own file on the disk matches what is shown can be sent as that file.
    if (!doc.Modified && !doc.StateFlag(dsUntitled) && !doc.StateFlag(dsFromTempCopy) &&
        !doc.StateFlag(dsRestored) && IsRegularFile(doc.FileName)) {
      files.push_back(doc.FileName);
      continue;
    }
    // The current state goes in a copy that stays until the program ends (the mail program reads
    // it later).
    std::string ext = ExtensionOf(doc.FileName);
    TTempFile temp = CreateTempFileIn(TempFolder(), ext.empty() ? std::string() : "." + ext);
    bool ok = temp.Fd >= 0;
    if (ok) {
      // Only the path is needed from here on, as the copy is saved by name.
      close(temp.Fd);
      made.push_back(temp.Path);
      const int format = IsValidFormat(doc.Format) && CanSaveFormat(doc.Format) ? doc.Format : fmtRtf;
      ok = SaveDocumentCopy(doc, Context(), temp.Path, format) == srDone;
    }
    if (!ok) {
      // One failure cancels the whole mail, so the copies made for earlier documents go too. The
      // users' own files are not in this list.
      for (const std::string& path : made) DeleteTempFile(path);
      return false;
    }
    files.push_back(temp.Path);
  }
  return mail.SendFiles(files);
}

// A document that is not in the list gives false, without an error.
bool TDocDispatcher::EmailDocument(const TDocument& doc, IMailSender& mail) {
  const size_t i = IndexOf(doc);
  if (i == FDocs.size()) return false;
  return EmailDocuments({static_cast<int32_t>(i)}, mail);
}

bool TDocDispatcher::EmailAllDocuments(IMailSender& mail) {
  std::vector<int32_t> all;
  for (int32_t i = 0; i < DocCount(); ++i) all.push_back(i);
  return EmailDocuments(all, mail);
}

// Copies the options in at each call, so a changed setting holds from the next operation on.
// Fields not set here, such as the callbacks, keep their values, and the result refers to the
// shared context, not to a copy.
TOpenSaveContext& TDocDispatcher::Context() {
  FContext.TemplatesFolder = FTemplatesFolder;
  if (FOptions) {
    const TLoadSaveOptions& ls = FOptions->LoadSave;
    FContext.CreateBackup = ls.CreateBackup;
    FContext.ConfirmAutodetect = ls.ConfirmAutodect;
    FContext.CompactFontsAndColors = ls.CmpctFntClr;
    FContext.SuperCompact = ls.SuperCmpctSave;
  }
  return FContext;
}

// Actions may nest: each start needs its own finish, and the document named last is the one
// remembered.
void TDocDispatcher::StartCriticalAction(TDocument& doc) {
  FCriticalDocument = &doc;
  ++FCriticalActionDepth;
}

void TDocDispatcher::FinishCriticalAction() {
  if (FCriticalActionDepth == 0)
    RaiseInternalError("CriticalActionDepth is equal to 0", "TDocDispatcher.FinishCriticalAction");
  // Only the outermost finish forgets the document.
  if (--FCriticalActionDepth == 0) FCriticalDocument = nullptr;
}

// Ends all nested actions at once. A finish that still follows for one of them raises the internal
// error, unless a new action has begun.
void TDocDispatcher::ResetCriticalActions() {
  FCriticalActionDepth = 0;
  FCriticalDocument = nullptr;
}

}  // namespace qm
