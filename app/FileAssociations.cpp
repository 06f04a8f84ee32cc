/*
 * Registers the program as a handler for file types in the user's own data folder, using the
 * freedesktop.org shared MIME and desktop entry files. RegisterFileTypes is the centre: it turns
 * the extension list into MIME types, builds a MIME package and a desktop entry in memory,
 * replaces both files and then runs the system tools that pick them up. What earlier registrations
 * wrote is read back and merged in, so both files must be read before they are replaced.
 * DefaultAssociationSetup gathers the paths for this from the running process, and RunProgram
 * starts the tools when the setup brings no runner of its own. The helpers check or escape text
 * before it goes into either file.
 */
#include "app/FileAssociations.h"

#include "base/Utils.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"
#include "app/CarefullRegistry.h"

// POSIX leaves this declaration to the program. RunProgram passes it on, so the tools see the same
// environment, XDG variables included.
extern char** environ;

namespace qm {

namespace {

// The order matters. RegisterFileTypes associates the first two rows only when they are listed (or
// the list is empty) and the rows from index 2 on in every case, and it passes the row index to
// setup.Description.
constexpr std::array<TFileType, 8> kFileTypes{{
    {".rtf", "Quillmar.Document", "application/rtf"},
    {".cod", "Quillmar.EncryptedDocument", "application/x-quillmar-encrypted-document"},
    {".qti", "Quillmar.ToolbarImageSet", "application/x-quillmar-toolbar-image-set"},
    {".qts", "Quillmar.ToolbarSettings", "application/x-quillmar-toolbar-settings"},
    {".qcc", "Quillmar.CustomCodings", "application/x-quillmar-custom-codings"},
    {".qsc", "Quillmar.SpellCheckSystem", "application/x-quillmar-spellcheck-system"},
    {".qsn", "Quillmar.SoundScheme", "application/x-quillmar-sound-scheme"},
    {".qsd", "Quillmar.SoundSettings", "application/x-quillmar-sound-settings"},
}};

// Counted without the leading dot, so the longest accepted string has 33 characters.
constexpr size_t kMaxExtension = 32;
constexpr size_t kMaxReadSize = 8u << 20;

// Changes ASCII letters only, whatever the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ".abc": lower-case letters, digits and "+-~", dots only between them.
bool IsValidExtension(std::string_view ext) {
  // A lone "." is too short, and a final dot is refused here because the loop only looks at the
  // character before each dot.
  if (ext.size() < 2 || ext.size() > kMaxExtension + 1 || ext.front() != '.' || ext.back() == '.') return false;
  for (size_t i = 1; i < ext.size(); ++i) {
    char c = ext[i];
    // The allowed set has no quote, "<" or "&", which is why RegisterFileTypes can put extensions
    // into the XML unescaped. ".tar.gz" passes, "..gz" fails at its second dot.
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '~' ||
              (c == '.' && ext[i - 1] != '.');
    if (!ok) return false;
  }
  return true;
}

// Wants exactly one "/" with text on both sides. The set leaves out ";" and line breaks, so an
// accepted type cannot split the MimeType= list of the desktop entry.
bool IsValidMimeType(std::string_view mime) {
  if (mime.empty() || mime.size() > 255) return false;
  size_t slashes = 0;
  for (char c : mime) {
    if (c == '/') {
      ++slashes;
      continue;
    }
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return slashes == 1 && mime.front() != '/' && mime.back() != '/';
}

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
// bytes; UTF-8 paths therefore pass.
bool HasControlBytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Windows-1252 text as XML character data.
std::string XmlText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (b < 0x20 || b == 0x7F) out += ' ';
        else {
          const char32_t c = Win1252ToUnicode(b);
          // Assigned bytes of 0x80..0x9F map outside that range, as 0x80 does to U+20AC. A result
          // still inside it has no character and becomes the replacement character.
          AppendUtf8(out, c >= 0x80 && c < 0xA0 ? U'\uFFFD' : c);  // the unassigned bytes
        }
    }
  }
  return out;
}

// The program path as the first word of a desktop entry's Exec value.
bool ExecProgram(const std::string& path, std::string& out) {
  // The path must be absolute, and a line break in it would end the Exec line early, so control
  // bytes are refused and out stays untouched.
  if (path.empty() || path.front() != '/' || HasControlBytes(path)) return false;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single "%" starts a field code in Exec, so it is doubled.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The value itself escapes backslashes once more.
  out.clear();
  // Both passes are needed: /opt/a$b is first quoted as "/opt/a\$b" and then written as
  // "/opt/a\\$b". A backslash in the path ends up as four.
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return true;
}

// The views point into text, which must outlive them. A final line break adds no empty line, and
// the "\r" of a "\r\n" ending is dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The MIME type the shared-mime-info databases give "*" + ext (highest weight, earlier folder first).
std::string KnownMimeType(const std::string& ext, const std::vector<std::string>& dirs) {
  // Each globs2 line reads weight:type:glob, with optional flags after a third colon. For ".abc"
  // the glob looked for is "*.abc".
  std::string pattern = "*" + ext;
  std::string best;
  long bestWeight = -1;
  for (const std::string& dir : dirs) {
    std::string text;
    if (ReadFilePrefix(dir + "/mime/globs2", kMaxReadSize, text) != TFileReadResult::Ok) continue;
    for (std::string_view line : Lines(text)) {
      if (line.empty() || line.front() == '#') continue;
      size_t c1 = line.find(':');
      size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
      if (c2 == std::string_view::npos) continue;
      std::string_view weightText = line.substr(0, c1), mime = line.substr(c1 + 1, c2 - c1 - 1);
      std::string_view glob = line.substr(c2 + 1);
      std::string_view flags;
      if (size_t c3 = glob.find(':'); c3 != std::string_view::npos) {
        flags = glob.substr(c3 + 1);
        glob = glob.substr(0, c3);
      }
      // Globs ignore case unless the flags hold "cs".
      bool match = flags.find("cs") != std::string_view::npos ? glob == pattern : SameTextAscii(glob, pattern);
      // At most three digits are taken, so the weight cannot exceed 999 and the sum below cannot
      // overflow.
      if (!match || !IsValidMimeType(mime) || weightText.empty() || weightText.size() > 3) continue;
      long weight = 0;
      bool digits = std::all_of(weightText.begin(), weightText.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) continue;
      for (char c : weightText) weight = weight * 10 + (c - '0');
      // The strict comparison lets the first of equal weights win: with 50 in the first folder and
      // 50 in the second, the first stays; 60 in the second replaces it.
      if (weight > bestWeight) {
        bestWeight = weight;
        best = std::string(mime);
      }
    }
  }
  return best;
}

// The extensions that an earlier registration gave the document type.
std::vector<std::string> EarlierDocumentGlobs(const std::string& packageFile) {
  std::vector<std::string> exts;
  std::string text;
  if (ReadFilePrefix(packageFile, kMaxReadSize, text) != TFileReadResult::Ok) return exts;
  // Must match the text RegisterFileTypes writes for this element, as must the glob prefix below;
  // otherwise earlier extensions are lost at the next registration.
  std::string start = "<mime-type type=\"" + std::string(DocumentMimeType) + "\">";
  size_t from = text.find(start);
  if (from == std::string::npos) return exts;
  // When the closing tag is absent, find gives npos and the end of the text is the limit instead.
  size_t to = std::min(text.find("</mime-type>", from), text.size());
  constexpr std::string_view kGlob = "<glob pattern=\"*";
  for (size_t pos = text.find(kGlob, from); pos < to; pos = text.find(kGlob, pos + 1)) {
    size_t begin = pos + kGlob.size();
    size_t end = text.find('"', begin);
    if (end == std::string::npos || end > to) break;
    std::string ext = text.substr(begin, end - begin);
    if (IsValidExtension(ext)) exts.push_back(ext);
  }
  return exts;
}

// The MIME types listed by an earlier desktop entry.
std::vector<std::string> EarlierMimeTypes(const std::string& desktopFile) {
  std::vector<std::string> types;
  std::string text;
  if (ReadFilePrefix(desktopFile, kMaxReadSize, text) != TFileReadResult::Ok) return types;
  for (std::string_view line : Lines(text)) {
    // Relies on the types standing on one line, as RegisterFileTypes writes them. The empty piece
    // between two semicolons fails IsValidMimeType and is skipped.
    if (line.substr(0, 9) != "MimeType=") continue;
    line.remove_prefix(9);
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = std::min(line.find(';', pos), line.size());
      std::string_view mime = line.substr(pos, end - pos);
      if (IsValidMimeType(mime)) types.emplace_back(mime);
      pos = end + 1;
    }
  }
  return types;
}

// Keeps the order of first insertion; the search is linear.
void AddUnique(std::vector<std::string>& list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

std::string FindOnPath(const std::string& name) {
  auto runnable = [](const std::string& path) {
    struct stat st {};
    // The regular file test is needed because folders can pass the X_OK check too.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  // A name with a slash is a path already and is not looked up in PATH.
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  size_t pos = 0;
  while (pos < dirs.size()) {
    size_t end = std::min(dirs.find(':', pos), dirs.size());
    std::string_view dir = dirs.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty() || dir.front() != '/') continue;  // never the current folder
    std::string candidate = std::string(dir) + "/" + name;
    if (runnable(candidate)) return candidate;
  }
  return {};
}

}  // namespace

// The separator is "_" and the dot is optional: "RTF_.abc__x" gives ".rtf", ".abc" and ".x".
// Nothing is validated or made unique here; RegisterFileTypes does both.
std::vector<std::string> ParseExtensionList(std::string_view list) {
  std::vector<std::string> exts;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = std::min(list.find('_', pos), list.size());
    std::string ext(list.substr(pos, end - pos));
    pos = end + 1;
    if (ext.empty()) continue;
    for (char& c : ext) c = Lower(c);
    if (ext.front() != '.') ext.insert(ext.begin(), '.');
    exts.push_back(std::move(ext));
  }
  return exts;
}

TFileAssociationSetup DefaultAssociationSetup() {
  TFileAssociationSetup setup;
  char buf[4096];
  // readlink adds no terminating zero, so the length it returns sets the string. On failure
  // ProgramPath is left alone.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) setup.ProgramPath.assign(buf, static_cast<size_t>(n));
  setup.DataHome = XdgDataHome();
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // The fallback is the default of the XDG base directory specification, used when the variable is
  // unset or empty. Relative entries are skipped below.
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = std::min(list.find(':', pos), list.size());
    std::string_view dir = list.substr(pos, end - pos);
    if (!dir.empty() && dir.front() == '/') setup.SystemDataDirs.emplace_back(dir);
    pos = end + 1;
  }
  return setup;
}

// Blocks until the child ends and gives its exit code, or -1 when it could not be started or was
// ended by a signal. Its standard streams go to /dev/null.
int RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::string path = FindOnPath(argv[0]);
  if (path.empty()) return -1;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which live through the call. args[0] stays as the
  // caller gave it; only the path is resolved.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ok becomes true only once both files are replaced. On a failure after the first check,
// Associated and Rejected are already filled, so callers have to look at Ok.
TAssociationResult RegisterFileTypes(std::string_view extensionList, const TFileAssociationSetup& setup) {
  TAssociationResult result;
  std::string exec;
  if (setup.DataHome.empty() || setup.DataHome.front() != '/' || !ExecProgram(setup.ProgramPath, exec))
    return result;
  const std::string appsFolder = setup.DataHome + "/applications";
  const std::string packagesFolder = setup.DataHome + "/mime/packages";
  const std::string desktopFile = appsFolder + "/" + std::string(DesktopFileName);
  const std::string packageFile = packagesFolder + "/" + std::string(MimePackageFileName);

  // Which MIME types the program becomes the default for, and the extensions the document type
  // has to carry because the system knows no type for them.
  std::vector<std::string> lookupDirs{setup.DataHome};
  // The user's folder comes first, so its database wins at equal weights.
  lookupDirs.insert(lookupDirs.end(), setup.SystemDataDirs.begin(), setup.SystemDataDirs.end());
  // Starts from the extensions of earlier runs, so they stay in the package even when the list no
  // longer names them.
  std::vector<std::string> documentGlobs = EarlierDocumentGlobs(packageFile);
  std::vector<std::string> exts = ParseExtensionList(extensionList);
  for (const std::string& ext : exts) {
    if (!IsValidExtension(ext)) {
      result.Rejected.push_back(ext);
      continue;
    }
    auto known = std::find_if(kFileTypes.begin(), kFileTypes.end(), [&](const TFileType& t) { return t.Extension == ext; });
    if (known != kFileTypes.end()) {
      AddUnique(result.Associated, std::string(known->MimeType));
      continue;
    }
    std::string mime = KnownMimeType(ext, lookupDirs);
    // An extension registered here before, say ".abc", may now be found under the document type
    // itself. It counts as unknown again, so that its glob is still written.
    if (mime.empty() || mime == DocumentMimeType) {
      AddUnique(documentGlobs, ext);
      mime = DocumentMimeType;
    }
    AddUnique(result.Associated, mime);
  }
  // With an empty list all eight types are associated; otherwise the first two only if the loop
  // above added them, and the other six regardless.
  for (size_t i = exts.empty() ? 0 : 2; i < kFileTypes.size(); ++i)
    AddUnique(result.Associated, std::string(kFileTypes[i].MimeType));

  // Without a callback, or when it returns an empty text, the type name from the table serves as
  // description.
  auto description = [&](int i) {
    std::string d = setup.Description ? setup.Description(i) : std::string();
    return d.empty() ? std::string(kFileTypes[static_cast<size_t>(i)].TypeName) : d;
  };

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  xml += "  <mime-type type=\"" + std::string(DocumentMimeType) + "\">\n";
  xml += "    <comment>" + XmlText(description(0)) + "</comment>\n";
  for (const std::string& ext : documentGlobs) xml += "    <glob pattern=\"*" + ext + "\"/>\n";
  xml += "  </mime-type>\n";
  for (size_t i = 0; i < kFileTypes.size(); ++i) {
    const TFileType& t = kFileTypes[i];
    xml += "  <mime-type type=\"" + std::string(t.MimeType) + "\">\n";
    // Row 0 gets only its glob; its description went to the document type above.
    if (i > 0) xml += "    <comment>" + XmlText(description(static_cast<int>(i))) + "</comment>\n";
    xml += "    <glob pattern=\"*" + std::string(t.Extension) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";

  // The entry offers more types than those made default: the whole table, the document type and
  // those of the earlier entry, each once.
  std::vector<std::string> mimeTypes;
  for (const TFileType& t : kFileTypes) AddUnique(mimeTypes, std::string(t.MimeType));
  AddUnique(mimeTypes, std::string(DocumentMimeType));
  for (std::string& m : EarlierMimeTypes(desktopFile)) AddUnique(mimeTypes, std::move(m));
  for (const std::string& m : result.Associated) AddUnique(mimeTypes, m);
  // exec is already quoted and escaped. %F stands for the list of files, and "--" is the usual
  // mark for the end of options.
  std::string desktop =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Quillmar\n"
      "Exec=" + exec + " -- %F\n"
      "Terminal=false\n"
      "Categories=Office;WordProcessor;\n"
      "MimeType=";
  for (const std::string& m : mimeTypes) desktop += m + ";";
  desktop += "\n";

  // The disk is first touched here, when both texts are complete and the old files have been read.
  if (!MakeFolders(packagesFolder, 0700) || !MakeFolders(appsFolder, 0700)) return result;
  if (!ReplaceFileAtomically(packageFile, xml, 0644) || !ReplaceFileAtomically(desktopFile, desktop, 0644))
    return result;
  result.Ok = true;

  // The databases are rebuilt before the defaults are set, so that the new types and the entry are
  // known by then. Exit codes are not looked at and leave Ok true.
  if (setup.RunTools) {
    auto run = setup.Run ? setup.Run : RunProgram;
    run({"update-mime-database", setup.DataHome + "/mime"});
    run({"update-desktop-database", appsFolder});
    std::vector<std::string> argv{"xdg-mime", "default", std::string(DesktopFileName)};
    argv.insert(argv.end(), result.Associated.begin(), result.Associated.end());
    run(argv);
  }
  return result;
}

}  // namespace qm
