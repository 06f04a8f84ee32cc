// TCarefullIniFile: settings in an ini file. A store reads or writes, never both.
//
// Read mode: the whole file is read once (at most MaxFileSize bytes). Sections are "[name]" lines
// (the key path given to OpenKey, compared case-insensitively), values are "name=value" lines;
// blanks around names and values are dropped, and a value enclosed in a pair of double or single
// quotes loses them. Lines starting with ";", lines without "=" and lines outside a section are
// skipped. The first value of a name in a section counts. Integers are decimal or hexadecimal
// ("0x" or "$"), read in 64 bits with saturation and clamped; booleans are integers, non-zero true.
//
// Write mode: the file is built as a list of lines: OpenKey adds an empty line (except before the
// first section) and "[" + key + "]"; each write adds "name=value" (booleans 0/1, integers in
// decimal, strings as they are; a string with blanks at either end or enclosed in quotes is put in
// double quotes so that it reads back the same). A line break or a zero byte cannot stand in a line:
// such values, and names or keys that cannot be written, are dropped. Flush() (and the destructor)
// replaces the file atomically with the list.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/SettingsStorage.h"

namespace qm {

class TCarefullIniFile final : public TSettingsStorage {
public:
  enum class TMode { Read, Write };
  static constexpr size_t MaxFileSize = 16u << 20;

  TCarefullIniFile(std::string fileName, TMode mode);
  ~TCarefullIniFile() override;  // write mode: flushes; never throws
  TCarefullIniFile(const TCarefullIniFile&) = delete;
  TCarefullIniFile& operator=(const TCarefullIniFile&) = delete;

  bool OpenKey(const std::string& key) override;
  bool ReadBool(const std::string& name, bool def) override;
  int32_t ReadInteger(const std::string& name, int32_t min, int32_t def, int32_t max) override;
  std::string ReadString(const std::string& name, const std::string& def) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteString(const std::string& name, const std::string& value) override;

  // Write mode: writes the lines to the file (its folder is created, 0700, when missing); false when
  // that failed, the old file then being unchanged. Read mode: true.
  bool Flush() override;
  TMode Mode() const { return FMode; }
  const std::string& FileName() const { return FFileName; }
  // Write mode: the file text that Flush writes.
  std::string Text() const;
  // Read mode: replaces what was read from the file by parsed text.
  void LoadFromText(std::string_view text);

private:
  const std::string* Find(const std::string& name) const;
  void AddLine(const std::string& name, const std::string& value);

  std::string FFileName;
  TMode FMode;
  // Read mode: folded section -> folded name -> value.
  std::map<std::string, std::map<std::string, std::string>> FSections;
  std::string FSection;  // folded current section
  bool FSectionValid = false;
  // Write mode.
  std::vector<std::string> FLines;
  bool FDirty = false;
};

}  // namespace qm
