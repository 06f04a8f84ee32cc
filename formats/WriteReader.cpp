/*
 * Turns the bytes of a Windows Write file into paragraphs, text codes and pictures in a document
 * the caller supplies. The header comes first because it fixes the page numbers, then the font
 * table because character properties index it, and then one loop walks the text to its end. Two
 * run cursors, one for character and one for paragraph pages, move forward with that position and
 * supply the property bytes that become the current attributes. Damage is reported by throwing,
 * while content left out only sets the data loss flag.
 */
#include "formats/WriteReader.h"

#include "formats/PictureConvert.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <new>
#include <string_view>

#include "base/Errors.h"
#include "base/ResConst.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"
#include "engine/TabTable.h"
#include "formats/DocFormats.h"
#include "formats/ReaderCommon.h"
#include "services/Attrs.h"
#include "services/FontManager.h"

namespace qm {

namespace {

constexpr uint64_t kPage = 128;
constexpr size_t kChpSize = 6;
constexpr size_t kPapSize = 78;
constexpr uint32_t kMaxFods = (kPage - 1 - 4) / 6;  // 20 FODs fit before the count byte
constexpr size_t kMaxFonts = 512;                    // a character property addresses 9 bits
constexpr size_t kMaxFontName = 32;
constexpr int32_t kMaxTwips = 31680;
constexpr int32_t kTwipsPerPixel = 15;  // 96 pixels an inch

// A stored property overwrites a prefix of these bytes, so a two-byte one still takes size 24 from
// byte 2.
constexpr std::array<uint8_t, kChpSize> kDefaultChp{1, 0, 24, 0, 0, 0};
constexpr std::array<uint8_t, kPapSize> MakeDefaultPap() {
  std::array<uint8_t, kPapSize> p{};
  p[0] = 61;
  p[2] = 30;
  p[10] = 240;
  return p;
}
constexpr std::array<uint8_t, kPapSize> kDefaultPap = MakeDefaultPap();

// Either of the two bits marks a running head. Run tests the picture bit first, so that one wins
// when both kinds are set.
constexpr uint8_t kRhcRunningHead = 0x06;
constexpr uint8_t kRhcPicture = 0x10;
constexpr unsigned kMmBitmap = 0xE3;
constexpr unsigned kMmOle = 0xE4;

[[noreturn]] void Damaged(std::string_view what) {
  throw EQuillmar("Damaged Windows Write file: " + std::string(what));
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}


// The runs of one kind of property page (FKP): each FOD gives the end of a run and its property.
class TFkpRuns {
public:
  TFkpRuns(std::span<const uint8_t> data, uint64_t firstPage, uint64_t endPage, std::string_view kind)
      : FData(data), FPage(firstPage), FEndPage(endPage), FKind(kind) {}

  // Moves on to the run that holds fc (runs are asked for in order). Past the last FOD the
  // default properties run to the end.
  void Seek(uint64_t fc) {
    while (fc >= FLim) Next();
  }
  // Greater than the offset last passed to Seek, which is what lets Run advance whenever it jumps
  // to this limit.
  uint64_t Lim() const { return FLim; }
  // The property bytes of the current run; empty for the defaults.
  std::span<const uint8_t> Prop() const { return FProp; }

private:
  // Loads the next FOD, stepping over pages whose count is zero. FLim rises on each call, or
  // becomes the largest value once the pages or the data run out, so the loop in Seek must end.
  void Next() {
    while (FFod >= FCount) {
      if (FLoaded) ++FPage;
      FLoaded = true;
      FFod = 0;
      FCount = 0;
      if (FPage >= FEndPage || (FPage + 1) * kPage > FData.size()) {
        FLim = std::numeric_limits<uint64_t>::max();
        FProp = {};
        return;
      }
      FCount = FData[FPage * kPage + kPage - 1];
      if (FCount > kMaxFods) Damaged(std::string(FKind) + " property page holds too many runs");
    }
    const uint8_t* page = FData.data() + FPage * kPage;
    // After 4 leading bytes come the 6-byte FODs: 4 bytes of end offset, 2 of property offset, low
    // byte first.
    const uint8_t* fod = page + 4 + 6 * FFod++;
    const uint64_t lim = fod[0] | uint32_t{fod[1]} << 8 | uint32_t{fod[2]} << 16 | uint32_t{fod[3]} << 24;
    const unsigned bfprop = fod[4] | unsigned{fod[5]} << 8;
    if (lim <= FLim) Damaged(std::string(FKind) + " runs do not advance");
    FLim = lim;
    if (bfprop == 0xFFFF) {
      FProp = {};
      return;
    }
    // The property offset counts from byte 4 of the page and leads to a length byte. With bfprop
    // 100 the length is at 104 and at most 22 bytes may follow, up to byte 126, because byte 127
    // holds the count.
    const uint64_t at = 4 + uint64_t{bfprop};
    if (at >= kPage - 1 || at + 1 + page[at] > kPage - 1) Damaged(std::string(FKind) + " property outside its page");
    FProp = std::span<const uint8_t>(page + at + 1, page[at]);
  }

  std::span<const uint8_t> FData;
  uint64_t FPage;
  uint64_t FEndPage;
  std::string_view FKind;
  bool FLoaded = false;
  uint32_t FFod = 0, FCount = 0;
  uint64_t FLim = kPage;  // text starts at page 1
  std::span<const uint8_t> FProp;
};

class TParser {
public:
  TParser(std::span<const uint8_t> data, TDocument& doc, TWriteReadResult& result, const TDocument* tmpl)
      : D(data), Doc(doc), R(result), Defaults(TemplateTextDefaults(tmpl, TFontManager::Instance(), doc)) {}

  void Run();

private:
  // Does no bounds check: the caller makes sure that at + 1 lies inside D.
  unsigned U16(uint64_t at) const { return D[at] | unsigned{D[at + 1]} << 8; }
  uint32_t U32(uint64_t at) const { return U16(at) | uint32_t{U16(at + 2)} << 16; }

  void ReadHeader();
  void ReadFontTable();
  void TakeChp(std::span<const uint8_t> prop);
  void TakePap(std::span<const uint8_t> prop);
  void ShowAttrs();
  void EndParagraph();
  bool Picture(uint64_t at, uint64_t lim);
  void AppendSpecial(uint8_t kind);

  std::span<const uint8_t> D;
  TDocument& Doc;
  TWriteReadResult& R;
  uint64_t FcMac = 0;
  uint64_t PnChar = 0, PnPara = 0, PnParaEnd = 0, PnFfntb = 0, PnMac = 0;
  TCharAttrs Attrs;   // of the current character run
  TCharAttrs Shown;   // in force at the end of the current paragraph's content
  TParAttrs ParAttrs;  // of the current paragraph run
  uint8_t Rhc = 0;
  TTextDefaults Defaults;  // what the file's properties overlay
};

void TParser::ReadHeader() {
  if (D.size() < kPage) Damaged("shorter than its header");
  const unsigned ident = U16(0);
  if ((ident != 0xBE31 && ident != 0xBE32) || U16(4) != 0xAB00)
    throw EQuillmar("Not a Windows Write document");
  PnMac = U16(96);
  if (PnMac == 0) throw EQuillmar("An MS-DOS Word document, not a Windows Write document: it cannot be opened");
  FcMac = U32(14);
  if (FcMac < kPage || FcMac > D.size()) Damaged("the text ends outside the file");
  // Rounded up to the first page after the text: FcMac 300 gives (300 + 127) / 128 = 3, which is
  // byte 384.
  PnChar = (FcMac + kPage - 1) / kPage;
  PnPara = U16(18);
  if (PnPara < PnChar) Damaged("the paragraph pages start inside the text");
  // The paragraph pages end where the next part of the file starts.
  const uint64_t pnFntb = U16(20);
  PnParaEnd = pnFntb > PnPara && pnFntb <= PnMac ? pnFntb : PnMac;
  PnFfntb = U16(28);
}

void TParser::ReadFontTable() {
  // A missing or cut-off table is no error. Fonts stays empty or short, and TakeChp keeps the
  // default font for numbers beyond it.
  if (PnFfntb >= PnMac) return;
  TFontManager* fonts = TFontManager::Instance();
  uint64_t p = PnFfntb * kPage;
  if (p + 2 > D.size()) return;
  p += 2;  // the count is not needed: a zero size ends the table
  while (R.Fonts.size() < kMaxFonts && p + 2 <= D.size()) {
    const unsigned cb = U16(p);
    if (cb == 0) break;
    // This size sends the reader to the next page: from p = 390 it goes on at (3 + 1) * 128 = 512.
    if (cb == 0xFFFF) {
      p = (p / kPage + 1) * kPage;
      continue;
    }
    if (p + 3 > D.size()) break;
    const uint8_t ffid = D[p + 2];
    // cb counts the ffid byte and the name together. The name ends at the entry's end, the data's
    // end, 32 bytes or a zero byte, whichever comes first.
    const uint64_t nameEnd = std::min<uint64_t>({p + 2 + cb, D.size(), p + 3 + kMaxFontName});
    std::string name;
    for (uint64_t i = p + 3; i < nameEnd && D[i] != 0; ++i) name.push_back(static_cast<char>(D[i]));
    int32_t id = ProgramDefaultCharAttrs()[caFont];
    if (fonts && !name.empty()) id = fonts->RegisterFont(name, fonts->DefaultCharSet(), true, int32_t{ffid} << 4);
    // Pushed even for an empty name, so that each index still matches the font number in the
    // character properties.
    R.Fonts.push_back(id);
    p += uint64_t{cb} + 2;
  }
}

void TParser::TakeChp(std::span<const uint8_t> prop) {
  std::array<uint8_t, kChpSize> chp = kDefaultChp;
  std::copy_n(prop.begin(), std::min(prop.size(), chp.size()), chp.begin());
  Attrs = Defaults.Chars;
  // The font number is split: six bits above bold and italic in byte 1, three more in byte 4.
  // Bytes 0x0D and 1 give 3 | 1 << 6 = 67, with bold set.
  const size_t ftc = static_cast<size_t>((chp[1] & 0xFC) >> 2 | (chp[4] & 7) << 6);
  if (ftc < R.Fonts.size()) Attrs[caFont] = R.Fonts[ftc];
  Attrs[caSize] = Clamp(chp[2], 2, 3276);
  Attrs[caBold] = chp[1] & 1;
  Attrs[caItalic] = (chp[1] >> 1) & 1;
  Attrs[caUnderline] = chp[3] & 1;
  const auto pos = static_cast<int8_t>(chp[5]);
  Attrs[caScript] = pos > 0 ? 1 : pos < 0 ? 2 : 0;
}

void TParser::TakePap(std::span<const uint8_t> prop) {
  std::array<uint8_t, kPapSize> pap = kDefaultPap;
  std::copy_n(prop.begin(), std::min(prop.size(), pap.size()), pap.begin());
  auto s16 = [&](size_t at) { return static_cast<int16_t>(pap[at] | pap[at + 1] << 8); };
  ParAttrs = Defaults.Pars;
  ParAttrs[paAlignment] = pap[1] & 3;
  ParAttrs[paRightIndent] = Clamp(s16(4), -kMaxTwips, kMaxTwips);
  ParAttrs[paLeftIndent] = Clamp(s16(6), -kMaxTwips, kMaxTwips);
  ParAttrs[paFirstIndent] = Clamp(s16(8), -kMaxTwips, kMaxTwips);
  ParAttrs[paLineSpacingMult] = 1;
  ParAttrs[paLineSpacing] = Clamp(s16(10), 0, kMaxTwips);
  RepairLineSpacing(ParAttrs);
  Rhc = pap[16];
  TTabTable tabs;
  for (size_t i = 0; i < 14; ++i) {
    // Fourteen 4-byte entries from byte 22 fill the 78 bytes exactly; a zero position ends the
    // list early.
    const size_t at = 22 + 4 * i;
    const int32_t position = pap[at] | pap[at + 1] << 8;
    if (position == 0) break;
    tabs.Add(PackTab(position, (pap[at + 2] & 7) != 0 ? tkDecimal : tkLeft, tlNone));
  }
  tabs.Sort();
  ParAttrs[paTabTable] = Doc.TabManager.Register(tabs);
}

// Codes for the attributes that differ from those in force in the paragraph.
void TParser::ShowAttrs() { AppendAttrChanges(Doc.LastParagraph(), Attrs, Shown); }

void TParser::AppendSpecial(uint8_t kind) {
  ShowAttrs();
  AppendSpecialChar(Doc.LastParagraph(), kind);
}

void TParser::EndParagraph() {
  TParagraph& old = Doc.LastParagraph();
  R.CharCount += old.Length();
  AppendSpecial(skParagraphEnd);
  old.Attrs = ParAttrs;
  Doc.AppendParagraph(&old);
  // The next paragraph's codes are worked out from the program defaults again, so attributes that
  // carry on across the break are written anew.
  Shown = ProgramDefaultCharAttrs();
}

// False when the picture is not kept.
bool TParser::Picture(uint64_t at, uint64_t lim) {
  // The header must be inside the data before its size field is read. The sums are 64-bit, so
  // adding a 32-bit size cannot wrap past the checks below.
  if (at + 40 > D.size()) Damaged("picture header outside the file");
  const unsigned mm = U16(at);
  const uint64_t cbSize = U32(at + 32);
  if (at + 40 + cbSize > D.size()) Damaged("picture data past the end of the file");
  if (at + 40 + cbSize > lim) Damaged("picture data past its paragraph");
  if (mm == kMmOle) {
    R.DataLoss = true;
    return false;
  }
  auto s16 = [&](uint64_t off) { return static_cast<int16_t>(U16(at + off)); };
  const std::span<const uint8_t> bits = D.subspan(static_cast<size_t>(at + 40), static_cast<size_t>(cbSize));
  TEmbeddedData e;
  // Any other value of mm that gets here is read as a metafile, its low four bits giving the
  // mapping mode.
  if (mm == kMmBitmap) {
    e.PictureKind = pkDib;
    e.Width = s16(18);
    e.Height = s16(20);
    e.PictureData = DibFromDdb(bits, e.Width, e.Height, D[at + 25], D[at + 24], s16(22));
  } else {
    e.PictureKind = pkWmf;
    e.MappingMode = static_cast<int32_t>(mm & 0x0F);
    e.Width = s16(2);
    e.Height = s16(4);
    e.PictureData.assign(bits.begin(), bits.end());
  }
  if (e.PictureData.empty()) {
    R.DataLoss = true;
    return false;
  }
  e.GoalWidth = Clamp(s16(10), 0, kMaxTwips);
  e.GoalHeight = Clamp(s16(12), 0, kMaxTwips);
  // A bitmap without a goal size gets one from its pixels: 200 wide gives 200 * 15 = 3000 twips. A
  // metafile keeps its zero.
  if (mm == kMmBitmap && e.GoalWidth == 0) e.GoalWidth = Clamp(int64_t{e.Width} * kTwipsPerPixel, 0, kMaxTwips);
  if (mm == kMmBitmap && e.GoalHeight == 0) e.GoalHeight = Clamp(int64_t{e.Height} * kTwipsPerPixel, 0, kMaxTwips);
  const int32_t mx = s16(36), my = s16(38);
  // 1000 becomes 100, while 5 would become 0 and is raised to 1. Zero and negative values count as
  // 100.
  e.ScaleX = mx > 0 ? Clamp(mx / 10, 1, 1000) : 100;
  e.ScaleY = my > 0 ? Clamp(my / 10, 1, 1000) : 100;
  ShowAttrs();
  if (!AppendPicture(Doc, Doc.LastParagraph(), std::move(e))) R.DataLoss = true;
  return true;
}

void TParser::Run() {
  ReadHeader();
  ReadFontTable();
  TFkpRuns chars(D, PnChar, PnPara, "character");
  TFkpRuns pars(D, PnPara, PnParaEnd, "paragraph");
  const uint8_t* lastChp = nullptr;
  bool lastChpSet = false;
  auto seekChars = [&](uint64_t fc) {
    chars.Seek(fc);
    // Runs are compared by their bytes: equal offsets on two pages are two properties.
    const uint8_t* chp = chars.Prop().empty() ? nullptr : chars.Prop().data();
    if (!lastChpSet || chp != lastChp) TakeChp(chars.Prop());
    lastChp = chp;
    lastChpSet = true;
  };
  TakePap({});
  TakeChp({});
  Shown = ProgramDefaultCharAttrs();
  uint64_t pos = kPage;
  bool parStart = true;
  while (pos < FcMac) {
    if (parStart) {
      // Looked up only at a paragraph's start, so the run holding its first byte sets the
      // attributes of the whole paragraph.
      pars.Seek(pos);
      TakePap(pars.Prop());
      // Running heads are skipped; a picture paragraph becomes a picture of its own.
      while ((Rhc & (kRhcRunningHead | kRhcPicture)) != 0 && pos < FcMac) {
        const uint64_t lim = std::min(pars.Lim(), FcMac);
        if (Rhc & kRhcPicture) {
          if (Picture(pos, lim)) EndParagraph();
        } else {
          for (uint64_t i = pos; i < lim && !R.DataLoss; ++i)
            if (D[i] >= 32) R.DataLoss = true;  // the model has no place for its text
        }
        pos = lim;
        if (pos >= FcMac) break;
        pars.Seek(pos);
        TakePap(pars.Prop());
      }
      if (pos >= FcMac) break;
      seekChars(pos);
      ShowAttrs();
      parStart = false;
    }
    seekChars(pos);
    const uint8_t b = D[pos];
    if (b == '\r') {
      EndParagraph();
      // CR LF makes one break, but the LF is taken along only when it lies before FcMac.
      pos += pos + 1 < FcMac && D[pos + 1] == '\n' ? 2 : 1;
      parStart = true;
    } else if (b == '\t') {
      AppendSpecial(skTab);
      ++pos;
    } else if (b == 0x0C) {
      AppendSpecial(skPageBreak);
      ++pos;
    } else if (b < 32) {
      ++pos;
    } else {
      // The stretch stops at a control byte or where the character run ends, so one set of
      // attributes covers it. It holds at least one byte, since D[pos] is 32 or more.
      const uint64_t end = std::min(chars.Lim(), FcMac);
      uint64_t stop = pos;
      while (stop < end && D[stop] >= 32) ++stop;
      ShowAttrs();
      TParagraph& par = Doc.LastParagraph();
      par.Content.Append(D.data() + pos, static_cast<size_t>(stop - pos));
      par.PlainText.Append(D.data() + pos, static_cast<size_t>(stop - pos));
      pos = stop;
    }
  }
  // Text after the last CR never reaches EndParagraph, so its paragraph gets the attributes here.
  Doc.LastParagraph().Attrs = ParAttrs;
  // A CR at the very end leaves an empty paragraph behind. With a view it is removed, unless it is
  // the only one.
  if (Doc.StateFlag(dsHasView) && Doc.ParagraphCount() >= 2 && Doc.LastParagraph().Length() == 0)
    Doc.DeleteParagraph(Doc.ParagraphCount() - 1);
  for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) Doc.GetParagraphs(i).ContentChanged();
}

}  // namespace

TWriteReader::TWriteReader(std::span<const uint8_t> data, TWriteReadOptions options)
    : FData(data), FOptions(std::move(options)) {}

bool TWriteReader::Read(TDocument& document) {
  // Clears what an earlier call left. The parser fills this same object as it goes, so counts and
  // fonts gathered before a failure remain readable.
  FResult = TWriteReadResult();
  FResult.Ok = RunReader(
      [&] {
        if (FData.size() > kMaxWriteFileSize) throw EQuillmar("The file is too large for a Windows Write document");
        TParser parser(FData, document, FResult, FOptions.Template);
        parser.Run();
      },
      FOptions.FileName, FResult.ErrorMessage);
  return FResult.Ok;
}

}  // namespace qm
