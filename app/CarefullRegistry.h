// TCarefullRegistry: the per-user key tree that stands in for HKEY_CURRENT_USER, kept in one text
// file ("Quillmar.reg" in the settings folder). Writes are buffered; Flush() merges them into the
// file as it stands under a lock and replaces it atomically.
//
// File format, in the style of a registry export:
//   ; Quillmar settings                                      comment (";" first)
//   [HKEY_CURRENT_USER\Software\Corvendale\Quillmar.1_x\General]
//   "DocsToKeep"=dword:0000000a                              32-bit value, 1..8 hex digits
//   "DocFolder"="/home/ann/Documents/"                       string
// Names and strings are quoted; inside quotes \\ stands for a backslash, \" for a quote and \xHH for
// any byte (written only for bytes below 0x20; bytes 0x20..0xFF stand as they are, Windows-1252).
// Booleans are dwords 0 and 1. Key and value names compare case-insensitively (ASCII). Lines end in
// LF, a CR before it is ignored, blank lines are skipped. Reading never fails: a line that does not
// parse is skipped (values after a damaged key line too), a later value of the same name wins, and
// only the first MaxFileSize bytes of a file are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "app/SettingsStorage.h"

namespace qm {

class TCarefullRegistry final : public TSettingsStorage {
public:
  static constexpr size_t MaxFileSize = 16u << 20;
  static constexpr size_t MaxStringSize = 1u << 20;  // longer writes are dropped
  static constexpr size_t MaxKeySize = 4096;
  static constexpr const char* DefaultFileName = "Quillmar.reg";

  // The file SettingsFolder()/Quillmar.reg.
  TCarefullRegistry();
  explicit TCarefullRegistry(std::string fileName);
  ~TCarefullRegistry() override;  // flushes; never throws
  TCarefullRegistry(const TCarefullRegistry&) = delete;
  TCarefullRegistry& operator=(const TCarefullRegistry&) = delete;

  // Selects the key for the calls that follow; false (and nothing read or written until the next
  // OpenKey) when the key is not a valid path.
  bool OpenKey(const std::string& key) override;
  bool ReadBool(const std::string& name, bool def) override;
  int32_t ReadInteger(const std::string& name, int32_t min, int32_t def, int32_t max) override;
  std::string ReadString(const std::string& name, const std::string& def) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteString(const std::string& name, const std::string& value) override;

  // Writes the buffered changes (true when there were none). The folder is created (0700) when
  // missing. On failure the file is unchanged and the changes stay buffered.
  bool Flush() override;
  bool HasChanges() const { return !FChanges.empty(); }
  const std::string& FileName() const { return FFileName; }

  // The key tree as file text, and replacing the tree by parsed text (buffered changes are kept).
  std::string SaveToText() const;
  void LoadFromText(std::string_view text);

private:
  struct TValue {
    std::string Name;
    bool IsString = false;
    int32_t Int = 0;
    std::string Str;
  };
  struct TKey {
    std::string Name;
    std::map<std::string, TValue> Values;  // by folded name
  };
  using TTree = std::map<std::string, TKey>;  // by folded key path

  static void Parse(std::string_view text, TTree& tree);
  static std::string Serialize(const TTree& tree);
  static void Apply(const TTree& changes, TTree& tree);
  const TValue* Find(const std::string& name) const;
  void Write(const std::string& name, TValue value);

  std::string FFileName;
  TTree FTree;
  TTree FChanges;
  std::string FKey;       // normalised current key
  bool FKeyValid = false;
};

}  // namespace qm
