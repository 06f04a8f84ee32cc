// Registering the program's file types with the desktop: a .desktop entry and a shared-mime-info
// package under $XDG_DATA_HOME, and the program made the default application for the associated
// types ("xdg-mime default") when that tool is installed.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TFileType {
  std::string_view Extension;  // with the leading "."
  std::string_view TypeName;
  std::string_view MimeType;
};
// The MIME type that carries extensions of no type of ours and unknown to the system.
inline constexpr std::string_view DocumentMimeType = "application/x-quillmar-document";
inline constexpr std::string_view DesktopFileName = "corvendale-quillmar.desktop";
inline constexpr std::string_view MimePackageFileName = "corvendale-quillmar.xml";

// "RTF_.Doc__txt" -> ".rtf", ".doc", ".txt": split at "_", lower-cased, "." added, empty parts dropped.
std::vector<std::string> ParseExtensionList(std::string_view list);

struct TFileAssociationSetup {
  std::string ProgramPath;                  // absolute path of the executable
  std::string DataHome;                     // $XDG_DATA_HOME
  std::vector<std::string> SystemDataDirs;  // $XDG_DATA_DIRS: where the known MIME types are looked up
  // The description of file type i (message 3520 + i, Windows-1252); the type name when not set.
  std::function<std::string(int)> Description;
  // Runs a program (argv[0] looked up on PATH) and returns its exit status, or -1 when it is not
  // installed or could not run. Not set: RunProgram.
  std::function<int(const std::vector<std::string>&)> Run;
  bool RunTools = true;
};
// From the environment; Description is left for the caller.
TFileAssociationSetup DefaultAssociationSetup();

// Runs argv without a shell (stdin, stdout and stderr on /dev/null) and waits for it.
int RunProgram(const std::vector<std::string>& argv);

struct TAssociationResult {
  bool Ok = false;                          // both files written
  std::vector<std::string> Rejected;        // extensions that cannot be associated
  std::vector<std::string> Associated;      // MIME types the program is made the default for
};

// Registers the eight types and associates the listed extensions and always types 2..7 (all eight
// with an empty list). An extension of no type of ours gets the MIME type the system knows for it,
// else the document type. Files are replaced atomically; earlier associations are kept.
TAssociationResult RegisterFileTypes(std::string_view extensionList, const TFileAssociationSetup& setup);

}  // namespace qm
