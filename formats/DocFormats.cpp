/*
 * Answers from one table which document formats exist, which can be saved and what the file
 * dialogs list, and finds a file's format from its first bytes. A format's index is its position
 * in the table, so validity checks, text coding numbers and dialog filter indexes depend on the
 * order of the entries. Detection tries the binary signatures first and asks the installed text
 * coding detector when none matches. Table and detector are created on first use and shared by the
 * whole program.
 */
#include "formats/DocFormats.h"

#include <cctype>

#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {

namespace {

// The built-in entries must stand in the order of TDocFormatIndex, because lookups use the format
// number as the vector index. Msg runs at the first call, so the names keep the texts given then.
std::vector<TDocFormatDescription>& Table() {
  static std::vector<TDocFormatDescription> table = [] {
    std::vector<TDocFormatDescription> t;
    t.push_back({fmtRtf, Msg(2820), "RTF", "rtf", true, {}, {}});
    t.push_back({fmtMsWord, Msg(2821), "MS Word", "doc", false, {}, {}});
    t.push_back({fmtWindowsWrite, Msg(2822), "Windows Write", "wri", false, {}, {}});
    t.push_back({fmtEncrypted, Msg(2823), "Encrypted", "cod", true, {}, {}});
    t.push_back({fmtAnsiText, Msg(2824), "ANSI text", "txt", true, {}, {}});
    return t;
  }();
  return table;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

TTextCodingDetector& CodingDetector() {
  static TTextCodingDetector detector;
  return detector;
}

// Little-endian: the bytes 31 BE give 0xBE31. The caller must have checked that d holds at least
// at + 2 bytes.
unsigned Word16(std::string_view d, size_t at) {
  return static_cast<unsigned char>(d[at]) | static_cast<unsigned>(static_cast<unsigned char>(d[at + 1])) << 8;
}

}  // namespace

const std::vector<TDocFormatDescription>& DocFormats() { return Table(); }
int DocFormatCount() { return static_cast<int>(Table().size()); }

int AddTextCodingFormat(std::string codingName, std::string extension, std::string filterName,
                        std::string filterPattern) {
  auto& t = Table();
  // The size before the push is the new index: the first added coding gets 5, and TextCodingOf(5)
  // is 1. The push may move the vector's storage, so references from FormatDescription do not
  // outlive it.
  int index = static_cast<int>(t.size());
  std::string shortName = codingName;
  t.push_back({index, std::move(codingName), std::move(shortName), std::move(extension), true,
               std::move(filterName), std::move(filterPattern)});
  return index;
}

void ResetTextCodingFormats() { Table().resize(5); }

bool IsValidFormat(int format) { return format >= 0 && format < DocFormatCount(); }
bool IsTextFormat(int format) { return format >= fmtAnsiText && format < DocFormatCount(); }
int TextCodingOf(int format) { return IsTextFormat(format) ? format - fmtAnsiText : -1; }
bool CanSaveFormat(int format) { return IsValidFormat(format) && Table()[static_cast<size_t>(format)].CanSave; }

const TDocFormatDescription& FormatDescription(int format) {
  if (!IsValidFormat(format)) RaiseIndexError("Format", format, DocFormatCount(), "FormatDescription", "");
  return Table()[static_cast<size_t>(format)];
}

std::string OpenDialogFilter() {
  std::string s;
  // Messages 2900 to 2904 stand for the built-in formats in index order. The closing entry is one
  // past the last format: with five formats it is filter 6, and 6 - 1 equals DetectFormatValue().
  for (int id = 2900; id <= 2904; ++id) s += Msg(id) + "|";
  for (size_t i = 5; i < Table().size(); ++i) s += Table()[i].FilterName + "|" + Table()[i].FilterPattern + "|";
  return s + Msg(2860);
}

std::string SaveAsDialogFilter() {
  // The fixed entries must match the CanSave flags in Table, since the two index conversions below
  // count by those flags.
  std::string s = Msg(2900) + "|" + Msg(2903) + "|" + Msg(2904);
  for (size_t i = 5; i < Table().size(); ++i) s += "|" + Table()[i].FilterName + "|" + Table()[i].FilterPattern;
  return s;
}

int FormatToSaveFilterIndex(int format) {
  if (!CanSaveFormat(format)) return 0;
  int index = 0;
  // Counts the savable formats up to this one: of the built-in ones 0, 3 and 4 are savable, so
  // fmtEncrypted gives 2 and fmtAnsiText 3.
  for (int f = 0; f <= format; ++f)
    if (CanSaveFormat(f)) ++index;
  return index;
}

// Inverse of FormatToSaveFilterIndex: 2 gives fmtEncrypted. Zero or an index past the list matches
// nothing and gives fmtNone.
int SaveFilterIndexToFormat(int filterIndex) {
  int index = 0;
  for (int f = 0; f < DocFormatCount(); ++f)
    if (CanSaveFormat(f) && ++index == filterIndex) return f;
  return fmtNone;
}

bool IsRtfSignature(std::string_view d) {
  return d.size() > 5 && d[0] == '{' && d[1] == '\\' && Lower(d[2]) == 'r' && Lower(d[3]) == 't' &&
         Lower(d[4]) == 'f';
}

bool IsEncryptedSignature(std::string_view d, uint64_t fileSize) {
  return fileSize >= kEncryptedMinSize && d.size() >= kEncryptedSignature.size() &&
         d.substr(0, kEncryptedSignature.size()) == kEncryptedSignature;
}

bool IsWindowsWriteSignature(std::string_view d, uint64_t fileSize) {
  // The data must reach 98 bytes because the word at 96 is read; that word being non-zero is what
  // tells Write from DOS Word.
  if (fileSize < 128 || fileSize % 128 != 0 || d.size() < 98) return false;
  unsigned w0 = Word16(d, 0);
  return (w0 == 0xBE31 || w0 == 0xBE32) && Word16(d, 4) == 0xAB00 && Word16(d, 96) != 0;
}

bool IsDosWordSignature(std::string_view d, uint64_t fileSize) {
  if (fileSize < 256 || fileSize % 128 != 0 || d.size() < 98) return false;
  const unsigned w0 = Word16(d, 0);
  const uint64_t fcMac = Word16(d, 14) | static_cast<uint64_t>(Word16(d, 16)) << 16;
  return (w0 == 0xBE31 || w0 == 0xBE32) && Word16(d, 4) == 0xAB00 && Word16(d, 96) == 0 && fcMac >= 128 &&
         fcMac <= fileSize;
}

bool IsOldWordSignature(std::string_view d) {
  if (d.size() < 32) return false;
  const unsigned ident = Word16(d, 0), nFib = Word16(d, 2);
  return (ident == 0xA59B || ident == 0xA59C || ident == 0xA5DB) && nFib >= 20 && nFib <= 100;
}

bool IsCompoundFileSignature(std::string_view d) {
  static constexpr std::string_view kCfb{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
  // Data shorter than 512 bytes is refused even when the signature is there, so callers must pass
  // at least that much of the file.
  return d.size() >= 512 && d.substr(0, 8) == kCfb;
}

bool SignatureMatches(int format, std::string_view data, uint64_t fileSize) {
  switch (format) {
    case fmtRtf: return IsRtfSignature(data);
    case fmtEncrypted: return IsEncryptedSignature(data, fileSize);
    case fmtWindowsWrite: return IsWindowsWriteSignature(data, fileSize) || IsDosWordSignature(data, fileSize);
    case fmtMsWord: return IsCompoundFileSignature(data) || IsOldWordSignature(data);
    default: return IsTextFormat(format);
  }
}

int DetectFormat(std::string_view data, uint64_t fileSize) {
  if (IsRtfSignature(data)) return fmtRtf;
  if (IsEncryptedSignature(data, fileSize)) return fmtEncrypted;
  if (IsWindowsWriteSignature(data, fileSize) || IsDosWordSignature(data, fileSize)) return fmtWindowsWrite;
  if (IsCompoundFileSignature(data) || IsOldWordSignature(data)) return fmtMsWord;
  if (CodingDetector()) {
    // An answer outside the registered codings falls back to ANSI text: -1 would give 3, which is
    // fmtEncrypted and fails IsTextFormat.
    const int format = fmtAnsiText + CodingDetector()(data, fileSize);
    if (IsTextFormat(format)) return format;
  }
  return fmtAnsiText;
}

int DetectFileFormat(std::string_view fileName, std::string_view data, uint64_t fileSize) {
  const int format = DetectFormat(data, fileSize);
  // Content wins over the name: an RTF file with the extension cod is still RTF.
  if (IsTextFormat(format) && FormatOfExtension(FileExtension(fileName)) == fmtEncrypted) return fmtEncrypted;
  return format;
}

void SetTextCodingDetector(TTextCodingDetector detector) { CodingDetector() = std::move(detector); }
TTextCodingDetector TextCodingDetector() { return CodingDetector(); }

int FormatOfExtension(std::string_view ext) {
  for (const auto& f : Table())
    if (!ext.empty() && EqualNoCase(f.Extension, ext)) return f.Index;
  return fmtNone;
}

std::string FileExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot is part of the name: .profile has no extension, while a.tar.gz gives gz.
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(name.substr(dot + 1));
}

void ProposeSaveAs(std::string& name, int& format) {
  if (IsValidFormat(format) && CanSaveFormat(format)) return;
  format = fmtRtf;
  if (name.empty()) return;
  const std::string ext = FileExtension(name);
  if (!ext.empty()) name.resize(name.size() - ext.size() - 1);
  name += "." + FormatDescription(format).Extension;
}

}  // namespace qm
