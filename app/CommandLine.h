// The program's command line: switches and document file names.
//
// A switch is "-", "--" or "/" followed by a switch's short or long name (case-insensitive) as the
// whole rest of the word; "/" thus still starts absolute paths such as "/home/ann/a.rtf". Switches
// that take an argument take the next parameter (empty when there is none). "--" alone ends the
// switches. Every other parameter is a document file name, in order.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class TSwitch {
  Print,
  SystemTray,
  DontCreateNewDoc,
  Restored,
  Maximized,
  NoSplash,
  DontLoadSettings,
  LoadSettingsFromIni,
  LoadSettingsFromReg,
  DontSaveSettings,
  SaveSettingsToIni,
  SaveSettingsToReg,
  Associate,                // extension list
  SettingsFileName,         // file
  ToolbarSettingsFileName,  // file
  SoundSettingsFileName,    // file
  InstallSpellChecker,      // text
  SessionName,              // name
};
inline constexpr size_t SwitchCount = 18;

struct TSwitchSpec {
  std::string_view Short;
  std::string_view Long;
  bool TakesArgument;
};
const TSwitchSpec& SwitchSpec(TSwitch sw);
// Whether `word` (such as "--convert-to") stands among the parameters before a lone "--".
bool HasWordBeforeDashes(const std::vector<std::string>& params, std::string_view word);

// The switch that a parameter names, or -1.
int FindSwitch(std::string_view param);

struct TCommandLine {
  std::array<bool, SwitchCount> Present{};
  std::array<std::string, SwitchCount> Arguments;  // of the first occurrence
  std::vector<std::string> Files;

  bool Has(TSwitch sw) const { return Present[static_cast<size_t>(sw)]; }
  const std::string& Argument(TSwitch sw) const { return Arguments[static_cast<size_t>(sw)]; }
  // 0 without file names, 2 when they are to be printed, else 1.
  int RunMode() const { return Files.empty() ? 0 : Has(TSwitch::Print) ? 2 : 1; }
};

// params without the program name.
TCommandLine ParseCommandLine(const std::vector<std::string>& params);
TCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace qm
