/*
 * Holds the list of text codings, converts bytes between them and guesses the coding of a text. A
 * manager is built from a codings file, a built-in resource or defaults, and Install then makes it
 * the shared instance, registers its codings as document formats and hooks it up as the text
 * coding detector. Conversions go through ANSI, which is coding 0, so each other table coding
 * needs only a table to ANSI and one back. Detection tries the Unicode forms first and falls back
 * to scoring byte frequencies against each coding's weights.
 */
#include "formats/CodingManager.h"


#include <cstdio>
#include <unordered_map>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "base/Errors.h"
#include "base/ResConst.h"
#include "base/Resources.h"

namespace qm {

namespace {

// Holds null until Install is called; being local to the function, it is created on first use.
std::unique_ptr<TCodingManager>& Installed() {
  static std::unique_ptr<TCodingManager> manager;
  return manager;
}

// The characters of an OEM code page's bytes (0 where unknown), decoded byte by byte.
std::array<char32_t, 256> OemToUnicode(int codePage) {
  char name[32];
  std::snprintf(name, sizeof name, "ibm-%d", codePage);
  return DecodeBytesWithIcu(name, false);
}

// The built-in DOS coding: the OEM code page's bytes 32..255 to ANSI and back; '?' for what the
// other side lacks.
TCoding DosCoding(int ansiCodePage) {
  TCoding c;
  c.Name = Msg(2840);
  c.FilterName = Msg(2920);
  c.FilterPattern = "*.txt";
  c.DefaultExtension = "txt";
  const auto oem = OemToUnicode(OemCodePageOf(ansiCodePage));
  const auto& ansi = CodePageToUnicode(ansiCodePage);
  std::unordered_map<char32_t, uint8_t> ansiByte, oemByte;
  // Runs downwards so that the lowest byte wins when several bytes decode to the same character,
  // as later assignments overwrite earlier ones. Characters of value 0 are unknown and stay out of
  // the maps.
  for (unsigned b = 255; b >= 32; --b) {
    if (ansi[b]) ansiByte[ansi[b]] = static_cast<uint8_t>(b);
    if (oem[b]) oemByte[oem[b]] = static_cast<uint8_t>(b);
  }
  for (unsigned b = 32; b < 256; ++b) {
    auto a = ansiByte.find(oem[b]);
    c.ToAnsi[b] = oem[b] && a != ansiByte.end() && a->second >= 32 ? a->second : '?';
    auto o = oemByte.find(ansi[b]);
    c.FromAnsi[b] = ansi[b] && o != oemByte.end() && o->second >= 32 ? o->second : '?';
  }
  c.Aliases = {"dos", "cp" + std::to_string(OemCodePageOf(ansiCodePage)),
               "ibm" + std::to_string(OemCodePageOf(ansiCodePage)), std::to_string(OemCodePageOf(ansiCodePage))};
  return c;
}

std::vector<std::string> SplitAliases(std::string_view list) {
  std::vector<std::string> out;
  size_t at = 0;
  // The <= lets an empty last piece be visited and still ends the loop, since at becomes size + 1
  // after it. "CP-866, ibm 866," gives "cp866" and "ibm866"; empty pieces are dropped.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string_view::npos) comma = list.size();
    std::string a = NormalizeCodingName(list.substr(at, comma - at));
    if (!a.empty()) out.push_back(std::move(a));
    at = comma + 1;
  }
  return out;
}

// Returns false only when the file cannot be opened; an empty file gives true and an empty text.
// The size is checked after each block, so the text may exceed the limit by part of a block.
bool ReadWhole(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    if (out.size() > (16u << 20)) break;  // no codings file is that big
  }
  std::fclose(f);
  return true;
}

}  // namespace

// Makes spellings comparable: "Windows-1251" and "windows_1251" both become "windows1251". Only
// ASCII letters are lowered, without regard to the locale; other bytes stay as they are.
std::string NormalizeCodingName(std::string_view name) {
  std::string s;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
    s += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return s;
}

int OemCodePageOf(int ansiCodePage) {
  switch (ansiCodePage) {
    case 1251: return 866;
    case 1250: return 852;
    case 1253: return 737;
    case 1254: return 857;
    default: return 437;
  }
}

TUnicodeForm ByteOrderMarkForm(std::string_view data) {
  auto starts = [data](std::string_view mark) { return data.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return TUnicodeForm::Utf8;
  // The UTF-32 little-endian mark begins with the UTF-16 one, so it must be tested first. The sv
  // literals keep the NUL bytes that a plain C string would end at.
  if (starts("\xFF\xFE\0\0"sv)) return TUnicodeForm::Utf32Le;
  if (starts("\0\0\xFE\xFF"sv)) return TUnicodeForm::Utf32Be;
  if (starts("\xFF\xFE"sv)) return TUnicodeForm::Utf16Le;
  if (starts("\xFE\xFF"sv)) return TUnicodeForm::Utf16Be;
  return TUnicodeForm::None;
}

TUnicodeForm UnicodeFormOf(std::string_view data) {
  const TUnicodeForm marked = ByteOrderMarkForm(data);
  if (marked != TUnicodeForm::None) return marked;
  // Without a mark: text of 8-bit codings has no NUL bytes, while UTF-16 of Latin text has one in
  // every other byte and UTF-32 three in four. Only a clear pattern counts.
  const size_t n = std::min<size_t>(data.size(), 4096) & ~size_t{3};
  if (n < 8) return TUnicodeForm::None;
  // NULs are counted by their offset within each group of four bytes, which is why the sample was
  // cut to a multiple of 4.
  size_t zeros[4] = {};
  for (size_t i = 0; i < n; ++i) zeros[i & 3] += data[i] == '\0';
  const size_t quarter = n / 4;
  // For a full sample of 4096 bytes quarter is 1024, so none allows up to 20 NULs, all needs at
  // least 1004 and many at least 256.
  auto none = [&](size_t z) { return z * 50 <= quarter; };   // at most 2 % of the units
  auto all = [&](size_t z) { return z * 50 >= quarter * 49; };  // at least 98 %
  auto many = [&](size_t z) { return z * 4 >= quarter; };   // at least 25 %
  // UTF-32 of the Basic Multilingual Plane: the top two bytes of every unit are NUL.
  if (all(zeros[2]) && all(zeros[3]) && none(zeros[0])) return TUnicodeForm::Utf32Le;
  if (all(zeros[0]) && all(zeros[1]) && none(zeros[3])) return TUnicodeForm::Utf32Be;
  // In UTF-16 both halves of a four-byte group hold a unit, so offsets 0 and 2 are averaged, as
  // are 1 and 3. Latin text has its NUL high bytes at odd offsets when little-endian.
  const size_t even = (zeros[0] + zeros[2]) / 2, odd = (zeros[1] + zeros[3]) / 2;
  if (many(odd) && none(even)) return TUnicodeForm::Utf16Le;
  if (many(even) && none(odd)) return TUnicodeForm::Utf16Be;
  return TUnicodeForm::None;
}

// Answers true only for a mark or for at least one complete multi-byte sequence with no malformed
// one. Plain ASCII gives false, so DetectCoding goes on to score it as a table coding.
bool LooksLikeUtf8(std::string_view data, bool complete) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const size_t n = data.size();
  if (ByteOrderMarkForm(data) == TUnicodeForm::Utf8) return true;
  bool multi = false;
  size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t min;
    // Lead bytes C0 and C1 could only begin overlong forms, and those from F5 up would exceed
    // 0x10FFFF.
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return false;
    if (i + len > n) {
      // A sequence cut by the end of the buffer: valid so far when more of the file follows.
      for (size_t k = i + 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80) return false;
      return !complete && multi;
    }
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC.
    char32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms, such as E0 80 80 with its value 0 below 0x800, and also surrogates
    // and values beyond Unicode.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    multi = true;
    i += len;
  }
  return multi;
}

// The order of adding fixes the indexes: ANSI must be 0, because Convert and SyncFormats treat
// that index specially. The codings of the file follow, and UTF-8 comes last.
TCodingManager::TCodingManager(const std::string* codingsFile, int ansiCodePage) : FAnsiCodePage(ansiCodePage) {
  TCoding ansi;
  ansi.Name = Msg(7400);
  ansi.Aliases = {"ansi", "cp" + std::to_string(ansiCodePage), "windows" + std::to_string(ansiCodePage),
                  std::to_string(ansiCodePage)};
  if (codingsFile) {
    FFileExists = true;
    const TIniText ini(*codingsFile);
    ansi.Weights = WeightsOfSequence(ini.Value("Header", "ANSI_ProbabilitySequence"));
    AddCoding(std::move(ansi));
    const int64_t count = ini.IntValue("Header", "CodingCount", 0);
    // Sections are numbered from Coding1. One without a name is skipped and takes no index, so
    // later codings can have an index lower than their section number.
    for (int64_t k = 1; k <= count && k <= 1000; ++k) {
      const std::string section = "Coding" + std::to_string(k);
      TCoding c;
      c.Name = ini.Value(section, "CodingName");
      if (c.Name.empty()) continue;
      c.FilterName = ini.Value(section, "OpenSaveFilterName");
      c.FilterPattern = ini.Value(section, "OpenSaveFilter", "*.*");
      c.DefaultExtension = ini.Value(section, "DefaultExtension", "txt");
      ApplyTableStrings(ini.Value(section, "ToAnsi_TransformationTable"),
                        ini.Value(section, "FromAnsi_TransformationTable"), c.ToAnsi, c.FromAnsi);
      c.Weights = WeightsOfSequence(ini.Value(section, "ProbabilitySequence"));
      c.Aliases = SplitAliases(ini.Value(section, "Aliases"));
      AddCoding(std::move(c));
    }
  } else {
    AddCoding(std::move(ansi));
  }
  // Only ANSI is present, either without a file or because the file named no usable coding; the
  // DOS coding then stands in.
  if (CodingCount() == 1) AddCoding(DosCoding(ansiCodePage));
  TCoding utf8;
  utf8.Name = "UTF-8 Text";
  utf8.FilterName = "UTF-8 Text Files (*.txt)";
  utf8.FilterPattern = "*.txt";
  utf8.Aliases = {"utf8", "utf8text"};
  utf8.Utf8 = true;
  AddCoding(std::move(utf8));
}

void TCodingManager::AddCoding(TCoding coding) {
  // Puts the normalized name in front of the aliases, so that FindCoding also finds a coding by
  // its display name.
  if (coding.Aliases.empty() || NormalizeCodingName(coding.Name) != coding.Aliases.front())
    coding.Aliases.insert(coding.Aliases.begin(), NormalizeCodingName(coding.Name));
  FCodings.push_back(std::move(coding));
}

TCodingManager* TCodingManager::Instance() { return Installed().get(); }

// Takes ownership of the manager, which must not be null, and destroys the one installed before;
// references to that one become invalid.
TCodingManager& TCodingManager::Install(std::unique_ptr<TCodingManager> manager) {
  Installed() = std::move(manager);
  TCodingManager& m = *Installed();
  m.SyncFormats();
  // The detector captures nothing and asks for the instance on each call, so it follows a later
  // replacement. The data counts as complete when it is at least as long as the file.
  SetTextCodingDetector([](std::string_view data, uint64_t fileSize) {
    const TCodingManager* cm = Instance();
    return cm ? cm->DetectCoding(data, data.size() >= fileSize) : 0;
  });
  return m;
}

void TCodingManager::SyncFormats() const {
  // The qualified call counts the formats registered globally, the other one those this manager
  // expects. If the counts and names agree, the registered formats are left alone.
  bool same = qm::DocFormatCount() == DocFormatCount();
  for (int k = 1; same && k < CodingCount(); ++k)
    same = FormatDescription(CodingToFormat(k)).DisplayName == FCodings[static_cast<size_t>(k)].Name;
  if (same) return;
  ResetTextCodingFormats();
  for (int k = 1; k < CodingCount(); ++k) {
    const TCoding& c = GetCodings(k);
    AddTextCodingFormat(c.Name, c.DefaultExtension, c.FilterName, c.FilterPattern);
  }
}

std::unique_ptr<TCodingManager> TCodingManager::BuiltIn(int ansiCodePage) {
  const std::string name = "CODINGS" + std::to_string(ansiCodePage);
  const auto res = FindResource(name, name);
  if (res.empty()) return std::make_unique<TCodingManager>(nullptr, ansiCodePage);
  const std::string text(reinterpret_cast<const char*>(res.data()), res.size());
  return std::make_unique<TCodingManager>(&text, ansiCodePage);
}

// May be called repeatedly: once a manager is installed, later calls only bring the formats back
// in line with it and load nothing.
TCodingManager& TCodingManager::InstallDefault() {
  if (Installed()) {
    Installed()->SyncFormats();
    return *Installed();
  }
  return Install(LoadDefault());
}

std::unique_ptr<TCodingManager> TCodingManager::LoadDefault() {
  std::string text;
  // The user's own file wins over the one built in.
  for (const std::string& path : {SettingsFolder() + "/Codings.qcc", ProgramFolder() + "/Codings.qcc"})
    if (ReadWhole(path, text)) return std::make_unique<TCodingManager>(&text, qm::AnsiCodePage());
  return BuiltIn(qm::AnsiCodePage());
}

const TCoding& TCodingManager::GetCodings(int index) const {
  if (index < 0 || index >= CodingCount())
    RaiseIndexError("Coding", index, CodingCount(), "GetCodings", "TCodingManager");
  return FCodings[static_cast<size_t>(index)];
}

const TDocFormatDescription& TCodingManager::GetDocFormatDescriptions(int index) const {
  if (index < 0 || index >= DocFormatCount())
    RaiseIndexError("Document format", index, DocFormatCount(), "GetDocFormatDescriptions", "TCodingManager");
  return FormatDescription(index);
}

// Works in place, first to ANSI and then to the target, byte for byte, so the size never changes.
// The step for coding 0 or for a UTF-8 coding is left out because it has no table to apply.
void TCodingManager::Convert(char* data, size_t size, int from, int to) const {
  const TCoding& a = GetCodings(from);
  const TCoding& b = GetCodings(to);
  auto* p = reinterpret_cast<uint8_t*>(data);
  if (from != 0 && !a.Utf8)
    for (size_t i = 0; i < size; ++i) p[i] = a.ToAnsi[p[i]];
  if (to != 0 && !b.Utf8)
    for (size_t i = 0; i < size; ++i) p[i] = b.FromAnsi[p[i]];
}

uint8_t TCodingManager::ConvertByte(uint8_t byte, int from, int to) const {
  char c = static_cast<char>(byte);
  Convert(&c, 1, from, to);
  return static_cast<uint8_t>(c);
}

uint32_t TCodingManager::Score(std::string_view data, int coding) const {
  const TByteTable& w = GetCodings(coding).Weights;
  uint32_t score = 0;
  for (char c : data) score += w[static_cast<uint8_t>(c)];
  return score;
}

int TCodingManager::DetectCoding(std::string_view data, bool complete, int preferred) const {
  if (data.size() > kDetectionSize) {
    // The cut may fall inside a UTF-8 sequence, so the data no longer counts as complete.
    data = data.substr(0, kDetectionSize);
    complete = false;
  }
  // Every recognised Unicode form, UTF-16 and UTF-32 included, is reported as the UTF-8 coding.
  if (UnicodeFormOf(data) != TUnicodeForm::None || LooksLikeUtf8(data, complete)) return Utf8Coding();
  // One pass: a histogram, then each coding's sum.
  std::array<uint32_t, 256> counts{};
  for (char c : data) ++counts[static_cast<uint8_t>(c)];
  int best = 0;
  uint32_t bestScore = 0;
  for (int k = 0; k < CodingCount(); ++k) {
    const TCoding& c = FCodings[static_cast<size_t>(k)];
    if (c.Utf8) continue;
    uint32_t score = 0;
    for (size_t b = 0; b < 256; ++b) score += counts[b] * c.Weights[b];
    // Coding 0 sets the starting score. On a tie the lower index stays unless the tied coding is
    // the preferred one: scores 40, 55, 55 give 1, or 2 when 2 is preferred.
    if (k == 0 || score > bestScore || (score == bestScore && k == preferred)) {
      best = k;
      bestScore = score;
    }
  }
  return best;
}

int TCodingManager::FindCoding(std::string_view name) const {
  const std::string n = NormalizeCodingName(name);
  // A name made only of dropped characters, such as "--", is empty here and must not match a
  // coding whose own name normalized to nothing.
  if (n.empty()) return -1;
  for (int k = 0; k < CodingCount(); ++k)
    for (const auto& a : FCodings[static_cast<size_t>(k)].Aliases)
      if (a == n) return k;
  return -1;
}

}  // namespace qm
