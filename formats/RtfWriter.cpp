/*
 * Turns a document, or a range of it, into RTF text. A first scan numbers the fonts and decides
 * whether a colour table is needed; then the header, tables, style sheet, info, settings and body
 * follow through a buffer that drains into the sink. The body is written as differences: FCurrent
 * and FPrevPar mirror the formatting a reader holds, so code that emits a formatting word must
 * keep them in step. FDelimiterPending records that a control word came last and plain text needs
 * a space first. WriteRTF turns exceptions into a result code.
 */
#include "formats/RtfWriter.h"

#include "engine/PictureImages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <tuple>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "formats/RtfControlWords.h"
#include "platform/CodePages.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "engine/Style.h"
#include "engine/StyleList.h"
#include "engine/TabManager.h"

namespace qm {

namespace {

using FW = TRtfFormattingWord;
using VW = TRtfValueWord;
using DW = TRtfDestinationWord;

std::string_view W(FW w) { return RtfWordText(w); }
std::string_view W(VW w) { return RtfWordText(w); }
std::string_view W(DW w) { return RtfWordText(w); }

// Words of the header that no reader table holds.
constexpr std::string_view kRtf1 = "rtf1";
constexpr std::string_view kAnsi = "ansi";

// 0 control bytes, 1 plain, 2 escaped with a backslash, 3 eight-bit, 4 eight-bit always as \'hh.
// 0x96 and 0x97 are dropped by readers when raw, so they are never written raw.
constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> c{};
  for (int i = 0; i < 256; ++i) c[static_cast<size_t>(i)] = i < 32 ? 0 : i < 128 ? 1 : 3;
  c['\\'] = c['{'] = c['}'] = 2;
  c[0x96] = c[0x97] = 4;
  return c;
}();

constexpr char kHex[] = "0123456789abcdef";

// Proleptic Gregorian date of a day number counted from 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  // The shift moves day 0 to 1 March of year 0, so a leap day falls at the end of its year. Input
  // 0 becomes 719468: era 4, March-based year 1969, day 306 of it, hence 1 January 1970.
  z += 719468;
  // Division truncates towards zero, so negative values are lowered first to land in the era
  // below: -1 gives era -1, not 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
}

bool IsPositioned(const TContentItem& it) { return !it.IsCode || IsPositionedCode(it.Code.Code); }

// The consecutive attribute codes from the walker's position, applied over `attrs`.
// Leaves the walker after them.
void TakeCluster(TContentWalker& w, TCharAttrs& attrs, uint32_t& slots) {
  TContentItem it;
  for (;;) {
    TContentWalker save = w;
    if (!w.Next(it) || !it.IsCode || !IsAttrCode(it.Code.Code)) {
      w = save;
      return;
    }
    attrs[it.Code.Code] = it.Code.Value;
    slots |= 1u << it.Code.Code;
  }
}

}  // namespace

TRtfWriter::TRtfWriter(const TDocument& document, const TRtfWriteOptions& options, IRtfSink& sink)
    : FDoc(document),
      FOptions(options),
      FSink(sink),
      FFonts(options.Fonts ? options.Fonts : TFontManager::Instance()),
      FDocCodePage(AnsiCodePage()) {
  FBuffer.reserve(kBufferSize);
}

// ---- output ----

void TRtfWriter::Flush() {
  if (FBuffer.empty()) return;
  FSink.Write(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

// A block that does not fit pushes the buffer out first, which keeps the bytes in order.
// FDelimiterPending is left as it was, so callers that write symbols or line ends reset it
// themselves.
void TRtfWriter::Put(const char* data, size_t n) {
  if (FBuffer.size() + n > kBufferSize) {
    Flush();
    if (n >= kBufferSize) {
      FSink.Write(data, n);
      return;
    }
  }
  FBuffer.append(data, n);
}

void TRtfWriter::PutChar(char c) {
  if (FBuffer.size() >= kBufferSize) Flush();
  FBuffer.push_back(c);
  FDelimiterPending = false;
}

// Writes no delimiter after the word; what follows adds a space if it needs one. Names over 47
// characters are cut to fit the buffer.
void TRtfWriter::Word(std::string_view word) {
  char buf[48];
  buf[0] = '\\';
  const size_t n = std::min(word.size(), sizeof buf - 1);
  std::copy_n(word.data(), n, buf + 1);
  Put(buf, n + 1);
  FDelimiterPending = true;
}

void TRtfWriter::Word(std::string_view word, int64_t value) {
  Word(word);
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  const bool negative = value < 0;
  // Negating as unsigned keeps the lowest 64-bit value from overflowing. The digits are filled in
  // from the right, and the do loop still gives one digit for 0.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  Put(p, static_cast<size_t>(end - p));
  FDelimiterPending = true;
}

void TRtfWriter::Text(const uint8_t* data, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t cls = kClasses[data[i]];
    if (cls == 1 || (cls == 3 && FOptions.SuperCompact)) {
      size_t j = i + 1;
      while (j < n && kClasses[data[j]] == cls) ++j;
      // A reader swallows this space as the end of the control word. Without it \b followed by
      // "old" would be read as the word \bold.
      if (FDelimiterPending) PutChar(' ');
      Put(reinterpret_cast<const char*>(data + i), j - i);
      FDelimiterPending = false;
      i = j;
    } else if (cls == 2) {
      const char esc[2] = {'\\', static_cast<char>(data[i])};
      Put(esc, 2);
      FDelimiterPending = false;
      ++i;
    } else if (cls == 0) {
      // Readers skip raw control bytes and would read \'hh of them with the top bit set, so
      // they are left out.
      ++i;
    } else {
      size_t j = i;
      char buf[256];
      size_t k = 0;
      while (j < n && (kClasses[data[j]] == 4 || (kClasses[data[j]] == 3 && !FOptions.SuperCompact))) {
        buf[k++] = '\\';
        buf[k++] = '\'';
        buf[k++] = kHex[data[j] >> 4];
        buf[k++] = kHex[data[j] & 15];
        ++j;
        // Each byte adds four characters and 256 is a multiple of four, so the buffer is exactly
        // full after 64 bytes.
        if (k == sizeof buf) {
          Put(buf, k);
          k = 0;
        }
      }
      Put(buf, k);
      FDelimiterPending = false;
      i = j;
    }
  }
}

void TRtfWriter::BodyText(const uint8_t* data, size_t n) {
  const int cp = FFonts ? FFonts->FontCodePage(FCurrent[caFont]) : FDocCodePage;
  if (cp == 0 || cp == FDocCodePage) {
    Text(data, n);
    return;
  }
  const auto& font = CodePageToUnicode(cp);
  const auto& doc = CodePageToUnicode(FDocCodePage);
  auto differs = [&](uint8_t b) { return b >= 0x20 && font[b] != 0 && font[b] != doc[b]; };
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && !differs(data[j])) ++j;
    Text(data + i, j - i);
    if (j == n) break;
    const uint8_t b = data[j];
    // \u takes a signed 16-bit number.
    const auto unit = static_cast<int32_t>(font[b]);
    // Units above 0x7FFF wrap to negative numbers: 0xF0B7 is 61623 and is written as -3913.
    Word(W(FW::u), unit > 0x7FFF ? unit - 0x10000 : unit);
    const char fallback[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 15]};
    Put(fallback, 4);
    FDelimiterPending = false;
    i = j + 1;
  }
}

void TRtfWriter::StringGroup(std::string_view word, std::string_view text, bool starred) {
  if (text.empty()) return;
  Open();
  if (starred) Put("\\*", 2);
  Word(word);
  PutChar(' ');
  Text(text);
  Close();
}

// ---- document ----

void TRtfWriter::Write() {
  // Has to run first: the font table, the font numbers written later and FNoColors all depend on
  // it.
  PrePass();
  Header();
  FontTable();
  if (!FNoColors) ColorTable();
  StyleSheet();
  InfoGroup();
  DocumentSettings();
  Body();
  Close();
  Flush();
}

// Numbers the fonts to write in order of first use (document defaults, styles, text), so the
// numbers depend only on the document and not on what else this process has registered; without
// the compact option the other registered fonts follow, sorted by name and charset.
void TRtfWriter::PrePass() {
  // Without a font manager the count is 0, so FFontOrder stays empty and the code that looks up
  // registered fonts for the table is not reached.
  const size_t count = FFonts ? static_cast<size_t>(FFonts->RegisteredFontCount()) : 0;
  FFontNumber.assign(count, -1);
  FFontOrder.clear();
  bool noColors = true;
  auto use = [&](int32_t font) {
    if (font < 0 || static_cast<size_t>(font) >= count || FFontNumber[static_cast<size_t>(font)] >= 0) return;
    FFontNumber[static_cast<size_t>(font)] = static_cast<int32_t>(FFontOrder.size());
    FFontOrder.push_back(font);
  };
  // If it is registered, the document's default font becomes number 0, which is also FontNumber's
  // fallback for a font without a number.
  use(FDoc.DefaultCharAttrs[caFont]);
  use(ProgramDefaultCharAttrs()[caFont]);
  const TStyleList& styles = *FDoc.Styles;
  for (int32_t i = 0; i < styles.Count(); ++i) {
    const TStyle& s = styles.GetStyles(i);
    if (s.CharAttrs[caFont] != NONE) use(s.CharAttrs[caFont]);
    if (s.CharAttrs[caColor] != NONE && s.CharAttrs[caColor] != 0) noColors = false;
  }
  // The paragraphs the body writes (a last paragraph without an end and no text is not written).
  FDoc.ForEachParagraphSpan(FOptions.WholeDocument ? nullptr : &FOptions.Range, [&](int32_t i, int32_t from, int32_t to) {
    if (from >= to) return;
    const TParagraph& par = FDoc.GetParagraphs(i);
    if (par.Attrs[paBullet] > 0 && FFonts) use(FFonts->SymbolIndex());
    // Attribute codes count once text follows them: trailing codes are not written.
    int32_t pendingFont = NONE;
    bool pendingColor = false;
    TContentWalker w(par.Content);
    TContentItem it;
    // The scan starts at the paragraph's beginning even when the range starts later, since
    // formatting in force there comes from earlier codes. It also runs past the range's end, so
    // extra fonts may get numbers.
    while (w.Next(it)) {
      if (it.IsCode && it.Code.Code == caFont) {
        pendingFont = it.Code.Value;
      } else if (it.IsCode && it.Code.Code == caColor) {
        pendingColor = it.Code.Value != 0;
      } else if (IsPositioned(it)) {
        if (pendingFont != NONE) use(pendingFont);
        if (pendingColor) noColors = false;
        pendingFont = NONE;
        pendingColor = false;
      }
    }
  });
  FNoColors = FOptions.CompactFontsAndColors && noColors;
  if (FOptions.CompactFontsAndColors) return;
  std::vector<int32_t> rest;
  for (size_t i = 0; i < count; ++i)
    if (FFontNumber[i] < 0) rest.push_back(static_cast<int32_t>(i));
  auto key = [this](int32_t index) {
    const TRegisteredFont& f = FFonts->GetRegisteredFonts(index);
    std::string lower = f.Name;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::make_tuple(std::move(lower), f.Name, f.CharSet, index);
  };
  std::sort(rest.begin(), rest.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
  for (int32_t index : rest) use(index);
}

// With no numbering at all the index is written unchanged; otherwise an unnumbered or invalid font
// gives 0, the first entry of the font table.
int32_t TRtfWriter::FontNumber(int32_t font) const {
  if (FFontNumber.empty()) return font;
  if (font >= 0 && static_cast<size_t>(font) < FFontNumber.size() && FFontNumber[static_cast<size_t>(font)] >= 0)
    return FFontNumber[static_cast<size_t>(font)];
  return 0;
}

void TRtfWriter::Header() {
  Open();
  Word(kRtf1);
  Word(kAnsi);
  Word(W(FW::ansicpg), FDocCodePage);
  if (!FFontOrder.empty()) Word(W(FW::deff), FontNumber(FDoc.DefaultCharAttrs[caFont]));
  Word(W(FW::deflang), FDoc.DefaultCharAttrs[caLanguage]);
  if (FDoc.DefaultLanguage != 0) Word(W(FW::deflangcoding), FDoc.DefaultLanguage);
}

void TRtfWriter::FontTable() {
  Open();
  Word(W(DW::fonttbl));
  for (size_t i = 0; i < FFontOrder.size(); ++i) {
    const TRegisteredFont& font = FFonts->GetRegisteredFonts(FFontOrder[i]);
    Open();
    Word(W(VW::f), static_cast<int64_t>(i));
    VW family = VW::fnil;
    // The upper bits are taken as the family and the low two as the pitch: 34 gives \fswiss and
    // \fprq2.
    switch (font.PitchAndFamily & 0xF8) {
      case 16: family = VW::froman; break;
      case 32: family = VW::fswiss; break;
      case 48: family = VW::fmodern; break;
      case 64: family = VW::fscript; break;
      case 80: family = VW::fdecor; break;
      default: break;
    }
    Word(W(family));
    Word(W(VW::fcharset), font.CharSet);
    Word(W(VW::fprq), font.PitchAndFamily & 3);
    PutChar(' ');
    Text(font.Name);
    PutChar(';');
    Close();
  }
  Close();
}

void TRtfWriter::ColorTable() {
  Open();
  Word(W(DW::colortbl));
  // This lone semicolon is entry 0, the automatic colour, so standard colour n lands at index n,
  // the value \cf uses.
  PutChar(';');
  for (int32_t n = 1; n <= kStandardColorCount; ++n) {
    const TColorRef c = StandardColor(n);
    Word(W(VW::red), c & 0xFF);
    Word(W(VW::green), (c >> 8) & 0xFF);
    Word(W(VW::blue), (c >> 16) & 0xFF);
    PutChar(';');
  }
  Close();
}

void TRtfWriter::StyleSheet() {
  const TStyleList& styles = *FDoc.Styles;
  // Readers make a default style of an empty style sheet, so none is written.
  if (styles.Count() == 0) return;
  const TTabManager& tabs = styles.TabManager ? *styles.TabManager : FDoc.TabManager;
  Open();
  Word(W(DW::stylesheet));
  for (int32_t i = 0; i < styles.Count(); ++i) {
    const TStyle& s = styles.GetStyles(i);
    Open();
    Word(W(FW::s), i);
    if (s.HotKey != 0) {
      Open();
      Put("\\*", 2);
      Word(W(VW::keycode));
      PutChar(' ');
      if (s.HotKey & hkShift) Word(W(VW::shift));
      if (s.HotKey & hkCtrl) Word(W(VW::ctrl));
      if (s.HotKey & hkAlt) Word(W(VW::alt));
      PutChar(' ');
      const int key = s.HotKey & ~hkModifiers & 0xFF;
      // Codes 112 to 135 are the keys F1 to F24, written as \fn1 to \fn24. Another key goes out as
      // one character through Text, which escapes it if needed.
      if (key >= 112 && key <= 135) {
        Word(W(VW::fn), key - 111);
      } else {
        const auto byte = static_cast<uint8_t>(key);
        Text(&byte, 1);
      }
      Close();
    }
    if (styles.IsStyle(s.BasedOn)) Word(W(VW::sbasedon), s.BasedOn);
    Word(W(VW::snext), styles.IsStyle(s.NextStyle) ? s.NextStyle : i);
    for (int slot = 0; slot < caCount; ++slot)
      if (s.CharAttrs[slot] != NONE) CharWord(slot, s.CharAttrs[slot]);
    // The style flag is off because \s already carries the style's own number here. Slots left at
    // NONE are skipped, so the style stays silent about them.
    ParDelta(s.ParAttrs, NoParAttrs(), false, tabs);
    PutChar(' ');
    Text(s.Name);
    PutChar(';');
    Close();
  }
  Close();
}

void TRtfWriter::InfoGroup() {
  const TDocumentInfo& info = FDoc.Info;
  const TDocumentProperties& props = info.Properties;
  Open();
  Word(W(DW::info));
  if (FOptions.SafeCopy) {
    StringGroup(W(DW::autosavedorigname), FOptions.OrigName, true);
    StringGroup(W(DW::autosavedorigfmt), FOptions.OrigFormat, true);
  }
  if (info.Operator != props.Author) StringGroup(W(DW::operator_), info.Operator, false);
  StringGroup(W(DW::company), info.Company, true);
  // Days since 1899-12-30; nonsense values are not written.
  if (info.Created != 0 && std::isfinite(info.Created) && std::fabs(info.Created) < 3.0e6) {
    const double dayPart = std::floor(info.Created);
    auto days = static_cast<int64_t>(dayPart);
    auto seconds = static_cast<int64_t>(std::llround((info.Created - dayPart) * 86400.0));
    // Rounding to whole seconds can reach a full day: a time part of 0.999999 gives 86400, which
    // becomes 0:00:00 of the next day.
    if (seconds >= 86400) {
      seconds -= 86400;
      ++days;
    }
    int64_t y = 0, m = 0, d = 0;
    // 25569 days lie between 1899-12-30 and 1970-01-01; day 36526 becomes 10957, which is 1
    // January 2000.
    CivilFromDays(days - 25569, y, m, d);
    Open();
    Word(W(DW::creatim));
    Word(W(VW::yr), y);
    Word(W(VW::mo), m);
    Word(W(VW::dy), d);
    Word(W(VW::hr), seconds / 3600);
    Word(W(VW::min), seconds / 60 % 60);
    Word(W(VW::sec), seconds % 60);
    Close();
  }
  StringGroup(W(DW::title), props.Title, false);
  StringGroup(W(DW::subject), props.Subject, false);
  StringGroup(W(DW::author), props.Author, false);
  StringGroup(W(DW::keywords), props.Keywords, false);
  StringGroup(W(DW::doccomm), props.Comments, false);
  if (FDoc.PreviewMode) Word(W(VW::preview));
  if (FOptions.SaveCaretPos || FOptions.SafeCopy) {
    Word(W(VW::dskparnr), FDoc.Caret.Paragraph);
    Word(W(VW::dskcharnr), FDoc.Caret.Offset);
    Word(W(VW::dsklefttopx), FOptions.LeftTopX);
    Word(W(VW::dsklefttopy), FOptions.LeftTopY);
  }
  Close();
}

void TRtfWriter::DocumentSettings() {
  if (FDoc.Zoom != 100) Word(W(FW::viewscale), FDoc.Zoom);
  switch (FDoc.ZoomMode) {
    case 1: Word(W(FW::viewzk), 2); break;
    case 2: Word(W(FW::viewzk), 3); break;
    case 3:
    case 4:
    case 5: Word(W(FW::viewzk), 1); break;
    default: break;
  }
  if (FDoc.TabManager.DefaultTabWidth != kDefaultTabWidth) Word(W(FW::deftab), FDoc.TabManager.DefaultTabWidth);
  const TPageParams& p = FDoc.PageParams;
  // The numbers compared with are the values RTF assumes when a word is missing, in twentieths of
  // a point: 12240 by 15840 is 8.5 by 11 inches.
  if (p.PageWidth != 12240) Word(W(FW::paperw), p.PageWidth);
  if (p.PageHeight != 15840) Word(W(FW::paperh), p.PageHeight);
  if (p.MarginLeft != 1800) Word(W(FW::margl), p.MarginLeft);
  if (p.MarginRight != 1800) Word(W(FW::margr), p.MarginRight);
  if (p.MarginTop != 1440) Word(W(FW::margt), p.MarginTop);
  if (p.MarginBottom != 1440) Word(W(FW::margb), p.MarginBottom);
  if (p.Orientation == 1) Word(W(FW::lndscpsxn));
  // Off is said too: a new document starts with it on, so leaving the word out would turn it on.
  Word(W(FDoc.DefaultWidowControl ? FW::widowctrl : FW::nowidowctrl));
}

// Puts the reader into a known state and loads the same state into FCurrent and FPrevPar, so the
// first paragraph also needs just its differences. The words and the assignments have to change
// together.
void TRtfWriter::Body() {
  // What a reader holds after \plain\f\fs: the program defaults with the document's font, size
  // and language.
  FCurrent = ProgramDefaultCharAttrs();
  FCurrent[caFont] = FDoc.DefaultCharAttrs[caFont];
  FCurrent[caSize] = FDoc.DefaultCharAttrs[caSize];
  FCurrent[caLanguage] = FDoc.DefaultCharAttrs[caLanguage];
  FReaderWidowControl = FDoc.DefaultWidowControl ? 1 : 0;
  Word(W(FW::plain));
  Word(W(FW::f), FontNumber(FCurrent[caFont]));
  Word(W(FW::fs), FCurrent[caSize]);
  Word(W(FW::pard));
  FFreshPard = true;
  FPrevPar = ProgramDefaultParAttrs();

  FDoc.ForEachParagraphSpan(FOptions.WholeDocument ? nullptr : &FOptions.Range, [this](int32_t i, int32_t from, int32_t to) {
    // Nothing of it is in the range (a last paragraph without an end holds no position).
    if (from >= to) return;
    Paragraph(FDoc.GetParagraphs(i), from, to);
  });
}

void TRtfWriter::CharWord(int slot, int32_t v) {
  switch (slot) {
    case caFont: Word(W(FW::f), FontNumber(v)); break;
    case caSize: Word(W(FW::fs), v); break;
    case caBold: v ? Word(W(FW::b)) : Word(W(FW::b), 0); break;
    case caItalic: v ? Word(W(FW::i)) : Word(W(FW::i), 0); break;
    case caStrike: v ? Word(W(FW::strike)) : Word(W(FW::strike), 0); break;
    case caUnderline: Word(v ? W(FW::ul) : W(FW::ulnone)); break;
    case caColor: Word(W(FW::cf), v); break;
    case caScript:
      if (v == 0) Word(W(FW::nosupersub));
      else if (v == 1) Word(W(FW::super));
      else if (v == 2) Word(W(FW::sub));
      break;
    case caExpansion:
      // \expnd counts quarter points and \expndtw twentieths of a point, so 30 is written as 6 and
      // 30. The finer word comes second.
      Word(W(FW::expnd), static_cast<int64_t>(v) * 4 / 20);
      Word(W(FW::expndtw), v);
      break;
    case caVertOffset:
      if (v < 0) Word(W(FW::dn), -2 * static_cast<int64_t>(v));
      else Word(W(FW::up), 2 * static_cast<int64_t>(v));
      break;
    case caKerning: Word(W(FW::kerning), v); break;
    case caLanguage: Word(W(FW::lang), v); break;
    default: break;
  }
}

// Writes the slots that are set and differ from ref, which must be the state the reader holds
// before these words.
void TRtfWriter::ParDelta(const TParAttrs& a, const TParAttrs& ref, bool withStyle, const TTabManager& tabs) {
  auto differs = [&](int slot) { return a[slot] != NONE && a[slot] != ref[slot]; };
  if (differs(paFirstIndent)) Word(W(FW::fi), a[paFirstIndent]);
  if (differs(paLeftIndent)) Word(W(FW::li), a[paLeftIndent]);
  // \sl is read together with \slmult, so a change in either writes both where set.
  if (differs(paLineSpacing) || differs(paLineSpacingMult)) {
    if (a[paLineSpacing] != NONE) Word(W(FW::sl), a[paLineSpacing]);
    if (a[paLineSpacingMult] != NONE) Word(W(FW::slmult), a[paLineSpacingMult]);
  }
  if (differs(paRightIndent)) Word(W(FW::ri), a[paRightIndent]);
  if (differs(paAlignment)) {
    static constexpr FW kAlign[] = {FW::ql, FW::qc, FW::qr, FW::qj};
    if (a[paAlignment] >= 0 && a[paAlignment] <= 3) Word(W(kAlign[a[paAlignment]]));
  }
  // These three flags can be switched on here but not off; ParagraphStart writes \pard when one
  // has to go.
  if (differs(paKeepWithNext) && a[paKeepWithNext]) Word(W(FW::keepn));
  if (differs(paKeepIntact) && a[paKeepIntact]) Word(W(FW::keep));
  if (differs(paPageBreakBefore) && a[paPageBreakBefore]) Word(W(FW::pagebb));
  if (differs(paWidowControl)) {
    Word(W(FW::nowidctlpar));
    if (a[paWidowControl]) Word(W(FW::widctlpar));
  }
  if (differs(paSpaceBefore)) Word(W(FW::sb), a[paSpaceBefore]);
  if (differs(paSpaceAfter)) Word(W(FW::sa), a[paSpaceAfter]);
  if (withStyle && differs(paStyle)) Word(W(FW::s), a[paStyle]);
  // The whole table is written, not a difference, so the old stops must be gone already;
  // ParagraphStart resets with \pard when the table changes.
  if (differs(paTabTable) && tabs.IsTable(a[paTabTable])) {
    const TTabTable& table = tabs.GetTabTables(a[paTabTable]);
    for (const TTabStop stop : table.Stops()) {
      if (TabKind(stop) == tkBar) {
        Word(W(FW::tb), TabPosition(stop));
        continue;
      }
      // Alignment and leader words apply to the next \tx, so they must come before it. A left stop
      // without leader writes its position alone.
      if (TabKind(stop) == tkCenter) Word(W(FW::tqc));
      else if (TabKind(stop) == tkRight) Word(W(FW::tqr));
      else if (TabKind(stop) == tkDecimal) Word(W(FW::tqdec));
      if (TabLeader(stop) == tlDots) Word(W(FW::tldot));
      else if (TabLeader(stop) == tlHyphens) Word(W(FW::tlhyph));
      else if (TabLeader(stop) == tlUnderline) Word(W(FW::tlul));
      Word(W(FW::tx), TabPosition(stop));
    }
  }
}

void TRtfWriter::BulletGroups() {
  const int32_t symbol = FontNumber(FFonts && FFonts->SymbolIndex() >= 0 ? FFonts->SymbolIndex() : 0);
  const uint8_t bullet = 0xB7;
  Open();
  // \pntext holds the bullet as ordinary text for readers without paragraph numbering; those that
  // know the \pn group below skip it and draw the bullet themselves.
  Word(W(DW::pntext));
  Word(W(FW::f), symbol);
  PutChar(' ');
  Text(&bullet, 1);
  Word(W(FW::tab));
  Close();
  Open();
  Put("\\*", 2);
  Word(W(DW::pn));
  Word(W(FW::pnlvlblt));
  Word(W(FW::pnf), symbol);
  Open();
  Word(W(DW::pntxtb));
  PutChar(' ');
  Text(&bullet, 1);
  Close();
  Close();
}

// Writes the change from the previous paragraph, and nothing when both are equal. It either adds
// words to what is in force or resets with \pard and states the differences from the defaults. If
// four slots changed but one differs from the defaults, the reset is taken.
void TRtfWriter::ParagraphStart(const TParAttrs& attrs) {
  if (attrs == FPrevPar) return;
  const TParAttrs& defaults = ProgramDefaultParAttrs();
  int fromPrev = 0, fromDefaults = 0;
  for (int slot = 0; slot < paCount; ++slot) {
    fromPrev += attrs[slot] != FPrevPar[slot];
    fromDefaults += attrs[slot] != defaults[slot];
  }
  // A slot going from on to off needs the reset, as ParDelta has no word to turn it off. Tab stops
  // need it too, since they would add up across paragraphs.
  auto lost = [&](int slot) { return FPrevPar[slot] > 0 && attrs[slot] <= 0; };
  const bool pard = fromDefaults < fromPrev || lost(paBullet) || lost(paKeepWithNext) || lost(paKeepIntact) ||
                    lost(paPageBreakBefore) || attrs[paTabTable] != FPrevPar[paTabTable];
  if (pard && !FFreshPard) Word(W(FW::pard));
  ParDelta(attrs, pard ? defaults : FPrevPar, true, FDoc.TabManager);
  if (attrs[paBullet] > 0) BulletGroups();
  FPrevPar = attrs;
}

// The bounds count positions: one per text byte and one per positioned code, while attribute codes
// take none. Formatting is brought up to date first, then text, formatting changes and special
// codes are written in order.
void TRtfWriter::Paragraph(const TParagraph& par, int32_t from, int32_t to) {
  ParagraphStart(par.Attrs);
  const uint8_t* data = par.Content.Data();
  const size_t length = par.Content.Length();

  const TCharAttrs start = AttrsAtItem(data, length, static_cast<size_t>(from));
  for (int slot = 0; slot < caCount; ++slot)
    if (start[slot] != FCurrent[slot]) {
      CharWord(slot, start[slot]);
      FCurrent[slot] = start[slot];
    }

  TContentWalker w(data, length);
  TContentItem it;
  int32_t pos = 0;
  bool groupOpen = false;
  bool paragraphEnded = false;
  TCharAttrs saved;
  // Skip to the item at `from` (its leading attribute codes are already applied).
  while (pos < from) {
    if (!w.Next(it)) break;
    if (it.IsCode) {
      if (IsPositionedCode(it.Code.Code)) ++pos;
      continue;
    }
    const auto take = static_cast<int32_t>(std::min<size_t>(it.Size, static_cast<size_t>(from - pos)));
    pos += take;
    if (static_cast<size_t>(take) < it.Size) {
      // Write the rest of a run cut by the start position.
      const int32_t rest = std::min<int32_t>(static_cast<int32_t>(it.Size) - take, to - pos);
      BodyText(data + it.Offset + take, static_cast<size_t>(rest));
      pos += rest;
    }
  }
  while (pos < to) {
    TContentWalker before = w;
    if (!w.Next(it)) break;
    if (!it.IsCode) {
      const size_t n = std::min(it.Size, static_cast<size_t>(to - pos));
      BodyText(data + it.Offset, n);
      pos += static_cast<int32_t>(n);
      continue;
    }
    const TFormatCode& code = it.Code;
    if (IsAttrCode(code.Code)) {
      // Goes back one item so that TakeCluster sees this code too. Neighbouring codes merge into
      // one target, so changes that cancel out before any text leave no trace.
      w = before;
      TCharAttrs target = FCurrent;
      uint32_t slots = 0;
      TakeCluster(w, target, slots);
      auto changes = [&] {
        uint32_t bits = 0;
        for (int slot = 0; slot < caCount; ++slot)
          if (target[slot] != FCurrent[slot]) bits |= 1u << slot;
        return bits;
      };
      // Codes that change nothing are not written and do not end a group.
      if (changes() == 0) continue;
      if (groupOpen) {
        Close();
        // The closing brace returns the reader to the formatting saved at the opening. That may
        // already be the target: after a bold word in plain text no \b0 is needed.
        FCurrent = saved;
        groupOpen = false;
        if (changes() == 0) continue;
      }
      const uint32_t changed = changes();
      // Is the run reverted exactly at the next change?
      bool group = false;
      // Looks ahead with a copy of the walker, so w stays put. If the next real change brings back
      // FCurrent, the formatting before this run, braces can restore it without further words.
      TContentWalker look = w;
      TContentItem next;
      int32_t p = pos;
      while (p < to && look.Next(next)) {
        if (!IsPositioned(next)) {
          TCharAttrs after = target;
          uint32_t restoreSlots = 1u << next.Code.Code;
          after[next.Code.Code] = next.Code.Value;
          TakeCluster(look, after, restoreSlots);
          if (after == target) continue;
          group = after == FCurrent;
          break;
        }
        if (!next.IsCode) {
          p += static_cast<int32_t>(next.Size);
        } else {
          if (next.Code.Code == fcSpecial && next.Code.Value == skParagraphEnd) break;
          ++p;
        }
      }
      if (group) {
        // Must be taken before FCurrent moves to the target below, as it is what the closing brace
        // restores.
        saved = FCurrent;
        Open();
        groupOpen = true;
      }
      for (int slot = 0; slot < caCount; ++slot)
        if (changed & (1u << slot)) CharWord(slot, target[slot]);
      FCurrent = target;
      continue;
    }
    ++pos;
    if (code.Code == fcSpecial) {
      switch (code.Value & 0xFF) {
        case skParagraphEnd:
          if (FOptions.SuperCompact) {
            // A backslash followed by a line end means the same as \par to RTF readers and is
            // shorter.
            Put("\\\r", 2);
            FDelimiterPending = false;
          } else {
            Word(W(FW::par));
          }
          paragraphEnded = true;
          break;
        case skLineBreak: Word(W(FW::line)); break;
        case skPageBreak: Word(W(FW::page)); break;
        case skTab: Word(W(FW::tab)); break;
        // Symbol escapes end by themselves. A flag left set by an earlier word would make the next
        // text write a space that the reader takes as part of the text.
        case skNonbreakingSpace: Put("\\~", 2); FDelimiterPending = false; break;
        case skNonbreakingHyphen: Put("\\_", 2); FDelimiterPending = false; break;
        case skOptionalHyphen: Put("\\-", 2); FDelimiterPending = false; break;
        case skLongDash: Word(W(FW::emdash)); break;
        case skShortDash: Word(W(FW::endash)); break;
        default: break;
      }
    }
    if (code.Code == fcPicture || code.Code == fcObject) {
      if (const TEmbeddedData* e = FDoc.EmbeddedAt(static_cast<TObjectId>(code.Value))) EmbeddedGroup(*e);
    }
  }
  if (groupOpen) {
    Close();
    FCurrent = saved;
  }
  FFreshPard = false;
  // The mirror goes back to the document's setting after a paragraph end, so the next paragraph
  // states its widow control again when it differs from that setting.
  if (paragraphEnded) FPrevPar[paWidowControl] = FReaderWidowControl;
  if (!FOptions.SuperCompact) {
    Put("\r\n", 2);
    FDelimiterPending = false;
  }
}

void TRtfWriter::HexData(const std::vector<uint8_t>& bytes) {
  // Lines of 128 hex digits.
  char line[130];
  size_t n = 0;
  for (const uint8_t b : bytes) {
    line[n++] = kHex[b >> 4];
    line[n++] = kHex[b & 15];
    if (n == 128) {
      line[n++] = '\r';
      line[n++] = '\n';
      Put(line, n);
      n = 0;
    }
  }
  Put(line, n);
  FDelimiterPending = false;
}

void TRtfWriter::PictureGroup(const TEmbeddedData& e) {
  Open();
  Word(W(DW::pict));
  switch (e.PictureKind) {
    case pkEmf: Word(W(VW::emfblip)); break;
    case pkWmf: Word(W(VW::wmetafile), e.MappingMode); break;
    case pkJpeg: Word(W(VW::jpegblip)); break;
    case pkDib: Word(W(VW::dibitmap), 0); break;
    default: Word(W(VW::pngblip)); break;
  }
  Word(W(VW::picw), e.Width);
  Word(W(VW::pich), e.Height);
  Word(W(VW::picwgoal), e.GoalWidth);
  Word(W(VW::pichgoal), e.GoalHeight);
  if (e.ScaleX != 100) Word(W(VW::picscalex), e.ScaleX);
  if (e.ScaleY != 100) Word(W(VW::picscaley), e.ScaleY);
  // The line end separates the last number from the hex digits; without it \pichgoal300 followed
  // by 89 would be read as 30089.
  Put("\r\n", 2);
  FDelimiterPending = false;
  std::vector<uint8_t> scratch;
  HexData(PictureBytes(e, scratch));
  Close();
}

// A picture is written as a bare \pict group. An object adds its kind, names and data, and a
// \result group with the picture for readers that cannot use the object.
void TRtfWriter::EmbeddedGroup(const TEmbeddedData& e) {
  if (!e.IsObject) {
    PictureGroup(e);
    return;
  }
  static constexpr VW kKinds[] = {VW::objemb, VW::objlink, VW::objautlink, VW::objsub,
                                  VW::objpub, VW::objicemb, VW::objhtml, VW::objocx};
  Open();
  Word(W(DW::object));
  // Kinds 1 to 8 index the table from 0, so 2 gives \objlink; a value outside that range is
  // written as \objemb.
  Word(W(kKinds[e.ObjectKind >= 1 && e.ObjectKind <= 8 ? e.ObjectKind - 1 : 0]));
  Word(W(VW::objw), e.ObjectWidth);
  Word(W(VW::objh), e.ObjectHeight);
  StringGroup(W(DW::objclass), e.ObjectClass, true);
  StringGroup(W(DW::objname), e.ObjectName, true);
  if (!e.ObjectData.empty()) {
    Open();
    Put("\\*", 2);
    Word(W(DW::objdata));
    Put("\r\n", 2);
    FDelimiterPending = false;
    HexData(e.ObjectData);
    Close();
  }
  Open();
  Word(W(DW::result));
  PictureGroup(e);
  Close();
  Close();
}

// Returns 0 on success and 2 on an exception, with its text in errorText when a string is given.
// Bytes already flushed stay in the sink, so a failed call can leave partial output.
int WriteRTF(const TDocument& document, const TRtfWriteOptions& options, IRtfSink& sink, std::string* errorText) {
  try {
    TRtfWriter writer(document, options, sink);
    writer.Write();
    return 0;
  } catch (const std::exception& e) {
    if (errorText) *errorText = e.what();
    return 2;
  }
}

}  // namespace qm
