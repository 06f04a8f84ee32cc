// Per-user folders of the XDG base directory layout, and the program's own folder.
#pragma once

#include <string>

namespace qm {

// $HOME (from the password database when unset); never empty ("/" at worst).
std::string HomeFolder();
// $XDG_CONFIG_HOME or ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME or ~/.local/share.
std::string XdgDataHome();
// $XDG_STATE_HOME or ~/.local/state: data that outlives a session and a reboot, but is no setting.
std::string XdgStateHome();
// The program's settings folder: XdgConfigHome()/Corvendale/Quillmar.1_x (not created here).
std::string SettingsFolder();
// The folder of the running executable (from /proc/self/exe), without a trailing slash.
std::string ProgramFolder();
// Creates a folder and its parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0700);

}  // namespace qm
