/*
 * Recognises, resolves and writes launchers and symbolic links. ResolveShortcut follows a link to
 * its end, or reads a launcher's Desktop Entry group and takes a file URL or the program of its
 * Exec line; when neither works the path comes back unchanged. An Exec value has two layers of
 * escaping: DesktopExecValue quotes each argument and then escapes the whole string, and
 * SplitDesktopExec peels the layers off in the opposite order. CreateShortcut builds the launcher
 * text and moves it into place from a temporary file.
 */
#include "app/Shortcuts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Utils.h"

namespace qm {

namespace {

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  // The size test must come first, as the subtraction would wrap round for a string shorter than
  // the tail.
  return s.size() >= tail.size() && SameText(s.substr(s.size() - tail.size()), tail);
}

// String escapes of the desktop-entry file format.
std::string EscapeString(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes the string escapes; unknown ones stay as they are (the Exec rules handle them).
std::string UnescapeString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += c;
    }
  }
  return out;
}

// A lone "%" would start a field code, hence the doubling. The argument a$b% becomes "a\$b%%" with
// its quotes; EscapeString later doubles the backslash.
std::string QuoteExecArgument(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// Keys of the [Desktop Entry] group (localised keys skipped).
std::string DesktopEntryValue(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  bool inEntry = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Other groups can hold the same keys, so lines count only between this header and the next
      // one.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view name(line.data(), eq);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The comparison is exact, so "Name[de]" does not match "Name". The first match wins, and a
    // missing key gives the same "" as an empty value.
    if (name != key) continue;
    size_t v = eq + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    return UnescapeString(std::string_view(line).substr(v));
  }
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///a%20b" or "file://localhost/a" -> "/a b"; "" for anything else.
std::string FileUrlPath(std::string_view url) {
  // A URL shorter than seven characters fails this test, so the substr(7) below cannot throw.
  if (!EndsWithNoCase(url.substr(0, 7), "file://")) return {};
  std::string_view rest = url.substr(7);
  // Drops nine of the ten matched characters: "localhost/a" leaves "/a". Any other host leaves no
  // leading "/" and is refused next.
  if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A "%" without two hex digits after it stays as text. "%41" gives 4 * 16 + 1 = 65, "A", and
    // the index then skips both digits.
    if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 &&
        HexDigit(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
      // A zero byte would end the path early in the C calls that take it, so the whole URL is
      // refused.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

}  // namespace

// For a ".desktop" name the file need not exist. The other test uses lstat because stat would
// follow the link and never report one.
bool IsShortcut(const std::string& path) {
  if (EndsWithNoCase(path, ".desktop")) return true;
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string ResolveShortcut(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return path;
  if (S_ISLNK(st.st_mode)) {
    // With a null buffer realpath allocates the result, which must be freed here. It fails for a
    // dangling link, and the link's own path is returned.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target(real);
    std::free(real);
    return target;
  }
  // The type is checked before opening because opening a pipe could block, and the size limit of 1
  // MiB bounds what is read into memory.
  if (!S_ISREG(st.st_mode) || !EndsWithNoCase(path, ".desktop") || st.st_size > 1024 * 1024) return path;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  const std::string text = data.str();
  const std::string type = DesktopEntryValue(text, "Type");
  if (type == "Link") {
    const std::string target = FileUrlPath(DesktopEntryValue(text, "URL"));
    return target.empty() ? path : target;
  }
  if (type == "Application") {
    const std::vector<std::string> args = SplitDesktopExec(DesktopEntryValue(text, "Exec"));
    // A bare program name would need a search along PATH, which is not done, so the launcher
    // itself is returned.
    if (!args.empty() && !args[0].empty() && args[0][0] == '/') return args[0];
  }
  return path;
}

std::string DesktopExecValue(const std::string& program, const std::vector<std::string>& arguments) {
  std::string exec = QuoteExecArgument(program);
  for (const std::string& arg : arguments) {
    exec += ' ';
    exec += QuoteExecArgument(arg);
  }
  return EscapeString(exec);
}

// Splits on unquoted blanks. inArg is kept apart from arg so that "" yields an empty argument. For
// prog --x=%f %u "a b" the result is prog, --x= and a b: %f vanishes from its argument, and %u,
// standing alone, yields none.
std::vector<std::string> SplitDesktopExec(std::string_view value) {
  const std::string exec = UnescapeString(value);
  std::vector<std::string> args;
  std::string arg;
  bool inArg = false;
  bool quoted = false;
  bool fieldCodeOnly = false;  // the argument so far is only a field code
  auto finish = [&] {
    if (inArg && !fieldCodeOnly) args.push_back(arg);
    arg.clear();
    inArg = false;
    fieldCodeOnly = false;
  };
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        // Inside quotes a backslash makes the next character literal, so an escaped quote does not
        // end the argument.
        arg += exec[++i];
      } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
        arg += '%';
        ++i;
      } else {
        arg += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      finish();
    } else if (c == '"') {
      inArg = true;
      quoted = true;
      fieldCodeOnly = false;
    } else if (c == '%' && i + 1 < exec.size()) {
      if (exec[++i] == '%') {
        arg += '%';
        fieldCodeOnly = false;
      } else if (!inArg) {
        // Set only when the code opens the argument; text that follows clears it again, so %fabc
        // still yields abc.
        fieldCodeOnly = true;
      }
      inArg = true;
    } else {
      if (c == '\\' && i + 1 < exec.size()) ++i;
      arg += exec[i];
      inArg = true;
      fieldCodeOnly = false;
    }
  }
  // Ends the last argument, which has no blank after it; one with an unclosed quote is kept too.
  finish();
  return args;
}

bool CreateShortcut(const std::string& linkPath, const std::string& target, const std::vector<std::string>& arguments,
                    const std::string& workingFolder) {
  std::string name = ExtractFileName(linkPath);
  // Eight is the length of ".desktop"; the shown name leaves the extension out.
  if (EndsWithNoCase(name, ".desktop")) name.resize(name.size() - 8);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeString(name) + "\n";
  text += "Exec=" + DesktopExecValue(target, arguments) + "\n";
  if (!workingFolder.empty()) text += "Path=" + EscapeString(workingFolder) + "\n";
  text += "Terminal=false\n";

  // The temporary file lies in the same folder because rename cannot cross file systems.
  std::string temp = linkPath + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp creates the file with mode 0600; fchmod sets 0755 whatever the umask is.
  bool ok = fchmod(fd, 0755) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // An interrupted write is repeated, and a short one continues from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so that a crash does not leave the final name on an
  // incomplete file.
  ok = ok && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even after an earlier
  // failure.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), linkPath.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace qm
