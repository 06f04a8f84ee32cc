/*
 * Loads message texts from resource tables, finds them by ID and fills their placeholders with
 * typed arguments. A manager keeps the entries of its tables in one vector sorted by ID, which its
 * binary search relies on, so each load sorts again. Formatting fetches the text first, then
 * checks each placeholder against its argument and raises an internal error on a mismatch. A
 * global manager is created on first use and can be exchanged. Indexed tables are separate: they
 * are searched directly in their bytes, and a malformed header reads as an empty table.
 */
#include "base/ResConst.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/Errors.h"
#include "base/Resources.h"

namespace qm {

namespace {

constexpr std::string_view kMessageTableType = "ANSISTRINGTABLE";
constexpr std::string_view kMessageTableName = "StrMsg";
constexpr std::string_view kFormatWhere = "TAnsiStrResManager.FormatMsg";
// Width and precision above this are refused (they only come from message texts).
constexpr int kMaxWidth = 1000;

[[noreturn]] void RaiseCannotLoad(std::string_view name) {
  std::string what = "Cannot load ANSI string table ";
  what += name;
  RaiseInternalError(what, "TAnsiStrResManager.Create.LoadStringTable");
}

// The function-local static is built on the first call, so code that runs during static
// initialisation can already use it. The reference lets callers replace the pointer itself.
std::unique_ptr<TAnsiStrResManager>& Global() {
  static std::unique_ptr<TAnsiStrResManager> manager;
  return manager;
}

// ---- formatting ----

struct TPlaceholder {
  bool LeftJustify = false;
  int Width = -1;
  // -1 means not given, which differs from 0: "%f" prints two decimals, "%.0f" none.
  int Precision = -1;
  char Conversion = 0;  // lower case
};

const char* KindName(TMsgArg::TKind kind) {
  switch (kind) {
    case TMsgArg::akString: return "a string";
    case TMsgArg::akSigned:
    case TMsgArg::akUnsigned: return "an integer";
    case TMsgArg::akFloat: return "a floating-point number";
  }
  return "an unknown value";
}

[[noreturn]] void RaiseFormatError(int32_t id, const std::string& what) {
  RaiseInternalError("Message " + std::to_string(id) + ": " + what, kFormatWhere);
}

// Width is a minimum: a longer field is written whole. With width 5, "abc" gets two blanks in
// front, or behind it when left-justified.
void Pad(std::string& out, std::string_view field, const TPlaceholder& ph) {
  const size_t width = ph.Width > 0 ? static_cast<size_t>(ph.Width) : 0;
  const size_t fill = field.size() < width ? width - field.size() : 0;
  if (!ph.LeftJustify) out.append(fill, ' ');
  out += field;
  if (ph.LeftJustify) out.append(fill, ' ');
}

std::string FormatInteger(const TMsgArg& arg, const TPlaceholder& ph) {
  const bool negative = arg.Kind() == TMsgArg::akSigned && arg.Signed() < 0;
  uint64_t magnitude;
  // Negating in the unsigned type also covers the lowest 64-bit value, whose magnitude has no
  // signed counterpart.
  if (arg.Kind() == TMsgArg::akSigned)
    magnitude = negative ? 0 - static_cast<uint64_t>(arg.Signed()) : static_cast<uint64_t>(arg.Signed());
  else
    magnitude = arg.Unsigned();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
  (void)ec;
  std::string digits(buf, end);
  if (ph.Precision > 0 && digits.size() < static_cast<size_t>(ph.Precision))
    digits.insert(0, static_cast<size_t>(ph.Precision) - digits.size(), '0');
  // The sign goes on after the zero fill, so precision counts digits only: -5 under "%.3d" gives
  // "-005".
  return negative ? "-" + digits : digits;
}

std::string FormatFloat(double v, const TPlaceholder& ph) {
  const bool fixed = ph.Conversion == 'f';
  // Precision means decimals for 'f' but significant digits for 'g', hence the separate defaults
  // of 2 and 15.
  const int precision = ph.Precision >= 0 ? ph.Precision : (fixed ? 2 : 15);
  // Fixed notation of the largest double has 309 integer digits.
  std::string buf(static_cast<size_t>(precision) + 340, '\0');
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v,
                                 fixed ? std::chars_format::fixed : std::chars_format::general,
                                 fixed ? precision : std::max(precision, 1));
  if (ec != std::errc()) return "?";
  buf.resize(static_cast<size_t>(end - buf.data()));
  return buf;
}

// Walks the text once, with i at the next unread character and next at the next argument.
// Arguments are consumed strictly in order: "%s: %d%%" with "A" and 5 gives "A: 5%".
std::string FormatText(int32_t id, std::string_view format, std::span<const TMsgArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;  // next argument
  size_t i = 0;
  // Moves pos past the digits and returns 0 when there are none, so "%.f" has precision 0. The
  // limit is tested at each digit, which keeps n from overflowing.
  auto readNumber = [&](size_t& pos) {
    int n = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
      n = n * 10 + (format[pos] - '0');
      if (n > kMaxWidth) RaiseFormatError(id, "width or precision too large in placeholder at offset " +
                                                  std::to_string(i));
      ++pos;
    }
    return n;
  };
  while (i < format.size()) {
    const size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    // The error raised inside readNumber reports i as the placeholder's offset, so i must stand on
    // the percent sign before any number is read.
    i = pct;
    size_t p = pct + 1;
    if (p < format.size() && format[p] == '%') {
      out += '%';
      i = p + 1;
      continue;
    }
    TPlaceholder ph;
    if (p < format.size() && format[p] == '-') {
      ph.LeftJustify = true;
      ++p;
    }
    // A leading zero is just part of the width, not a fill flag: "%05d" pads 42 with three blanks.
    if (p < format.size() && format[p] >= '0' && format[p] <= '9') ph.Width = readNumber(p);
    if (p < format.size() && format[p] == '.') {
      ++p;
      ph.Precision = readNumber(p);
    }
    if (p >= format.size()) RaiseFormatError(id, "unfinished placeholder at offset " + std::to_string(pct));
    char c = format[p];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != 's' && c != 'd' && c != 'f' && c != 'g')
      RaiseFormatError(id, "unknown placeholder \"" + std::string(format.substr(pct, p + 1 - pct)) + "\"");
    ph.Conversion = c;
    const size_t number = next + 1;
    if (next >= args.size())
      RaiseFormatError(id, "placeholder " + std::to_string(number) + " has no argument (" +
                               std::to_string(args.size()) + " given)");
    const TMsgArg& arg = args[next++];
    const TMsgArg::TKind want = c == 's'   ? TMsgArg::akString
                                : c == 'd' ? TMsgArg::akSigned
                                           : TMsgArg::akFloat;
    // %d takes signed and unsigned integers. Nothing else is converted, so an integer given to %f
    // raises an error.
    const bool matches = arg.Kind() == want || (want == TMsgArg::akSigned && arg.Kind() == TMsgArg::akUnsigned);
    if (!matches)
      RaiseFormatError(id, "placeholder " + std::to_string(number) + " (%" + std::string(1, c) + ") needs " +
                               KindName(want) + ", got " + KindName(arg.Kind()));
    switch (c) {
      case 's': {
        if (arg.IsNull()) RaiseFormatError(id, "placeholder " + std::to_string(number) + " got a null string");
        std::string_view s = arg.String();
        // For text, precision is a maximum length in bytes, applied before padding: "%.3s" turns
        // "abcdef" into "abc".
        if (ph.Precision >= 0 && s.size() > static_cast<size_t>(ph.Precision))
          s = s.substr(0, static_cast<size_t>(ph.Precision));
        Pad(out, s, ph);
        break;
      }
      case 'd': Pad(out, FormatInteger(arg, ph), ph); break;
      default: Pad(out, FormatFloat(arg.Float(), ph), ph); break;
    }
    i = p + 1;
  }
  // Surplus arguments are an error too, so the call and the text must agree exactly on the count.
  if (next != args.size())
    RaiseFormatError(id, "has " + std::to_string(next) + " placeholder(s) but " + std::to_string(args.size()) +
                             " argument(s) were given");
  return out;
}

// ---- indexed tables ----

uint32_t ReadLE32(std::span<const unsigned char> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Entry count of a well-formed header; 0 when the header does not fit.
int32_t IndexedCount(std::span<const unsigned char> b) {
  // The layout is a 4-byte count, then that many 4-byte IDs, then that many 4-byte descriptors.
  // Dividing the size instead of multiplying the count avoids overflow: 20 bytes allow at most (20
  // - 4) / 8 = 2 entries.
  if (b.size() < 4) return 0;
  const int32_t n = static_cast<int32_t>(ReadLE32(b, 0));
  if (n <= 0) return 0;
  if (static_cast<uint64_t>(n) > (b.size() - 4) / 8) return 0;
  return n;
}

// Does not check the index; callers keep it within 0..count - 1, where the header test guarantees
// the bytes exist.
int32_t IndexedId(std::span<const unsigned char> b, int32_t index) {
  return static_cast<int32_t>(ReadLE32(b, 4 + 4 * static_cast<size_t>(index)));
}

std::string IndexedText(std::span<const unsigned char> b, int32_t count, int32_t index) {
  const uint32_t d = ReadLE32(b, 4 + 4 * static_cast<size_t>(count) + 4 * static_cast<size_t>(index));
  // The low byte of a descriptor is the length, the upper 24 bits the offset from the table's
  // start: 0x00012C05 means 5 bytes at offset 300.
  const size_t length = d & 0xFF;
  const size_t offset = d >> 8;
  // The offset is compared first, so the subtraction cannot wrap below zero.
  if (offset > b.size() || length > b.size() - offset) return {};
  return {reinterpret_cast<const char*>(b.data()) + offset, length};
}

}  // namespace

// ---- TAnsiStrResManager ----

TAnsiStrResManager::TAnsiStrResManager(std::initializer_list<std::string_view> tableNames) {
  for (std::string_view name : tableNames) LoadStringTable(name);
}

void TAnsiStrResManager::LoadStringTable(std::string_view name) {
  LoadStringTableFrom(FindResource(kMessageTableType, name), name);
}

void TAnsiStrResManager::LoadStringTableFrom(std::span<const unsigned char> bytes, std::string_view name) {
  if (bytes.empty()) RaiseCannotLoad(name);
  // Entries gather here first, so a table that proves malformed halfway raises an error and leaves
  // FStrings unchanged.
  std::vector<TResString> loaded;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 3) RaiseCannotLoad(name);  // an id and at least the terminating zero
    // The ID takes two bytes, low byte first, and the text runs up to a zero byte: 05 00 48 69 00
    // is ID 5 with "Hi".
    const int32_t id = static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8);
    const size_t textAt = at + 2;
    size_t end = textAt;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    if (end == bytes.size()) RaiseCannotLoad(name);
    loaded.push_back({id, std::string(reinterpret_cast<const char*>(bytes.data()) + textAt, end - textAt)});
    at = end + 1;
  }
  FStrings.insert(FStrings.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
  // Stability matters for duplicate IDs: the entry loaded first stays in front, and Find returns
  // that one, so a later table cannot override it.
  std::stable_sort(FStrings.begin(), FStrings.end(),
                   [](const TResString& a, const TResString& b) { return a.ID < b.ID; });
}

// The pointer leads into FStrings, so loading another table can invalidate it; the same holds for
// the reference from GetResStringByID.
const TResString* TAnsiStrResManager::Find(int32_t id) const {
  auto it = std::lower_bound(FStrings.begin(), FStrings.end(), id,
                             [](const TResString& s, int32_t v) { return s.ID < v; });
  return it != FStrings.end() && it->ID == id ? &*it : nullptr;
}

const std::string& TAnsiStrResManager::GetResStringByID(int32_t id) const {
  if (const TResString* s = Find(id)) return s->Text;
  RaiseInternalError("Resource string with ID = " + std::to_string(id) + " absents in ANSI string tables",
                     "TAnsiStrResManager.GetResStringByID");
}

std::string TAnsiStrResManager::FormatMsgArgs(int32_t id, std::span<const TMsgArg> args) const {
  return FormatText(id, GetResStringByID(id), args);
}

// ---- global manager ----

TAnsiStrResManager& AnsiStrResManager() {
  if (!Global()) CreateAnsiStrResManager();
  return *Global();
}

void CreateAnsiStrResManager() {
  if (!Global()) Global() = std::make_unique<TAnsiStrResManager>(std::initializer_list<std::string_view>{kMessageTableName});
}

// The caller receives the previous manager, and dropping it destroys its texts. After null is
// passed, the next AnsiStrResManager call builds the default one again.
std::unique_ptr<TAnsiStrResManager> SetAnsiStrResManager(std::unique_ptr<TAnsiStrResManager> manager) {
  std::swap(Global(), manager);
  return manager;
}

std::string Msg(int32_t id) { return AnsiStrResManager().GetResStringByID(id); }

// ---- indexed text tables ----

std::string LookupIndexedText(std::span<const unsigned char> table, int32_t id) {
  const int32_t count = IndexedCount(table);
  // The search needs IDs in ascending signed order. With a count of 0, hi starts at -1 and the
  // loop is skipped.
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t v = IndexedId(table, mid);
    if (v == id) return IndexedText(table, count, mid);
    if (v < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return {};
}

TIndexedTextTable::TIndexedTextTable(std::span<const unsigned char> bytes) : FBytes(bytes.data(), bytes.size()) {}

TIndexedTextTable TIndexedTextTable::FromResource(std::string_view name) {
  return TIndexedTextTable(FindResource(name, name));
}

std::string TIndexedTextTable::Lookup(int32_t id) const { return LookupIndexedText(Span(), id); }

int32_t TIndexedTextTable::Count() const { return IndexedCount(Span()); }

int32_t TIndexedTextTable::IdAt(int32_t index) const {
  const int32_t count = Count();
  // Unlike Lookup, which answers an unknown ID with empty text, a bad index raises an error.
  if (index < 0 || index >= count) RaiseIndexError("Indexed text", index, count, "IdAt", "TIndexedTextTable");
  return IndexedId(Span(), index);
}

std::string TIndexedTextTable::TextAt(int32_t index) const {
  const int32_t count = Count();
  if (index < 0 || index >= count) RaiseIndexError("Indexed text", index, count, "TextAt", "TIndexedTextTable");
  // The index is valid here, yet the text is still empty when its descriptor points outside the
  // table.
  return IndexedText(Span(), count, index);
}

}  // namespace qm
