// The text codings: Windows ANSI (coding 0), the codings of the codings file (or the built-in DOS
// coding), and UTF-8; conversion between them and detection of a buffer's coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CodingsFile.h"
#include "formats/DocFormats.h"

namespace qm {

struct TCoding {
  std::string Name;
  std::string FilterName;
  std::string FilterPattern = "*.*";
  std::string DefaultExtension = "txt";
  TByteTable ToAnsi = IdentityTable();
  TByteTable FromAnsi = IdentityTable();
  TByteTable Weights{};
  std::vector<std::string> Aliases;  // normalised (see NormalizeCodingName)
  bool Utf8 = false;                 // not a byte table: characters go through code pages
};

// Lower case without '-', '_', ' ' and '.': "Windows-1251" -> "windows1251".
std::string NormalizeCodingName(std::string_view name);

class TCodingManager {
public:
  static constexpr size_t kDetectionSize = 65536;

  // Coding 0, the codings of a codings file's text (null: no file), the built-in DOS coding when the
  // file supplies none, and UTF-8 last. ansiCodePage names coding 0's aliases and the DOS coding's
  // OEM code page.
  TCodingManager(const std::string* codingsFile, int ansiCodePage);

  // The program's manager, or null until one is installed: registering the text formats
  // (RegisterBuiltInFormatIo, at start-up and in the command-line modes) installs the default one.
  static TCodingManager* Instance();
  // Makes this the program's manager: the document formats become one per coding, and detection of
  // text files uses it. Returns the manager installed.
  static TCodingManager& Install(std::unique_ptr<TCodingManager> manager);
  // A manager of the codings file built into the program for an ANSI code page (without a file when
  // the program has none for it).
  static std::unique_ptr<TCodingManager> BuiltIn(int ansiCodePage);
  // A manager made from the codings file of the user (config folder), beside the program, or the
  // built-in one of AnsiCodePage(), in that order.
  static std::unique_ptr<TCodingManager> LoadDefault();
  // Installs LoadDefault(). When one is installed, only its formats
  // are made again (when they were reset).
  static TCodingManager& InstallDefault();

  bool CodingsFileExists() const { return FFileExists; }
  int CodingCount() const { return static_cast<int>(FCodings.size()); }
  const TCoding& GetCodings(int index) const;
  int Utf8Coding() const { return CodingCount() - 1; }
  int AnsiCodePage() const { return FAnsiCodePage; }

  // The format descriptions: the five built-in formats and one per coding after coding 0.
  int DocFormatCount() const { return 4 + CodingCount(); }
  const TDocFormatDescription& GetDocFormatDescriptions(int index) const;
  static int CodingToFormat(int coding) { return coding + fmtAnsiText; }

  // Byte tables: a's to-ANSI table (a != 0), then b's from-ANSI table (b != 0). UTF-8 counts as ANSI.
  void Convert(char* data, size_t size, int from, int to) const;
  uint8_t ConvertByte(uint8_t byte, int from, int to) const;

  // The coding of a buffer: UTF-8 for Unicode text of any form (UnicodeFormOf) or valid UTF-8 with
  // multi-byte sequences (complete: the buffer is the whole file, so a cut sequence at its end is
  // invalid), else the highest sum of weights; ties keep the earlier coding unless it is `preferred`.
  int DetectCoding(std::string_view data, bool complete, int preferred = -1) const;
  // The score of a buffer under one coding's weights.
  uint32_t Score(std::string_view data, int coding) const;

  // The coding with that name or alias (any case, '-', '_' and spaces ignored); -1 when none.
  int FindCoding(std::string_view name) const;

private:
  void AddCoding(TCoding coding);
  // The document formats: one per coding after coding 0 (made again unless they are these).
  void SyncFormats() const;
  int FAnsiCodePage;
  bool FFileExists = false;
  std::vector<TCoding> FCodings;
  std::vector<TDocFormatDescription> FFormats;
};

// The OEM code page that goes with an ANSI code page (866 for 1251, 852 for 1250, 737 for 1253, 857
// for 1254, else 437).
int OemCodePageOf(int ansiCodePage);

// Whether the data are UTF-8 with a byte-order mark, or valid UTF-8 with at least one multi-byte
// sequence (a sequence cut at the end counts as valid unless complete).
bool LooksLikeUtf8(std::string_view data, bool complete);

// The Unicode forms of text; the UTF-8 coding reads each of them after its byte-order mark.
enum class TUnicodeForm { None, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };
// The form whose byte-order mark starts the data (FF FE 00 00 is UTF-32); None without one.
TUnicodeForm ByteOrderMarkForm(std::string_view data);
// The form of Unicode text: by its byte-order mark, else UTF-16 or UTF-32 when the NUL bytes of its
// first 4 KB fall clearly into the pattern of one (Latin text in either); None for other text.
TUnicodeForm UnicodeFormOf(std::string_view data);

}  // namespace qm
