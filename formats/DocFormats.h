// The document formats: their indexes, names, extensions, dialog filters and detection by signature.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum TDocFormatIndex : int {
  fmtRtf = 0,
  fmtMsWord = 1,
  fmtWindowsWrite = 2,
  fmtEncrypted = 3,
  fmtAnsiText = 4  // 4 + k: plain text in coding k (coding 0 is the Windows ANSI coding)
};
constexpr int fmtNone = -1;

// The first 10 bytes of an encrypted document.
inline constexpr std::string_view kEncryptedSignature{"987D Ttcad", 10};
constexpr size_t kEncryptedMinSize = 59;  // signature, two 16-byte fields, a content byte, the 16-byte tag

struct TDocFormatDescription {
  int Index = 0;
  std::string DisplayName;  // from the message table (a coding's name for codings)
  std::string ShortName;
  std::string Extension;    // default extension, lower case, no dot
  bool CanSave = true;
  std::string FilterName;   // text codings only: name and pattern of their dialog filter entry
  std::string FilterPattern;
};

// The formats in index order: the five built-in ones and one per additional text coding.
const std::vector<TDocFormatDescription>& DocFormats();
int DocFormatCount();
// The value that asks for detection (the number of formats).
inline int DetectFormatValue() { return DocFormatCount(); }
// Registers the plain-text format of the next additional coding (k = 1, 2, ...); returns its index.
int AddTextCodingFormat(std::string codingName, std::string extension, std::string filterName,
                        std::string filterPattern);
// Back to the five built-in formats (tests).
void ResetTextCodingFormats();

bool IsValidFormat(int format);
bool IsTextFormat(int format);
int TextCodingOf(int format);  // -1 for a format that is not plain text
bool CanSaveFormat(int format);
const TDocFormatDescription& FormatDescription(int format);

// "All Files" asks for detection: filter index i (from 1) opens format i - 1.
std::string OpenDialogFilter();
std::string SaveAsDialogFilter();
// Save As filter indexes (from 1) skip the formats that cannot be saved; 0 for those.
int FormatToSaveFilterIndex(int format);
int SaveFilterIndexToFormat(int filterIndex);

// Signature tests on the first bytes of a file (the whole of it when shorter).
bool IsRtfSignature(std::string_view data);
bool IsEncryptedSignature(std::string_view data, uint64_t fileSize);
bool IsWindowsWriteSignature(std::string_view data, uint64_t fileSize);
// An MS-DOS Word document: Write's identification words, a page count of 0 and the end of its text
// (at least one page on) inside the file. Detected as Windows Write, whose reader refuses it.
bool IsDosWordSignature(std::string_view data, uint64_t fileSize);
// An MS Word for Windows 1 or 2 document (not a compound file). Detected as MS Word, whose reader
// refuses it.
bool IsOldWordSignature(std::string_view data);
// An OLE compound file whose "WordDocument" stream is not examined yet: the compound-file signature only.
bool IsCompoundFileSignature(std::string_view data);
// Whether the data match the signature of that format (text formats match anything).
bool SignatureMatches(int format, std::string_view data, uint64_t fileSize);
// Detection in order RTF, encrypted, Windows Write, MS Word, else plain text in the coding the text
// coding detector finds (ANSI text without one).
int DetectFormat(std::string_view data, uint64_t fileSize);
// As DetectFormat, for a file of that name: one with the encrypted format's extension that has no
// other format's signature is an encrypted document (its reader refuses it as damaged when its
// own signature is wrong or it is too short), never plain text.
int DetectFileFormat(std::string_view fileName, std::string_view data, uint64_t fileSize);
// The coding of plain text (data: the first bytes of a file of fileSize bytes); null: none.
using TTextCodingDetector = std::function<int(std::string_view data, uint64_t fileSize)>;
void SetTextCodingDetector(TTextCodingDetector detector);
TTextCodingDetector TextCodingDetector();

// Sets a text coding detector for its lifetime, then restores the one before.
class TTextCodingDetectorScope {
public:
  explicit TTextCodingDetectorScope(TTextCodingDetector detector) : FOld(TextCodingDetector()) {
    SetTextCodingDetector(std::move(detector));
  }
  ~TTextCodingDetectorScope() { SetTextCodingDetector(std::move(FOld)); }
  TTextCodingDetectorScope(const TTextCodingDetectorScope&) = delete;
  TTextCodingDetectorScope& operator=(const TTextCodingDetectorScope&) = delete;

private:
  TTextCodingDetector FOld;
};

// The format whose default extension is ext (no dot, any case); fmtNone when none.
int FormatOfExtension(std::string_view ext);
// The extension of a path's file name without the dot; "" when it has none.
std::string FileExtension(std::string_view path);
// What the Save As dialog starts with for a document of this name and format: a format that cannot
// be saved (MS Word, Windows Write) becomes RTF, the dialog's first filter, and the name takes its
// extension in place of its own, so that saving does not put RTF into the .doc or .wri file.
void ProposeSaveAs(std::string& name, int& format);

}  // namespace qm
