// qmrc: compiles Quillmar's text resources into their binary formats and writes them as one C++
// source file of embedded byte arrays.
//
//   qmrc --out FILE.cpp [--messages NAME=src] [--indexed NAME=src]... [--raw NAME=src]...
//        [--binary NAME=src]... [--hotkeys NAME=src] [--menus TYPE=src]
//
// --raw texts are UTF-8 stored in Windows-1252; --binary files are embedded byte for byte.
// Message sources and indexed-table sources are UTF-8 lines "ID<TAB>TEXT"; empty lines and lines
// starting with '#' are comments. Texts are stored in Windows-1252.
// Hotkey sources are lines "COMMAND<TAB>KEYS" (see resources/hotkeys.txt), compiled into a table
// of N key values followed by N command ids, sorted by command (stable).
// Menu sources hold several menus, each started by a line "MENU NAME" and followed by its items
// "ID<TAB>CAPTION", indented by one tab per submenu level; each menu becomes a resource of type
// TYPE: per item a length byte, the caption and the id (32-bit), 254 opening the submenu of the
// item before, 255 closing it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Fail : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Windows-1252 bytes 0x80..0x9F; 0 marks an unassigned byte.
const char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Utf8ToCp1252(const std::string& in, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else throw Fail(where + ": invalid UTF-8");
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= in.size()) throw Fail(where + ": truncated UTF-8");
      unsigned char cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) throw Fail(where + ": invalid UTF-8");
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    int found = -1;
    for (int b = 0; b < 32; ++b)
      if (kCp1252High[b] == cp && cp != 0) found = 0x80 + b;
    if (found < 0) throw Fail(where + ": character U+" + std::to_string(static_cast<unsigned>(cp)) +
                              " has no Windows-1252 byte");
    out.push_back(static_cast<char>(found));
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw Fail("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Parses "ID<TAB>TEXT" lines into a map ordered by id; duplicates are an error.
std::map<int32_t, std::string> ReadIdTexts(const std::string& path, int64_t minId, int64_t maxId) {
  std::map<int32_t, std::string> out;
  std::istringstream in(ReadFile(path));
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string where = path + ":" + std::to_string(lineNo);
    size_t tab = line.find('\t');
    if (tab == std::string::npos) throw Fail(where + ": expected ID<TAB>TEXT");
    std::string idText = line.substr(0, tab);
    if (idText.empty() || idText.size() > 11) throw Fail(where + ": bad id");
    int64_t id = 0;
    bool neg = idText[0] == '-';
    for (size_t k = neg ? 1 : 0; k < idText.size(); ++k) {
      if (idText[k] < '0' || idText[k] > '9') throw Fail(where + ": bad id");
      id = id * 10 + (idText[k] - '0');
    }
    if (neg) id = -id;
    if (id < minId || id > maxId) throw Fail(where + ": id out of range");
    std::string text = Utf8ToCp1252(line.substr(tab + 1), where);
    if (text.find('\0') != std::string::npos) throw Fail(where + ": NUL in text");
    if (!out.emplace(static_cast<int32_t>(id), text).second) throw Fail(where + ": duplicate id");
  }
  return out;
}

void PutLE32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

std::string CompileMessages(const std::string& path) {
  std::string bin;
  for (const auto& [id, text] : ReadIdTexts(path, 0, 65535)) {
    bin.push_back(static_cast<char>(id & 0xFF));
    bin.push_back(static_cast<char>((id >> 8) & 0xFF));
    bin += text;
    bin.push_back('\0');
  }
  if (bin.empty()) throw Fail(path + ": no messages");
  return bin;
}

std::string CompileIndexed(const std::string& path) {
  auto entries = ReadIdTexts(path, INT32_MIN, INT32_MAX);
  std::string bin;
  const uint32_t n = static_cast<uint32_t>(entries.size());
  PutLE32(bin, n);
  for (const auto& e : entries) PutLE32(bin, static_cast<uint32_t>(e.first));
  uint64_t offset = 4 + 8ull * n;
  for (const auto& [id, text] : entries) {
    if (text.size() > 255) throw Fail(path + ": text of id " + std::to_string(id) + " longer than 255 bytes");
    if (offset >= (1u << 24)) throw Fail(path + ": table too large");
    PutLE32(bin, static_cast<uint32_t>(text.size()) | static_cast<uint32_t>(offset << 8));
    offset += text.size();
  }
  for (const auto& e : entries) bin += e.second;
  return bin;
}

// Virtual-key code of a key name as hotkey sources write it; -1 when unknown.
int VirtualKeyOfName(const std::string& name) {
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    static const std::pair<char, int> kPunct[] = {{';', 0xBA}, {'=', 0xBB}, {',', 0xBC}, {'-', 0xBD},
                                                  {'.', 0xBE}, {'/', 0xBF}, {'`', 0xC0}, {'[', 0xDB},
                                                  {'\\', 0xDC}, {']', 0xDD}, {'\'', 0xDE}};
    for (const auto& [ch, vk] : kPunct)
      if (ch == c) return vk;
    return -1;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (size_t k = 1; k < name.size(); ++k) {
      if (name[k] < '0' || name[k] > '9') return -1;
      n = n * 10 + (name[k] - '0');
    }
    return n >= 1 && n <= 24 ? 0x6F + n : -1;
  }
  static const std::pair<const char*, int> kNamed[] = {
      {"BkSp", 0x08}, {"Tab", 0x09},  {"Clear", 0x0C}, {"Enter", 0x0D}, {"Esc", 0x1B},    {"Space", 0x20},
      {"PgUp", 0x21}, {"PgDn", 0x22}, {"End", 0x23},   {"Home", 0x24},  {"Left", 0x25},   {"Up", 0x26},
      {"Right", 0x27}, {"Down", 0x28}, {"Ins", 0x2D},  {"Del", 0x2E},   {"Num *", 0x6A},  {"Num +", 0x6B},
      {"Num -", 0x6D}, {"Num /", 0x6F}};
  for (const auto& [n, vk] : kNamed)
    if (name == n) return vk;
  return -1;
}

// "Ctrl+Shift+K" -> shift state (bit 0 Shift, bit 1 Alt, bit 2 Ctrl) | key << 8.
uint32_t ParseKey(std::string text, const std::string& where, bool allowModifiers) {
  uint32_t shift = 0;
  static const std::pair<const char*, uint32_t> kMods[] = {{"Shift+", 1}, {"Alt+", 2}, {"Ctrl+", 4}};
  for (bool more = true; more;) {
    more = false;
    for (const auto& [prefix, bit] : kMods) {
      const std::string p = prefix;
      if (text.size() > p.size() && text.compare(0, p.size(), p) == 0) {
        if (shift & bit) throw Fail(where + ": modifier given twice");
        shift |= bit;
        text.erase(0, p.size());
        more = true;
      }
    }
  }
  if (shift && !allowModifiers) throw Fail(where + ": the second key of a chord has no modifiers");
  const int vk = VirtualKeyOfName(text);
  if (vk < 0) throw Fail(where + ": unknown key \"" + text + "\"");
  return shift | (static_cast<uint32_t>(vk) << 8);
}

std::string CompileHotkeys(const std::string& path) {
  struct Entry {
    uint32_t key;
    int32_t command;
  };
  std::vector<Entry> entries;
  std::istringstream in(ReadFile(path));
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(lineNo);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab > 9) throw Fail(where + ": expected COMMAND<TAB>KEYS");
    int32_t command = 0;
    for (size_t k = 0; k < tab; ++k) {
      if (line[k] < '0' || line[k] > '9') throw Fail(where + ": bad command id");
      command = command * 10 + (line[k] - '0');
    }
    const std::string keys = line.substr(tab + 1);
    const size_t comma = keys.find(", ");
    uint32_t key;
    if (comma == std::string::npos) {
      key = ParseKey(keys, where, true);
    } else {
      key = ParseKey(keys.substr(0, comma), where, true);
      key |= ParseKey(keys.substr(comma + 2), where, false) << 8;
    }
    entries.push_back({key, command});
  }
  // The chord prefixes come first, with command 0; a chord must start with one of them.
  size_t prefixes = 0;
  while (prefixes < entries.size() && entries[prefixes].command == 0) ++prefixes;
  if (prefixes != 3) throw Fail(path + ": expected the three chord prefixes first, with command 0");
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t key = entries[i].key;
    if (i >= prefixes && entries[i].command == 0) throw Fail(path + ": command 0 after the prefixes");
    for (size_t j = 0; j < i; ++j)
      if (entries[j].key == key) throw Fail(path + ": key of command " + std::to_string(entries[i].command) + " given twice");
    if (key >> 16) {
      bool prefixed = false;
      for (size_t p = 0; p < prefixes; ++p) prefixed |= entries[p].key == (key & 0xFFFF);
      if (!prefixed) throw Fail(path + ": chord of command " + std::to_string(entries[i].command) + " has no prefix");
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.command < b.command; });
  std::string bin;
  for (const Entry& e : entries) PutLE32(bin, e.key);
  for (const Entry& e : entries) PutLE32(bin, static_cast<uint32_t>(e.command));
  return bin;
}

struct MenuResource {
  std::string name, data;
};

std::vector<MenuResource> CompileMenus(const std::string& path) {
  std::vector<MenuResource> menus;
  std::istringstream in(ReadFile(path));
  std::string line;
  int lineNo = 0;
  size_t depth = 0;
  bool haveItem = false;
  auto closeLevels = [&](size_t to) {
    for (; depth > to; --depth) menus.back().data.push_back(static_cast<char>(255));
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(lineNo);
    if (line.compare(0, 5, "MENU ") == 0) {
      if (!menus.empty()) closeLevels(0);
      const std::string name = line.substr(5);
      if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
        throw Fail(where + ": bad menu name");
      for (const MenuResource& m : menus)
        if (m.name == name) throw Fail(where + ": menu given twice");
      menus.push_back({name, {}});
      haveItem = false;
      continue;
    }
    if (menus.empty()) throw Fail(where + ": item before the first MENU line");
    size_t level = 0;
    while (level < line.size() && line[level] == '\t') ++level;
    if (level > depth + 1 || (level == depth + 1 && !haveItem)) throw Fail(where + ": submenu without its item");
    if (level == depth + 1) {
      menus.back().data.push_back(static_cast<char>(254));
      depth = level;
    }
    closeLevels(level);
    const size_t tab = line.find('\t', level);
    if (tab == std::string::npos || tab == level || tab - level > 10) throw Fail(where + ": expected ID<TAB>CAPTION");
    int64_t id = 0;
    for (size_t k = level; k < tab; ++k) {
      if (line[k] < '0' || line[k] > '9') throw Fail(where + ": bad id");
      id = id * 10 + (line[k] - '0');
    }
    if (id > INT32_MAX) throw Fail(where + ": id out of range");
    const std::string caption = Utf8ToCp1252(line.substr(tab + 1), where);
    if (caption.empty() || caption.size() > 253) throw Fail(where + ": caption empty or longer than 253 bytes");
    std::string& data = menus.back().data;
    data.push_back(static_cast<char>(caption.size()));
    data += caption;
    PutLE32(data, static_cast<uint32_t>(id));
    haveItem = true;
  }
  if (!menus.empty()) closeLevels(0);
  for (const MenuResource& m : menus)
    if (m.data.empty()) throw Fail(path + ": menu " + m.name + " is empty");
  return menus;
}

struct Resource {
  std::string type, name, data;
};

std::pair<std::string, std::string> SplitNameFile(const std::string& arg) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) throw Fail("expected NAME=file, got " + arg);
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

void WriteCpp(const std::string& out, const std::vector<Resource>& resources) {
  std::ostringstream s;
  s << "// Generated by qmrc from resources/; do not edit.\n"
       "#include \"base/Resources.h\"\n\nnamespace qm {\nnamespace {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    s << "alignas(4) const unsigned char kRes" << i << "[] = {";
    const std::string& d = resources[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 24 == 0) s << "\n ";
      s << static_cast<unsigned>(static_cast<unsigned char>(d[k])) << ',';
    }
    s << "0};\n";
  }
  s << "const TEmbeddedResource kTable[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i)
    s << "  {\"" << resources[i].type << "\", \"" << resources[i].name << "\", kRes" << i << ", "
      << resources[i].data.size() << "},\n";
  s << "};\n}  // namespace\n\nstd::span<const TEmbeddedResource> EmbeddedResources() { return kTable; }\n"
       "}  // namespace qm\n";
  std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << s.str();
    if (!f) throw Fail("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) throw Fail("cannot write " + out);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string out;
    std::vector<Resource> resources;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (i + 1 >= argc) throw Fail("missing argument after " + a);
      std::string v = argv[++i];
      if (a == "--out") {
        out = v;
      } else if (a == "--messages") {
        auto [name, file] = SplitNameFile(v);
        resources.push_back({"ANSISTRINGTABLE", name, CompileMessages(file)});
      } else if (a == "--indexed") {
        auto [name, file] = SplitNameFile(v);
        resources.push_back({name, name, CompileIndexed(file)});
      } else if (a == "--raw") {
        auto [name, file] = SplitNameFile(v);
        std::string text = ReadFile(file);
        resources.push_back({name, name, Utf8ToCp1252(text, file)});
      } else if (a == "--hotkeys") {
        auto [name, file] = SplitNameFile(v);
        resources.push_back({name, name, CompileHotkeys(file)});
      } else if (a == "--menus") {
        auto [type, file] = SplitNameFile(v);
        for (auto& m : CompileMenus(file)) resources.push_back({type, m.name, std::move(m.data)});
      } else if (a == "--binary") {
        auto [name, file] = SplitNameFile(v);
        resources.push_back({name, name, ReadFile(file)});
      } else {
        throw Fail("unknown option " + a);
      }
    }
    if (out.empty()) throw Fail("no --out given");
    WriteCpp(out, resources);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "qmrc: " << e.what() << '\n';
    return 1;
  }
}
