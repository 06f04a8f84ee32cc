// TEmptyStorage: a settings store that keeps nothing. Every read returns its default as given
// (no clamping) and every write is dropped.
#pragma once

#include "app/SettingsStorage.h"

namespace qm {

class TEmptyStorage final : public TSettingsStorage {
public:
  bool OpenKey(const std::string&) override { return true; }
  bool ReadBool(const std::string&, bool def) override { return def; }
  int32_t ReadInteger(const std::string&, int32_t, int32_t def, int32_t) override { return def; }
  std::string ReadString(const std::string&, const std::string& def) override { return def; }
  void WriteBool(const std::string&, bool) override {}
  void WriteInteger(const std::string&, int32_t) override {}
  void WriteString(const std::string&, const std::string&) override {}
};

}  // namespace qm
