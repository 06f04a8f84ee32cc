/*
 * Turns the program's parameters into a TCommandLine by matching words against one constant table.
 * The row index is the shared key: FindSwitch returns it, SwitchSpec casts a TSwitch to it, and
 * the parser files presence and arguments under it. The argc/argv overload only builds a vector
 * for the main parser.
 */
#include "app/CommandLine.h"

namespace qm {

namespace {

// Rows must follow the order of TSwitch, whose values index them directly. A missing row would
// have empty names, which a bare "-" would match.
constexpr std::array<TSwitchSpec, SwitchCount> kSwitches{{
    {"p", "Print", false},
    {"st", "SystemTray", false},
    {"n", "DontCreateNewDoc", false},
    {"r", "Restored", false},
    {"m", "Maximized", false},
    {"nsp", "NoSplash", false},
    {"dls", "DontLoadSettings", false},
    {"lsi", "LoadSettingsFromIni", false},
    {"lsr", "LoadSettingsFromReg", false},
    {"dss", "DontSaveSettings", false},
    {"ssi", "SaveSettingsToIni", false},
    {"ssr", "SaveSettingsToReg", false},
    {"assoc", "Associate", true},
    {"sfn", "SettingsFileName", true},
    {"tsfn", "ToolbarSettingsFileName", true},
    {"ssfn", "SoundSettingsFileName", true},
    {"iscs", "InstallSpellChecker", true},
    {"sn", "SessionName", true},
}};

// Folds only ASCII letters, so the locale has no influence.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const TSwitchSpec& SwitchSpec(TSwitch sw) { return kSwitches[static_cast<size_t>(sw)]; }

int FindSwitch(std::string_view param) {
  // "--" must be tried first, or "--print" would be compared as "-print" and match nothing.
  if (param.substr(0, 2) == "--") param.remove_prefix(2);
  else if (!param.empty() && (param.front() == '-' || param.front() == '/')) param.remove_prefix(1);
  else return -1;
  for (size_t i = 0; i < kSwitches.size(); ++i)
    if (SameText(param, kSwitches[i].Short) || SameText(param, kSwitches[i].Long)) return static_cast<int>(i);
  return -1;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& params) {
  TCommandLine cl;
  bool switches = true;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& param = params[i];
    if (switches && param == "--") {
      switches = false;
      continue;
    }
    int sw = switches ? FindSwitch(param) : -1;
    if (sw < 0) {
      cl.Files.push_back(param);
      continue;
    }
    auto index = static_cast<size_t>(sw);
    bool first = !cl.Present[index];
    cl.Present[index] = true;
    // The argument is skipped for a repeated switch too: "-sn a -sn b" keeps "a", and "b" does not
    // become a file name.
    if (kSwitches[index].TakesArgument && i + 1 < params.size()) {
      if (first) cl.Arguments[index] = params[i + 1];
      ++i;
    }
  }
  return cl;
}

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> params;
  // A null entry becomes an empty string, since std::string cannot be built from a null pointer.
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  return ParseCommandLine(params);
}

bool HasWordBeforeDashes(const std::vector<std::string>& params, std::string_view word) {
  for (const auto& p : params) {
    if (p == "--") return false;
    if (p == word) return true;
  }
  return false;
}

}  // namespace qm
