// The one open routine and the one save routine, with the user-level save operations built on them:
// file locking, sharing checks, backups, capability checks and Retry/Cancel file-error handling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Document.h"
#include "engine/TextPos.h"
#include "formats/InputWindow.h"
#include "base/FlexibleString.h"

namespace qm {

class TSecret;  // formats/EncryptedFormat.h

// Document state flags kept by the open/save pipeline.
enum : int {
  dsFromTempCopy = 1,
  dsReadOnly = 2,
  dsPropsNotOffered = 30,
  dsDataLoss = 32,
  dsLossWarned = 33,
  dsHasSafeCopy = 37,
  dsSafeCopyMode = 39,
  dsCopyWhenShared = 42,
  dsAbandonWrongSignature = 43,
  dsTruncated = 45  // the file ended before its end (a cut RTF file); dsDataLoss is set too
};

struct TDocOpeningOptions {
  uint8_t Source = 0;         // 0 file, 1 memory block
  int Format = 0;             // DetectFormatValue() asks for detection; fmtNone on return when abandoned
  std::string FileName;
  const char* Data = nullptr;  // memory source
  size_t Size = 0;
  int32_t ParagraphCount = 0;   // out
  int64_t CharactersRead = 0;   // out
  bool Preview = false;         // out
  bool WrongPassword = false;   // out
  // in/out, the encrypted format: the password to try (asked for when null or empty); kept on
  // success, dropped when refused
  std::shared_ptr<TSecret> Password;
  // out, a restored safe copy (dsRestored): the name and format short name of the document it
  // was made from, when it holds them
  std::string OriginalName;
  std::string OriginalFormat;
  // The default template the open routine loaded for the file (Windows Write, and text outside the
  // templates folder), for the reader; null when none.
  const TDocument* Template = nullptr;
};

enum : uint8_t { svWriteCopy = 1, svTextOneLine = 2 };

struct TDocSavingOptions {
  uint8_t Target = 0;  // 0 the document's file, otherwise MemoryString
  bool WholeDocument = true;
  TTextRange Range;    // used when WholeDocument is false
  int Format = 0;
  TFlexibleString* MemoryString = nullptr;
  std::string SourceName;
  uint8_t Flags = 0;
  // The encrypted format: the password to seal with; asked for (and kept here) when empty.
  std::shared_ptr<TSecret> Password;
  // RTF: fonts and colours only as used, and the most compact form (set from the context).
  bool CompactFontsAndColors = true;
  bool SuperCompact = false;
};

// The document's file: kept open (and locked) while the document is open.
struct TDocFileState {
  int Fd = -1;
  bool Locked = false;
  uint64_t Size = 0;  // when last opened or saved
  std::string SafeCopy;  // the autosaved safe copy, "" when there is none
  int SafeCopyLock = -1;  // its lock, held while the document is open (see SafeCopyFiles.h)
  std::shared_ptr<TSecret> Password;  // of an encrypted document; wiped when the last holder goes
  TDocFileState() = default;
  TDocFileState(const TDocFileState&) = delete;
  TDocFileState& operator=(const TDocFileState&) = delete;
  ~TDocFileState();
};
void CloseDocumentFile(TDocFileState& file);

// A reader and writer for one format. Read gets the window holding the start of the data; either may
// raise (EQuillmar) with its own message, or EAbort to end quietly.
struct TFormatIo {
  std::function<bool(TInputWindow& in, TDocument& doc, TDocOpeningOptions& options)> Read;
  std::function<bool(TDocument& doc, std::string& out, const TDocSavingOptions& options)> Write;
};
void RegisterFormatIo(int format, TFormatIo io);
void UnregisterFormatIo(int format);
const TFormatIo* FindFormatIo(int format);
// Registers the program's own readers and writers (RTF); called once at start-up.
void RegisterBuiltInFormatIo();

// What detection found in a file being opened, for the question "Open Document As...".
struct TFormatQuestion {
  std::string FileName;
  std::string_view Head;  // the first bytes of the file, as read (not converted)
  uint64_t FileSize = 0;
  int Detected = 0;       // the format detection found
};

// What the pipeline needs from the program around it. Every member may be left empty.
// What the open and save routines need from the application: the user's load and save options
// (their defaults when there are none, as in the converter) and the dialogs and notices.
struct TOpenSaveContext {
  bool CreateBackup = false;
  bool ConfirmAutodetect = false;
  bool CompactFontsAndColors = true;
  bool SuperCompact = false;
  std::string TempFolder;  // for copies of files used by another program; "" = the program's one
  // The Save As dialog: fills name and format; false when cancelled.
  std::function<bool(TDocument& doc, std::string& name, int& format)> ChooseSaveName;
  // Whether another open document has this file name.
  std::function<bool(const std::string& path)> IsOpenElsewhere;
  std::function<void(const std::string& text)> StatusLine;
  // A save into the document's own file succeeded (not a copy, not into memory).
  std::function<void(TDocument& doc)> DocumentSaved;
  // Where new safe copies go; "" = the program's private temporary folder.
  std::string SafeCopyFolder;
  // Asked after detection when the ConfirmAutodect option is on, for a file of a document with a
  // window that is not a restored safe copy: format in (the detected one) and out (the one to
  // open); false cancels the open. Empty: the detected format is taken.
  std::function<bool(const TFormatQuestion& question, int& format)> ConfirmFormat;
  // Loads the default template of a format without a window (null when it cannot be had). Files
  // of Windows Write, and text files outside TemplatesFolder, take their page settings, style list
  // and default attributes from it. Empty: program defaults.
  std::function<std::unique_ptr<TDocument>(int format)> LoadDefaultTemplate;
  std::string TemplatesFolder;
};

// Result of the user-level operations.
enum : int { srDone = 0, srCancelled = 1, srFailed = 2 };

bool OpenDocument(TDocument& doc, TDocFileState& file, TDocOpeningOptions& options, const TOpenSaveContext& ctx);

// The save routine: 0 or 2. A file target replaces doc.FileName (temporary file beside it, synced,
// renamed); on failure the old file is left as it was.
int SaveDocumentData(TDocument& doc, TDocFileState& file, const TDocSavingOptions& options,
                     const TOpenSaveContext& ctx);

int SaveDocument(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx);
// An empty name shows the dialog (ctx.ChooseSaveName).
int SaveDocumentAs(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx, std::string name = {},
                   int format = 0);
// Writes the range (or the whole document) to another file; the document's name, file and state stay.
int SaveDocumentCopy(TDocument& doc, const TOpenSaveContext& ctx, const std::string& name, int format,
                     const TTextRange* range = nullptr);
int SaveSelectionAs(TDocument& doc, const TOpenSaveContext& ctx, const std::string& name, int format);
// Saves into the templates folder (made when missing). An empty name asks through ctx.ChooseSaveName;
// a name outside the folder is refused with its message. The document's own name saves it, another
// name saves a copy.
int SaveAsTemplate(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx, const std::string& templatesFolder,
                   std::string name = {});

// Writes the document as RTF (an encrypted one sealed with its password, never in the clear) into
// its safe copy (created 0600 on first use, replaced atomically
// afterwards). Skipped (0) while a save or autosave of it runs and when it is neither modified nor
// has a safe copy; 1 when the user cancelled creating the file, 2 on failure.
int AutosaveSafeCopy(TDocument& doc, TDocFileState& file, const TOpenSaveContext& ctx);
// Removes the safe copy, when there is one.
void DeleteSafeCopy(TDocument& doc, TDocFileState& file);

// Whether a paragraph attribute (but widow control) or one of the character attributes but the
// language differs somewhere in the document: saving as plain text would lose it.
bool HasMixedFormatting(const TDocument& doc);
// True when the user must choose another format.
bool FormatNeedsOtherChoice(TDocument& doc, int format);

// "x.rtf" -> "x.bak", "x.bak" -> "x.bak_bak", "x" -> "x.bak".
std::string BackupFileName(const std::string& target);
// Copies an existing target over its backup; 0 done (or nothing to do), 1 cancelled.
int MakeBackup(const std::string& target, const std::string& docName);

// The file name part of a path.
std::string FileNameOnly(const std::string& path);

}  // namespace qm
