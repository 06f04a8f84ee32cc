/*
 * Opens and saves documents and looks after their lock, backup and safe copy. Opening locks the
 * file or reads a temporary copy of it, settles the format from the first bytes, and hands an
 * input window to the reader registered for that format. Saving lets the registered writer build
 * the whole output in memory, and only then replaces the target file. TDocFileState carries the
 * descriptor, password and safe copy between calls, while the document's state flags decide which
 * questions are asked. Formats must be registered before anything is opened or saved.
 */
#include "formats/OpenSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <exception>
#include <limits>
#include <map>
#include <span>

#include "editing/OperationManager.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "formats/RtfReader.h"
#include "engine/PictureImages.h"
#include "formats/RtfSink.h"
#include "formats/RtfWriter.h"
#include "formats/SafeCopyFiles.h"
#include "formats/TextFormats.h"
#include "formats/WordReader.h"
#include "formats/WriteReader.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"
#include "services/FontManager.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

namespace {

// The size of the document's file when it was last opened or saved: kept with the file state and
// in the document's information (the statistics show it).
void RememberFileSize(TDocument& doc, TDocFileState& file, uint64_t size) {
  file.Size = size;
  // The document's field has 32 bits, so the size is capped: a file of 3221225472 bytes is
  // recorded there as 2147483647, while file.Size keeps the full number.
  doc.Info.FileSize = static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max()));
}

constexpr TMsgDlgButtons kRetryCancel = ButtonBit(mbRetry) | ButtonBit(mbCancel);

// Created at the first call, so a format can be registered at any moment without depending on the
// order in which static objects are built.
std::map<int, TFormatIo>& Registry() {
  static std::map<int, TFormatIo> registry;
  return registry;
}

// A file error message: the name shown safely, the system's reason (errno err, none for 0) after it.
std::string FileMessage(int32_t id, const std::string& name, int err = 0) {
  return WithSystemReason(FormatMsg(id, ShownName(name)), err);
}

// Shows a file error with Retry and Cancel; true when the user asks to retry.
bool AskRetry(int32_t id, const std::string& name, int err = 0) {
  return ShowMessageBox(FileMessage(id, name, err), mtError, kRetryCancel) == mrRetry;
}

void Status(const TOpenSaveContext& ctx, const std::string& text) {
  if (ctx.StatusLine) ctx.StatusLine(text);
}

// Shared means that a lock held by someone else stopped the open, which OpenImpl answers with a
// temporary copy; Failed leads to a Retry question.
enum class TOpenOutcome { Ok, Shared, Failed };

// The two errno values with which fcntl reports a conflicting lock.
bool IsConflict(int err) { return err == EAGAIN || err == EACCES; }

// Opens a regular file for reading and writing under an exclusive lock; when writing is denied, for
// reading under a shared lock (readOnly set). A lock held elsewhere is a sharing violation. error is
// the errno of a failure (0 when the system gave none).
TOpenOutcome OpenLocked(const std::string& path, int& fd, bool& readOnly, int& error) {
  readOnly = false;
  error = 0;
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    readOnly = true;
    // O_NONBLOCK keeps this open from waiting for a writer when the path names a FIFO; the check
    // for a regular file below then turns it away.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) {
    error = errno;
    return TOpenOutcome::Failed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    fd = -1;
    return TOpenOutcome::Failed;
  }
  int err = LockWholeFile(fd, !readOnly, false);
  if (err == 0) return TOpenOutcome::Ok;
  close(fd);
  fd = -1;
  if (IsConflict(err)) return TOpenOutcome::Shared;
  error = err;
  return TOpenOutcome::Failed;
}

// Whether another open file description holds a lock that keeps us from writing path.
bool LockedElsewhere(const std::string& path) {
  // The probe asks for a write lock, which conflicts with shared and exclusive locks alike, and
  // F_OFD_GETLK only asks without taking it. The descriptor is a new open file description, so a
  // lock that this program holds through another one is reported too; callers therefore skip the
  // test for the document's own file. A file that cannot be opened counts as not locked.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  bool locked = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return locked;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Repeats write until everything is out, since one call may take only part of the data. An
// interrupted call is repeated; any other failure leaves its errno for the caller.
bool WriteAllTo(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Copies a file into the temporary folder, under a name of this process (a copy that a killed
// process leaves is removed by a later start); "" on failure, with error the errno.
std::string CopyToTemp(const std::string& path, const TOpenSaveContext& ctx, int& error) {
  std::string data;
  if (ReadFilePrefix(path, SIZE_MAX, data) != TFileReadResult::Ok) {
    error = errno;
    return {};
  }
  TTempFile temp = CreateProcessTempFile(ctx.TempFolder);
  if (temp.Fd < 0) {
    error = temp.Error;
    return {};
  }
  bool ok = WriteAllTo(temp.Fd, data);
  error = ok ? 0 : errno;
  // close can be the first to report a failed write, so its result counts. When the write had
  // already failed, the earlier errno is kept.
  if (close(temp.Fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    DeleteTempFile(temp.Path);
    return {};
  }
  return temp.Path;
}

unsigned NewFileMode() {
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // result is 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

int64_t CountCharacters(const TDocument& doc) {
  int64_t n = 0;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) n += doc.GetParagraphs(i).Length();
  return n;
}

// Device and inode say that it is the same file; the size and the modification time, down to the
// nanosecond, stand for its content.
bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the file read (through fd, or by name when fd is -1) is no longer as it was before: another
// size or modification time, or another file under its name.
bool ChangedSince(const std::string& name, int fd, const struct stat& before) {
  struct stat now {};
  // Two tests are needed: a file replaced by renaming leaves the open descriptor unchanged while
  // its name leads to another inode. A name that has vanished is no change as long as the
  // descriptor still matches, but is one when only the name can be asked.
  if ((fd >= 0 ? fstat(fd, &now) : stat(name.c_str(), &now)) != 0 || !SameFileState(before, now)) return true;
  struct stat named {};
  return stat(name.c_str(), &named) == 0 && (named.st_dev != before.st_dev || named.st_ino != before.st_ino);
}

// The "Open Document As..." question: asked only of documents with a window, never of a restored
// safe copy, and only when the user wants it.
bool ShouldConfirmFormat(const TDocument& doc, const TOpenSaveContext& ctx) {
  if (!ctx.ConfirmFormat || doc.StateFlag(dsHeadless) || doc.StateFlag(dsRestored)) return false;
  return ctx.ConfirmAutodetect;
}

// Works in stages: lock or copy the input, fill the window, settle the format, read, check that
// the file held still, and only then take over the descriptor. Until the reading has succeeded
// file is not touched, so a failed open leaves the previous descriptor and lock as they were. Each
// exit after the input was opened has to run cleanup.
bool OpenImpl(TDocument& doc, TDocFileState& file, TDocOpeningOptions& options, const TOpenSaveContext& ctx) {
  const std::string& name = options.FileName;
  int fd = -1;
  bool readOnly = false;
  std::string tempCopy;
  uint64_t size = 0;
  TInputWindow window;
  // Closes the descriptor if this function still owns it and removes the temporary copy. It does
  // not clear tempCopy, so a caller that goes on trying must do that itself.
  auto cleanup = [&] {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempCopy.empty()) {
      DeleteTempFile(tempCopy);
      unlink(tempCopy.c_str());
    }
  };

  // The file as it was when reading began (the file named, not a copy of it).
  struct stat before {};
  if (options.Source == 0) {
    // Goes round until a file is open and locked, be it the one named or a copy of it, or until
    // the user gives up. Each Retry starts again with the named file, whose lock may be gone by
    // then.
    for (;;) {
      int err = 0;
      TOpenOutcome r = OpenLocked(name, fd, readOnly, err);
      if (r == TOpenOutcome::Ok) break;
      if (r == TOpenOutcome::Shared) {
        if (!doc.StateFlag(dsCopyWhenShared) &&
            ShowMessageBox(FileMessage(220, name), mtError, ButtonBit(mbYes) | ButtonBit(mbCancel)) != mrYes)
          return false;
        for (;;) {
          int copyError = 0;
          // The state is taken before the copying starts, so a change made during the copy is
          // still noticed by ChangedSince at the end.
          if (stat(name.c_str(), &before) == 0)
            tempCopy = CopyToTemp(name, ctx, copyError);
          else
            copyError = errno;
          if (!tempCopy.empty()) break;
          if (!AskRetry(520, name, copyError)) return false;
        }
        if (OpenLocked(tempCopy, fd, readOnly, err) == TOpenOutcome::Ok) break;
        cleanup();
        tempCopy.clear();
      }
      if (!AskRetry(210, name, err)) return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      const int err = errno;
      cleanup();
      ShowMessageBox(FileMessage(230, name, err), mtError, mbOKSet);
      return false;
    }
    // With a temporary copy, before already describes the named file; st would describe the copy.
    if (tempCopy.empty()) before = st;
    size = static_cast<uint64_t>(st.st_size);
    window.AttachFile(fd, size);
    window.SetReadErrorHandler([&name] {
      const int err = errno;  // of the failed read
      return AskRetry(230, name, err);
    });
    Status(ctx, FileMessage(480, name));
  } else {
    // A null block is accepted only with size 0, as an empty document.
    if (!options.Data && options.Size > 0) return false;
    window.AttachMemory(options.Data, options.Size);
    size = options.Size;
  }

  try {
    // Brings in the first block, up to 65536 bytes or a little more, because the format is judged
    // from it. A memory block is complete already and Refill does nothing.
    window.Refill();
  } catch (const EAbort&) {
    cleanup();
    return false;
  }

  // A view into the window's buffer: the next Refill moves the bytes beneath it, so it is not to
  // be used once the reader has started.
  std::string_view head = window.Unread();
  int format = options.Format;
  if (!IsValidFormat(format)) {
    format = DetectFileFormat(name, head, size);
    if (options.Source == 0 && ShouldConfirmFormat(doc, ctx)) {
      int chosen = format;
      if (!ctx.ConfirmFormat(TFormatQuestion{name, head, size, format}, chosen)) {
        cleanup();
        return false;
      }
      // Another format is taken when the file has its signature; otherwise Yes keeps the detected one.
      if (chosen != format) {
        if (IsValidFormat(chosen) && SignatureMatches(chosen, head, size)) {
          format = chosen;
        } else if (ShowMessageBox(FormatMsg(260, ShownName(name),
                                            IsValidFormat(chosen) ? FormatDescription(chosen).DisplayName
                                                                  : std::string("?")),
                                  mtWarning, mbYesNoSet) != mrYes) {
          cleanup();
          return false;
        }
      }
    }
  } else if (!SignatureMatches(format, head, size)) {
    // Input from memory, or a document with dsAbandonWrongSignature, fails here without a
    // question. Otherwise Yes gives up the requested format and takes the one detected.
    if (options.Source != 0 || doc.StateFlag(dsAbandonWrongSignature) ||
        ShowMessageBox(FormatMsg(260, ShownName(name), FormatDescription(format).DisplayName), mtWarning, mbYesNoSet) !=
            mrYes) {
      cleanup();
      return false;
    }
    format = DetectFileFormat(name, head, size);
  }

  const TFormatIo* io = FindFormatIo(format);
  if (!io || !io->Read) {
    // A format whose reader is not part of this program.
    ShowMessageBox(FileMessage(210, name), mtError, mbOKSet);
    cleanup();
    return false;
  }

  // The document is changed from here on, and a failure further down does not put its earlier
  // state back.
  doc.Format = format;
  options.ParagraphCount = 0;
  options.CharactersRead = 0;
  // Write files and text files (but templates themselves) take the default template's settings.
  std::unique_ptr<TDocument> defaultTemplate;
  const bool inTemplates = !ctx.TemplatesFolder.empty() && InFolder(name, ctx.TemplatesFolder);
  if (options.Source == 0 && ctx.LoadDefaultTemplate &&
      (format == fmtWindowsWrite || (IsTextFormat(format) && !inTemplates))) {
    defaultTemplate = ctx.LoadDefaultTemplate(format);
    if (defaultTemplate) {
      doc.SetPageParams(defaultTemplate->PageParams, false);
      if (defaultTemplate->Styles && defaultTemplate->Styles->Count() > 0 && doc.Styles)
        doc.Styles->Assign(*defaultTemplate->Styles);
    }
  }
  // Points into a template that lives only until this function returns, so it serves the reader
  // and nothing after it.
  options.Template = defaultTemplate.get();
  bool ok = false;
  try {
    ok = io->Read(window, doc, options);
  } catch (const EAbort&) {
    ok = false;
  } catch (const std::exception& e) {
    ShowMessageBox(FormatMsg(440, std::string_view(e.what()), ShownName(name)), mtError, mbOKSet);
    ok = false;
  }
  // What was read is only the file when the file stayed as it was meanwhile.
  if (ok && options.Source == 0 && ChangedSince(name, tempCopy.empty() ? fd : -1, before)) {
    ShowMessageBox(FileMessage(252, name), mtError, mbOKSet);
    ok = false;
  }
  if (!ok) {
    cleanup();
    return false;
  }
  CompressLargeMetafiles(doc.Embedded);

  if (options.Source == 0) {
    doc.SetStateFlag(dsFromTempCopy, !tempCopy.empty());
    doc.SetStateFlag(dsReadOnly, readOnly);
    // The previous file is let go only now that the new one has been read.
    CloseDocumentFile(file);
    RememberFileSize(doc, file, size);
    // Only a writable file opened directly passes its descriptor and lock to file, and fd becomes
    // -1 so that cleanup does not close it. A read-only file or a temporary copy is closed, and
    // nothing stays locked.
    if (tempCopy.empty() && !readOnly) {
      file.Fd = fd;
      file.Locked = true;
      fd = -1;
    }
    cleanup();
  }
  std::string docName = name;
  if (doc.StateFlag(dsRestored) && options.Source == 0) {
    // A restored safe copy stays the document's safe copy; the document takes the name it was
    // made from, counts as modified and was never saved (Save asks where).
    CloseDocumentFile(file);
    file.SafeCopy = name;
    // Ours from now on: held so that no other program offers or deletes it.
    if (file.SafeCopyLock < 0) file.SafeCopyLock = LockSafeCopy(name);
    docName = options.OriginalName;
    // Looks up the format by the short name stored in the safe copy. If none matches, or it cannot
    // be saved, the document keeps the format in which the copy was read.
    for (int f = 0; f < DocFormatCount(); ++f)
      if (!options.OriginalFormat.empty() && FormatDescription(f).ShortName == options.OriginalFormat &&
          CanSaveFormat(f))
        doc.Format = f;
    doc.Modified = true;
    doc.SetStateFlag(dsHasSafeCopy, true);
    if (TOperationManager* m = OperationManagerOf(doc)) m->RestoredFromSafeCopy();
  }
  // The password of an encrypted document stays with it for later saves.
  file.Password = format == fmtEncrypted ? options.Password : nullptr;
  doc.FileName = docName;
  // Fills in the counts for a reader that left them at zero.
  if (options.ParagraphCount == 0) options.ParagraphCount = doc.ParagraphCount();
  if (options.CharactersRead == 0) options.CharactersRead = CountCharacters(doc);
  return true;
}

// Writes the document (or its range) in the options' format to path, atomically. 0 or 2.
int WriteDocument(TDocument& doc, const std::string& path, const TDocSavingOptions& options,
                  const TOpenSaveContext& ctx, bool checkLock) {
  // The output is complete in out before the target is touched, so a writer that fails leaves the
  // existing file alone. checkLock asks for a test of foreign locks and must be false for a file
  // this program holds itself, since LockedElsewhere would report that lock as well.
  const TFormatIo* io = FindFormatIo(options.Format);
  if (!io || !io->Write) {
    ShowInformation(FormatMsg(310, IsValidFormat(options.Format) ? FormatDescription(options.Format).DisplayName
                                                                  : std::string("?")));
    return srFailed;
  }
  if (options.Target == 0) {
    if (doc.StateFlag(dsSafeCopyMode))
      Status(ctx, FileMessage(700, doc.FileName.empty() ? path : doc.FileName));
    else
      Status(ctx, FileMessage(490, path));
  }
  // While this flag is set AutosaveSafeCopy returns at once, so no autosave starts in the middle
  // of a write or behind one of its messages.
  TStateFlagGuard noAutosave(doc.States(), dsNoAutosave, true);
  bool wasPreview = doc.PreviewMode;
  // Switched off for the writer and put back below. The handlers return normally, so an exception
  // from the writer does not leave it off.
  doc.PreviewMode = false;
  std::string out;
  bool ok = false;
  try {
    // The user's choices of compact writing come with the context.
    TDocSavingOptions o = options;
    o.CompactFontsAndColors = ctx.CompactFontsAndColors;
    o.SuperCompact = ctx.SuperCompact;
    ok = io->Write(doc, out, o);
  } catch (const EAbort&) {
    ok = false;
  } catch (const std::exception& e) {
    ShowError(e.what());
    ok = false;
  }
  doc.PreviewMode = wasPreview;
  if (!ok) return srFailed;
  if (options.Target != 0) {
    if (!options.MemoryString) return srFailed;
    options.MemoryString->Assign(out.data(), out.size());
  } else {
    // Retry repeats the lock test and the replacement with the bytes already built; the document
    // is not written out a second time.
    for (;;) {
      const bool locked = checkLock && LockedElsewhere(path);
      if (!locked && ReplaceFileAtomically(path, out, NewFileMode())) break;
      const int err = errno;
      // A file that another program holds: that is the reason.
      const std::string text =
          locked ? FormatMsg(251, FileMessage(240, path), FileMessage(540, path)) : FileMessage(240, path, err);
      if (ShowMessageBox(text, mtError, kRetryCancel) != mrRetry) return srFailed;
    }
  }
  // A copy leaves the name flags, the format, the modified mark and the undo history alone,
  // because the document still differs from its own file.
  if (!(options.Flags & svWriteCopy)) {
    doc.SetStateFlag(dsUntitled, false);
    doc.SetStateFlag(dsRestored, false);
    doc.SetStateFlag(dsLossWarned, false);
    doc.Format = options.Format;
    doc.Modified = false;
    // The undo history remembers where the saved state is.
    if (TOperationManager* m = OperationManagerOf(doc)) m->DocumentSaved();
    if (options.Target == 0 && ctx.DocumentSaved) ctx.DocumentSaved(doc);
  }
  return srDone;
}

// After the file was replaced: the document holds the new file open under its lock again.
void ReopenLocked(TDocFileState& file, const std::string& path) {
  // The old descriptor and its lock belong to the file that was replaced, not to the new one now
  // under that name. If reopening fails or gives only read access, the document goes on without a
  // lock.
  CloseDocumentFile(file);
  bool readOnly = false;
  int fd = -1;
  int err = 0;
  if (OpenLocked(path, fd, readOnly, err) == TOpenOutcome::Ok) {
    if (readOnly) {
      close(fd);
      return;
    }
    file.Fd = fd;
    file.Locked = true;
  }
}

uint64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string SettleExtension(std::string name, int format) {
  // A final dot asks for a name without extension: "letter." becomes "letter". A name that has
  // none gets the format's in lower case, so an Extension of RTF turns "letter" into "letter.rtf";
  // an extension already there is kept, even one of another format.
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
    return name;
  }
  if (FileExtension(name).empty() && IsValidFormat(format)) {
    std::string ext = FormatDescription(format).Extension;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    name += "." + ext;
  }
  return name;
}

}  // namespace

TDocFileState::~TDocFileState() {
  CloseDocumentFile(*this);
  // The safe copy itself stays for the restore: a program that is gone leaves it unlocked.
  ReleaseSafeCopyLock(SafeCopyLock);
}

// Closing the descriptor gives up the lock held through it. A second call does nothing, since Fd
// is -1 by then.
void CloseDocumentFile(TDocFileState& file) {
  if (file.Fd >= 0) close(file.Fd);
  file.Fd = -1;
  file.Locked = false;
}

// Registering a format again replaces its earlier reader and writer.
void RegisterFormatIo(int format, TFormatIo io) { Registry()[format] = std::move(io); }
void UnregisterFormatIo(int format) { Registry().erase(format); }
// The pointer stays valid while other formats come and go, because map entries do not move; it
// ends when this format is unregistered.
const TFormatIo* FindFormatIo(int format) {
  auto it = Registry().find(format);
  return it == Registry().end() ? nullptr : &it->second;
}

// The whole file, for the readers that need it at once; a file larger than max is refused before
// reading it.
static std::string ReadWholeInput(TInputWindow& in, uint64_t max, const char* tooLarge) {
  if (in.FileSize() > max) throw EQuillmar(tooLarge);
  std::string data;
  for (;;) {
    data.append(in.Unread());
    in.Advance(in.Valid() - in.Pos());
    if (in.AtEnd() || data.size() > max) break;
    in.Refill();
    // Nothing arrived although more was expected: the file became shorter meanwhile, and what was
    // collected is the whole of it.
    if (in.Unread().empty()) break;
  }
  return data;
}

// Ties the RTF, Write and Word code to the registry through small adapters that turn options and
// results into each other's types. Only RTF gets a writer here; Write and Word get a reader alone,
// so WriteDocument refuses them while they have no Write function.
void RegisterBuiltInFormatIo() {
  TFormatIo rtf;
  rtf.Read = [](TInputWindow& in, TDocument& doc, TDocOpeningOptions& options) {
    auto unread = [&in] {
      std::string_view u = in.Unread();
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(u.data()), u.size());
    };
    // The reader has used up the block it was given: the window moves on.
    TRtfCursor cursor(unread(), [&in, unread] {
      // Advancing first leaves no unread tail, so Refill puts the next block at the front of the
      // buffer and the previous span is no longer valid. An empty span marks the end, which for a
      // memory block comes at the second request.
      in.Advance(in.Valid() - in.Pos());
      in.Refill();
      return unread();
    });
    TRtfReadOptions ro;
    ro.FromMemory = options.Source != 0;
    ro.RestoredSafeCopy = doc.StateFlag(dsRestored);
    ro.FileName = options.FileName;
    TRtfReader reader(std::move(cursor), ro);
    bool ok = reader.Read(doc);
    const TRtfReadResult& r = reader.Result();
    if (!ok) {
      if (!r.ErrorMessage.empty()) ShowError(r.ErrorMessage);
      return false;
    }
    if (r.DataLoss) doc.SetStateFlag(dsDataLoss, true);
    if (r.Truncated) doc.SetStateFlag(dsTruncated, true);
    // Present in a restored safe copy: OpenImpl takes the document's name and format from these
    // two.
    if (r.HasOriginalName) {
      options.OriginalName = r.OriginalName;
      options.OriginalFormat = r.OriginalFormat;
    }
    options.Preview = r.PreviewMode;
    options.CharactersRead = r.CharCount;
    return true;
  };
  rtf.Write = [](TDocument& doc, std::string& out, const TDocSavingOptions& options) {
    TRtfWriteOptions wo;
    wo.CompactFontsAndColors = options.CompactFontsAndColors;
    wo.SuperCompact = options.SuperCompact || options.Format == fmtEncrypted;
    wo.WholeDocument = options.WholeDocument;
    wo.Range = options.Range;
    wo.SafeCopy = doc.StateFlag(dsSafeCopyMode);
    // Stores in the safe copy the name and format of the document it was made from; the reader
    // above returns them as OriginalName and OriginalFormat when the copy is restored.
    if (wo.SafeCopy) {
      wo.OrigName = options.SourceName;
      wo.OrigFormat = IsValidFormat(doc.Format) ? FormatDescription(doc.Format).ShortName : std::string();
    }
    TRtfStringSink sink(out);
    TRtfWriter writer(doc, wo, sink);
    writer.Write();
    return true;
  };
  RegisterFormatIo(fmtRtf, std::move(rtf));
  TFormatIo write;
  write.Read = [](TInputWindow& in, TDocument& doc, TDocOpeningOptions& options) {
    const std::string data = ReadWholeInput(in, kMaxWriteFileSize, "The file is too large for a Windows Write document");
    TWriteReadOptions wo;
    wo.FileName = options.FileName;
    wo.Template = options.Template;
    TWriteReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()), wo);
    if (!reader.Read(doc)) {
      ShowError(reader.Result().ErrorMessage);
      return false;
    }
    if (reader.Result().DataLoss) doc.SetStateFlag(dsDataLoss, true);
    options.CharactersRead = reader.Result().CharCount;
    return true;
  };
  RegisterFormatIo(fmtWindowsWrite, std::move(write));
  TFormatIo word;
  word.Read = [](TInputWindow& in, TDocument& doc, TDocOpeningOptions& options) {
    const std::string data = ReadWholeInput(in, kMaxWordFileSize, "The file is too large for an MS Word document");
    TWordReadResult r;
    if (!ReadWordDocument(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()), doc, r,
                          options.FileName)) {
      ShowError(r.ErrorMessage);
      return false;
    }
    if (r.DataLoss) doc.SetStateFlag(dsDataLoss, true);
    doc.WordVersion = static_cast<uint8_t>(r.WordVersion);
    options.CharactersRead = r.CharCount;
    return true;
  };
  RegisterFormatIo(fmtMsWord, std::move(word));
  RegisterEncryptedFormatIo();
  RegisterTextFormatIo();
}

std::string FileNameOnly(const std::string& path) {
  // "/home/letter.rtf" gives "letter.rtf", a name without a slash is returned whole, and a path
  // that ends in a slash gives an empty string.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool OpenDocument(TDocument& doc, TDocFileState& file, TDocOpeningOptions& options, const TOpenSaveContext& ctx) {
  bool ok = OpenImpl(doc, file, options, ctx);
  // After a failure the format given by the caller is discarded. After success the format that was
  // used is found in doc.Format, as OpenImpl does not write it to options.
  if (!ok) options.Format = fmtNone;
  return ok;
}

int SaveDocumentData(TDocument& doc, TDocFileState& file, const TDocSavingOptions& options,
                     const TOpenSaveContext& ctx) {
  // Saves over the document's own file, on which this program may hold the lock, so no foreign
  // lock is looked for.
  int r = WriteDocument(doc, doc.FileName, options, ctx, false);
  if (r == srDone && options.Target == 0) RememberFileSize(doc, file, FileSizeOf(doc.FileName));
  return r;
}

namespace {

bool SameFontNumber(int32_t a, int32_t b) {
  const TFontManager* fonts = TFontManager::Instance();
  // A number outside the registered fonts, or a missing font manager, means not the same, so the
  // caller treats the two as different fonts.
  if (!fonts || a < 0 || b < 0 || a >= fonts->RegisteredFontCount() || b >= fonts->RegisteredFontCount()) return false;
  return fonts->GetRegisteredFonts(a).FontNumber == fonts->GetRegisteredFonts(b).FontNumber;
}

}  // namespace

// Compares the paragraph attributes with those of the first paragraph, and the character
// attributes in force at each piece of content with those at the first piece found. The document
// must have at least one paragraph.
bool HasMixedFormatting(const TDocument& doc) {
  const TParAttrs& firstPar = doc.GetParagraphs(0).Attrs;
  bool haveChar = false;
  TCharAttrs reference;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const TParagraph& par = doc.GetParagraphs(i);
    for (int slot = 0; slot < paCount; ++slot)
      if (slot != paWidowControl && par.Attrs[slot] != firstPar[slot]) return true;
    // Each paragraph starts from the program's defaults, and its codes then change single
    // attributes; nothing is carried over from the paragraph before.
    TCharAttrs attrs = ProgramDefaultCharAttrs();
    TContentWalker w(par.Content);
    TContentItem it;
    while (w.Next(it)) {
      // A code only updates the running attributes. They are compared when content follows, so a
      // bold code with nothing after it does not make the formatting mixed.
      if (it.IsCode && IsAttrCode(it.Code.Code)) {
        attrs[it.Code.Code] = it.Code.Value;
        continue;
      }
      if (!haveChar) {
        reference = attrs;
        haveChar = true;
      }
      // The first eleven attributes: all but the language. Registrations of one font for other
      // character sets (text in several scripts) are one font.
      for (int slot = 0; slot < caLanguage; ++slot)
        if (attrs[slot] != reference[slot] && !(slot == caFont && SameFontNumber(attrs[slot], reference[slot])))
          return true;
    }
  }
  return false;
}

// True means that the format should not be used and another must be chosen: it cannot be saved, or
// the user declined the loss. A format that cannot be saved is refused each time, before the flag
// for warnings already given is looked at.
bool FormatNeedsOtherChoice(TDocument& doc, int format) {
  if (!CanSaveFormat(format)) {
    ShowInformation(FormatMsg(310, IsValidFormat(format) ? FormatDescription(format).DisplayName : std::string("?")));
    return true;
  }
  if (doc.StateFlag(dsLossWarned)) return false;
  if (IsTextFormat(format) && HasMixedFormatting(doc)) {
    // Set before the question, so the warning is not repeated whatever the answer. WriteDocument
    // clears the flag after a save that is not a copy, and the next lossy save asks again.
    doc.SetStateFlag(dsLossWarned, true);
    const std::string& shown = FormatDescription(format).DisplayName;
    if (ShowMessageBox(FormatMsg(300, ShownName(doc.FileName), shown, shown), mtWarning, mbYesNoSet) != mrYes)
      return true;
  }
  if (doc.StateFlag(dsDataLoss)) {
    doc.SetStateFlag(dsLossWarned, true);
    if (ShowMessageBox(FileMessage(320, doc.FileName), mtWarning, mbYesNoSet) != mrYes) {
      doc.SetStateFlag(dsDataLoss, false);
      return true;
    }
  }
  return false;
}

std::string BackupFileName(const std::string& target) {
  std::string ext = FileExtension(target);
  std::string lower = ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The 1 is for the dot. "letter.rtf" is backed up as "letter.bak", "letter" also as
  // "letter.bak", and "letter.bak" as "letter.bak_bak", so a backup never gets the name of its own
  // source.
  std::string stem = ext.empty() ? target : target.substr(0, target.size() - ext.size() - 1);
  return stem + (lower == "bak" ? ".bak_bak" : ".bak");
}

int MakeBackup(const std::string& target, const std::string& docName) {
  // Without an existing file there is nothing to keep, and saving goes on.
  if (!FileExists(target)) return srDone;
  std::string backup = BackupFileName(target);
  for (;;) {
    std::string data;
    struct stat st {};
    // The backup takes the read and write permissions of the file and drops the rest: 0600 stays
    // 0600, so a private file gets no readable backup, and 0755 becomes 0644.
    if (stat(target.c_str(), &st) == 0 && ReadFilePrefix(target, SIZE_MAX, data) == TFileReadResult::Ok &&
        ReplaceFileAtomically(backup, data, st.st_mode & 0666))
      return srDone;
    const int err = errno;
    std::string b = ShownName(FileNameOnly(backup));
    if (ShowMessageBox(WithSystemReason(FormatMsg(800, b, ShownName(FileNameOnly(docName)), b), err), mtError,
                       kRetryCancel) != mrRetry)
      return srCancelled;
  }
}

// An empty name means that the user is asked through ChooseSaveName, and each refusal below then
// asks again with the name and format first passed in. With a given name a refusal ends the call
// with srCancelled.
int SaveDocumentAs(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx, std::string name, int format) {
  const bool dialog = name.empty();
  for (;;) {
    std::string target = name;
    int fmt = format;
    if (dialog) {
      if (!ctx.ChooseSaveName || !ctx.ChooseSaveName(doc, target, fmt) || target.empty()) return srCancelled;
      target = SettleExtension(target, fmt);
    }
    const bool own = target == doc.FileName && !doc.FileName.empty();
    if (!own && ctx.IsOpenElsewhere && ctx.IsOpenElsewhere(target)) {
      ShowWarning(FileMessage(340, FileNameOnly(target)));
      if (dialog) continue;
      return srCancelled;
    }
    // The document was read from a copy because its own file was locked by someone else, so that
    // name is not accepted here.
    if (own && doc.StateFlag(dsFromTempCopy)) {
      ShowWarning(FileMessage(540, target));
      if (dialog) continue;
      return srCancelled;
    }
    if (FormatNeedsOtherChoice(doc, fmt)) {
      if (dialog) continue;
      return srCancelled;
    }
    if (ctx.CreateBackup && MakeBackup(target, target) != srDone) return srCancelled;

    const bool clippy = doc.StateFlag(dsClippyBank);
    std::string oldName = doc.FileName;
    // The new name is set before writing, so ctx.DocumentSaved already sees it; a failed write
    // puts the old one back.
    doc.FileName = target;
    TDocSavingOptions o;
    o.Format = fmt;
    // A document with dsClippyBank is written as a copy: its format and modified mark stay, and
    // its name is restored below.
    o.Flags = clippy ? svWriteCopy : 0;
    o.SourceName = oldName;
    // Save As to the encrypted format asks for a new password.
    if (fmt == fmtEncrypted) o.Password = std::make_shared<TSecret>();
    int r = WriteDocument(doc, target, o, ctx, !own);
    if (r != srDone) {
      doc.FileName = oldName;
      return srFailed;
    }
    // Null for formats other than the encrypted one, so a document saved out of that format no
    // longer keeps its password.
    if (!clippy) file.Password = o.Password;
    doc.SetStateFlag(dsFromTempCopy, false);
    doc.SetStateFlag(dsReadOnly, false);
    RememberFileSize(doc, file, FileSizeOf(target));
    CloseDocumentFile(file);
    if (clippy)
      doc.FileName = oldName;
    else
      ReopenLocked(file, target);
    return srDone;
  }
}

int SaveDocument(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx) {
  if (doc.StateFlag(dsFromTempCopy)) {
    // Tests whether the file can be reached at all, since LockedElsewhere answers false for one
    // that cannot be opened.
    int fd = open(doc.FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      ShowError(FileMessage(210, doc.FileName, errno));
      return SaveDocumentAs(doc, file, ctx);
    }
    close(fd);
    // The file was locked when the document was opened. If it still is, another name is needed; if
    // it is free by now, the user decides whether to overwrite it.
    if (LockedElsewhere(doc.FileName)) {
      ShowWarning(FileMessage(540, doc.FileName));
      return SaveDocumentAs(doc, file, ctx);
    }
    int answer = ShowMessageBox(FileMessage(560, doc.FileName), mtConfirmation, mbYesNoCancelSet);
    if (answer == mrNo) return SaveDocumentAs(doc, file, ctx);
    if (answer != mrYes) return srCancelled;
  } else if (doc.StateFlag(dsReadOnly)) {
    ShowInformation(FileMessage(600, doc.FileName));
    return SaveDocumentAs(doc, file, ctx);
  }
  // FormatNeedsOtherChoice stands last because it may show messages: it runs only when the
  // document has a name of its own to be saved under.
  if (doc.FileName.empty() || doc.StateFlag(dsUntitled) || doc.StateFlag(dsRestored) ||
      doc.StateFlag(dsClippyBank) || FormatNeedsOtherChoice(doc, doc.Format))
    return SaveDocumentAs(doc, file, ctx);
  if (ctx.CreateBackup && MakeBackup(doc.FileName, doc.FileName) != srDone) return srCancelled;
  TDocSavingOptions o;
  o.Format = doc.Format;
  if (o.Format == fmtEncrypted) {
    // Both pointers share one secret object, so a password put into it during the save stays with
    // the file for the next one.
    if (!file.Password) file.Password = std::make_shared<TSecret>();
    o.Password = file.Password;
  }
  if (SaveDocumentData(doc, file, o, ctx) != srDone) return srFailed;
  doc.SetStateFlag(dsFromTempCopy, false);
  // Only after a successful save, because only then has the file been replaced.
  ReopenLocked(file, doc.FileName);
  return srDone;
}

int SaveDocumentCopy(TDocument& doc, const TOpenSaveContext& ctx, const std::string& name, int format,
                     const TTextRange* range) {
  // Refuses to write over a file that is open as another document; the document's own name is
  // exempt from this and from the lock test below.
  if (name != doc.FileName && ctx.IsOpenElsewhere && ctx.IsOpenElsewhere(name)) {
    ShowWarning(FileMessage(340, FileNameOnly(name)));
    return srCancelled;
  }
  if (!CanSaveFormat(format)) {
    ShowInformation(FormatMsg(310, IsValidFormat(format) ? FormatDescription(format).DisplayName : std::string("?")));
    return srCancelled;
  }
  TDocSavingOptions o;
  o.Format = format;
  // Leaves the document's name, format and modified mark unchanged, whichever file is written.
  o.Flags = svWriteCopy;
  o.SourceName = name;
  if (range) {
    o.WholeDocument = false;
    o.Range = *range;
  }
  return WriteDocument(doc, name, o, ctx, name != doc.FileName);
}

int SaveSelectionAs(TDocument& doc, const TOpenSaveContext& ctx, const std::string& name, int format) {
  if (!doc.HasSelection()) {
    ShowInformation(FormatMsg(2660, Msg(3880)));
    return srCancelled;
  }
  TTextRange sel = doc.Selection();
  return SaveDocumentCopy(doc, ctx, name, format, &sel);
}

int SaveAsTemplate(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx, const std::string& templatesFolder,
                   std::string name) {
  // Trailing slashes are removed, as the folder is joined with "/" below: "/t//" becomes "/t",
  // while "/" alone stays.
  std::string folder = templatesFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!MakeFolders(folder)) {
    ShowError(FileMessage(243, folder, errno));
    return srFailed;
  }
  const bool dialog = name.empty();
  for (;;) {
    std::string target = name;
    int format = doc.Format ? doc.Format : fmtRtf;
    if (dialog) {
      target = folder + "/" + FileNameOnly(doc.FileName);
      if (!ctx.ChooseSaveName || !ctx.ChooseSaveName(doc, target, format) || target.empty()) return srCancelled;
      target = SettleExtension(target, format);
    }
    // The chosen file must lie in the templates folder itself.
    const size_t slash = target.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    // realpath resolves links and dots, so two spellings of one folder compare equal, and a
    // subfolder does not. A parent that does not exist gives null and counts as outside. The
    // strings are allocated by the C library, hence the free calls.
    char* a = realpath(parent.c_str(), nullptr);
    char* b = realpath(folder.c_str(), nullptr);
    const bool inside = a && b && std::string(a) == std::string(b);
    free(a);
    free(b);
    if (!inside) {
      ShowInformation(FileMessage(350, folder));
      if (dialog) continue;
      return srCancelled;
    }
    // Overwriting the document's own file is a real save, after which the file must be reopened
    // and locked; a mere copy would not do that.
    if (target == doc.FileName) return SaveDocumentAs(doc, file, ctx, target, format);
    if (ctx.IsOpenElsewhere && ctx.IsOpenElsewhere(target)) {
      ShowWarning(FileMessage(340, FileNameOnly(target)));
      if (dialog) continue;
      return srCancelled;
    }
    if (FormatNeedsOtherChoice(doc, format)) {
      if (dialog) continue;
      return srCancelled;
    }
    return SaveDocumentCopy(doc, ctx, target, format);
  }
}

// Writes the document to its safe copy, creating that file at the first call. srDone is also the
// answer when there was nothing to do.
int AutosaveSafeCopy(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx) {
  if (doc.StateFlag(dsNoAutosave) || doc.StateFlag(dsSafeCopyMode)) return srDone;
  // An unmodified document gets no safe copy, but one that already exists is written anew even
  // then.
  if (!doc.Modified && file.SafeCopy.empty()) return srDone;
  // An encrypted document's safe copy is sealed with its password; without one it is not written
  // at all rather than in the clear.
  const bool encrypted = doc.Format == fmtEncrypted;
  if (encrypted && (!file.Password || file.Password->Empty())) return srDone;
  bool created = false;
  while (file.SafeCopy.empty()) {
    std::string folder = ctx.SafeCopyFolder;
    try {
      if (folder.empty()) folder = TempFolder();
    } catch (const EQuillmar&) {
      // An empty folder skips the creation and leads to the Retry question below.
      folder.clear();
    }
    // It must outlive a crash or a killed session: only DeleteSafeCopy removes it.
    TNewSafeCopy made = folder.empty() ? TNewSafeCopy{} : CreateSafeCopyFile(folder);
    if (!made.Path.empty()) {
      file.SafeCopy = made.Path;
      file.SafeCopyLock = made.LockFd;
      created = true;
      break;
    }
    if (!AskRetry(240, folder)) return srCancelled;
  }
  // Makes the RTF writer store the name and format of the document in the file, and keeps a nested
  // autosave from starting.
  TStateFlagGuard mode(doc.States(), dsSafeCopyMode, true);
  TDocSavingOptions o;
  o.Format = encrypted ? fmtEncrypted : fmtRtf;
  if (encrypted) o.Password = file.Password;
  o.Flags = svWriteCopy;
  o.SourceName = doc.FileName;
  // No test for foreign locks: the one on a safe copy is held by this program itself.
  const int r = WriteDocument(doc, file.SafeCopy, o, ctx, false);
  if (r != srDone) {
    // Only a file created by this call is removed again. An older safe copy stays, because it
    // still holds the last state that was written.
    if (created) {
      RemoveSafeCopyFiles(file.SafeCopy, file.SafeCopyLock);
      file.SafeCopy.clear();
    }
    return srFailed;
  }
  doc.SetStateFlag(dsHasSafeCopy, true);
  doc.SetStateFlag(dsEdited, false);
  if (TOperationManager* m = OperationManagerOf(doc)) m->SafeCopyWritten();
  return srDone;
}

// Removes the safe copy together with its lock. Without one it only clears the flag, so it can be
// called at any time.
void DeleteSafeCopy(TDocument& doc, TDocFileState& file) {
  if (!file.SafeCopy.empty()) {
    RemoveSafeCopyFiles(file.SafeCopy, file.SafeCopyLock);
    file.SafeCopy.clear();
  }
  doc.SetStateFlag(dsHasSafeCopy, false);
}

}  // namespace qm
