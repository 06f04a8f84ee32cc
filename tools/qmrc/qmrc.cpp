// qmrc: compiles Quillmar's text resources into their binary formats and writes them as one C++
// source file of embedded byte arrays.
//
//   qmrc --out FILE.cpp [--messages NAME=src] [--indexed NAME=src]... [--raw NAME=src]...
//        [--binary NAME=src]...
//
// --raw texts are UTF-8 stored in Windows-1252; --binary files are embedded byte for byte.
// Message sources and indexed-table sources are UTF-8 lines "ID<TAB>TEXT"; empty lines and lines
// starting with '#' are comments. Texts are stored in Windows-1252.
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
       "#include \"shell/Resources.h\"\n\nnamespace qm {\nnamespace {\n";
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
