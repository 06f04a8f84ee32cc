#include "formats/WordReader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"
#include "engine/TabTable.h"
#include "formats/CompoundFile.h"
#include "formats/DocFormats.h"
#include "formats/ReaderCommon.h"
#include "formats/RtfReader.h"
#include "platform/CodePages.h"
#include "platform/LocaleInfo.h"
#include "services/Attrs.h"
#include "services/FontManager.h"

namespace qm {

namespace {

constexpr uint64_t kFkpSize = 512;
constexpr uint32_t kMaxTwips = 31680;
constexpr size_t kMaxFonts = 32767;
constexpr size_t kMaxStyles = 4095;
constexpr uint64_t kMaxChars = uint64_t{256} << 20;
constexpr size_t kMaxFieldDepth = 1024;

[[noreturn]] void Damaged(std::string_view what) { throw EQuillmar("Damaged MS Word document: " + std::string(what)); }

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); }

// Bounds-checked little-endian reads; a read outside the data is a damaged file.
struct TBytes {
  std::span<const uint8_t> D;
  std::string_view Name;
  bool Has(uint64_t at, uint64_t n) const { return at <= D.size() && n <= D.size() - at; }
  void Need(uint64_t at, uint64_t n) const {
    if (!Has(at, n)) Damaged(std::string(Name) + " is too short");
  }
  uint8_t U8(uint64_t at) const { Need(at, 1); return D[at]; }
  uint32_t U16(uint64_t at) const { Need(at, 2); return D[at] | uint32_t{D[at + 1]} << 8; }
  uint32_t U32(uint64_t at) const { Need(at, 4); return U16(at) | U16(at + 2) << 16; }
  std::span<const uint8_t> Sub(uint64_t at, uint64_t n) const {
    Need(at, n);
    return D.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
  }
};

uint32_t Le16(std::span<const uint8_t> s, size_t at) { return at + 2 <= s.size() ? s[at] | uint32_t{s[at + 1]} << 8 : 0; }
uint32_t Le32(std::span<const uint8_t> s, size_t at) { return Le16(s, at) | Le16(s, at + 2) << 16; }

// The properties the reader takes, under one name for both versions' sprms.
enum TOp {
  opNone, opIlfo, opStyle, opAlign, opKeep, opKeepNext, opPageBreak, opBullet, opTabs, opRight, opLeft, opFirst,
  opLine, opBefore, opAfter, opTabsTol, opInTable, opTtp, opWidow,
  opDeleted, opData, opOle, opPicLoc, opObjLoc, opBold, opItalic, opStrike, opFont, opUnderline, opExpand,
  opLang, opColor, opSize, opPos, opScript, opKern, opSpecial, opObject,
  opBreak, opOrient, opPageW, opPageH, opMarL, opMarR, opMarT, opMarB
};

TOp OpOf(uint32_t sprm, bool w97) {
  if (!w97) {
    switch (sprm) {
      case 2: return opStyle; case 5: return opAlign; case 7: return opKeep; case 8: return opKeepNext;
      case 9: return opPageBreak; case 13: return opBullet; case 15: return opTabs; case 16: return opRight;
      case 17: return opLeft; case 19: return opFirst; case 20: return opLine; case 21: return opBefore;
      case 22: return opAfter; case 23: return opTabsTol; case 24: return opInTable; case 25: return opTtp;
      case 51: return opWidow; case 65: return opDeleted; case 68: return opPicLoc; case 71: return opData;
      case 75: return opOle; case 85: return opBold; case 86: return opItalic; case 87: return opStrike;
      case 93: return opFont; case 94: return opUnderline; case 96: return opExpand; case 97: return opLang;
      case 98: return opColor; case 99: return opSize; case 101: return opPos; case 104: return opScript;
      case 107: return opKern; case 117: return opSpecial; case 118: return opObject;
      case 142: return opBreak; case 162: return opOrient; case 164: return opPageW; case 165: return opPageH; case 166: return opMarL;
      case 167: return opMarR; case 168: return opMarT; case 169: return opMarB;
      default: return opNone;
    }
  }
  switch (sprm) {
    case 0x460B: return opIlfo; case 0x4600: return opStyle; case 0x2403: return opAlign; case 0x2405: return opKeep;
    case 0x2406: return opKeepNext; case 0x2407: return opPageBreak; case 0x260A: return opBullet;
    case 0xC60D: return opTabs; case 0x840E: return opRight; case 0x840F: return opLeft; case 0x8411: return opFirst;
    case 0x6412: return opLine; case 0xA413: return opBefore; case 0xA414: return opAfter;
    case 0xC615: return opTabsTol; case 0x2416: return opInTable; case 0x2417: return opTtp;
    case 0x2431: return opWidow; case 0x0800: return opDeleted; case 0x0806: return opData;
    case 0x080A: return opOle; case 0x6A03: return opPicLoc; case 0x680E: return opObjLoc;
    case 0x0835: return opBold; case 0x0836: return opItalic; case 0x0837: return opStrike;
    case 0x4A4F: return opFont; case 0x2A3E: return opUnderline; case 0x8840: return opExpand;
    case 0x486D: return opLang; case 0x2A42: return opColor; case 0x4A43: return opSize; case 0x4845: return opPos;
    case 0x2A48: return opScript; case 0x484B: return opKern; case 0x0855: return opSpecial;
    case 0x0856: return opObject; case 0x3009: return opBreak; case 0x301D: return opOrient; case 0xB01F: return opPageW;
    case 0xB020: return opPageH; case 0xB021: return opMarL; case 0xB022: return opMarR;
    case 0x9023: return opMarT; case 0x9024: return opMarB;
    default: return opNone;
  }
}

// Operand sizes of the Word 6 sprms (0 none or unused, 255 a length byte follows).
constexpr std::array<uint8_t, 256> MakeWord6SprmSizes() {
  std::array<uint8_t, 256> s{};
  auto set = [&](int from, int to, uint8_t n) {
    for (int i = from; i <= to; ++i) s[static_cast<size_t>(i)] = n;
  };
  set(2, 2, 2); set(3, 3, 255); set(4, 11, 1); set(12, 12, 255); set(13, 14, 1); set(15, 15, 255);
  set(16, 19, 2); set(20, 20, 4); set(21, 22, 2); set(23, 23, 255); set(24, 25, 1); set(26, 28, 2);
  set(29, 29, 1); set(30, 36, 2); set(37, 37, 1); set(38, 43, 2); set(44, 44, 1); set(45, 49, 2);
  set(50, 51, 1); set(52, 52, 255);
  set(65, 67, 1); set(68, 68, 255); set(69, 69, 2); set(70, 70, 4); set(71, 71, 1); set(72, 72, 2);
  set(73, 73, 3); set(74, 74, 255); set(75, 75, 1); set(80, 80, 2); set(81, 82, 255);
  set(85, 92, 1); set(93, 93, 2); set(94, 94, 1); set(95, 95, 3); set(96, 97, 2); set(98, 98, 1);
  set(99, 99, 2); set(100, 100, 1); set(101, 101, 2); set(102, 102, 1); set(103, 103, 255);
  set(104, 104, 1); set(105, 106, 255); set(107, 107, 2); set(108, 108, 255); set(109, 110, 2);
  set(117, 119, 1); set(120, 120, 255); set(121, 124, 2);
  set(131, 132, 1); set(133, 133, 255); set(136, 137, 3); set(138, 139, 1); set(140, 141, 2);
  set(142, 143, 1); set(144, 145, 2); set(146, 147, 1); set(148, 149, 2); set(150, 153, 1);
  set(154, 157, 2); set(158, 159, 1); set(160, 161, 2); set(162, 163, 1); set(164, 171, 2);
  set(182, 184, 2); set(185, 186, 1); set(187, 187, 12); set(189, 189, 2); set(191, 191, 255);
  set(192, 192, 4); set(193, 193, 5); set(194, 194, 4); set(195, 195, 2); set(196, 196, 4);
  set(197, 198, 2); set(199, 199, 5); set(200, 200, 4);
  return s;
}
constexpr std::array<uint8_t, 256> kWord6SprmSizes = MakeWord6SprmSizes();

// Calls f(sprm, operand) for each sprm of a grpprl; a sprm cut short ends the list.
void ForEachSprm(std::span<const uint8_t> g, bool w97, const std::function<void(uint32_t, std::span<const uint8_t>)>& f) {
  size_t p = 0;
  const size_t idLen = w97 ? 2 : 1;
  while (p + idLen <= g.size()) {
    const uint32_t sprm = w97 ? Le16(g, p) : g[p];
    p += idLen;
    uint64_t len = 0;
    size_t opAt = p;
    const bool tabsTol = w97 ? sprm == 0xC615 : sprm == 23;
    const bool defTable = w97 ? (sprm == 0xD608 || sprm == 0xD606) : (sprm == 188 || sprm == 190);
    if (defTable) {
      if (p + 2 > g.size()) return;
      len = Le16(g, p);
      len = len > 0 ? len + 1 : 2;  // the count includes itself less one
    } else if (w97) {
      switch (sprm >> 13) {
        case 0: case 1: len = 1; break;
        case 2: case 4: case 5: len = 2; break;
        case 3: len = 4; break;
        case 7: len = 3; break;
        default:
          if (p >= g.size()) return;
          len = g[p];
          opAt = p + 1;
          p += 1;
          break;
      }
    } else {
      len = kWord6SprmSizes[sprm];
      if (len == 255) {
        if (p >= g.size()) return;
        len = g[p];
        opAt = p + 1;
        p += 1;
      }
    }
    if (tabsTol && len == 255) {
      // Sized by its own structure: deletions with tolerances, then additions.
      if (opAt >= g.size()) return;
      const uint64_t del = g[opAt];
      const uint64_t addAt = opAt + 1 + 4 * del;
      if (addAt >= g.size()) return;
      len = 1 + 4 * del + 1 + 3 * uint64_t{g[addAt]};
    }
    if (opAt + len > g.size()) return;
    f(sprm, g.subspan(opAt, static_cast<size_t>(len)));
    p = opAt + static_cast<size_t>(len);
  }
}

int32_t OperandInt(std::span<const uint8_t> op, bool isSigned) {
  switch (op.size()) {
    case 0: return 0;
    case 1: return op[0];
    case 2: return isSigned ? static_cast<int16_t>(Le16(op, 0)) : static_cast<int32_t>(Le16(op, 0));
    default: return static_cast<int32_t>(Le32(op, 0));
  }
}

// Paragraph properties with the table flags and the pending tab table.
struct TPap {
  TParAttrs Attrs;
  TTabTable Tabs;
  int32_t Istd = 0;
  bool InTable = false, Ttp = false;
  int32_t Ilfo = 0, Ilvl = 0;  // list (1-based override index, 0 none) and level
};

// Character properties with the marks of special runs.
struct TChp {
  TCharAttrs Attrs;
  bool Special = false, Ole = false, Data = false;
  int32_t PicLocation = -1;
};

void ApplyTabs(TTabTable& tabs, std::span<const uint8_t> op, bool tolerances) {
  size_t p = 0;
  if (p >= op.size()) return;
  const size_t del = op[p++];
  if (p + del * (tolerances ? 4 : 2) > op.size()) return;
  for (size_t i = 0; i < del; ++i) {
    const int32_t at = static_cast<int16_t>(Le16(op, p + 2 * i));
    const int32_t tol = tolerances ? static_cast<int16_t>(Le16(op, p + 2 * del + 2 * i)) : 0;
    for (int32_t k = tabs.Count(); k-- > 0;) {
      const int32_t pos = TabPosition(tabs.GetTabStops(k));
      if (pos >= at - std::abs(tol) && pos <= at + std::abs(tol)) tabs.DeleteTabStop(k);
    }
  }
  p += del * (tolerances ? 4 : 2);
  if (p >= op.size()) return;
  const size_t add = op[p++];
  if (p + add * 3 > op.size()) return;
  for (size_t i = 0; i < add; ++i) {
    const int32_t at = static_cast<int16_t>(Le16(op, p + 2 * i));
    const uint8_t tbd = op[p + 2 * add + i];
    if (at < 0 || at > static_cast<int32_t>(kMaxTwips) || tabs.HasPosition(at) || tabs.Count() >= kMaxTabStops) continue;
    const uint32_t jc = tbd & 7;
    const uint32_t kind = jc == 1 ? tkCenter : jc == 2 ? tkRight : jc == 3 ? tkDecimal : jc == 4 ? tkBar : tkLeft;
    const uint32_t tlc = (tbd >> 3) & 7;
    const uint32_t leader = tlc == 0 ? tlNone : tlc == 1 ? tlDots : tlc == 2 ? tlHyphens : tlUnderline;
    tabs.Add(PackTab(at, kind, leader));
  }
  tabs.Sort();
}

class TParser {
public:
  TParser(std::span<const uint8_t> file, TDocument& doc, TWordReadResult& result) : File(file), Doc(doc), R(result) {}
  void Run();

private:
  struct TPiece {
    uint64_t Cp = 0, CpEnd = 0, Fc = 0;
    bool Compressed = true;
    uint32_t Prm = 0;
  };
  struct TStd {
    bool Present = false;
    int Sgc = 0, Sti = 0xFFF, Base = 0xFFF, Next = 0xFFF;
    std::string Name;
    std::span<const uint8_t> PapSprms, ChpSprms;
  };
  struct TResolved {
    int State = 0;  // 0 not yet, 1 being resolved, 2 done
    TPap Pap;
    TChp Chp;
    std::array<bool, caCount> CharSet{};
    std::array<bool, paCount> ParSet{};
  };

  void ReadFib();
  void ReadFonts();
  void ReadStyles();
  const TResolved& Resolved(size_t istd, int depth = 0);
  void MakeStyleList();
  void ReadDop();
  void ReadAssoc();
  void ReadAssocStrings();
  void ReadSummaryInformation();
  void ReadSection();
  void ReadSectionBreaks();
  std::span<const uint8_t> SectionSprms(uint64_t i, uint64_t n) const;
  uint64_t SectionCount() const;
  void ReadPieces();
  void ReadText();
  void ReadShapes();
  bool FloatingPicture(uint64_t cp);
  void ReadLists();
  void ListNumber(const TPap& pap);

  void ApplyPar(TPap& pap, uint32_t sprm, std::span<const uint8_t> op, std::array<bool, paCount>* set = nullptr);
  void ApplyChar(TChp& chp, const TCharAttrs& style, uint32_t sprm, std::span<const uint8_t> op,
                 std::array<bool, caCount>* set = nullptr);
  bool FindFkp(uint64_t plcAt, uint64_t plcLen, uint64_t fc, uint64_t& page, uint64_t& runStart, uint64_t& runEnd,
               size_t& run, uint32_t& crun);
  TPap PapAt(uint64_t fc, const TPiece& piece);
  void ChpAt(uint64_t fc, const TPiece& piece);
  std::span<const uint8_t> PieceSprms(const TPiece& piece, uint8_t (&prm0)[2]) const;

  int32_t FontOf(int32_t ftc) const;
  int RunCodePage() const;
  void ShowAttrs();
  void AppendSpecial(uint8_t kind);
  void EmitChar(char32_t ch);
  void EmitByte(uint8_t b, int codePage);
  void AppendText(const uint8_t* text, size_t n);
  void EndParagraph(const TPap& pap);
  void Picture();
  bool Blip(std::span<const uint8_t> art, TEmbeddedData& e) const;
  std::string ToAnsi(std::u16string_view s) const;

  std::span<const uint8_t> File;
  TDocument& Doc;
  TWordReadResult& R;
  TFontManager* Fonts = TFontManager::Instance();
  TCompoundFile Cf;
  std::vector<uint8_t> MainData, TableData, DataData;
  TBytes Main, Table, Data;
  bool W97 = false;
  uint32_t Flags = 0;
  uint64_t FcMin = 0, CcpText = 0;
  uint64_t FcStshf = 0, LcbStshf = 0, FcPlcfSed = 0, LcbPlcfSed = 0, FcBteChpx = 0, LcbBteChpx = 0;
  uint64_t FcBtePapx = 0, LcbBtePapx = 0, FcFfn = 0, LcbFfn = 0, FcDop = 0, FcAssoc = 0, LcbAssoc = 0;
  uint64_t FcClx = 0, LcbClx = 0;
  uint64_t FcPlcfLst = 0, LcbPlcfLst = 0, FcPlfLfo = 0, LcbPlfLfo = 0;

  // Lists (Word 97): each level's start, number format, number text (characters 0..8 stand for
  // the numbers of those levels) and what follows it; overrides point at lists.
  struct TLevel {
    int32_t Start = 1;
    uint8_t Format = 0, Follow = 0;
    bool Legal = false;
    std::u16string Text;
  };
  struct TList {
    std::array<TLevel, 9> Levels;
    std::array<int32_t, 9> Count{};
    std::array<bool, 9> Counting{};
  };
  struct TOverride {
    size_t List = 0;
    std::array<int32_t, 9> Start{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  };
  std::vector<TList> Lists;
  std::vector<TOverride> Overrides;
  // Pictures floating over the text (Word 97): by the position of their anchor character, the blip
  // and the size of the shape in twips.
  struct TFloating {
    std::span<const uint8_t> Blip;
    int64_t Width = 0, Height = 0;
  };
  std::map<uint64_t, TFloating> Floating;
  bool ReadLevel(std::span<const uint8_t> t, size_t& p, TLevel& level) const;

  std::vector<int32_t> FontIds;
  std::vector<TStd> Stds;
  std::vector<TResolved> Res;
  TResolved Defaults;  // of text without a style
  std::vector<int32_t> StyleIndex;  // istd -> index in the style list, -1 none
  std::vector<TPiece> Pieces;
  std::map<uint64_t, bool> SectionEnds;  // cp after a section mark -> the next section starts a page
  bool BreakBefore = false;              // the paragraph being read starts a page
  std::vector<std::span<const uint8_t>> Prcs;

  TChp Chp;             // of the current character run
  std::vector<uint8_t> Stretch;  // ASCII text of a UTF-16 piece
  bool RunDirect = false;        // the run's 8-bit text is in the code page of its font
  TCharAttrs Shown;     // in force at the end of the paragraph's content
  uint64_t ChpStart = 1, ChpEnd = 0;
  int32_t ParIstd = 0;  // style of the current paragraph
  int DocCodePage = 1252;
};

// ---- FIB and streams ----

void TParser::ReadFib() {
  if (IsOldWordSignature(std::string_view(reinterpret_cast<const char*>(File.data()), File.size())))
    throw EQuillmar("An MS Word for Windows 1 or 2 document: only MS Word 6, 95 and 97 documents can be opened");
  TCompoundFile& cf = Cf;
  std::string error;
  if (!cf.Open(File, error)) throw EQuillmar("Not an MS Word document: " + error);
  if (!cf.HasStream("WordDocument")) throw EQuillmar("Not an MS Word document: it has no WordDocument stream");
  if (!cf.ReadStream("WordDocument", MainData, error)) throw EQuillmar("Error reading the main stream");
  Main = TBytes{MainData, "the main stream"};
  if (!Main.Has(0, 32)) throw EQuillmar("Not an MS Word document: the main stream is too short");
  const uint32_t ident = Main.U16(0), nFib = Main.U16(2);
  if ((ident != 0xA5EC && ident != 0xA5DC) || nFib <= 100)
    throw EQuillmar("Not an MS Word 6, 95 or 97 document");
  // Word 6 and 95 files carry either identifier; the FIB version tells the layouts apart.
  W97 = ident == 0xA5EC && nFib >= 193;
  R.WordVersion = W97 ? 1 : 0;
  Flags = Main.U16(10);
  if (Flags & 0x0100) throw EQuillmar("The document is password-protected; encrypted MS Word documents cannot be opened");
  if (Flags & 0x8000) throw EQuillmar("The document is obfuscated; such MS Word documents cannot be opened");
  const uint64_t need = W97 ? 426 : 360;
  if (!Main.Has(0, need)) Damaged("the file information block is cut short");
  auto fib = [&](uint64_t at) { return uint64_t{Main.U32(at)}; };
  if (W97) {
    CcpText = fib(76);
    const bool dropped = fib(80) || fib(84) || fib(92) || fib(96) || fib(100) || fib(104);
    if (dropped) R.DataLoss = true;
    FcStshf = fib(162); LcbStshf = fib(166); FcPlcfSed = fib(202); LcbPlcfSed = fib(206);
    FcBteChpx = fib(250); LcbBteChpx = fib(254); FcBtePapx = fib(258); LcbBtePapx = fib(262);
    FcFfn = fib(274); LcbFfn = fib(278); FcDop = fib(402); FcAssoc = fib(410); LcbAssoc = fib(414);
    FcClx = fib(418); LcbClx = fib(422);
    if (Main.Has(0, 754)) {
      FcPlcfLst = fib(738); LcbPlcfLst = fib(742); FcPlfLfo = fib(746); LcbPlfLfo = fib(750);
    }
    const char* name = (Flags & 0x0200) ? "1Table" : "0Table";
    if (!cf.ReadStream(name, TableData, error)) throw EQuillmar("Error reading the table stream");
    Table = TBytes{TableData, "the table stream"};
    if (cf.HasStream("Data") && !cf.ReadStream("Data", DataData, error)) throw EQuillmar("Error reading the data stream");
    Data = TBytes{DataData, "the data stream"};
  } else {
    FcMin = fib(24);
    CcpText = fib(52);
    const bool dropped = fib(56) || fib(60) || fib(68) || fib(72) || fib(76) || fib(80);
    if (dropped) R.DataLoss = true;
    FcStshf = fib(96); LcbStshf = fib(100); FcPlcfSed = fib(136); LcbPlcfSed = fib(140);
    FcBteChpx = fib(184); LcbBteChpx = fib(188); FcBtePapx = fib(192); LcbBtePapx = fib(196);
    FcFfn = fib(208); LcbFfn = fib(212); FcDop = fib(336); FcAssoc = fib(344); LcbAssoc = fib(348);
    FcClx = fib(352); LcbClx = fib(356);
    Table = TBytes{MainData, "the main stream"};
    Data = TBytes{MainData, "the main stream"};
  }
  if (CcpText > kMaxChars) Damaged("the text is too long");
}

std::string TParser::ToAnsi(std::u16string_view s) const {
  std::string out;
  for (char16_t c : s) {
    uint8_t b = '?';
    if (c < 0x80) b = static_cast<uint8_t>(c);
    else if (!ByteOfChar(DocCodePage, c, b)) b = '?';
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// ---- fonts ----

void TParser::ReadFonts() {
  if (LcbFfn < 2 || !Table.Has(FcFfn, LcbFfn)) return;
  const auto t = Table.Sub(FcFfn, LcbFfn);
  size_t p = W97 ? 4 : 2;
  const size_t end = W97 ? t.size() : std::min<size_t>(t.size(), Le16(t, 0));
  const size_t count = W97 ? Le16(t, 0) : kMaxFonts;
  while (p < end && FontIds.size() < std::min(count, kMaxFonts)) {
    const size_t cb = size_t{t[p]} + 1;
    if (p + cb > end) break;
    const auto ffn = t.subspan(p, cb);
    p += cb;
    if (ffn.size() < (W97 ? 42u : 7u)) {
      FontIds.push_back(ProgramDefaultCharAttrs()[caFont]);
      continue;
    }
    const uint8_t ff = ffn[1];
    int32_t chs = ffn[4];
    const size_t alt = ffn[5];
    std::string name, altName;
    if (W97) {
      std::u16string u;
      size_t i = 40;
      for (; i + 1 < ffn.size() && Le16(ffn, i) != 0; i += 2) u.push_back(static_cast<char16_t>(Le16(ffn, i)));
      name = ToAnsi(u);
      if (alt != 0) {
        u.clear();
        for (i = 40 + 2 * alt; i + 1 < ffn.size() && Le16(ffn, i) != 0; i += 2) u.push_back(static_cast<char16_t>(Le16(ffn, i)));
        altName = ToAnsi(u);
      }
      if (chs == 0 && Fonts) chs = Fonts->DefaultCharSet();
    } else {
      size_t i = 6;
      for (; i < ffn.size() && ffn[i] != 0; ++i) name.push_back(static_cast<char>(ffn[i]));
      if (alt != 0)
        for (i = 6 + alt; i < ffn.size() && ffn[i] != 0; ++i) altName.push_back(static_cast<char>(ffn[i]));
    }
    if (Fonts && !altName.empty() && Fonts->FindFamily(name) < 0 && Fonts->FindFamily(altName) >= 0) name = altName;
    int32_t id = ProgramDefaultCharAttrs()[caFont];
    if (Fonts && !name.empty()) id = Fonts->RegisterFont(name, chs, true, ff);
    FontIds.push_back(id);
  }
}

int32_t TParser::FontOf(int32_t ftc) const {
  return ftc >= 0 && static_cast<size_t>(ftc) < FontIds.size() ? FontIds[static_cast<size_t>(ftc)]
                                                                 : ProgramDefaultCharAttrs()[caFont];
}

// ---- sprms ----

void TParser::ApplyPar(TPap& pap, uint32_t sprm, std::span<const uint8_t> op, std::array<bool, paCount>* set) {
  const int32_t v = OperandInt(op, true);
  auto put = [&](int slot, int32_t value) {
    pap.Attrs[slot] = value;
    if (set) (*set)[static_cast<size_t>(slot)] = true;
  };
  const int32_t twips = Clamp(v, -static_cast<int64_t>(kMaxTwips), kMaxTwips);
  switch (OpOf(sprm, W97)) {
    case opStyle: pap.Istd = OperandInt(op, false); break;
    case opAlign: put(paAlignment, std::clamp(v & 0xFF, 0, 3)); break;
    case opKeep: put(paKeepIntact, v != 0); break;
    case opKeepNext: put(paKeepWithNext, v != 0); break;
    case opPageBreak: put(paPageBreakBefore, v != 0); break;
    case opBullet:
      put(paBullet, v == 11);
      pap.Ilvl = std::clamp(v & 0xFF, 0, 8);  // the list level too, in Word 97
      break;
    case opIlfo: pap.Ilfo = OperandInt(op, false); break;
    case opRight: put(paRightIndent, twips); break;
    case opLeft: put(paLeftIndent, twips); break;
    case opFirst: put(paFirstIndent, twips); break;
    case opBefore: put(paSpaceBefore, Clamp(OperandInt(op, false), 0, kMaxTwips)); break;
    case opAfter: put(paSpaceAfter, Clamp(OperandInt(op, false), 0, kMaxTwips)); break;
    case opLine:
      if (op.size() >= 4) {
        put(paLineSpacing, Clamp(static_cast<int16_t>(Le16(op, 0)), -static_cast<int64_t>(kMaxTwips), kMaxTwips));
        put(paLineSpacingMult, Le16(op, 2) != 0);
        RepairLineSpacing(pap.Attrs);
      }
      break;
    case opTabs: ApplyTabs(pap.Tabs, op, false); put(paTabTable, 0); break;
    case opTabsTol: ApplyTabs(pap.Tabs, op, true); put(paTabTable, 0); break;
    case opInTable: pap.InTable = v != 0; break;
    case opTtp: pap.Ttp = v != 0; break;
    case opWidow: put(paWidowControl, v != 0); break;
    default: break;
  }
}

void TParser::ApplyChar(TChp& chp, const TCharAttrs& style, uint32_t sprm, std::span<const uint8_t> op,
                        std::array<bool, caCount>* set) {
  const int32_t v = OperandInt(op, true);
  auto put = [&](int slot, int32_t value) {
    chp.Attrs[slot] = value;
    if (set) (*set)[static_cast<size_t>(slot)] = true;
  };
  auto toggle = [&](int slot) {
    const int32_t b = v & 0xFF;
    put(slot, b == 128 ? style[slot] : b == 129 ? !style[slot] : b != 0);
  };
  switch (OpOf(sprm, W97)) {
    case opDeleted: toggle(caStrike); break;
    case opData: chp.Data = (v & 0xFF) != 0; break;
    case opOle: chp.Ole = (v & 0xFF) != 0; break;
    case opPicLoc:
      chp.PicLocation = static_cast<int32_t>(Le32(op, 0));
      chp.Special = true;
      break;
    case opObjLoc: chp.PicLocation = static_cast<int32_t>(Le32(op, 0)); break;
    case opBold: toggle(caBold); break;
    case opItalic: toggle(caItalic); break;
    case opStrike: toggle(caStrike); break;
    case opFont: put(caFont, FontOf(OperandInt(op, false))); break;
    case opUnderline:
      if ((v & 0xFF) <= 1) put(caUnderline, v & 0xFF);
      break;
    case opExpand: put(caExpansion, Clamp(v, -1584, 1584)); break;
    case opLang: put(caLanguage, OperandInt(op, false)); break;
    case opColor: put(caColor, (v & 0xFF) > 16 ? 0 : v & 0xFF); break;
    case opSize: put(caSize, Clamp(OperandInt(op, false), 2, 3276)); break;
    case opPos: put(caVertOffset, Clamp(v / 2, -1638, 1638)); break;
    case opScript: put(caScript, (v & 0xFF) <= 2 ? v & 0xFF : 0); break;
    case opKern: put(caKerning, Clamp(v, 0, 3276)); break;
    case opSpecial: chp.Special = (v & 0xFF) != 0; break;
    case opObject: chp.Special = chp.Special || (v & 0xFF) != 0; break;
    default: break;
  }
}

// ---- styles ----

void TParser::ReadStyles() {
  if (LcbStshf < 4 || !Table.Has(FcStshf, LcbStshf)) return;
  const auto t = Table.Sub(FcStshf, LcbStshf);
  const size_t cbStshi = Le16(t, 0);
  if (2 + cbStshi > t.size() || cbStshi < 4) return;
  const size_t cstd = std::min<size_t>(Le16(t, 2), kMaxStyles);
  const size_t baseSize = Le16(t, 4);
  size_t p = 2 + cbStshi;
  for (size_t i = 0; i < cstd && p + 2 <= t.size(); ++i) {
    const size_t cb = Le16(t, p);
    p += 2;
    TStd s;
    if (cb > 0 && p + cb <= t.size() && cb >= baseSize && baseSize >= 8) {
      const auto std = t.subspan(p, cb);
      s.Present = true;
      s.Sti = static_cast<int>(Le16(std, 0) & 0xFFF);
      s.Sgc = static_cast<int>(Le16(std, 2) & 0xF);
      s.Base = static_cast<int>(Le16(std, 2) >> 4);
      s.Next = static_cast<int>(Le16(std, 4) >> 4);
      const size_t cupx = Le16(std, 4) & 0xF;
      size_t q = baseSize;
      if (W97) {
        const size_t n = Le16(std, q);
        q += 2;
        std::u16string u;
        for (size_t k = 0; k < n && q + 2 <= std.size(); ++k, q += 2) u.push_back(static_cast<char16_t>(Le16(std, q)));
        q += 2;
        s.Name = ToAnsi(u);
      } else {
        const size_t n = q < std.size() ? std[q] : 0;
        q += 1;
        for (size_t k = 0; k < n && q < std.size(); ++k, ++q) s.Name.push_back(static_cast<char>(std[q]));
        q += 1;
      }
      if (const size_t comma = s.Name.find(','); comma != std::string::npos) s.Name.resize(comma);
      for (size_t u = 0; u < cupx && u < 3; ++u) {
        q += q & 1;
        if (q + 2 > std.size()) break;
        const size_t n = Le16(std, q);
        q += 2;
        if (q + n > std.size()) break;
        const auto upx = std.subspan(q, n);
        q += n;
        if (s.Sgc == 1 && u == 0) s.PapSprms = upx.size() >= 2 ? upx.subspan(2) : upx.subspan(upx.size());
        else if ((s.Sgc == 1 && u == 1) || (s.Sgc == 2 && u == 0)) s.ChpSprms = upx;
      }
    }
    Stds.push_back(std::move(s));
    p += cb;
  }
  Res.resize(Stds.size());
}

const TParser::TResolved& TParser::Resolved(size_t istd, int depth) {
  if (istd >= Res.size()) {
    // The defaults of text without a style.
    Defaults.Pap.Attrs = ProgramDefaultParAttrs();
    Defaults.Pap.Attrs[paTabTable] = -1;
    Defaults.Chp.Attrs = ProgramDefaultCharAttrs();
    Defaults.Chp.Attrs[caSize] = 20;
    if (!FontIds.empty()) Defaults.Chp.Attrs[caFont] = FontIds[0];
    return Defaults;
  }
  TResolved& r = Res[istd];
  if (r.State == 2) return r;
  if (r.State == 1 || depth > 64) return Resolved(Res.size());  // a base cycle
  r.State = 1;
  const TStd& s = Stds[istd];
  const TResolved& base = s.Present && s.Base != 0xFFF ? Resolved(static_cast<size_t>(s.Base), depth + 1) : Resolved(Res.size());
  r.Pap = base.Pap;
  r.Chp = base.Chp;
  r.Pap.Istd = static_cast<int32_t>(istd);
  ForEachSprm(s.PapSprms, W97, [&](uint32_t sprm, std::span<const uint8_t> op) { ApplyPar(r.Pap, sprm, op, &r.ParSet); });
  const TCharAttrs baseChar = base.Chp.Attrs;
  ForEachSprm(s.ChpSprms, W97, [&](uint32_t sprm, std::span<const uint8_t> op) { ApplyChar(r.Chp, baseChar, sprm, op, &r.CharSet); });
  r.Pap.Istd = static_cast<int32_t>(istd);
  r.Chp.Special = r.Chp.Ole = r.Chp.Data = false;
  r.State = 2;
  return r;
}

void TParser::MakeStyleList() {
  StyleIndex.assign(Stds.size(), -1);
  std::vector<size_t> kept;
  for (size_t i = 0; i < Stds.size(); ++i)
    if (Stds[i].Present && Stds[i].Sgc == 1) {
      StyleIndex[i] = static_cast<int32_t>(kept.size());
      kept.push_back(i);
    }
  if (kept.empty()) return;
  auto list = std::make_unique<TStyleList>(&Doc, &Doc.TabManager);
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t istd = kept[k];
    const TStd& s = Stds[istd];
    const TResolved& r = Resolved(istd);
    auto style = std::make_unique<TStyle>();
    style->Number = static_cast<int32_t>(istd);
    if (s.Sti == 0) style->Name = "Normal";
    else if (s.Sti >= 1 && s.Sti <= 9) style->Name = "Heading " + std::to_string(s.Sti);
    else style->Name = s.Name.empty() ? "Style " + std::to_string(istd) : s.Name;
    style->CharAttrs = NoCharAttrs();
    style->ParAttrs = NoParAttrs();
    for (int slot = 0; slot < caCount; ++slot)
      if (r.CharSet[static_cast<size_t>(slot)]) style->CharAttrs[slot] = r.Chp.Attrs[slot];
    for (int slot = 0; slot < paCount; ++slot)
      if (r.ParSet[static_cast<size_t>(slot)]) style->ParAttrs[slot] = r.Pap.Attrs[slot];
    if (r.ParSet[paTabTable]) style->ParAttrs[paTabTable] = Doc.TabManager.Register(r.Pap.Tabs);
    const bool hasBase = s.Base != 0xFFF && static_cast<size_t>(s.Base) < Stds.size() && StyleIndex[static_cast<size_t>(s.Base)] >= 0;
    if (!hasBase && style->CharAttrs[caSize] == NONE) style->CharAttrs[caSize] = 20;
    style->BasedOn = hasBase ? StyleIndex[static_cast<size_t>(s.Base)] : -1;
    const bool hasNext = static_cast<size_t>(s.Next) < Stds.size() && StyleIndex[static_cast<size_t>(s.Next)] >= 0;
    style->NextStyle = hasNext ? StyleIndex[static_cast<size_t>(s.Next)] : static_cast<int32_t>(k);
    style->ParAttrs[paStyle] = static_cast<int32_t>(k);
    if (s.Sti <= 9) style->BuiltInIndex = s.Sti;
    list->Add(std::move(style));
  }
  // Base chains that loop end at the style itself.
  const int32_t count = list->Count();
  for (int32_t i = 0; i < count; ++i) {
    TStyle& s = list->GetStyles(i);
    int32_t steps = 0;
    for (int32_t j = s.BasedOn; j >= 0; j = list->GetStyles(j).BasedOn)
      if (j == i || ++steps > count) {
        s.BasedOn = -1;
        break;
      }
  }
  Doc.Styles = std::move(list);
}

// ---- document properties, strings, section ----

void TParser::ReadDop() {
  if (FcDop == 0 || !Table.Has(FcDop, 84)) return;
  const int32_t dxaTab = static_cast<int16_t>(Table.U16(FcDop + 10));
  if (dxaTab > 0) Doc.TabManager.DefaultTabWidth = std::min<int32_t>(dxaTab, static_cast<int32_t>(kMaxTwips));
  const uint32_t w = Table.U16(FcDop + 82);
  const int32_t zoom = static_cast<int32_t>((w >> 3) & 0x1FF);
  Doc.Zoom = zoom < 10 || zoom > 500 ? 100 : zoom;
  Doc.ZoomMode = static_cast<uint8_t>((w >> 12) & 3);
}

void TParser::ReadAssoc() {
  ReadAssocStrings();
  ReadSummaryInformation();
  auto& info = Doc.Info;
  if (!R.Title.empty()) info.Properties.Title = R.Title;
  if (!R.Subject.empty()) info.Properties.Subject = R.Subject;
  if (!R.Keywords.empty()) info.Properties.Keywords = R.Keywords;
  if (!R.Comments.empty()) info.Properties.Comments = R.Comments;
  if (!R.Author.empty()) info.Properties.Author = R.Author;
  if (!R.Operator.empty()) info.Operator = R.Operator;
}

void TParser::ReadAssocStrings() {
  if (LcbAssoc < 2 || !Table.Has(FcAssoc, LcbAssoc)) return;
  const auto t = Table.Sub(FcAssoc, LcbAssoc);
  std::vector<std::string> strings;
  if (W97 && Le16(t, 0) == 0xFFFF) {
    const size_t n = Le16(t, 2), extra = Le16(t, 4);
    size_t p = 6;
    for (size_t i = 0; i < n && i < 32 && p + 2 <= t.size(); ++i) {
      const size_t len = Le16(t, p);
      p += 2;
      if (p + 2 * len > t.size()) break;
      std::u16string u;
      for (size_t k = 0; k < len; ++k) u.push_back(static_cast<char16_t>(Le16(t, p + 2 * k)));
      strings.push_back(ToAnsi(u));
      p += 2 * len + extra;
    }
  } else {
    const bool counted = W97;
    size_t p = 2;
    size_t n = counted ? Le16(t, 0) : 32;
    size_t extra = 0;
    if (counted) {
      extra = Le16(t, 2);
      p = 4;
    }
    for (size_t i = 0; i < n && i < 32 && p < t.size(); ++i) {
      const size_t len = t[p++];
      if (p + len > t.size()) break;
      strings.emplace_back(reinterpret_cast<const char*>(t.data() + p), len);
      p += len + extra;
    }
  }
  std::string* targets[] = {nullptr, nullptr, &R.Title, &R.Subject, &R.Keywords, &R.Comments, &R.Author, &R.Operator};
  for (size_t i = 2; i < strings.size() && i < 8; ++i)
    if (!strings[i].empty()) *targets[i] = strings[i];
}

// Files may leave the associated strings empty and keep the document's properties only in the
// summary information property set (Word 97 and later nearly always do): its strings fill those
// that are still empty.
void TParser::ReadSummaryInformation() {
  if (!Cf.HasStream("\x05SummaryInformation")) return;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!Cf.ReadStream("\x05SummaryInformation", bytes, error)) return;
  const std::span<const uint8_t> d(bytes);
  // Header: byte order, version, system, class id, set count; then the first set's id and offset.
  if (d.size() < 48 || Le16(d, 0) != 0xFFFE || Le32(d, 24) == 0) return;
  const uint64_t section = Le32(d, 44);
  if (section + 8 > d.size()) return;
  const uint64_t size = std::min<uint64_t>(Le32(d, static_cast<size_t>(section)), d.size() - section);
  const auto sec = d.subspan(static_cast<size_t>(section), static_cast<size_t>(size));
  const uint64_t count = std::min<uint64_t>(Le32(sec, 4), 1024);
  int codePage = 1252;
  std::map<uint32_t, std::string> strings;
  for (uint64_t i = 0; i < count && 8 + 8 * i + 8 <= sec.size(); ++i) {
    const uint32_t id = Le32(sec, static_cast<size_t>(8 + 8 * i));
    const uint64_t at = Le32(sec, static_cast<size_t>(12 + 8 * i));
    if (at + 8 > sec.size()) continue;
    const uint32_t type = Le16(sec, static_cast<size_t>(at));
    if (id == 1 && type == 2) codePage = static_cast<int>(Le16(sec, static_cast<size_t>(at + 4)));  // VT_I2
    if (type != 30) continue;                                                                      // VT_LPSTR
    const uint64_t n = Le32(sec, static_cast<size_t>(at + 4));
    if (n > sec.size() - (at + 8)) continue;
    std::string text(reinterpret_cast<const char*>(sec.data() + at + 8), static_cast<size_t>(n));
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    strings[id] = std::move(text);
  }
  // The strings in the document's code page (from a single-byte code page or UTF-8); characters it
  // lacks become '?'.
  const bool singleByte = IsSingleByteCodePage(codePage);
  auto ansi = [&](const std::string& s) {
    if (codePage == 65001) {
      std::u16string u;
      for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        u.push_back(c < 0x10000 ? static_cast<char16_t>(c) : u'?');
        i += n;
      }
      return ToAnsi(u);
    }
    std::string out;
    for (const char c : s) {
      const auto b = static_cast<uint8_t>(c);
      uint8_t mapped = '?';
      if (b < 0x80 || (singleByte && codePage == DocCodePage)) mapped = b;
      else if (singleByte && !ByteOfChar(DocCodePage, CodePageToUnicode(codePage)[b], mapped)) mapped = '?';
      out.push_back(static_cast<char>(mapped));
    }
    return out;
  };
  auto fill = [&](std::string& target, uint32_t id) {
    if (const auto it = strings.find(id); target.empty() && it != strings.end() && !it->second.empty()) target = ansi(it->second);
  };
  fill(R.Title, 2);
  fill(R.Subject, 3);
  fill(R.Author, 4);
  fill(R.Keywords, 5);
  fill(R.Comments, 6);
  fill(R.Operator, 8);
}

// The sprms of section i (of n), empty when it has none.
std::span<const uint8_t> TParser::SectionSprms(uint64_t i, uint64_t n) const {
  const uint64_t sed = FcPlcfSed + 4 * (n + 1) + 12 * i;
  if (!Table.Has(sed + 2, 4)) return {};
  const uint64_t fcSepx = Table.U32(sed + 2);
  if (fcSepx == 0xFFFFFFFF || !Main.Has(fcSepx, 2)) return {};
  const uint64_t cb = Main.U16(fcSepx);
  if (!Main.Has(fcSepx + 2, cb)) return {};
  return Main.Sub(fcSepx + 2, cb);
}

uint64_t TParser::SectionCount() const {
  if (LcbPlcfSed < 16 || !Table.Has(FcPlcfSed, LcbPlcfSed)) return 0;
  return (LcbPlcfSed - 4) / 16;
}

// Where each section but the last ends, and whether the next one starts on a new page (the default)
// or goes on where this one ends.
void TParser::ReadSectionBreaks() {
  const uint64_t n = SectionCount();
  for (uint64_t i = 0; i + 1 < n && i < 65536; ++i) {
    int32_t bkc = 2;
    ForEachSprm(SectionSprms(i + 1, n), W97, [&](uint32_t sprm, std::span<const uint8_t> op) {
      if (OpOf(sprm, W97) == opBreak) bkc = OperandInt(op, false);
    });
    SectionEnds[Table.U32(FcPlcfSed + 4 * (i + 1))] = bkc >= 2;
  }
}

void TParser::ReadSection() {
  const uint64_t n = SectionCount();
  if (n == 0) return;
  const auto sprms = SectionSprms(n - 1, n);
  if (sprms.empty()) return;
  int32_t orient = 1, values[6] = {12240, 15840, 1800, 1800, 1440, 1440};
  ForEachSprm(sprms, W97, [&](uint32_t sprm, std::span<const uint8_t> op) {
    const int32_t v = OperandInt(op, false);
    switch (OpOf(sprm, W97)) {
      case opOrient: orient = v; break;
      case opPageW: values[0] = v; break;
      case opPageH: values[1] = v; break;
      case opMarL: values[2] = v; break;
      case opMarR: values[3] = v; break;
      case opMarT: values[4] = std::abs(static_cast<int16_t>(v)); break;
      case opMarB: values[5] = std::abs(static_cast<int16_t>(v)); break;
      default: break;
    }
  });
  TPageParams& pp = Doc.PageParams;
  pp.PageWidth = Clamp(values[0], MinPageSize, MaxPageSize);
  pp.PageHeight = Clamp(values[1], MinPageSize, MaxPageSize);
  pp.MarginLeft = Clamp(values[2], 0, kMaxTwips);
  pp.MarginRight = Clamp(values[3], 0, kMaxTwips);
  pp.MarginTop = Clamp(values[4], 0, kMaxTwips);
  pp.MarginBottom = Clamp(values[5], 0, kMaxTwips);
  pp.Orientation = orient != 1 ? 1 : 0;
  TDocument::ValidatePageParams(pp);
  ComputeDerivedPageValues(pp, Doc.PageMetrics());
}

// ---- pieces and property pages ----

void TParser::ReadPieces() {
  const bool complex = W97 || (Flags & 0x0004);
  if (!complex) {
    if (!Main.Has(FcMin, CcpText)) Damaged("the text lies outside the main stream");
    Pieces.push_back({0, CcpText, FcMin, true, 0});
    return;
  }
  if (!Table.Has(FcClx, LcbClx) || LcbClx == 0) Damaged("the piece table lies outside its stream");
  const auto clx = Table.Sub(FcClx, LcbClx);
  size_t p = 0;
  while (p < clx.size() && clx[p] == 1) {
    const size_t cb = Le16(clx, p + 1);
    if (p + 3 + cb > clx.size()) Damaged("a property record of the piece table is cut short");
    if (Prcs.size() < 65536) Prcs.push_back(clx.subspan(p + 3, cb));
    p += 3 + cb;
  }
  if (p + 5 > clx.size() || clx[p] != 2) Damaged("no piece table");
  const uint64_t lcb = Le32(clx, p + 1);
  p += 5;
  if (lcb < 4 || lcb > clx.size() - p) Damaged("the piece table is cut short");
  const uint64_t n = (lcb - 4) / 12;
  if (n == 0) Damaged("the piece table is empty");
  const auto plc = clx.subspan(p, static_cast<size_t>(lcb));
  uint64_t lastEnd = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t cp = Le32(plc, static_cast<size_t>(4 * i)), cpEnd = Le32(plc, static_cast<size_t>(4 * i + 4));
    const size_t pcd = static_cast<size_t>(4 * (n + 1) + 8 * i);
    uint64_t fc = Le32(plc, pcd + 2);
    const uint32_t prm = Le16(plc, pcd + 6);
    if (cp >= CcpText) break;
    if (cpEnd <= cp || cp < lastEnd) Damaged("the pieces are out of order");
    TPiece piece{cp, std::min(cpEnd, CcpText), fc, !W97, prm};
    if (fc & 0x40000000) {
      piece.Fc = (fc & ~uint64_t{0x40000000}) / 2;
      piece.Compressed = true;
    }
    const uint64_t bytes = (piece.CpEnd - piece.Cp) * (piece.Compressed ? 1 : 2);
    if (!Main.Has(piece.Fc, bytes)) Damaged("a piece of text lies outside the main stream");
    lastEnd = cpEnd;
    Pieces.push_back(piece);
  }
}

// Finds the property page and run that hold fc: false when the bin table or the page has none.
bool TParser::FindFkp(uint64_t plcAt, uint64_t plcLen, uint64_t fc, uint64_t& page, uint64_t& runStart,
                      uint64_t& runEnd, size_t& run, uint32_t& crun) {
  const uint64_t pnSize = W97 ? 4 : 2;
  if (plcLen < 4 + pnSize || !Table.Has(plcAt, plcLen)) return false;
  const uint64_t n = (plcLen - 4) / (4 + pnSize);
  // The last entry whose first fc is not after fc.
  uint64_t lo = 0, hi = n;
  while (lo < hi) {
    const uint64_t mid = (lo + hi) / 2;
    if (Table.U32(plcAt + 4 * mid) <= fc) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return false;
  const uint64_t i = lo - 1;
  if (fc >= Table.U32(plcAt + 4 * (i + 1))) return false;
  const uint64_t pnAt = plcAt + 4 * (n + 1) + pnSize * i;
  const uint64_t pn = (W97 ? Table.U32(pnAt) & 0x3FFFFF : Table.U16(pnAt));
  page = pn * kFkpSize;
  if (!Main.Has(page, kFkpSize)) return false;
  crun = Main.U8(page + 511);
  if (crun == 0 || 4 * (uint64_t{crun} + 1) + crun > 511) return false;
  for (uint32_t j = 0; j < crun; ++j) {
    const uint64_t a = Main.U32(page + 4 * j), b = Main.U32(page + 4 * (j + 1));
    if (fc >= a && fc < b) {
      runStart = a;
      runEnd = b;
      run = j;
      return true;
    }
  }
  return false;
}

std::span<const uint8_t> TParser::PieceSprms(const TPiece& piece, uint8_t (&prm0)[2]) const {
  if (piece.Prm & 1) {
    const size_t index = piece.Prm >> 1;
    return index < Prcs.size() ? Prcs[index] : std::span<const uint8_t>{};
  }
  if (W97 || piece.Prm == 0) return {};
  prm0[0] = static_cast<uint8_t>((piece.Prm >> 1) & 0x7F);
  prm0[1] = static_cast<uint8_t>(piece.Prm >> 8);
  return {prm0, 2};
}

TPap TParser::PapAt(uint64_t fc, const TPiece& piece) {
  uint64_t page = 0, a = 0, b = 0;
  size_t run = 0;
  uint32_t crun = 0;
  std::span<const uint8_t> grpprl;
  size_t istd = 0;
  if (FindFkp(FcBtePapx, LcbBtePapx, fc, page, a, b, run, crun)) {
    const uint64_t bx = uint64_t{Main.U8(page + 4 * (uint64_t{crun} + 1) + (W97 ? 13 : 7) * run)} * 2;
    if (bx != 0 && bx < 511) {
      uint64_t start = bx + 1, len = 0;
      if (W97) {
        len = Main.U8(page + bx);
        if (len == 0) {
          len = uint64_t{Main.U8(page + bx + 1)} * 2;
          start = bx + 2;
        } else {
          len = len * 2 - 1;
        }
      } else {
        len = uint64_t{Main.U8(page + bx)} * 2;
      }
      len = std::min<uint64_t>(len, 511 > start ? 511 - start : 0);
      const auto papx = Main.Sub(page + start, len);
      const size_t istdLen = W97 ? 2 : 1;
      if (papx.size() >= istdLen) {
        istd = W97 ? Le16(papx, 0) : papx[0];
        grpprl = papx.subspan(istdLen);
      }
    }
  }
  TPap pap = Resolved(istd).Pap;
  pap.Istd = static_cast<int32_t>(istd);
  ForEachSprm(grpprl, W97, [&](uint32_t sprm, std::span<const uint8_t> op) {
    if (W97 && (sprm == 0x6645 || sprm == 0x6646) && op.size() == 4) {
      // Properties too large for the page (a table row's, mostly) lie in the data stream.
      const uint64_t at = Le32(op, 0);
      if (!Data.Has(at, 2) || !Data.Has(at + 2, Data.U16(at))) return;
      ForEachSprm(Data.Sub(at + 2, Data.U16(at)), W97,
                  [&](uint32_t inner, std::span<const uint8_t> value) { ApplyPar(pap, inner, value); });
      return;
    }
    ApplyPar(pap, sprm, op);
  });
  uint8_t prm0[2];
  ForEachSprm(PieceSprms(piece, prm0), W97, [&](uint32_t sprm, std::span<const uint8_t> op) { ApplyPar(pap, sprm, op); });
  return pap;
}

void TParser::ChpAt(uint64_t fc, const TPiece& piece) {
  uint64_t page = 0, a = fc, b = fc + 1;
  size_t run = 0;
  uint32_t crun = 0;
  std::span<const uint8_t> grpprl;
  if (FindFkp(FcBteChpx, LcbBteChpx, fc, page, a, b, run, crun)) {
    const uint64_t off = uint64_t{Main.U8(page + 4 * (uint64_t{crun} + 1) + run)} * 2;
    if (off != 0 && off < 511) {
      const uint64_t len = std::min<uint64_t>(Main.U8(page + off), 511 - (off + 1));
      grpprl = Main.Sub(page + off + 1, len);
    }
  } else {
    a = fc;
    b = fc + 1;
  }
  const TResolved& style = Resolved(static_cast<size_t>(ParIstd));
  Chp = style.Chp;
  ForEachSprm(grpprl, W97, [&](uint32_t sprm, std::span<const uint8_t> op) { ApplyChar(Chp, style.Chp.Attrs, sprm, op); });
  uint8_t prm0[2];
  ForEachSprm(PieceSprms(piece, prm0), W97,
              [&](uint32_t sprm, std::span<const uint8_t> op) { ApplyChar(Chp, style.Chp.Attrs, sprm, op); });
  ChpStart = a;
  ChpEnd = b;
  const int codePage = RunCodePage();
  RunDirect = codePage == kSymbolCodePage || codePage == (Fonts ? Fonts->FontCodePage(Chp.Attrs[caFont]) : DocCodePage);
}

// ---- text ----

int TParser::RunCodePage() const {
  const int32_t font = Chp.Attrs[caFont];
  if (Fonts && font >= 0 && font < Fonts->RegisteredFontCount()) {
    const int32_t charSet = Fonts->GetRegisteredFonts(font).CharSet;
    if (charSet != ANSI_CHARSET && charSet != DEFAULT_CHARSET) {
      const int cp = Fonts->FontCodePage(font);
      if (cp != 0) return cp;
    }
  }
  const int32_t lang = Chp.Attrs[caLanguage];
  if (lang > 0 && lang != 0x400) {
    const int cp = LocaleCodePage(static_cast<uint32_t>(lang));
    if (cp > 0 && IsSingleByteCodePage(cp)) return cp;
  }
  return DocCodePage;
}

void TParser::ShowAttrs() { AppendAttrChanges(Doc.LastParagraph(), Chp.Attrs, Shown); }

void TParser::AppendSpecial(uint8_t kind) {
  ShowAttrs();
  AppendSpecialChar(Doc.LastParagraph(), kind);
}

void TParser::EmitChar(char32_t ch) {
  ShowAttrs();
  const int32_t font = Chp.Attrs[caFont];
  std::string bytes;
  int32_t shownFont = font;
  const int fontCp = Fonts ? Fonts->FontCodePage(font) : DocCodePage;
  uint8_t b = 0;
  if (fontCp == kSymbolCodePage && (ch < 0x100 || (ch >= 0xF000 && ch <= 0xF0FF))) {
    bytes.push_back(static_cast<char>(ch & 0xFF));
  } else if (ch < 0x80) {
    bytes.push_back(static_cast<char>(ch));
  } else if (fontCp != 0 && ByteOfChar(fontCp, ch, b)) {
    bytes.push_back(static_cast<char>(b));
  } else if ((ch >= 0x2000 && ch <= 0x200A) || ch == 0x202F || ch == 0x205F || ch == 0x3000) {
    bytes.push_back(' ');  // spaces of other widths, which no code page holds
  } else if (!Fonts || !Fonts->FontForChar(font, ch, DocCodePage, shownFont, bytes) || bytes.empty()) {
    bytes = "?";
    shownFont = font;
    R.DataLoss = true;
  }
  TParagraph& par = Doc.LastParagraph();
  if (shownFont != Shown[caFont]) {
    AppendCode(par.Content, caFont, shownFont);
    Shown[caFont] = shownFont;
  }
  par.Content.Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  par.PlainText.Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void TParser::AppendText(const uint8_t* text, size_t n) {
  ShowAttrs();
  TParagraph& par = Doc.LastParagraph();
  par.Content.Append(text, n);
  par.PlainText.Append(text, n);
}

void TParser::EmitByte(uint8_t b, int codePage) {
  const int fontCp = Fonts ? Fonts->FontCodePage(Chp.Attrs[caFont]) : DocCodePage;
  if (b < 0x80 || codePage == fontCp || codePage == kSymbolCodePage) {
    ShowAttrs();
    TParagraph& par = Doc.LastParagraph();
    par.Content.Append(&b, 1);
    par.PlainText.Append(&b, 1);
    return;
  }
  const char32_t ch = CodePageToUnicode(codePage)[b];
  if (ch == 0) return;
  EmitChar(ch);
}

void TParser::EndParagraph(const TPap& pap) {
  TParagraph& old = Doc.LastParagraph();
  AppendSpecial(skParagraphEnd);
  old.Attrs = pap.Attrs;
  if (BreakBefore) old.Attrs[paPageBreakBefore] = 1;
  BreakBefore = false;
  old.Attrs[paStyle] = static_cast<size_t>(pap.Istd) < StyleIndex.size() && StyleIndex[static_cast<size_t>(pap.Istd)] >= 0
                           ? StyleIndex[static_cast<size_t>(pap.Istd)]
                           : 0;
  old.Attrs[paTabTable] = pap.Attrs[paTabTable] == NONE || pap.Attrs[paTabTable] < 0 || pap.Tabs.Count() == 0
                              ? -1
                              : Doc.TabManager.Register(pap.Tabs);
  Doc.AppendParagraph(&old);
  Shown = ProgramDefaultCharAttrs();
}

// ---- pictures ----

// The first usable blip of Office drawing records: false when there is none.
bool TParser::Blip(std::span<const uint8_t> art, TEmbeddedData& e) const {
  size_t p = 0;
  for (int records = 0; records < 64 && p + 8 <= art.size(); ++records) {
    const uint32_t verInst = Le16(art, p), type = Le16(art, p + 2);
    const uint64_t len = Le32(art, p + 4);
    const size_t body = p + 8;
    if (len > art.size() - body) return false;
    if (type == 0xF004) {  // the shape container
      p = body + static_cast<size_t>(len);
      continue;
    }
    if (type == 0xF007) {  // a blip store entry: the blip follows its header and name
      if (len < 36) return false;
      const size_t name = art[body + 33];
      p = body + 36 + name;
      continue;
    }
    const uint32_t inst = verInst >> 4;
    const auto blip = art.subspan(body, static_cast<size_t>(len));
    auto ids = [&](uint32_t single) { return size_t{inst == single ? 16u : 32u}; };
    switch (type) {
      case 0xF01A:
      case 0xF01B: {
        const size_t at = ids(type == 0xF01A ? 0x3D4 : 0x216);
        if (blip.size() < at + 34) return false;
        e.PictureKind = type == 0xF01A ? pkEmf : pkWmf;
        e.RawSize = Le32(blip, at);
        e.Compressed = blip[at + 32] == 0;
        e.Width = static_cast<int32_t>(Le32(blip, at + 12) - Le32(blip, at + 4));
        e.Height = static_cast<int32_t>(Le32(blip, at + 16) - Le32(blip, at + 8));
        if (e.PictureKind == pkWmf) e.MappingMode = 8;
        e.PictureData.assign(blip.begin() + static_cast<ptrdiff_t>(at + 34), blip.end());
        return true;
      }
      case 0xF01D:
      case 0xF01E:
      case 0xF01F: {
        const size_t at = ids(type == 0xF01D ? 0x46A : type == 0xF01E ? 0x6E0 : 0x7A8) + 1;  // and a tag byte
        if (blip.size() <= at) return false;
        e.PictureKind = type == 0xF01D ? pkJpeg : type == 0xF01E ? pkPng : pkDib;
        e.PictureData.assign(blip.begin() + static_cast<ptrdiff_t>(at), blip.end());
        return true;
      }
      default: return false;
    }
  }
  return false;
}

void TParser::Picture() {
  if (Chp.Ole || Chp.PicLocation < 0) {
    R.DataLoss = true;  // OLE objects are not imported
    return;
  }
  const uint64_t at = static_cast<uint32_t>(Chp.PicLocation);
  if (!Data.Has(at, 68)) {
    R.DataLoss = true;
    return;
  }
  const uint64_t lcb = Data.U32(at);
  const uint64_t cbHeader = Data.U16(at + 4);
  if (lcb < 68 || cbHeader < 68 || cbHeader > lcb || !Data.Has(at, lcb)) {
    R.DataLoss = true;
    return;
  }
  const auto picf = Data.Sub(at, lcb);
  const uint32_t mm = Le16(picf, 6);
  TEmbeddedData e;
  if (mm >= 1 && mm <= 8) {
    e.PictureKind = pkWmf;
    e.MappingMode = static_cast<int32_t>(mm);
    e.Width = static_cast<int16_t>(Le16(picf, 8));
    e.Height = static_cast<int16_t>(Le16(picf, 10));
    e.PictureData.assign(picf.begin() + static_cast<ptrdiff_t>(cbHeader), picf.end());
  } else if (W97 && mm != 98 && mm != 99) {
    size_t skip = cbHeader;
    if (mm == 0x66 && skip < picf.size()) skip += 1 + size_t{picf[skip]};  // the picture's name
    if (skip > picf.size() || !Blip(picf.subspan(skip), e)) e = TEmbeddedData();
  }
  if (e.PictureKind == pkNone || e.PictureData.empty()) {
    R.DataLoss = true;  // bitmaps of the old form and unknown pictures
    return;
  }
  e.GoalWidth = Clamp(static_cast<int16_t>(Le16(picf, 28)), 0, kMaxTwips);
  e.GoalHeight = Clamp(static_cast<int16_t>(Le16(picf, 30)), 0, kMaxTwips);
  const int32_t mx = Le16(picf, 32), my = Le16(picf, 34);
  e.ScaleX = mx > 0 ? Clamp(mx / 10, 1, 1000) : 100;
  e.ScaleY = my > 0 ? Clamp(my / 10, 1, 1000) : 100;
  ShowAttrs();
  if (!AppendPicture(Doc, Doc.LastParagraph(), std::move(e))) R.DataLoss = true;
}

// ---- lists ----

// One LVL at p: its fixed part, paragraph and character sprms (skipped) and number text.
bool TParser::ReadLevel(std::span<const uint8_t> t, size_t& p, TLevel& level) const {
  if (p + 28 > t.size()) return false;
  const auto lvlf = t.subspan(p, 28);
  level.Start = std::clamp(static_cast<int32_t>(Le32(lvlf, 0)), 0, 32767);
  level.Format = lvlf[4];
  level.Legal = (lvlf[5] & 4) != 0;
  level.Follow = lvlf[15];
  p += 28 + size_t{lvlf[24]} + lvlf[25];
  if (p + 2 > t.size()) return false;
  const size_t cch = Le16(t, p);
  p += 2;
  if (cch > 255 || p + 2 * cch > t.size()) return false;
  level.Text.clear();
  for (size_t k = 0; k < cch; ++k) level.Text.push_back(static_cast<char16_t>(Le16(t, p + 2 * k)));
  p += 2 * cch;
  return true;
}

void TParser::ReadLists() {
  if (!W97 || LcbPlcfLst < 2 || !Table.Has(FcPlcfLst, LcbPlcfLst)) return;
  const auto lst = Table.Sub(FcPlcfLst, LcbPlcfLst);
  const size_t count = std::min<size_t>(Le16(lst, 0), 4096);
  // The levels follow the list table.
  const auto levels = Table.D.subspan(static_cast<size_t>(FcPlcfLst + LcbPlcfLst));
  size_t p = 0;
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < count && 2 + 28 * (i + 1) <= lst.size(); ++i) {
    const auto lstf = lst.subspan(2 + 28 * i, 28);
    TList list;
    const size_t n = (lstf[26] & 1) ? 1 : 9;
    for (size_t k = 0; k < n; ++k)
      if (!ReadLevel(levels, p, list.Levels[k])) return;
    ids.push_back(Le32(lstf, 0));
    Lists.push_back(std::move(list));
  }
  if (LcbPlfLfo < 4 || !Table.Has(FcPlfLfo, LcbPlfLfo)) return;
  const auto lfo = Table.D.subspan(static_cast<size_t>(FcPlfLfo));
  const size_t lfos = std::min<size_t>(Le32(lfo, 0), 32767);
  if (4 + 16 * lfos > LcbPlfLfo) return;
  // After the overrides, each one's levels: a position, then for each level its start and maybe a
  // whole level of its own.
  size_t q = 4 + 16 * lfos;
  for (size_t i = 0; i < lfos; ++i) {
    const uint32_t lsid = Le32(lfo, 4 + 16 * i);
    TOverride o;
    o.List = std::find(ids.begin(), ids.end(), lsid) - ids.begin();
    const size_t levelCount = std::min<size_t>(lfo[4 + 16 * i + 12], 9);
    q += 4;
    for (size_t k = 0; k < levelCount && q + 8 <= lfo.size(); ++k) {
      const int32_t start = static_cast<int32_t>(Le32(lfo, q));
      const uint32_t flags = Le32(lfo, q + 4);
      q += 8;
      const size_t ilvl = flags & 0xF;
      if (ilvl < 9 && (flags & 0x10)) o.Start[ilvl] = std::clamp(start, 0, 32767);
      if (flags & 0x20) {  // a level of its own
        TLevel level;
        if (!ReadLevel(lfo, q, level)) break;
        if (ilvl < 9 && o.List < Lists.size()) Lists[o.List].Levels[ilvl] = std::move(level);
      }
    }
    Overrides.push_back(o);
  }
}

namespace {

std::u16string Roman(int32_t n, bool upper) {
  static const struct {
    int32_t Value;
    const char* Text;
  } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                 {40, "xl"},  {10, "x"},   {9, "ix"},   {5, "v"},    {4, "iv"},   {1, "i"}};
  std::u16string out;
  for (const auto& d : kDigits)
    for (; n >= d.Value && out.size() < 32; n -= d.Value)
      for (const char* c = d.Text; *c; ++c) out.push_back(static_cast<char16_t>(upper ? *c - 32 : *c));
  return out;
}

// A list number in a number format: decimal, Roman, letters (a..z, aa..zz...), zero-padded; none.
std::u16string NumberText(int32_t n, uint8_t format) {
  if (format == 255 || format == 23) return {};
  if ((format == 1 || format == 2) && n > 0 && n < 4000) return Roman(n, format == 1);
  if ((format == 3 || format == 4) && n > 0) {
    const char16_t letter = static_cast<char16_t>((format == 3 ? u'A' : u'a') + (n - 1) % 26);
    return std::u16string(static_cast<size_t>(std::min((n - 1) / 26 + 1, 32)), letter);
  }
  std::string digits = std::to_string(n);
  if (format == 22 && n >= 0 && n < 10) digits = "0" + digits;
  return {digits.begin(), digits.end()};
}

}  // namespace

// The number of a list paragraph, as other programs show it: its level's text with the numbers of
// the levels filled in, then a tab or a space. Bullets of symbol fonts become a plain bullet.
void TParser::ListNumber(const TPap& pap) {
  const size_t ilfo = static_cast<size_t>(pap.Ilfo);
  if (ilfo == 0 || ilfo > Overrides.size() || Overrides[ilfo - 1].List >= Lists.size()) return;
  const TOverride& o = Overrides[ilfo - 1];
  TList& list = Lists[o.List];
  const size_t ilvl = static_cast<size_t>(std::clamp(pap.Ilvl, 0, 8));
  const TLevel& level = list.Levels[ilvl];
  if (!list.Counting[ilvl]) list.Count[ilvl] = o.Start[ilvl] >= 0 ? o.Start[ilvl] : level.Start;
  else if (list.Count[ilvl] < 0x7FFFFFFF) ++list.Count[ilvl];
  list.Counting[ilvl] = true;
  for (size_t k = ilvl + 1; k < 9; ++k) list.Counting[k] = false;
  for (const char16_t c : level.Text) {
    if (c < 9) {
      const TLevel& of = list.Levels[c];
      const uint8_t format = level.Legal ? 0 : of.Format;
      for (const char16_t d : NumberText(list.Count[c], format)) EmitChar(d);
    } else if (c >= 0xF000 && c <= 0xF0FF) {
      EmitChar(U'\u2022');
    } else if (c >= 0x20 && (c < 0xD800 || c >= 0xE000)) {
      EmitChar(c);
    }
  }
  if (level.Follow == 0) AppendSpecial(skTab);
  else if (level.Follow == 1) EmitChar(U' ');
}

// ---- floating pictures ----

void TParser::ReadShapes() {
  if (!W97 || !Main.Has(0, 562)) return;
  const uint64_t fcSpa = Main.U32(474), lcbSpa = Main.U32(478), fcDgg = Main.U32(554), lcbDgg = Main.U32(558);
  if (lcbSpa < 4 + 30 || !Table.Has(fcSpa, lcbSpa) || lcbDgg < 8 || !Table.Has(fcDgg, lcbDgg)) return;
  // The blip store entries and, for each shape, the blip its properties name.
  std::vector<std::span<const uint8_t>> store;
  std::map<uint32_t, uint32_t> blipOf;
  size_t records = 0;
  std::function<void(std::span<const uint8_t>, int)> walk = [&](std::span<const uint8_t> d, int depth) {
    uint32_t spid = 0, pib = 0;
    for (size_t p = 0; p + 8 <= d.size() && ++records < 100000;) {
      const uint32_t verInst = Le16(d, p), type = Le16(d, p + 2);
      const uint64_t len = Le32(d, p + 4);
      if (len > d.size() - (p + 8)) return;
      const auto body = d.subspan(p + 8, static_cast<size_t>(len));
      p += 8 + static_cast<size_t>(len);
      if (type == 0xF007) {
        store.push_back(body);
      } else if (type == 0xF00A && body.size() >= 4) {
        spid = Le32(body, 0);
      } else if (type == 0xF00B) {
        const size_t count = verInst >> 4;
        for (size_t k = 0; k < count && 6 * k + 6 <= body.size(); ++k)
          if ((Le16(body, 6 * k) & 0x3FFF) == 0x0104) pib = Le32(body, 6 * k + 2);
      } else if ((verInst & 0xF) == 0xF && depth < 16) {
        walk(body, depth + 1);
      }
    }
    if (spid != 0 && pib != 0) blipOf[spid] = pib;
  };
  // The drawing group, then each drawing after a byte that says where it belongs.
  const auto dgg = Table.Sub(fcDgg, lcbDgg);
  for (size_t p = 0; p + 8 <= dgg.size();) {
    const uint64_t len = Le32(dgg, p + 4);
    if (len > dgg.size() - (p + 8)) break;
    walk(dgg.subspan(p, static_cast<size_t>(8 + len)), 0);
    p += 8 + static_cast<size_t>(len);
    if (p < dgg.size() && Le16(dgg, p + 2) < 0xF000) ++p;
  }
  const auto spa = Table.Sub(fcSpa, lcbSpa);
  const uint64_t n = (lcbSpa - 4) / 30;
  for (uint64_t i = 0; i < n && i < 65536; ++i) {
    const size_t at = static_cast<size_t>(4 * (n + 1) + 26 * i);
    const auto it = blipOf.find(Le32(spa, at));
    if (it == blipOf.end() || it->second == 0 || it->second > store.size()) continue;
    const auto bse = store[it->second - 1];
    if (bse.size() < 36) continue;
    TFloating f;
    const size_t name = 36 + size_t{bse[33]};
    if (bse.size() > name) {
      f.Blip = bse.subspan(name);
    } else {
      const uint64_t delay = Le32(bse, 28);  // in the main stream
      if (delay >= MainData.size()) continue;
      f.Blip = Main.D.subspan(static_cast<size_t>(delay));
    }
    auto twips = [&](size_t k) { return static_cast<int64_t>(static_cast<int32_t>(Le32(spa, at + k))); };
    f.Width = twips(12) - twips(4);
    f.Height = twips(16) - twips(8);
    Floating[Le32(spa, 4 * static_cast<size_t>(i))] = f;
  }
}

// A picture floating over the text, put in the text at its anchor; false when there is none.
bool TParser::FloatingPicture(uint64_t cp) {
  const auto it = Floating.find(cp);
  if (it == Floating.end()) return false;
  TEmbeddedData e;
  if (!Blip(it->second.Blip, e)) return false;
  e.GoalWidth = Clamp(it->second.Width, 0, kMaxTwips);
  e.GoalHeight = Clamp(it->second.Height, 0, kMaxTwips);
  ShowAttrs();
  if (!AppendPicture(Doc, Doc.LastParagraph(), std::move(e))) R.DataLoss = true;
  return true;
}

void TParser::ReadText() {
  Shown = ProgramDefaultCharAttrs();
  bool parStart = true;
  std::vector<uint8_t> fields;  // 1 while in a field's code, 0 in its result
  size_t inCode = 0, tooDeep = 0;
  TPap lastPap = Resolved(0).Pap;
  for (const TPiece& piece : Pieces) {
    ChpStart = 1;
    ChpEnd = 0;  // look the run up again in each piece
    for (uint64_t cp = piece.Cp; cp < piece.CpEnd; ++cp) {
      const uint64_t fc = piece.Fc + (cp - piece.Cp) * (piece.Compressed ? 1 : 2);
      if (parStart) {
        lastPap = PapAt(fc, piece);
        ParIstd = lastPap.Istd;
        ChpStart = 1;
        ChpEnd = 0;
        parStart = false;
        if (lastPap.Ilfo > 0) {
          ChpAt(fc, piece);
          ListNumber(lastPap);
        }
      }
      if (fc < ChpStart || fc >= ChpEnd) ChpAt(fc, piece);
      const char32_t ch = piece.Compressed ? Main.U8(fc) : Main.U16(fc);
      if (ch >= 32 && (ch < 0x80 || (piece.Compressed && RunDirect && ch != 160)) && inCode == 0 && !Chp.Special) {
        // A stretch of plain text within one run goes in at once: ASCII, or any 8-bit text in the
        // code page of the run's font.
        const uint64_t w = piece.Compressed ? 1 : 2;
        const uint64_t limit = std::max<uint64_t>(1, std::min(piece.CpEnd - cp, (ChpEnd - fc) / w));
        const auto bytes = Main.Sub(fc, limit * w);
        uint64_t n = 0;
        if (piece.Compressed) {
          while (n < limit && bytes[n] >= 32 && (bytes[n] < 0x80 || (RunDirect && bytes[n] != 160))) ++n;
          AppendText(bytes.data(), n);
        } else {
          Stretch.clear();
          for (; n < limit && bytes[2 * n + 1] == 0 && bytes[2 * n] >= 32 && bytes[2 * n] < 0x80; ++n)
            Stretch.push_back(bytes[2 * n]);
          AppendText(Stretch.data(), n);
        }
        R.CharCount += static_cast<int64_t>(n);
        cp += n - 1;
        continue;
      }
      ++R.CharCount;
      switch (ch) {
        case 19:
          if (fields.size() < kMaxFieldDepth) {
            fields.push_back(1);
            ++inCode;
          } else {
            ++tooDeep;
          }
          continue;
        case 20:
          if (Chp.Ole) R.DataLoss = true;  // an EMBED field's object; its picture is the result
          if (tooDeep == 0 && !fields.empty() && fields.back() == 1) {
            fields.back() = 0;
            --inCode;
          }
          continue;
        case 21:
          if (tooDeep > 0) {
            --tooDeep;
          } else if (!fields.empty()) {
            if (fields.back() == 1) --inCode;
            fields.pop_back();
          }
          continue;
        default: break;
      }
      if (ch == 12 && inCode == 0) {
        if (const auto end = SectionEnds.find(cp + 1); end != SectionEnds.end()) {
          // A section mark ends its paragraph; the next section may start a page.
          EndParagraph(PapAt(fc, piece));
          BreakBefore = end->second;
          parStart = true;
          continue;
        }
      }
      if (ch == 13 || ch == 14) {
        if (inCode > 0) continue;
        EndParagraph(PapAt(fc, piece));
        parStart = true;
        continue;
      }
      if (inCode > 0) {
        if (Chp.Ole) R.DataLoss = true;
        continue;
      }
      if (ch == 7) {
        const TPap pap = PapAt(fc, piece);
        if (!pap.InTable) continue;
        if (pap.Ttp) {
          EndParagraph(pap);
          parStart = true;
        } else {
          AppendSpecial(skTab);
        }
        continue;
      }
      if (Chp.Special) {
        if (ch == 1) {
          Picture();
          continue;
        }
        if (ch == 8) {
          // A floating picture comes into the text at its anchor; other drawn objects are not imported.
          if (!FloatingPicture(cp)) R.DataLoss = true;
          continue;
        }
        if (!(ch == 32 || ch == 40 || ch >= 42)) continue;
      }
      switch (ch) {
        case 9: AppendSpecial(skTab); continue;
        case 11: AppendSpecial(skLineBreak); continue;
        case 12: AppendSpecial(skPageBreak); continue;
        case 30: AppendSpecial(skNonbreakingHyphen); continue;
        case 31: AppendSpecial(skOptionalHyphen); continue;
        case 160: AppendSpecial(skNonbreakingSpace); continue;
        default: break;
      }
      if (ch < 32) continue;
      if (piece.Compressed) EmitByte(static_cast<uint8_t>(ch), RunCodePage());
      else if (ch >= 0xD800 && ch < 0xE000) {
        // Surrogates: the model holds only characters of the code pages.
        if (ch < 0xDC00) {
          R.DataLoss = true;
          EmitChar(U'?');
        }
      } else {
        EmitChar(ch);
      }
    }
  }
  Doc.LastParagraph().Attrs = lastPap.Attrs;
  if (BreakBefore) Doc.LastParagraph().Attrs[paPageBreakBefore] = 1;
  Doc.LastParagraph().Attrs[paStyle] = 0;
  Doc.LastParagraph().Attrs[paTabTable] = -1;
}

void TParser::Run() {
  DocCodePage = AnsiCodePage();
  ReadFib();
  ReadDop();
  ReadFonts();
  ReadAssoc();
  ReadStyles();
  MakeStyleList();
  ReadLists();
  ReadPieces();
  ReadSectionBreaks();
  ReadShapes();
  ReadText();
  ReadSection();
  const int32_t styles = std::max(Doc.Styles->Count(), 1);
  if (Doc.StateFlag(dsHasView) && Doc.ParagraphCount() >= 2) Doc.DeleteParagraph(Doc.ParagraphCount() - 1);
  for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) {
    TParAttrs& attrs = Doc.GetParagraphs(i).Attrs;
    if (attrs[paStyle] < 0 || attrs[paStyle] >= styles) attrs[paStyle] = 0;
    for (int slot = 0; slot < paCount; ++slot)
      if (attrs[slot] == NONE) attrs[slot] = ProgramDefaultParAttrs()[slot];
    Doc.GetParagraphs(i).ContentChanged();
  }
  // Toggles that refer to a style are settled as set.
  for (int32_t i = 0; i < Doc.Styles->Count(); ++i) {
    TCharAttrs& a = Doc.Styles->GetStyles(i).CharAttrs;
    for (int slot : {caBold, caItalic, caStrike})
      if (a[slot] == 128 || a[slot] == 129) a[slot] = 1;
  }
  if (R.DataLoss) Doc.SetStateFlag(kDataLossStateFlag, true);
}

}  // namespace

bool ReadWordDocument(std::span<const uint8_t> file, TDocument& doc, TWordReadResult& result,
                      const std::string& fileName) {
  result = TWordReadResult();
  result.Ok = RunReader(
      [&] {
        if (file.size() > kMaxWordFileSize) throw EQuillmar("The file is too large for an MS Word document");
        TParser parser(file, doc, result);
        parser.Run();
      },
      fileName, result.ErrorMessage);
  return result.Ok;
}

}  // namespace qm
