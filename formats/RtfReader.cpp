/*
 * Parses RTF in one forward pass straight into a document. TParser::Run looks at the next byte:
 * braces open and close groups, a backslash starts a control word or symbol, and the rest is text;
 * the destination of the group on top of the stack decides what words and text mean. The character
 * attributes in force live in Attrs, and each group keeps the values from its opening, which
 * CloseGroup restores by writing codes. Font, colour and style tables have to be finished before
 * the words that refer to them, which look up what has been read so far. TRtfReader::Read wraps
 * the pass so that an exception becomes an error message.
 */
#include "formats/RtfReader.h"

#include "engine/PictureImages.h"
#include "formats/PictureConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "services/Attrs.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/DocumentInfo.h"
#include "engine/PageParams.h"
#include "formats/ReaderCommon.h"
#include "formats/RtfControlWords.h"
#include "platform/CodePages.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "engine/Style.h"
#include "engine/StyleList.h"
#include "engine/TabTable.h"
#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {

// ---- cursor ----

bool TRtfCursor::Refill() {
  // A loop, since the block in hand may itself be empty.
  while (FPos >= FData.size()) {
    if (!FRefill) return false;
    const auto next = FRefill();
    if (next.empty()) {
      // An empty block means the end; without the function the source is not asked again.
      FRefill = nullptr;
      return false;
    }
    // Adds up the blocks gone by, so it must grow before FData is replaced.
    FBase += FData.size();
    FData = next;
    FPos = 0;
  }
  return true;
}

uint64_t TRtfCursor::Skip(uint64_t n) {
  uint64_t skipped = 0;
  while (skipped < n && !AtEnd()) {
    // Goes block by block, at most what the current block still holds. The result falls short of n
    // only when the data ends first.
    const uint64_t here = std::min<uint64_t>(n - skipped, FData.size() - FPos);
    FPos += static_cast<size_t>(here);
    skipped += here;
  }
  return skipped;
}

// NONE marks what the file does not say, so a given 0 can be told from a missing value.
TRtfReadResult::TRtfReadResult() : CaretParagraph(NONE), CaretChar(NONE), LeftTopX(NONE), LeftTopY(NONE) {}

namespace {


constexpr int32_t kMaxTwips = 31680;  // 22 inches
// In twips, half an inch; also used when \deftab gives zero or less.
constexpr int32_t kDefaultTab = 720;
constexpr int32_t kMaxUnicodeSkip = 16;
// Ten digits hold every 32-bit number; longer ones are pushed to the limit in ReadControlWord.
constexpr size_t kMaxParamDigits = 10;
constexpr size_t kMaxNameLength = 255;
// Number of the built-in font that Run puts into the table. As the largest value it sorts last, so
// the first entry is the file's lowest font whenever it has one.
constexpr int32_t kFontNumberDefault = std::numeric_limits<int32_t>::max();

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// These tests take an int because the cursor gives a negative value at the end of the data, which
// is then neither letter nor digit.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Bytes that go to the text as they are.
bool IsPlainByte(uint8_t c) { return c >= 0x20 && c != '\\' && c != '{' && c != '}'; }

// What the words and text of a group stand for. A group without a destination word of its own
// continues its parent's, except directly inside the font table or the style sheet, where it
// starts an entry (see NestedDest).
enum class TDest : uint8_t {
  Body,        // document text
  FontTable,
  FontEntry,   // a grouped font entry (and groups inside it)
  ColorTable,
  StyleSheet,
  StyleEntry,  // a style definition (and groups inside it)
  Info,
  Text,        // text into a string
  Creatim,
  Pict,
  Object,
  ObjData,
  Result,
  Ud,
  Upr,
  KeyCode      // a style's hotkey
};

// State of one open brace. Char, Par and Uc are copies made at the opening and put back at the
// closing; the targets below them are handed down to nested groups.
struct TGroup {
  TDest Dest = TDest::Body;
  bool EntryRoot = false;  // the group that opened a font or style entry
  TCharAttrs Char;
  TParAttrs Par;
  int32_t Uc = 1;
  std::string* Text = nullptr;  // target of TDest::Text
  // A Text target in an entry of the document's embedded list is kept by index: the list may grow
  // (and move) while the group is open. 1: its object class, 2: its object name.
  int8_t EmbeddedText = 0;
  bool InShpPict = false;       // inside a shppict group
  int32_t Embedded = -1;        // picture or object being read
  // In Pict and ObjData groups it keeps a hex digit still waiting for its partner as -(digit + 1),
  // so 0 can mean none: the digit A is kept as -11.
  int32_t Extra = 0;            // Upr: nested groups seen
};

struct TControlWord {
  char Letters[kMaxRtfWordLength + 1] = {};
  size_t Length = 0;
  bool TooLong = false;
  bool HasParam = false;
  int32_t Param = 0;
  // Empty for a word that was cut, so its first 32 letters cannot pass for a listed word.
  std::string_view Word() const { return TooLong ? std::string_view() : std::string_view(Letters, Length); }
};

// A style as the style sheet gives it. Base and Next are numbers from the file; FinishStyleSheet
// turns them into list positions once all entries are known.
struct TStyleEntry {
  std::unique_ptr<TStyle> Style;
  int32_t Number = NONE;
  // 222 stands for a style that is based on no other.
  int32_t Base = 222;
  int32_t Next = NONE;
  bool Section = false;
  bool NameDone = false;
};

// Days since 1899-12-30 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the end of a year; January and
  // February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The days before each month, counted from March, come from a straight line: 1 March gives 0 and
  // 1 April (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years always have 146097 days. For 1970-01-01, era 4 gives 584388 and the day within the
  // era is 135080, together 719468, so the result is 25569.
  return era * 146097 + doe - 719468 + 25569;  // 1970-01-01 is day 25569
}

bool ValidDate(int32_t y, int32_t m, int32_t d) {
  // The month must be in range before it serves as an index below.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > kDays[static_cast<size_t>(m - 1)]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // February has 29 days in the table, so the 29th of a common year is refused here: 1900 is not a
  // leap year, 2000 is.
  return !(m == 2 && d == 29 && !leap);
}

// The state of a single parse. It holds references to the cursor, document, options and result,
// which must outlive it, and writes into the document as it goes, so a parse broken off by an
// exception leaves what was read until then.
class TParser {
public:
  TParser(TRtfCursor& cursor, TDocument& doc, const TRtfReadOptions& options, TRtfReadResult& result)
      : C(cursor), Doc(doc), Opt(options), R(result) {}

  void Run();

private:
  using FW = TRtfFormattingWord;
  using VW = TRtfValueWord;
  using DW = TRtfDestinationWord;

  // ---- tokens ----
  void ReadControlWord(TControlWord& w);
  bool ReadHexByte(uint8_t& out);
  void SkipGroup();
  void SkipBin(const TControlWord& w) {
    // The raw bytes after \bin may contain braces and backslashes, so they must be passed over by
    // count and not scanned.
    if (w.HasParam && w.Param > 0) C.Skip(static_cast<uint64_t>(w.Param));
  }

  // ---- groups ----
  TGroup& Top() { return Stack.back(); }
  void OpenGroup();
  void PushGroup(TDest dest);
  void CloseGroup();
  void OpenDestination(std::string_view word, bool starred);
  TDest NestedDest(TDest parent) const;

  // ---- content ----
  void Symbol(int c);
  void Word(const TControlWord& w);
  void Text(const uint8_t* p, size_t n);
  void TextByte(uint8_t b) { Text(&b, 1); }
  void PlainRun();

  // ---- body ----
  TParagraph& Par() { return Doc.LastParagraph(); }
  bool InStyle() const { return CurStyle != nullptr; }
  // While a style is being defined, paragraph attributes go to the style and the text's paragraph
  // stays as it is.
  TParAttrs& ParTarget() { return InStyle() ? CurStyle->Style->ParAttrs : Par().Attrs; }
  void SetChar(int slot, int32_t value);
  void SetPar(int slot, int32_t value) { ParTarget()[slot] = value; }
  void AppendSpecial(uint8_t kind);
  void EndParagraph();
  void FlushTabs();
  void DropTrailingTab();
  void MakeBulleted();
  void Formatting(const TControlWord& w);
  void Unicode(int32_t n);
  uint8_t ToCodePage(char32_t ch, bool& mapped);
  // A character of the body text in the font of the run (or a registration of its name with the
  // character set that holds it); false when no code page holds it. A fallback byte that stands for
  // ch in the run's font is taken as it is (a code page may hold ch twice).
  bool BodyChar(char32_t ch, int fallback = -1);
  // Appends the fallback byte when it stands for ch in the run's font.
  bool FallbackStandsFor(char32_t ch, int fallback);
  // Text of another charset's registration shows in that font until other content comes.
  void ShowIn(int32_t font);
  void BeforeContent();
  void AppendBodyBytes(const uint8_t* p, size_t n);
  // The character set of the run's font (ANSI when unknown).
  int32_t FontCharSet();
  void DecodedText(const uint8_t* p, size_t n);
  void DataLoss() { R.DataLoss = true; }

  // ---- tables ----
  void FontWord(const TControlWord& w);
  void FinishFont();
  void FinishFontTable();
  void ColorEntryEnd();
  void FinishColorTable();
  void StartStyle();
  void FinishStyle();
  void FinishStyleSheet();
  void FinishPicture(TGroup& g);
  void FinishObject(TGroup& g);
  void FinishCreatim();
  void Finish();

  TRtfCursor& C;
  TDocument& Doc;
  const TRtfReadOptions& Opt;
  TRtfReadResult& R;

  // The last entry is the current group. An empty stack means the document's closing brace has
  // been read. Pushing can move the entries, so no reference from Top() may be used across it.
  std::vector<TGroup> Stack;
  // The attributes in force at the end of the current paragraph. A code is written for each
  // change, so that Content and Attrs agree.
  TCharAttrs Attrs = ProgramDefaultCharAttrs();
  int32_t Uc = 1;
  int CodePage = AnsiCodePage();
  // May be null; the code that uses it then works with the file's code page alone.
  TFontManager* FontManager = TFontManager::Instance();
  int32_t ShownFont = NONE;  // the font the paragraph shows now, when not Attrs[caFont]
  std::unique_ptr<TCharSetDecoder> Decoder;  // of the run's font when it has no Windows table
  std::u32string Decoded;
  std::string CharBytes;
  int32_t HighSurrogateParagraph = -1;  // where the fallback of a high surrogate ended
  size_t HighSurrogateEnd = 0;

  std::vector<TRtfFontInfo> Fonts;  // sorted by number once the table is read
  // CurFont holds an entry that has been started but not yet stored.
  bool HaveFont = false;
  bool FontNameDone = false;
  bool ShpPictGave = false;  // the last shppict group gave a picture
  // A device-dependent bitmap of the picture being read (\wbitmap): its bits become a DIB at the end.
  struct TDdbWords {
    bool Is = false;
    int32_t BitsPixel = 1, Planes = 1, WidthBytes = 0;
  } Ddb;
  TRtfFontInfo CurFont;

  // Whether the current colour entry has had a word; an entry with none is the automatic colour.
  bool ColorWordSeen = false;
  int32_t Red = 0, Green = 0, Blue = 0;

  TTabTable PendingTabs;
  // The kind and leader words come before their \tx and hold for that one stop only.
  uint32_t PendingKind = 0, PendingLeader = 0;
  int32_t CellxCount = 0, CellCount = 0;

  std::vector<TStyleEntry> Styles;
  // Points into Styles. It stays valid because a new entry is added only while no style is
  // current.
  TStyleEntry* CurStyle = nullptr;
  // \deff usually comes before the font table, so only the number can be kept until the table is
  // read.
  int32_t DefFontNumber = NONE;  // \deff
  int32_t DefFontId = NONE;      // its font manager index once the font table is read
  int32_t HotKeyModifiers = 0;
  int32_t HotKeyCode = 0;
  // Position is the index in the document's style list, value the number \s uses in the file.
  std::vector<int32_t> StyleNumbers;  // number of each style in the document's list
  bool StyleSheetRead = false;

  // Year, month, day, hour, minute, second.
  std::array<int32_t, 6> Creatim{};
  // Set by each page size, margin and orientation word; without one Finish leaves the page values
  // alone.
  bool PageParamsSet = false;
};

// ---- tokens ----

void TParser::ReadControlWord(TControlWord& w) {
  w.Length = 0;
  w.TooLong = false;
  w.HasParam = false;
  w.Param = 0;
  // Starts just after the backslash. Letters beyond the limit are still read, or they would turn
  // up as text.
  for (int c = C.Peek(); IsLetter(c); c = C.Peek()) {
    C.Get();
    if (w.Length < kMaxRtfWordLength)
      w.Letters[w.Length++] = static_cast<char>(c | 0x20);
    else
      w.TooLong = true;
  }
  bool negative = false;
  if (C.Peek() == '-') {
    C.Get();
    negative = true;
  }
  int64_t value = 0;
  size_t digits = 0;
  for (int c = C.Peek(); IsDigit(c); c = C.Peek()) {
    C.Get();
    // Ten digits stay below 10^10, which 64 bits hold easily.
    if (digits < kMaxParamDigits) value = value * 10 + (c - '0');
    ++digits;
  }
  if (digits > 0) {
    w.HasParam = true;
    // A longer number goes to the end of the 32-bit range with its sign kept: 99999999999 becomes
    // 2147483647.
    if (digits > kMaxParamDigits) value = std::numeric_limits<int64_t>::max() / 2;
    if (negative) value = -value;
    w.Param = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
  }
  // One blank after a word is its delimiter and not text; a second one is text.
  if (C.Peek() == ' ') C.Get();
}

// After "\'": two hex digits give one byte as written. Digits that are not hex give nothing and
// are left in place.
bool TParser::ReadHexByte(uint8_t& out) {
  const int hi = HexValue(C.Peek());
  if (hi < 0) return false;
  C.Get();
  const int lo = HexValue(C.Peek());
  if (lo < 0) return false;
  C.Get();
  out = static_cast<uint8_t>(hi * 16 + lo);
  return true;
}

// Skips to the brace that closes the group whose '{' was just read.
void TParser::SkipGroup() {
  // Counts depth in a loop instead of calling itself, so deep nesting costs no call stack.
  int64_t depth = 1;
  while (depth > 0) {
    const auto block = C.Block();
    // The data ended inside the group; Run notices it and marks the file as cut short.
    if (block.empty()) return;
    size_t i = 0;
    while (i < block.size() && block[i] != '\\' && block[i] != '{' && block[i] != '}') ++i;
    C.Advance(i);
    // When the block held none of the three bytes, this takes the first byte of the next block,
    // and the tests below treat it the same way.
    const int c = C.Get();
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == '\\') {
      if (IsLetter(C.Peek())) {
        TControlWord w;
        // The words matter only for \bin, whose bytes could hold braces that are none.
        ReadControlWord(w);
        if (w.Word() == "bin") SkipBin(w);
      } else {
        // Takes the byte after the backslash, so an escaped brace does not change the depth.
        C.Get();
      }
    }
  }
}

// ---- groups ----

TDest TParser::NestedDest(TDest parent) const {
  // Only direct children of the two tables become entries; deeper groups stay in their parent's
  // destination.
  switch (parent) {
    case TDest::FontTable: return TDest::FontEntry;
    case TDest::StyleSheet: return TDest::StyleEntry;
    default: return parent;
  }
}

void TParser::PushGroup(TDest dest) {
  // Tab stops collected so far belong to the outer group's paragraph attributes, so they are
  // stored before those are copied below.
  FlushTabs();
  TGroup g;
  g.Dest = dest;
  g.Char = Attrs;
  g.Par = Par().Attrs;
  g.Uc = Uc;
  if (!Stack.empty()) {
    // The string or embedded object being read goes on in nested groups; EntryRoot and Extra start
    // afresh.
    g.Text = Top().Text;
    g.EmbeddedText = Top().EmbeddedText;
    g.InShpPict = Top().InShpPict;
    g.Embedded = Top().Embedded;
  }
  Stack.push_back(g);
}

// Decides from the first word after the brace what the group is. On return the group has either
// been pushed or been skipped to its closing brace, so the stack matches the braces still to come.
void TParser::OpenGroup() {
  // At the limit the whole group is left out and counted as loss; the text after it is read as
  // usual.
  if (static_cast<int32_t>(Stack.size()) >= Opt.MaxDepth) {
    SkipGroup();
    DataLoss();
    return;
  }
  const TDest parent = Top().Dest;
  // Groups where only destinations matter.
  const bool destinationsOnly = parent == TDest::ColorTable || parent == TDest::Info || parent == TDest::Creatim ||
                                parent == TDest::Pict || parent == TDest::Object || parent == TDest::ObjData ||
                                parent == TDest::Upr;
  if (parent == TDest::Upr && Top().Extra++ == 0) {  // the 8-bit alternative
    SkipGroup();
    return;
  }
  // Blanks before the first word: a destination may follow; otherwise the spaces are text.
  size_t spaces = 0;
  for (int b = C.Peek(); b == ' ' || b == '\r' || b == '\n'; b = C.Peek()) {
    C.Get();
    if (b == ' ') ++spaces;
  }
  auto push = [&]() {
    PushGroup(NestedDest(parent));
    // The group directly below the style sheet starts the style; groups inside that one find
    // CurStyle set and add to it.
    if (Top().Dest == TDest::StyleEntry && !CurStyle) StartStyle();
    if (Top().Dest == TDest::FontEntry && parent == TDest::FontTable) {
      // An entry written without braces may still be open before this one; it is stored first.
      FinishFont();
      Top().EntryRoot = true;
    }
    for (size_t i = 0; i < spaces; ++i) TextByte(' ');
  };
  if (C.Peek() == '\\') {
    C.Get();
    int c = C.Peek();
    if (c == '*') {
      C.Get();
      while ((c = C.Peek()) == ' ' || c == '\r' || c == '\n') C.Get();
      if (c == '\\') {
        C.Get();
        if (IsLetter(C.Peek())) {
          TControlWord w;
          ReadControlWord(w);
          // The key word is no listed destination, since it counts only inside a style definition.
          if (parent == TDest::StyleEntry && w.Word() == "keycode") {
            if (!CurStyle) {
              SkipGroup();
              return;
            }
            PushGroup(TDest::KeyCode);
            HotKeyModifiers = 0;
            HotKeyCode = 0;
            return;
          }
          // A starred word that is not listed finds no case there and its group is skipped, as RTF
          // asks for unknown starred destinations.
          OpenDestination(w.Word(), true);
          return;
        }
      }
      // A star with no control word after it says nothing about the content, so the group is
      // dropped.
      SkipGroup();
      return;
    }
    if (IsLetter(c)) {
      TControlWord w;
      ReadControlWord(w);
      if (w.Word() == "bin") {
        SkipBin(w);
      } else if (FindRtfWord(TRtfTable::Destination, w.Word()) >= 0) {
        OpenDestination(w.Word(), false);
        return;
      }
      if (destinationsOnly) {
        SkipGroup();
        return;
      }
      // The group is pushed before its first word is carried out, so that the word's formatting
      // ends with the group.
      push();
      Word(w);
      return;
    }
    if (destinationsOnly) {
      SkipGroup();
      return;
    }
    // The same order as for a word: the symbol's text belongs inside the group.
    push();
    Symbol(C.Get());
    return;
  }
  if (destinationsOnly) {
    SkipGroup();
    return;
  }
  push();
}

void TParser::OpenDestination(std::string_view word, bool starred) {
  (void)starred;
  // An unlisted word gives -1, matches no case and ends at SkipGroup below. Each case either
  // pushes one group and returns or breaks to that skip.
  const int32_t index = FindRtfWord(TRtfTable::Destination, word);
  const TDest parent = Top().Dest;
  const bool inObject = parent == TDest::Object;
  // Places whose nested content still counts as text.
  const bool textual = parent == TDest::Body || parent == TDest::Text || parent == TDest::Ud;
  auto text = [&](std::string* target) {
    PushGroup(TDest::Text);
    // Cleared at the opening, so a repeated title replaces the first one instead of being added to
    // it.
    target->clear();
    Top().Text = target;
    Top().EmbeddedText = 0;
  };
  switch (static_cast<DW>(index)) {
    case DW::fonttbl:
      PushGroup(TDest::FontTable);
      return;
    case DW::colortbl:
      PushGroup(TDest::ColorTable);
      ColorWordSeen = false;
      return;
    case DW::stylesheet:
      PushGroup(TDest::StyleSheet);
      return;
    case DW::info:
      PushGroup(TDest::Info);
      return;
    case DW::title: text(&Doc.Info.Properties.Title); return;
    case DW::subject: text(&Doc.Info.Properties.Subject); return;
    case DW::author: text(&Doc.Info.Properties.Author); return;
    case DW::keywords: text(&Doc.Info.Properties.Keywords); return;
    case DW::doccomm: text(&Doc.Info.Properties.Comments); return;
    case DW::operator_: text(&Doc.Info.Operator); return;
    case DW::company: text(&Doc.Info.Company); return;
    case DW::objclass:
    case DW::objname:
      if (inObject && Top().Embedded >= 0) {
        const bool objClass = static_cast<DW>(index) == DW::objclass;
        auto& e = Doc.Embedded[static_cast<size_t>(Top().Embedded)];
        text(objClass ? &e.ObjectClass : &e.ObjectName);
        // The pointer served only to clear the string; from now on Text() finds it through the
        // index.
        Top().Text = nullptr;
        Top().EmbeddedText = objClass ? 1 : 2;
        return;
      }
      break;
    case DW::creatim:
      PushGroup(TDest::Creatim);
      // Parts the file leaves out count as 0; without a year, month or day the date is invalid and
      // FinishCreatim takes the current time.
      Creatim = {};
      return;
    case DW::autosavedorigname:
      // The original name and format matter only when a copy is being restored; otherwise the
      // group is skipped.
      if (Opt.RestoredSafeCopy) {
        text(&R.OriginalName);
        R.HasOriginalName = true;
        return;
      }
      break;
    case DW::autosavedorigfmt:
      if (Opt.RestoredSafeCopy) {
        text(&R.OriginalFormat);
        return;
      }
      break;
    case DW::pntext:
      // The written-out bullet is read as text only while the paragraph has no bullet attribute;
      // with one it is skipped.
      if (Par().Attrs[paBullet] != 0) break;
      [[fallthrough]];
    case DW::field:
    case DW::fldrslt:
    case DW::listtext:
    case DW::pn:
      if (textual) {
        // These groups only wrap text and keep the parent's destination. A field's result
        // therefore stays in the document, while fldinst, which has no case here, is skipped.
        PushGroup(parent);
        return;
      }
      break;
    case DW::footer:
    case DW::footnote:
    case DW::header:
      // Headers, footers and footnotes are left out, and the result says so.
      DataLoss();
      break;
    case DW::pict: {
      if (!textual && parent != TDest::Result && parent != TDest::Object) break;
      PushGroup(TDest::Pict);
      // The words of an earlier device-dependent bitmap must not reach this picture.
      Ddb = TDdbWords{};
      if ((parent == TDest::Result || parent == TDest::Object) && Top().Embedded >= 0) {
        // A picture inside an object fills the object's own entry, and a later one replaces it.
        Doc.Embedded[static_cast<size_t>(Top().Embedded)].PictureData.clear();
      } else {
        Doc.Embedded.emplace_back();
        Top().Embedded = static_cast<int32_t>(Doc.Embedded.size()) - 1;
      }
      return;
    }
    case DW::object:
      if (parent != TDest::Body) break;
      PushGroup(TDest::Object);
      Doc.Embedded.emplace_back();
      Doc.Embedded.back().IsObject = true;
      Top().Embedded = static_cast<int32_t>(Doc.Embedded.size()) - 1;
      return;
    case DW::objdata:
      if (inObject) {
        PushGroup(TDest::ObjData);
        return;
      }
      break;
    case DW::shppict:
      // A picture as Word writes it; the nonshppict group after it repeats it for older readers.
      if (textual || parent == TDest::Result) {
        PushGroup(parent);
        Top().InShpPict = true;
        ShpPictGave = false;
        return;
      }
      break;
    case DW::nonshppict:
      // The flag is used up here, so it holds only for the repeat that follows the good picture.
      // When the shppict group gave nothing, the repeat is read instead.
      if (ShpPictGave) {
        ShpPictGave = false;
        break;
      }
      if (textual || parent == TDest::Result) {
        PushGroup(parent);
        return;
      }
      break;
    case DW::result:
      if (inObject) {
        PushGroup(TDest::Result);
        return;
      }
      break;
    case DW::upr:
      if (textual) {
        PushGroup(TDest::Upr);
        return;
      }
      break;
    case DW::ud:
      if (textual || parent == TDest::Upr) {
        PushGroup(TDest::Ud);
        return;
      }
      break;
    default:
      break;
  }
  SkipGroup();
}

void TParser::CloseGroup() {
  // Tab stops of a last paragraph that has no \par.
  if (Stack.size() == 1) FlushTabs();
  // A reference into the stack, good only until the group is popped.
  TGroup& g = Top();
  switch (g.Dest) {
    // A last font without its own braces is stored before the table is sorted and registered.
    case TDest::FontTable: FinishFont(); FinishFontTable(); break;
    case TDest::FontEntry:
      if (g.EntryRoot) FinishFont();
      break;
    case TDest::ColorTable: FinishColorTable(); break;
    case TDest::StyleEntry:
      // Only the outermost group of the definition ends the style; a nested one leaves CurStyle
      // set.
      if (CurStyle && (Stack.size() < 2 || Stack[Stack.size() - 2].Dest == TDest::StyleSheet)) FinishStyle();
      break;
    case TDest::StyleSheet: FinishStyleSheet(); break;
    case TDest::Creatim: FinishCreatim(); break;
    case TDest::Pict: {
      const TDest parent = Stack.size() < 2 ? TDest::Body : Stack[Stack.size() - 2].Dest;
      // Converted only now, because size, planes and bytes per row may come in any order with the
      // bits.
      if (Ddb.Is && g.Embedded >= 0 && static_cast<size_t>(g.Embedded) < Doc.Embedded.size()) {
        TEmbeddedData& e = Doc.Embedded[static_cast<size_t>(g.Embedded)];
        e.PictureData = DibFromDdb(e.PictureData, e.Width, e.Height, Ddb.BitsPixel, Ddb.Planes, Ddb.WidthBytes);
        Ddb.Is = false;
      }
      if (g.InShpPict && g.Embedded >= 0 && static_cast<size_t>(g.Embedded) < Doc.Embedded.size()) {
        const TEmbeddedData& e = Doc.Embedded[static_cast<size_t>(g.Embedded)];
        // Tells a following nonshppict group whether it is still needed.
        ShpPictGave = e.PictureKind != pkNone && !e.PictureData.empty();
      }
      // Inside an object the picture is part of the object's entry, which FinishObject judges as a
      // whole.
      if (parent != TDest::Result && parent != TDest::Object) FinishPicture(g);
      break;
    }
    case TDest::Object: FinishObject(g); break;
    case TDest::KeyCode:
      // Modifiers without a key are no hotkey.
      if (CurStyle && HotKeyCode != 0) CurStyle->Style->HotKey = static_cast<THotKey>(HotKeyCode | HotKeyModifiers);
      break;
    default: break;
  }
  // A copy, since popping destroys the entry and the restoring needs it afterwards.
  const TGroup saved = Top();
  Stack.pop_back();
  if (Stack.empty()) return;  // the document group: its formatting stays with the last paragraph
  // Restore the formatting, last slot first.
  for (int slot = caCount - 1; slot >= 0; --slot)
    if (saved.Char[slot] != Attrs[slot]) SetChar(slot, saved.Char[slot]);
  // Text after the font table is in the default font until a \f says otherwise.
  if (saved.Dest == TDest::FontTable && DefFontId != NONE) SetChar(caFont, DefFontId);
  TParagraph& p = Par();
  // The bullet is set inside a nested group such as {\pn\pnlvlblt}, and it has to outlive that
  // group; the other paragraph attributes go back.
  const int32_t bullet = p.Attrs[paBullet];
  p.Attrs = saved.Par;
  p.Attrs[paBullet] = bullet;
  Uc = saved.Uc;
}

// ---- content ----

void TParser::Text(const uint8_t* p, size_t n) {
  // The cases below rely on at least one byte; the hotkey takes p[n - 1].
  if (n == 0) return;
  TGroup& g = Top();
  switch (g.Dest) {
    case TDest::Body:
    case TDest::Ud:  // in \ud only words give text: plain runs are dropped before
      // A character set that needs a converter cannot have its bytes stored directly; they are
      // decoded first.
      if (CharSetConverterName(FontCharSet())) {
        DecodedText(p, n);
        break;
      }
      // The bytes belong to the run's own font, so a font shown for a foreign character has to be
      // left before them.
      BeforeContent();
      AppendBodyBytes(p, n);
      break;
    case TDest::Text:
    {
      std::string* target = g.Text;
      if (g.EmbeddedText && g.Embedded >= 0 && static_cast<size_t>(g.Embedded) < Doc.Embedded.size()) {
        TEmbeddedData& e = Doc.Embedded[static_cast<size_t>(g.Embedded)];
        target = g.EmbeddedText == 1 ? &e.ObjectClass : &e.ObjectName;
      }
      // Control bytes (from \'hh) are no text of a string, as in names.
      for (size_t i = 0; i < n && target && target->size() < MaxPropertyLength; ++i)
        if (p[i] >= 0x20) target->push_back(static_cast<char>(p[i]));
      break;
    }
    case TDest::FontTable:
    case TDest::FontEntry:
      for (size_t i = 0; i < n; ++i) {
        if (p[i] == ';') {
          // Directly in the table a semicolon ends a font. In a braced entry it ends only the
          // name, and the closing brace stores the font.
          if (g.Dest == TDest::FontTable)
            FinishFont();
          else
            FontNameDone = true;
          continue;
        }
        // Text and font words can both come first, so either starts an entry; FontWord does the
        // same.
        if (!HaveFont) {
          HaveFont = true;
          CurFont = {};
          CurFont.CharSet = NONE;
        }
        if (!FontNameDone && CurFont.Name.size() < kMaxNameLength && p[i] >= 0x20)
          CurFont.Name.push_back(static_cast<char>(p[i]));
      }
      break;
    case TDest::ColorTable:
      for (size_t i = 0; i < n; ++i)
        if (p[i] == ';') ColorEntryEnd();
      break;
    case TDest::KeyCode:
      // The last plain byte is the key (the one after the modifiers' delimiter).
      HotKeyCode = p[n - 1];
      break;
    case TDest::StyleEntry:
      if (CurStyle && !CurStyle->NameDone) {
        std::string& name = CurStyle->Style->Name;
        for (size_t i = 0; i < n; ++i) {
          if (p[i] == ';') {
            // The name ends at the semicolon, and text after it is ignored.
            CurStyle->NameDone = true;
            break;
          }
          if (name.size() < kMaxNameLength && p[i] >= 0x20) name.push_back(static_cast<char>(p[i]));
        }
      }
      break;
    case TDest::Pict:
    case TDest::ObjData: {
      if (g.Embedded < 0) break;
      auto& e = Doc.Embedded[static_cast<size_t>(g.Embedded)];
      auto& data = g.Dest == TDest::Pict ? e.PictureData : e.ObjectData;
      // Pairs of hex digits; other bytes between them are passed over.
      static const auto kHex = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(HexValue(c));
        return t;
      }();
      const size_t start = data.size();
      // Room for the most this run can give, counting a digit left from the last one; it is
      // trimmed below.
      data.resize(start + n / 2 + 1);
      uint8_t* out = data.data() + start;
      // A byte may be split between two calls. 4D5 writes 4D and keeps the 5 as -6; when the next
      // run starts with A, the 5 comes back and 5A is written.
      int high = g.Extra < 0 ? -g.Extra - 1 : -1;
      for (size_t i = 0; i < n; ++i) {
        const int v = kHex[p[i]];
        if (v < 0) continue;
        if (high >= 0) {
          *out++ = static_cast<uint8_t>(high * 16 + v);
          high = -1;
        } else {
          high = v;
        }
      }
      // Cut to the bytes written, as line ends and other bytes between the digits gave none.
      data.resize(static_cast<size_t>(out - data.data()));
      g.Extra = high >= 0 ? -(high + 1) : 0;
      break;
    }
    default:
      break;
  }
}

// Control bytes (from \'hh) are not text: bytes 29 and 30 would start format codes.
void TParser::AppendBodyBytes(const uint8_t* p, size_t n) {
  TParagraph& par = Par();
  size_t start = 0;
  // Runs one step past the end, so the stretch after the last control byte is written by the same
  // code.
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && p[i] >= 0x20) continue;
    if (i > start) {
      // Content and PlainText get the same bytes, which keeps them in step.
      par.Content.Append(p + start, i - start);
      par.PlainText.Append(p + start, i - start);
    }
    start = i + 1;
  }
}

void TParser::BeforeContent() {
  // Nothing to undo while the run's own font is showing. To be called before content in that font
  // is appended.
  if (ShownFont == NONE) return;
  // ShownFont is a detour that Attrs does not know of, so the run's font has to be written again.
  if (ShownFont != Attrs[caFont]) AppendCode(Par().Content, caFont, Attrs[caFont]);
  ShownFont = NONE;
}

// Changes only the font shown and leaves Attrs alone, so the run's font can be resumed. Several
// characters in a row from the same other font cost one code.
void TParser::ShowIn(int32_t font) {
  if (font == Attrs[caFont]) {
    BeforeContent();
    return;
  }
  if (font != ShownFont) AppendCode(Par().Content, caFont, font);
  ShownFont = font;
}

int32_t TParser::FontCharSet() {
  const int32_t font = Attrs[caFont];
  // An unknown font, or no font manager, counts as ANSI, and the bytes are then stored as they
  // are.
  if (!FontManager || font < 0 || font >= FontManager->RegisteredFontCount()) return ANSI_CHARSET;
  return FontManager->GetRegisteredFonts(font).CharSet;
}

bool TParser::FallbackStandsFor(char32_t ch, int fallback) {
  // Control bytes are never stored as text, so they cannot stand for a character.
  if (fallback < 0x20 || !FontManager) return false;
  const int own = FontManager->FontCodePage(Attrs[caFont]);
  const auto b = static_cast<uint8_t>(fallback);
  // 0 means the font has no code page to compare with; then the fallback proves nothing.
  if (own == 0 || CodePageToUnicode(own)[b] != ch) return false;
  BeforeContent();
  AppendBodyBytes(&b, 1);
  return true;
}

// Tries, in this order, the fallback byte, the font shown now, the run's font for ASCII, and a
// search through the font manager. The second step saves switching fonts for each letter of a
// foreign word.
bool TParser::BodyChar(char32_t ch, int fallback) {
  uint8_t byte = 0;
  if (FallbackStandsFor(ch, fallback)) return true;
  // A run of another script goes on in the font it is shown in.
  if (ShownFont != NONE && ch >= 0x80 && FontManager) {
    const int shown = FontManager->FontCodePage(ShownFont);
    if (shown != 0 && ByteOfChar(shown, ch, byte)) {
      AppendBodyBytes(&byte, 1);
      return true;
    }
  }
  // In a symbol font the low bytes are other signs, so ASCII characters have to go through the
  // search there too.
  if (ch < 0x80 && FontManager && FontManager->FontCodePage(Attrs[caFont]) != kSymbolCodePage) {
    byte = static_cast<uint8_t>(ch);
    BeforeContent();
  } else if (FontManager) {
    int32_t font = NONE;
    // On success it gives both the font and the bytes to store in it; ShowIn must run first so
    // that the bytes follow their font code.
    if (!FontManager->FontForChar(Attrs[caFont], ch, CodePage, font, CharBytes)) return false;
    ShowIn(font);
    AppendBodyBytes(reinterpret_cast<const uint8_t*>(CharBytes.data()), CharBytes.size());
    return true;
  } else {
    bool mapped = false;
    // Without fonts to choose from, only the file's code page can hold the character.
    byte = ToCodePage(ch, mapped);
    if (!mapped) return false;
    BeforeContent();
  }
  AppendBodyBytes(&byte, 1);
  return true;
}

// Text in a font of a double-byte character set (or of Mac Roman): its characters go to the fonts
// that hold them; the others (most double-byte ones) are lost.
void TParser::DecodedText(const uint8_t* p, size_t n) {
  const int32_t charSet = FontCharSet();
  // The decoder is kept from call to call and made anew only when the character set changes.
  if (!Decoder || Decoder->CharSet() != charSet) Decoder = std::make_unique<TCharSetDecoder>(charSet);
  Decoded.clear();
  Decoder->Decode(p, n, Decoded);
  for (const char32_t ch : Decoded) {
    if (ch < 0x20 && ch != 0x1A) continue;
    // U+FFFD and U+001A mark bytes that could not be decoded; like a character no font holds, they
    // become a question mark and count as loss.
    if (ch != 0xFFFD && ch != 0x1A && BodyChar(ch)) continue;
    BeforeContent();
    AppendBodyBytes(reinterpret_cast<const uint8_t*>("?"), 1);
    DataLoss();
  }
}

void TParser::PlainRun() {
  // Called only when a byte is waiting that is no brace or backslash, so the block has at least
  // one byte.
  const auto block = C.Block();
  size_t n = 0;
  while (n < block.size() && IsPlainByte(block[n])) ++n;
  if (n == 0) {
    if (block[0] == '\t') AppendSpecial(skTab);  // a raw tab is a tab, as \tab
    C.Advance(1);  // other control bytes are dropped
    return;
  }
  if (Top().Dest != TDest::Ud) Text(block.data(), n);
  // The run ends at the edge of the block at the latest; the next call goes on from there.
  C.Advance(n);
}

void TParser::Symbol(int c) {
  switch (c) {
    case '\'': {
      // Neighbouring \'hh bytes are collected so that the two halves of a double-byte character
      // reach the decoder together.
      uint8_t run[256];
      size_t n = 0;
      if (!ReadHexByte(run[n])) break;
      ++n;
      // Decode the following \'hh of the block at once.
      for (auto block = C.Block(); n < sizeof run && block.size() >= 4 && block[0] == '\\' && block[1] == '\'';
           block = C.Block()) {
        const int hi = HexValue(block[2]), lo = HexValue(block[3]);
        // An escape that is damaged, or cut by the edge of the block, stays unread and goes
        // through the main loop.
        if (hi < 0 || lo < 0) break;
        run[n++] = static_cast<uint8_t>(hi * 16 + lo);
        C.Advance(4);
      }
      Text(run, n);
      break;
    }
    case '\\':
    case '{':
    case '}':
      TextByte(static_cast<uint8_t>(c));
      break;
    case '\r':
    case '\n':
      // A backslash before a line end means the same as \par. The line end of \r\n that is left
      // over is dropped as a control byte.
      if (Top().Dest == TDest::Body) EndParagraph();
      break;
    case '-':
      if (Top().Dest == TDest::Body) AppendSpecial(skOptionalHyphen);
      break;
    case '_':
      if (Top().Dest == TDest::Body) AppendSpecial(skNonbreakingHyphen);
      break;
    case '~':
      if (Top().Dest == TDest::Body) AppendSpecial(skNonbreakingSpace);
      break;
    default:
      break;
  }
}

void TParser::Word(const TControlWord& w) {
  const std::string_view word = w.Word();
  if (word == "bin") {
    SkipBin(w);
    return;
  }
  const TDest dest = Top().Dest;
  switch (dest) {
    case TDest::Body:
    case TDest::Ud:
    case TDest::StyleEntry: {
      if (dest == TDest::StyleEntry && !CurStyle) return;
      // In a style the formatting words go to the style, and only what that table lacks is looked
      // up as a style word. In the text each word goes to Formatting, which ignores unlisted ones.
      if (dest != TDest::StyleEntry || FindRtfWord(TRtfTable::Formatting, word) >= 0) {
        Formatting(w);
        return;
      }
      const int32_t v = FindRtfWord(TRtfTable::Value, word);
      if (v == static_cast<int32_t>(VW::ds)) CurStyle->Section = true;
      if (v == static_cast<int32_t>(VW::sbasedon)) CurStyle->Base = w.Param;
      if (v == static_cast<int32_t>(VW::snext)) CurStyle->Next = w.Param;
      return;
    }
    case TDest::Text:
    case TDest::FontTable:
    case TDest::FontEntry: {
      const int32_t f = FindRtfWord(TRtfTable::Formatting, word);
      switch (static_cast<FW>(f)) {
        case FW::u: Unicode(w.Param); return;
        case FW::uc: Uc = Clamp(w.Param, 0, kMaxUnicodeSkip); return;
        case FW::ansicpg: CodePage = w.Param < 0 ? AnsiCodePage() : w.Param; return;
        // Strings have no special characters, so bullets and typographic quotes are stored as
        // their Windows code page bytes.
        case FW::bullet: TextByte(0x95); return;
        case FW::lquote: TextByte(145); return;
        case FW::rquote: TextByte(146); return;
        case FW::ldblquote: TextByte(147); return;
        case FW::rdblquote: TextByte(148); return;
        // A tab byte would be dropped as a control byte; a space keeps the words apart.
        case FW::tab: TextByte(' '); return;
        default: break;
      }
      // Words that describe the font itself: number, character set, pitch, family.
      if (dest != TDest::Text) FontWord(w);
      return;
    }
    case TDest::KeyCode:
      switch (static_cast<VW>(FindRtfWord(TRtfTable::Value, word))) {
        case VW::shift: HotKeyModifiers |= hkShift; break;
        case VW::ctrl: HotKeyModifiers |= hkCtrl; break;
        case VW::alt: HotKeyModifiers |= hkAlt; break;
        // Function keys F1..F24 are the virtual keys 112..135.
        case VW::fn: HotKeyCode = Clamp(w.Param, 1, 24) + 111; break;
        default: break;
      }
      return;
    case TDest::ColorTable: {
      const int32_t v = FindRtfWord(TRtfTable::Value, word);
      // A word of any kind, listed or not, makes the entry a colour of its own and not the
      // automatic one.
      ColorWordSeen = true;
      const int32_t c = Clamp(w.Param, 0, 255);
      if (v == static_cast<int32_t>(VW::red)) Red = c;
      if (v == static_cast<int32_t>(VW::green)) Green = c;
      if (v == static_cast<int32_t>(VW::blue)) Blue = c;
      return;
    }
    case TDest::Info:
      switch (static_cast<VW>(FindRtfWord(TRtfTable::Value, word))) {
        case VW::dskparnr: R.CaretParagraph = w.Param; break;
        case VW::dskcharnr: R.CaretChar = w.Param; break;
        case VW::dsklefttopx: R.LeftTopX = w.Param; break;
        case VW::dsklefttopy: R.LeftTopY = w.Param; break;
        case VW::preview: R.PreviewMode = true; break;
        default: break;
      }
      return;
    case TDest::Creatim: {
      const int32_t v = FindRtfWord(TRtfTable::Value, word);
      // In the order of the Creatim array, as the position found here is the index there.
      static constexpr std::array<VW, 6> kParts = {VW::yr, VW::mo, VW::dy, VW::hr, VW::min, VW::sec};
      for (size_t i = 0; i < kParts.size(); ++i)
        if (v == static_cast<int32_t>(kParts[i])) Creatim[i] = w.Param;
      return;
    }
    case TDest::Pict: {
      if (Top().Embedded < 0) return;
      auto& e = Doc.Embedded[static_cast<size_t>(Top().Embedded)];
      switch (static_cast<VW>(FindRtfWord(TRtfTable::Value, word))) {
        case VW::emfblip: e.PictureKind = pkEmf; break;
        case VW::wmetafile: e.PictureKind = pkWmf; e.MappingMode = w.Param; break;
        case VW::jpegblip: e.PictureKind = pkJpeg; break;
        case VW::pngblip: e.PictureKind = pkPng; break;
        case VW::dibitmap: e.PictureKind = pkDib; break;
        // The bits are not a DIB yet; the flag makes CloseGroup convert them.
        case VW::wbitmap: e.PictureKind = pkDib; Ddb.Is = true; break;
        case VW::wbmbitspixel: Ddb.BitsPixel = w.Param; break;
        case VW::wbmplanes: Ddb.Planes = w.Param; break;
        case VW::wbmwidthbytes: Ddb.WidthBytes = w.Param; break;
        case VW::picw: e.Width = w.Param; break;
        case VW::pich: e.Height = w.Param; break;
        // Goal sizes are in twips and limited to 22 inches.
        case VW::picwgoal: e.GoalWidth = Clamp(w.Param, 0, kMaxTwips); break;
        case VW::pichgoal: e.GoalHeight = Clamp(w.Param, 0, kMaxTwips); break;
        // In percent; at least 1, so a picture cannot vanish.
        case VW::picscalex: e.ScaleX = Clamp(w.Param, 1, 1000); break;
        case VW::picscaley: e.ScaleY = Clamp(w.Param, 1, 1000); break;
        default: break;
      }
      return;
    }
    case TDest::Object: {
      if (Top().Embedded < 0) return;
      auto& e = Doc.Embedded[static_cast<size_t>(Top().Embedded)];
      const int32_t v = FindRtfWord(TRtfTable::Value, word);
      // The order is the meaning: the kind stored is the position plus 1, so objemb gives 1 and
      // objlink 2. 0 stays for an object whose kind is not given.
      static constexpr std::array<VW, 8> kKinds = {VW::objemb, VW::objlink, VW::objautlink, VW::objsub,
                                                   VW::objpub, VW::objicemb, VW::objhtml, VW::objocx};
      for (size_t i = 0; i < kKinds.size(); ++i)
        if (v == static_cast<int32_t>(kKinds[i])) e.ObjectKind = static_cast<int32_t>(i) + 1;
      if (v == static_cast<int32_t>(VW::objw)) e.ObjectWidth = Clamp(w.Param, 0, kMaxTwips);
      if (v == static_cast<int32_t>(VW::objh)) e.ObjectHeight = Clamp(w.Param, 0, kMaxTwips);
      return;
    }
    default:
      return;
  }
}

// ---- formatting ----

void TParser::SetChar(int slot, int32_t value) {
  // Style definitions collect attributes only; the text and Attrs stay untouched.
  if (InStyle()) {
    CurStyle->Style->CharAttrs[slot] = value;
    return;
  }
  if (slot == caFont && ShownFont != NONE) {
    // The paragraph shows another registration: the new font is written even when unchanged.
    Attrs[slot] = value;
    // No code is needed when the paragraph already shows the new font because of a foreign
    // character.
    if (ShownFont != value) AppendCode(Par().Content, caFont, value);
    ShownFont = NONE;
    return;
  }
  // Setting the value already in force writes nothing, so repeated words do not swell the content.
  if (Attrs[slot] == value) return;
  // Half a character left from the old font must not join the first byte in the new one.
  if (slot == caFont && Decoder) Decoder->Reset();
  Attrs[slot] = value;
  AppendCode(Par().Content, static_cast<uint8_t>(slot), value);
}

void TParser::AppendSpecial(uint8_t kind) {
  // Tabs, breaks and the like are dropped in style definitions and in groups that are not text.
  if (InStyle() || (Top().Dest != TDest::Body && Top().Dest != TDest::Ud)) return;
  BeforeContent();
  TParagraph& p = Par();
  AppendCode(p.Content, fcSpecial, kind);
  p.PlainText.AppendByte(kind);
}

void TParser::DropTrailingTab() {
  TParagraph& p = Par();
  const size_t n = p.Content.Length();
  TFormatCode code;
  // Only a tab that is the very last thing counts; when an attribute code follows it, nothing is
  // dropped.
  if (n < CodeSize || !ReadCode(p.Content.Data(), n, n - CodeSize, code)) return;
  if (code.Code != fcSpecial || (code.Value & 0xFF) != skTab) return;
  p.Content.SetLength(n - CodeSize);
  // The tab's code and its byte in PlainText go together.
  p.PlainText.SetLength(p.PlainText.Length() - 1);
}

void TParser::FlushTabs() {
  if (PendingTabs.Count() == 0) return;
  // The paragraph keeps only the number of its tab table, so the collected stops are registered
  // first.
  const int32_t id = Doc.TabManager.Register(PendingTabs);
  ParTarget()[paTabTable] = id;
  // Without this the same stops would be stored again in the next paragraph.
  PendingTabs.Clear();
}

void TParser::EndParagraph() {
  if (InStyle()) return;
  TParagraph& old = Par();
  // Counted before the end mark is added, which is therefore left out.
  R.CharCount += old.Length();
  AppendSpecial(skParagraphEnd);
  // Must come before the attributes are copied: in RTF tab stops, like other paragraph formatting,
  // hold until \pard.
  FlushTabs();
  const TParAttrs attrs = old.Attrs;
  // The new paragraph is written from Attrs, so no foreign font is showing in it.
  ShownFont = NONE;
  if (Decoder) Decoder->Reset();
  TParagraph& next = Doc.AppendParagraph(&old);
  next.Attrs = attrs;
  // Widow control starts again from the document's setting instead of the last paragraph's.
  next.Attrs[paWidowControl] = Doc.DefaultWidowControl ? 1 : 0;
  // Each paragraph's content starts from the program defaults, so the attributes still in force
  // have to be written again at its start.
  const TCharAttrs& defaults = ProgramDefaultCharAttrs();
  for (int slot = caCount - 1; slot >= 0; --slot)
    if (Attrs[slot] != defaults[slot]) AppendCode(next.Content, static_cast<uint8_t>(slot), Attrs[slot]);
}

// The bullet text collected so far goes; attribute codes and objects stay.
void TParser::MakeBulleted() {
  TParagraph& p = Par();
  p.Attrs[paBullet] = 1;
  TFlexibleString kept;
  TContentWalker walker(p.Content);
  TContentItem item;
  while (walker.Next(item))
    if (item.IsCode && item.Code.Code != fcSpecial) kept.Append(p.Content.Data() + item.Offset, item.Size);
  p.Content = std::move(kept);
  // Content was replaced directly, so its plain copy has to be built again.
  p.RebuildPlainText();
}

uint8_t TParser::ToCodePage(char32_t ch, bool& mapped) {
  mapped = true;
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  // The table covers 16 bits, and a 0 in it means the code page lacks the character.
  const uint8_t byte = ch < 0x10000 ? CharToByteTable(CodePage)[ch] : 0;
  mapped = byte != 0;
  return mapped ? byte : '?';
}

// \uN and its fallback characters.
void TParser::Unicode(int32_t n) {
  const char32_t ch = static_cast<uint16_t>(static_cast<uint32_t>(n));
  uint8_t fallback = '?';
  int32_t fallbackBytes = 0;
  // Reads away the Uc fallback characters, which would otherwise appear beside the real one, and
  // remembers the last.
  for (int32_t left = Uc; left > 0;) {
    const int c = C.Peek();
    // The fallback never reaches beyond its group; the brace stays for the main loop.
    if (c < 0 || c == '}') break;
    if (c == '{') {
      C.Get();
      // A whole group is dropped without counting as a fallback character.
      SkipGroup();
      continue;
    }
    C.Get();
    // Line ends are not characters; a raw tab is one (the reader takes it as a tab).
    if (c < 0x20) {
      if (c == '\t') {
        fallback = '?';
        --left;
      }
      continue;
    }
    if (c == '\\') {
      const int d = C.Peek();
      if (d == '\'') {
        C.Get();
        uint8_t b = 0;
        // An escape counts as one character however many bytes spell it.
        if (ReadHexByte(b)) fallback = b;
      } else if (IsLetter(d)) {
        TControlWord w;
        // A control word counts as one character too, with its number and its delimiter.
        ReadControlWord(w);
        if (w.Word() == "bin") SkipBin(w);
      } else if (d >= 0) {
        C.Get();
        fallback = static_cast<uint8_t>(d);
      }
    } else {
      fallback = static_cast<uint8_t>(c);
    }
    ++fallbackBytes;
    --left;
  }
  // A fallback of several bytes is a double-byte character, not its last byte.
  if (fallbackBytes > 1) fallback = '?';
  const TDest dest = Top().Dest;
  const bool body = dest == TDest::Body || dest == TDest::Ud;
  // Zero-width spaces, joiners, direction marks and the byte-order mark show nothing, unless the
  // fallback is that mark in the run's code page (Hebrew and Arabic hold the direction marks).
  if ((ch >= 0x200B && ch <= 0x200F) || ch == 0x2060 || ch == 0xFEFF) {
    if (body) FallbackStandsFor(ch, fallback);
    return;
  }
  // A character beyond U+FFFF comes as two \u: the pair gives one fallback character, and so does
  // each unpaired half.
  if (ch >= 0xD800 && ch <= 0xDFFF) {
    const bool low = ch >= 0xDC00;
    // A low half belongs to the high half only when nothing was added in between: same paragraph,
    // same content length.
    const bool paired = low && body && HighSurrogateParagraph == Doc.ParagraphCount() &&
                        HighSurrogateEnd == Par().Content.Length();
    HighSurrogateParagraph = -1;
    if (paired) return;
    if (body) DataLoss();
    TextByte(fallback >= 0x80 && body && IsDoubleByteCharSet(FontCharSet()) ? '?' : fallback);
    if (!low && body) {
      HighSurrogateParagraph = Doc.ParagraphCount();
      HighSurrogateEnd = Par().Content.Length();
    }
    return;
  }
  if (body && ch != 0 && BodyChar(ch, fallback)) return;
  bool mapped = false;
  const uint8_t b = ch == 0 ? fallback : ToCodePage(ch, mapped);
  if (!mapped) {
    // Typographic spaces and hyphens that no code page holds are close enough to their own.
    if ((ch >= 0x2000 && ch <= 0x200A) || ch == 0x202F || ch == 0x205F || ch == 0x3000) {
      TextByte(' ');
      return;
    }
    if (ch == 0x2010 || ch == 0x2011 || ch == 0x2012 || ch == 0x2212) {
      TextByte('-');
      return;
    }
    if (body && ch != 0) DataLoss();
    // The fallback of a double-byte font is half a character.
    if (body && fallback >= 0x80 && IsDoubleByteCharSet(FontCharSet())) fallback = '?';
  }
  // Strings such as the title get here too, since only body text can choose among fonts.
  TextByte(mapped ? b : fallback);
}

void TParser::Formatting(const TControlWord& w) {
  const int32_t index = FindRtfWord(TRtfTable::Formatting, w.Word());
  if (index < 0) return;
  const int32_t n = w.Param;
  // A switch without a number turns on: \b gives 1, \b0 gives 0 and \b5 gives 1.
  const int32_t toggle = w.HasParam ? (n != 0 ? 1 : 0) : 1;
  TPageParams& pp = Doc.PageParams;
  switch (static_cast<FW>(index)) {
    case FW::ansicpg: CodePage = n < 0 ? AnsiCodePage() : n; break;
    case FW::b: SetChar(caBold, toggle); break;
    case FW::cell:
      // Every cell ends with a tab (also when the cell boundaries come after the cells); the
      // row drops the last one.
      ++CellCount;
      AppendSpecial(skTab);
      // Tab stops set inside a cell are dropped, because the cells of a row share one paragraph
      // here.
      PendingTabs.Clear();
      break;
    case FW::cellx: ++CellxCount; break;
    case FW::cf: {
      int32_t id = 0;
      if (!R.Colors.empty()) {
        // A number outside the table takes its first entry; before any table is read the colour is
        // 0.
        const size_t i = n >= 0 && static_cast<size_t>(n) < R.Colors.size() ? static_cast<size_t>(n) : 0;
        id = R.Colors[i].ColorId;
      }
      SetChar(caColor, id);
      break;
    }
    case FW::deff:
      DefFontNumber = n;
      break;
    case FW::deflang:
      Doc.DefaultCharAttrs[caLanguage] = n;
      SetChar(caLanguage, n);
      break;
    case FW::deflangcoding: Doc.DefaultLanguage = n; break;
    case FW::deftab: Doc.TabManager.DefaultTabWidth = n <= 0 ? kDefaultTab : std::min(n, kMaxTwips); break;
    case FW::deleted: SetChar(caStrike, 1); break;
    case FW::dn: SetChar(caVertOffset, -(Clamp(n, -2000, 2000) / 2)); break;
    case FW::emdash: AppendSpecial(skLongDash); break;
    case FW::endash: AppendSpecial(skShortDash); break;
    // Byte 0x95 is the bullet in every Windows code page; the fixed spaces are spaces.
    case FW::bullet: TextByte(0x95); break;
    case FW::emspace:
    case FW::enspace:
    case FW::qmspace: TextByte(' '); break;
    // Given in quarter points of 5 twips each: \expnd4 gives 20, the same as \expndtw20.
    case FW::expnd: SetChar(caExpansion, 5 * Clamp(n, -1000, 1000)); break;
    case FW::expndtw: SetChar(caExpansion, Clamp(n, -5000, 5000)); break;
    case FW::f: {
      if (Fonts.empty()) break;
      // The table is sorted by number when it closes, which this search needs. A number not found
      // takes the first font.
      const auto it = std::lower_bound(Fonts.begin(), Fonts.end(), n,
                                       [](const TRtfFontInfo& a, int32_t v) { return a.Number < v; });
      SetChar(caFont, it != Fonts.end() && it->Number == n ? it->FontId : Fonts.front().FontId);
      break;
    }
    case FW::fi: SetPar(paFirstIndent, Clamp(n, -kMaxTwips, kMaxTwips)); break;
    // In half points, so a bare \fs means 24, which is 12 points.
    case FW::fs: SetChar(caSize, w.HasParam ? Clamp(n, 2, 3276) : 24); break;
    case FW::i: SetChar(caItalic, toggle); break;
    case FW::keep: SetPar(paKeepIntact, 1); break;
    case FW::keepn: SetPar(paKeepWithNext, 1); break;
    case FW::kerning: SetChar(caKerning, Clamp(n, 0, 3276)); break;
    case FW::lang: SetChar(caLanguage, n); break;
    case FW::ldblquote: TextByte(147); break;
    case FW::lquote: TextByte(145); break;
    case FW::rdblquote: TextByte(148); break;
    case FW::rquote: TextByte(146); break;
    case FW::li: SetPar(paLeftIndent, Clamp(n, -kMaxTwips, kMaxTwips)); break;
    case FW::line: AppendSpecial(skLineBreak); break;
    case FW::page: AppendSpecial(skPageBreak); break;
    case FW::tab: AppendSpecial(skTab); break;
    case FW::lndscpsxn: pp.Orientation = 1; PageParamsSet = true; break;
    case FW::margb: pp.MarginBottom = Clamp(n, 0, MaxPageSize); PageParamsSet = true; break;
    case FW::margl: pp.MarginLeft = Clamp(n, 0, MaxPageSize); PageParamsSet = true; break;
    case FW::margr: pp.MarginRight = Clamp(n, 0, MaxPageSize); PageParamsSet = true; break;
    case FW::margt: pp.MarginTop = Clamp(n, 0, MaxPageSize); PageParamsSet = true; break;
    case FW::paperh: pp.PageHeight = Clamp(n, MinPageSize, MaxPageSize); PageParamsSet = true; break;
    case FW::paperw: pp.PageWidth = Clamp(n, MinPageSize, MaxPageSize); PageParamsSet = true; break;
    case FW::nosupersub: SetChar(caScript, 0); break;
    case FW::nowidctlpar: SetPar(paWidowControl, 0); break;
    case FW::widctlpar: SetPar(paWidowControl, 1); break;
    case FW::nowidowctrl:
    case FW::widowctrl: {
      const bool on = static_cast<FW>(index) == FW::widowctrl;
      Doc.DefaultWidowControl = on;
      // The first paragraph exists already; later ones get the setting in EndParagraph.
      Doc.GetParagraphs(0).Attrs[paWidowControl] = on ? 1 : 0;
      break;
    }
    case FW::pagebb: SetPar(paPageBreakBefore, 1); break;
    case FW::par: EndParagraph(); break;
    case FW::pard: ParTarget() = ProgramDefaultParAttrs(); break;
    case FW::plain: {
      // The file's default font (\deff) where it has one: its text is in that font's charset.
      TCharAttrs defaults = ProgramDefaultCharAttrs();
      // The language goes back to the file's \deflang, not the program's.
      defaults[caLanguage] = Doc.DefaultCharAttrs[caLanguage];
      if (DefFontId != NONE) defaults[caFont] = DefFontId;
      // Going through SetChar writes codes only for the attributes that change, and inside a style
      // it fills the style instead.
      for (int slot = caCount - 1; slot >= 0; --slot) SetChar(slot, defaults[slot]);
      break;
    }
    case FW::pnlvlblt:
      if (!InStyle()) MakeBulleted();
      break;
    // Alignment is stored as 0 left, 1 centred, 2 right, 3 justified.
    case FW::qc: SetPar(paAlignment, 1); break;
    case FW::qj: SetPar(paAlignment, 3); break;
    case FW::ql: SetPar(paAlignment, 0); break;
    case FW::qr: SetPar(paAlignment, 2); break;
    case FW::ri: SetPar(paRightIndent, Clamp(n, -kMaxTwips, kMaxTwips)); break;
    case FW::row:
      // Each \cell added a tab, so a row of three cells has three; without the last, two separate
      // the cells. The row then becomes an ordinary paragraph, and the lost table structure is
      // reported.
      DropTrailingTab();
      EndParagraph();
      CellCount = 0;
      DataLoss();
      break;
    case FW::s:
      if (InStyle()) {
        // Within a definition \s gives the style its number; in the text it picks the style with
        // that number.
        CurStyle->Number = n;
      } else {
        int32_t found = 0;
        // Searched from the end, so the last of several styles with one number wins; an unknown
        // number gives 0, the Normal style.
        for (size_t i = StyleNumbers.size(); i-- > 0;)
          if (StyleNumbers[i] == n) {
            found = static_cast<int32_t>(i);
            break;
          }
        SetPar(paStyle, found);
      }
      break;
    case FW::sa: SetPar(paSpaceAfter, Clamp(n, 0, kMaxTwips)); break;
    case FW::sb: SetPar(paSpaceBefore, Clamp(n, 0, kMaxTwips)); break;
    case FW::sl: SetPar(paLineSpacing, n == 1000 ? 240 : Clamp(n, -kMaxTwips, kMaxTwips)); break;
    case FW::slmult: SetPar(paLineSpacingMult, n != 0 ? 1 : 0); break;
    case FW::strike: SetChar(caStrike, toggle); break;
    case FW::sub: SetChar(caScript, 2); break;
    case FW::super: SetChar(caScript, 1); break;
    case FW::tb:
      // A bar tab takes no kind or leader, and leaves pending ones for the next \tx. Stops beyond
      // the limit are ignored.
      if (PendingTabs.Count() < kMaxTabStops) PendingTabs.Add(PackTab(Clamp(n, 0, kMaxTabPosition), tkBar, tlNone));
      break;
    case FW::tldot: PendingLeader = tlDots; break;
    case FW::tlhyph: PendingLeader = tlHyphens; break;
    case FW::tlul: PendingLeader = tlUnderline; break;
    case FW::tqc: PendingKind = tkCenter; break;
    case FW::tqdec: PendingKind = tkDecimal; break;
    case FW::tqr: PendingKind = tkRight; break;
    case FW::trowd: CellxCount = 0; break;
    case FW::tx:
      if (PendingTabs.Count() < kMaxTabStops)
        PendingTabs.Add(PackTab(Clamp(n, 0, kMaxTabPosition), PendingKind, PendingLeader));
      // Reset even when the stop was refused. In \tqr\tldot\tx5000\tx9000 the first stop is
      // right-aligned with dots and the second is plain.
      PendingKind = PendingLeader = 0;
      break;
    case FW::u: Unicode(n); break;
    case FW::uc: Uc = Clamp(n, 0, kMaxUnicodeSkip); break;
    case FW::ul: SetChar(caUnderline, toggle); break;
    case FW::ulnone: SetChar(caUnderline, 0); break;
    case FW::up: SetChar(caVertOffset, Clamp(n, -2000, 2000) / 2); break;
    case FW::viewscale: Doc.Zoom = Clamp(n, 10, 500); break;
    case FW::viewzk: {
      // Translates the file's numbers into the document's zoom modes: \viewzk1 gives 3, 2 gives 1
      // and 3 gives 2.
      static constexpr std::array<uint8_t, 4> kModes = {0, 3, 1, 2};
      if (n >= 0 && n < 4) Doc.ZoomMode = kModes[static_cast<size_t>(n)];
      break;
    }
    default: break;  // recognised and ignored
  }
}

// ---- font table ----

void TParser::FontWord(const TControlWord& w) {
  const int32_t v = FindRtfWord(TRtfTable::Value, w.Word());
  if (v < 0) return;
  if (!HaveFont) {
    HaveFont = true;
    CurFont = {};
    // NONE marks a font whose character set is not given, as 0 is a valid one.
    CurFont.CharSet = NONE;
  }
  switch (static_cast<VW>(v)) {
    case VW::f: CurFont.Number = w.Param; break;
    case VW::fcharset: CurFont.CharSet = Clamp(w.Param, 0, 255); break;
    // Only the variable pitch bit is kept: \fprq2 gives 2, \fprq1 gives 0.
    case VW::fprq: CurFont.Pitch = w.Param & 2; break;
    case VW::fnil: CurFont.Family = 0; break;
    // Families are the Windows values, multiples of 16, so they join with the pitch in one number:
    // a variable roman font is 16 | 2 = 18.
    case VW::froman: CurFont.Family = 16; break;
    case VW::fswiss: CurFont.Family = 32; break;
    case VW::fmodern: CurFont.Family = 48; break;
    case VW::fscript: CurFont.Family = 64; break;
    case VW::fdecor: CurFont.Family = 80; break;
    default: break;
  }
}

void TParser::FinishFont() {
  // Called wherever an entry may end, so it does nothing when none is open.
  if (HaveFont) {
    std::string& name = CurFont.Name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    // A font without a name cannot be registered, so it is dropped; \f with its number then takes
    // the first font.
    if (!name.empty()) Fonts.push_back(CurFont);
  }
  HaveFont = false;
  FontNameDone = false;
}

void TParser::FinishFontTable() {
  // Entries with the same number stay in file order, so the search in \f finds the first of them.
  std::stable_sort(Fonts.begin(), Fonts.end(),
                   [](const TRtfFontInfo& a, const TRtfFontInfo& b) { return a.Number < b.Number; });
  TFontManager* manager = TFontManager::Instance();
  for (auto& font : Fonts) {
    // The built-in entry has its font already.
    if (font.Number == kFontNumberDefault) continue;
    font.FontId = manager ? manager->RegisterFont(font.Name, font.CharSet, true, font.Pitch | font.Family)
                          : font.Number;
  }
  R.Fonts = Fonts;
  if (DefFontNumber != NONE) {
    for (const auto& font : Fonts)
      if (font.Number == DefFontNumber) DefFontId = font.FontId;
    // Data from memory leaves the document's own default font alone; DefFontId still serves the
    // text being read.
    if (DefFontId != NONE && !Opt.FromMemory) Doc.DefaultCharAttrs[caFont] = DefFontId;
  }
}

// ---- colour table ----

void TParser::ColorEntryEnd() {
  TRtfColorInfo c;
  // A semicolon with no colour word before it, as at the start of most tables, is the automatic
  // colour.
  c.Auto = !ColorWordSeen;
  // Red sits in the lowest byte, as in a Windows COLORREF: red 255, green 128 and blue 0 give
  // 0x0080FF.
  c.Rgb = c.Auto ? 0 : static_cast<uint32_t>(Red) | static_cast<uint32_t>(Green) << 8 | static_cast<uint32_t>(Blue) << 16;
  R.Colors.push_back(c);
  ColorWordSeen = false;
}

void TParser::FinishColorTable() {
  // The document knows only standard colours, so each entry is matched once here and \cf just
  // looks the result up.
  for (auto& c : R.Colors) c.ColorId = c.Auto ? 0 : NearestStandardColor(c.Rgb);
}

// ---- style sheet ----

void TParser::StartStyle() {
  Styles.emplace_back();
  Styles.back().Style = std::make_unique<TStyle>();
  CurStyle = &Styles.back();
}

void TParser::FinishStyle() {
  if (CurStyle) {
    // Must run while CurStyle is still set, or the style's tab stops would go to the text's
    // paragraph.
    FlushTabs();
    std::string& name = CurStyle->Style->Name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  }
  CurStyle = nullptr;
}

void TParser::FinishStyleSheet() {
  FinishStyle();
  auto list = std::make_unique<TStyleList>(&Doc, &Doc.TabManager);
  // Normal is built first and takes position 0 whether or not the file defines it; unknown style
  // numbers fall back to it.
  auto normal = std::make_unique<TStyle>();
  normal->Name = "Normal";
  normal->CharAttrs = ProgramDefaultCharAttrs();
  normal->ParAttrs = ProgramDefaultParAttrs();
  normal->Number = 0;
  std::vector<TStyleEntry*> kept;
  std::vector<int32_t> numbers{0};
  // These run in parallel with numbers: position 0 is Normal, and kept[k] is at k + 1.
  std::vector<int32_t> bases{222}, nexts{0};
  for (auto& e : Styles) {
    // Section styles are left out.
    if (e.Section) continue;
    if (e.Style->Name == "Normal") {
      for (int slot = 0; slot < caCount; ++slot)
        if (e.Style->CharAttrs[slot] != NONE) normal->CharAttrs[slot] = e.Style->CharAttrs[slot];
      for (int slot = 0; slot < paCount; ++slot)
        if (e.Style->ParAttrs[slot] != NONE) normal->ParAttrs[slot] = e.Style->ParAttrs[slot];
      if (e.Number == NONE) e.Number = 0;
      numbers[0] = e.Number;
      nexts[0] = e.Next == NONE ? e.Number : e.Next;
      continue;
    }
    // Without a number nothing in the text can refer to the style.
    if (e.Number == NONE) continue;
    kept.push_back(&e);
    numbers.push_back(e.Number);
    bases.push_back(e.Base);
    // A style that names no successor is followed by itself.
    nexts.push_back(e.Next == NONE ? e.Number : e.Next);
  }
  auto indexOf = [&](int32_t number) {
    // Like \s, the last style with a number wins, and an unknown number means Normal.
    for (size_t i = numbers.size(); i-- > 0;)
      if (numbers[i] == number) return static_cast<int32_t>(i);
    return 0;
  };
  const size_t count = numbers.size();
  // -1 means based on nothing; it ends a chain.
  std::vector<int32_t> baseIndex(count, -1);
  for (size_t i = 0; i < count; ++i)
    if (i > 0 && bases[i] != 222 && bases[i] != NONE) baseIndex[i] = indexOf(bases[i]);
  // Break cycles in base chains.
  for (size_t i = 0; i < count; ++i) {
    if (baseIndex[i] == static_cast<int32_t>(i)) {
      baseIndex[i] = -1;
      continue;
    }
    size_t steps = 0;
    for (int32_t j = baseIndex[i]; j >= 0; j = baseIndex[static_cast<size_t>(j)]) {
      // Either the chain comes back to i, or it has taken more steps than there are styles and so
      // runs in a loop further on. When style 2 is based on 3 and 3 on 2, style 2 is put on Normal
      // and the chain 3, 2, Normal then ends.
      if (j == static_cast<int32_t>(i) || ++steps > count) {
        baseIndex[i] = 0;
        break;
      }
    }
  }
  normal->ParAttrs[paStyle] = 0;
  normal->NextStyle = indexOf(nexts[0]);
  list->Add(std::move(normal));
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t i = k + 1;
    // Stays valid while the owner pointer is moved into the list below, because the style itself
    // does not move.
    TStyle& s = *kept[k]->Style;
    s.ParAttrs[paStyle] = static_cast<int32_t>(i);
    s.BasedOn = baseIndex[i];
    s.NextStyle = indexOf(nexts[i]);
    list->Add(std::move(kept[k]->Style));
  }
  Doc.Styles = std::move(list);
  StyleNumbers = numbers;
  // Only now, as kept points into this vector.
  Styles.clear();
  StyleSheetRead = true;
  R.HasStyleSheet = true;
}

// ---- pictures, objects, dates ----


void TParser::FinishPicture(TGroup& g) {
  if (g.Embedded < 0) return;
  const auto& e = Doc.Embedded[static_cast<size_t>(g.Embedded)];
  const bool keep = e.PictureKind != pkNone && !e.PictureData.empty();
  if (!keep) {
    // A picture of its own is still the last entry here, since nothing inside a \pict group adds
    // another.
    Doc.Embedded.pop_back();
    DataLoss();
    // From memory the picture may be all there is, so the read fails through RunReader; a file
    // goes on without it.
    if (Opt.FromMemory) throw EQuillmar("Picture cannot be read");
    return;
  }
  const TDest parent = Stack.size() >= 2 ? Stack[Stack.size() - 2].Dest : TDest::Body;
  if (parent != TDest::Body) {
    // Outside the text nothing refers to it.
    Doc.Embedded.pop_back();
    return;
  }
  // Damaged data is kept (it is written back as it came) but will only show as a frame.
  if (!PictureDataSound(e)) DataLoss();
  BeforeContent();
  // The entry is the last one, so the count is its number counted from 1.
  AppendCode(Par().Content, fcPicture, static_cast<int32_t>(Doc.Embedded.size()));
  Par().PlainText.AppendByte(skPicture);
}

void TParser::FinishObject(TGroup& g) {
  if (g.Embedded < 0) return;
  auto& e = Doc.Embedded[static_cast<size_t>(g.Embedded)];
  // An object that does not tell its kind is taken as embedded, the value objemb gives.
  if (e.ObjectKind == 0) e.ObjectKind = 1;
  // The object is shown by its picture, so without one it is dropped even if its data is there.
  const bool keep = e.PictureKind != pkNone && !e.PictureData.empty();
  if (!keep) {
    // Cuts the list back to where the object began, which also removes entries added inside it.
    Doc.Embedded.resize(static_cast<size_t>(g.Embedded));
    DataLoss();
    if (Opt.FromMemory) throw EQuillmar("Object cannot be read");
    return;
  }
  const TDest parent = Stack.size() >= 2 ? Stack[Stack.size() - 2].Dest : TDest::Body;
  if (parent != TDest::Body) {
    Doc.Embedded.resize(static_cast<size_t>(g.Embedded));
    return;
  }
  if (!PictureDataSound(e)) DataLoss();
  BeforeContent();
  // Uses the object's own position, counted from 1, because entries may have been added after it.
  AppendCode(Par().Content, fcObject, g.Embedded + 1);
  Par().PlainText.AppendByte(skObject);
}

void TParser::FinishCreatim() {
  const auto& t = Creatim;
  if (ValidDate(t[0], t[1], t[2]) && t[3] >= 0 && t[3] < 24 && t[4] >= 0 && t[4] < 60 && t[5] >= 0 && t[5] < 60) {
    // Whole days plus the part of the day: 1970-01-01 at 06:00 is 25569.25.
    Doc.Info.Created = static_cast<double>(DaysFromCivil(t[0], t[1], t[2])) + (t[3] * 3600 + t[4] * 60 + t[5]) / 86400.0;
  } else {
    Doc.Info.Created = NowAsDateTime();
  }
}

void TParser::Finish() {
  // After this the groups a cut file left open are closed as if their braces were there, so tables
  // and styles are still finished.
  R.CodePage = CodePage;
  while (!Stack.empty()) CloseGroup();
  // The \par at the end of the text started one more paragraph. It goes when empty, but the
  // document keeps at least one.
  if (Doc.ParagraphCount() >= 2 && Doc.LastParagraph().Length() == 0)
    Doc.DeleteParagraph(Doc.ParagraphCount() - 1);
  if (PageParamsSet) {
    // Checked only when all the words are in, since margins and paper size have to fit together
    // and may come in any order.
    ValidatePageParams(Doc.PageParams);
    ComputeDerivedPageValues(Doc.PageParams, Doc.PageMetrics());
  }
  // A style number the style sheet did not end up with (given before it, or of a dropped entry)
  // means the default style.
  const int32_t styleCount = Doc.Styles->Count();
  for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) {
    TParAttrs& attrs = Doc.GetParagraphs(i).Attrs;
    if (attrs[paStyle] < 0 || attrs[paStyle] >= std::max(styleCount, 1)) attrs[paStyle] = 0;
    // The paragraphs were filled directly, so each is told at the end that its content changed.
    Doc.GetParagraphs(i).ContentChanged();
  }
  if (R.DataLoss) Doc.SetStateFlag(kDataLossStateFlag, true);
}

void TParser::Run() {
  // Keeps the font table from being empty, so that a \f number not found always has a first entry
  // to take.
  Fonts.push_back({kFontNumberDefault, ProgramDefaultCharAttrs()[caFont], 0, 0, "Times New Roman", NONE});
  // Anything before the first group is ignored.
  for (int c = C.Get(); c != '{'; c = C.Get())
    if (c < 0) return;
  // The group of the document itself; it has no parent, so OpenGroup can rely on Top() from here
  // on.
  PushGroup(TDest::Body);
  TControlWord w;
  // Ends at the brace that closes the document; whatever follows it is not read.
  while (!Stack.empty()) {
    const int c = C.Peek();
    if (c < 0) break;
    switch (c) {
      case '{':
        C.Get();
        OpenGroup();
        break;
      case '}':
        C.Get();
        CloseGroup();
        break;
      case '\\':
        C.Get();
        if (IsLetter(C.Peek())) {
          ReadControlWord(w);
          Word(w);
        } else {
          Symbol(C.Get());
        }
        break;
      default:
        PlainRun();
        break;
    }
  }
  // The file ended inside a group: it was cut short, and what the rest held is lost.
  if (!Stack.empty()) {
    R.Truncated = true;
    DataLoss();
  }
  Finish();
}

}  // namespace

TRtfReader::TRtfReader(std::span<const uint8_t> data, TRtfReadOptions options)
    : FCursor(data), FOptions(std::move(options)) {}

TRtfReader::TRtfReader(TRtfCursor cursor, TRtfReadOptions options)
    : FCursor(std::move(cursor)), FOptions(std::move(options)) {}

TRtfReader::~TRtfReader() = default;

// The cursor is not rewound, so a reader serves for one Read. On failure the document may already
// hold part of the text.
bool TRtfReader::Read(TDocument& document) {
  FResult = TRtfReadResult();
  FResult.Ok = RunReader(
      [&] {
        TParser parser(FCursor, document, FOptions, FResult);
        parser.Run();
      },
      FOptions.FileName, FResult.ErrorMessage);
  return FResult.Ok;
}

}  // namespace qm
