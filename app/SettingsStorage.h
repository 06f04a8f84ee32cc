// TSettingsStorage: the careful settings store interface. Reads never fail: a missing value gives
// the default and integers are clamped into [min, max]; a failing write is ignored.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

class TSettingsStorage {
public:
  virtual ~TSettingsStorage() = default;
  // Selects the key ("\Software\Corvendale\Quillmar.1_x\General") for the calls that follow.
  virtual bool OpenKey(const std::string& key) = 0;
  virtual bool ReadBool(const std::string& name, bool def) = 0;
  virtual int32_t ReadInteger(const std::string& name, int32_t min, int32_t def, int32_t max) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& def) = 0;
  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  // Writes buffered changes to the backing file; false when that failed (the file is then as before).
  virtual bool Flush() { return true; }
};

}  // namespace qm
