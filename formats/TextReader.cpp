#include "formats/TextReader.h"

#include <array>
#include <string>
#include <vector>

#include "engine/ContentStream.h"
#include "formats/CodingManager.h"
#include "formats/ReaderCommon.h"
#include "platform/CodePages.h"
#include "platform/FontBackend.h"
#include "services/FontManager.h"
#include "base/Errors.h"

namespace qm {

namespace {

// Builds the paragraphs.
class TBuilder {
public:
  TBuilder(TDocument& doc, const TDocument* tmpl, TFontManager* fonts) : FDoc(doc) {
    while (doc.ParagraphCount() > 1) doc.DeleteParagraph(doc.ParagraphCount() - 1);
    FPar = &doc.GetParagraphs(0);
    FPar->Content.Clear();
    FPar->PlainText.Clear();
    FPar->Attrs = ProgramDefaultParAttrs();
    FPar->Attrs[paWidowControl] = doc.DefaultWidowControl ? 1 : 0;
    const TTextDefaults defaults = TemplateTextDefaults(tmpl, fonts, doc);
    FDefaults = defaults.Chars;
    if (tmpl && tmpl->ParagraphCount() > 0) FPar->Attrs = defaults.Pars;
    FFont = FDefaults[caFont];
    StartCodes();
  }

  // Text is gathered and added to the paragraph in runs.
  void Text(const uint8_t* p, size_t n) {
    if (FPending.empty() && n >= 64) {
      FPar->Content.Append(p, n);
      FPar->PlainText.Append(p, n);
      return;
    }
    FPending.append(reinterpret_cast<const char*>(p), n);
  }
  void TextByte(uint8_t b) { FPending += static_cast<char>(b); }
  void Flush() {
    if (FPending.empty()) return;
    FPar->Content.Append(FPending.data(), FPending.size());
    FPar->PlainText.Append(FPending.data(), FPending.size());
    FPending.clear();
  }
  void Special(uint8_t kind) {
    Flush();
    AppendCode(FPar->Content, fcSpecial, kind);
    FPar->PlainText.AppendByte(kind);
  }
  void SetFont(int32_t font) {
    if (font == FFont) return;
    Flush();
    FFont = font;
    AppendCode(FPar->Content, caFont, font);
  }
  int32_t Font() const { return FFont; }

  void EndParagraph() {
    FResult.CharCount += FPar->Length();
    Special(skParagraphEnd);
    TParagraph& next = FDoc.AppendParagraph(FPar);
    next.Attrs = FPar->Attrs;
    FPar = &next;
    StartCodes();
  }

  // The default attributes that differ from the program's, and the run's font.
  void StartCodes() {
    const TCharAttrs& program = ProgramDefaultCharAttrs();
    for (int slot = 0; slot < caCount; ++slot) {
      const int32_t v = slot == caFont ? FFont : FDefaults[slot];
      if (v != program[slot]) AppendCode(FPar->Content, static_cast<uint8_t>(slot), v);
    }
  }

  // A byte of ANSI text (or of the run's code page) that is not a line end.
  void Byte(uint8_t b) {
    switch (b) {
      case 0x09: Special(skTab); return;
      case 0x0C: Special(skPageBreak); return;
      case 0x0B: Special(skNonbreakingSpace); return;
      case 0x0E: Special(skNonbreakingHyphen); return;
      case 0x1F: Special(skOptionalHyphen); return;
      case 0x96: Special(skShortDash); return;
      case 0x97: Special(skLongDash); return;
      default:
        if (b >= 32) Text(&b, 1);
    }
  }

  // CR and LF: CR LF and LF CR pair, doubled ones do not.
  bool LineEnd(uint8_t b) {
    if (b != '\r' && b != '\n') {
      FLastEnd = 0;
      return false;
    }
    if (FLastEnd && FLastEnd != b) {
      FLastEnd = 0;
      return true;
    }
    EndParagraph();
    FLastEnd = b;
    return true;
  }
  void NotLineEnd() { FLastEnd = 0; }

  TTextReadResult Finish() {
    Flush();
    for (int32_t i = 0; i < FDoc.ParagraphCount(); ++i) FDoc.GetParagraphs(i).ContentChanged();
    FResult.ParagraphCount = FDoc.ParagraphCount();
    // The last paragraph has no end: it is not counted.
    if (FPar->Length() == 0 || FPar->CharAt(FPar->Length() - 1) != skParagraphEnd) --FResult.ParagraphCount;
    return FResult;
  }

  TTextReadResult FResult;

private:
  TDocument& FDoc;
  TParagraph* FPar;
  TCharAttrs FDefaults;
  std::string FPending;
  int32_t FFont;
  uint8_t FLastEnd = 0;
};

bool IsSpecialAnsi(uint8_t b) { return b < 32 || b == 0x96 || b == 0x97; }

void ReadBytes(TInputWindow& in, TBuilder& out, const TCoding& coding, bool ansi) {
  std::string scratch;
  for (;;) {
    std::string_view u = in.Unread();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(u.data());
    const size_t n = u.size();
    if (!ansi) {
      scratch.resize(n);
      for (size_t i = 0; i < n; ++i) scratch[i] = static_cast<char>(coding.ToAnsi[p[i]]);
      p = reinterpret_cast<const uint8_t*>(scratch.data());
    }
    size_t i = 0;
    while (i < n) {
      size_t start = i;
      while (i < n && !IsSpecialAnsi(p[i])) ++i;
      if (i > start) {
        out.NotLineEnd();
        out.Text(p + start, i - start);
      }
      if (i < n) {
        if (!out.LineEnd(p[i])) out.Byte(p[i]);
        ++i;
      }
    }
    in.Advance(n);
    if (in.AtEnd()) break;
    in.Refill();
    if (in.Unread().empty()) break;
  }
}

// Unicode text (UTF-8, or UTF-16 and UTF-32 after their byte-order mark) into the bytes of the
// code pages that hold its characters.
class TUnicodeReader {
public:
  TUnicodeReader(TBuilder& out, TFontManager* fonts, TUnicodeForm form) : FOut(out), FFonts(fonts), FForm(form) {
    FAnsi = qm::AnsiCodePage();
    FBaseFont = FOut.Font();
    if (FFonts && (FBaseFont < 0 || FBaseFont >= FFonts->RegisteredFontCount())) FFonts = nullptr;
    FCurrent = FFonts ? FFonts->FontCodePage(FBaseFont) : FAnsi;
    if (FCurrent == 0) FCurrent = FAnsi;
    FCurrentMap = &CharToByteTable(FCurrent);
  }

  void Feed(const uint8_t* p, size_t n) {
    if (FForm == TUnicodeForm::Utf8 || FForm == TUnicodeForm::None)
      FeedUtf8(p, n);
    else
      FeedUnits(p, n);
  }

  void End() {
    // A unit cut by the end of the file, or a high surrogate without its low half.
    if (!FCarry.empty() || FHighSurrogate) {
      FCarry.clear();
      FHighSurrogate = 0;
      Lost();
    }
  }

private:
  static constexpr int kNeedMore = -2;
  static constexpr int kBad = -1;

  void FeedUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    // The rest of a sequence cut by the previous chunk.
    while (FCarry.size() > 0 && i < n) {
      FCarry.push_back(p[i++]);
      size_t used = 0;
      const int r = Decode(reinterpret_cast<const uint8_t*>(FCarry.data()), FCarry.size(), used);
      if (r == kNeedMore) continue;
      FCarry.erase(0, used);
      if (r >= 0) Char(static_cast<char32_t>(r));
      // Bytes left after a bad sequence are read again.
      if (!FCarry.empty()) {
        std::string rest = std::move(FCarry);
        FCarry.clear();
        FeedUtf8(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
      }
    }
    // ASCII and the two-byte characters of the current code page are gathered into one run.
    FRun.clear();
    while (i < n) {
      const uint8_t b = p[i];
      if (b >= 0x20 && b < 0x80) {
        FRun.push_back(static_cast<char>(b));
        ++i;
        continue;
      }
      // Not in the Symbol font: the ASCII of the run takes the text back to the document's font.
      if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80 && FCurrent != kSymbolCodePage) {
        const char32_t ch = static_cast<char32_t>(b & 0x1F) << 6 | (p[i + 1] & 0x3Fu);
        if (const uint8_t byte = (*FCurrentMap)[ch]) {
          FRun.push_back(static_cast<char>(byte));
          i += 2;
          continue;
        }
      }
      FlushAscii(reinterpret_cast<const uint8_t*>(FRun.data()), FRun.size());
      FRun.clear();
      size_t used = 0;
      const int r = Decode(p + i, n - i, used);
      if (r == kNeedMore) {
        FCarry.assign(reinterpret_cast<const char*>(p + i), n - i);
        return;
      }
      i += used;
      if (r >= 0) Char(static_cast<char32_t>(r));
    }
    FlushAscii(reinterpret_cast<const uint8_t*>(FRun.data()), FRun.size());
    FRun.clear();
  }

  // UTF-16 and UTF-32: units of 2 or 4 bytes; a unit cut by the end of a chunk waits for the next.
  void FeedUnits(const uint8_t* p, size_t n) {
    const bool wide = FForm == TUnicodeForm::Utf32Le || FForm == TUnicodeForm::Utf32Be;
    const bool big = FForm == TUnicodeForm::Utf16Be || FForm == TUnicodeForm::Utf32Be;
    const size_t size = wide ? 4 : 2;
    auto value = [size, big](const uint8_t* u) {
      uint32_t v = 0;
      for (size_t k = 0; k < size; ++k) v |= static_cast<uint32_t>(u[big ? size - 1 - k : k]) << (8 * k);
      return v;
    };
    FRun.clear();
    size_t i = 0;
    while (!FCarry.empty() && i < n) {
      FCarry.push_back(static_cast<char>(p[i++]));
      if (FCarry.size() < size) continue;
      Unit(value(reinterpret_cast<const uint8_t*>(FCarry.data())), wide);
      FCarry.clear();
    }
    for (; i + size <= n; i += size) Unit(value(p + i), wide);
    FCarry.assign(reinterpret_cast<const char*>(p + i), n - i);
    FlushRun();
  }

  void Unit(uint32_t u, bool wide) {
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (FHighSurrogate) {
      const uint32_t first = FHighSurrogate;
      FHighSurrogate = 0;
      if (low) {
        UnitChar(0x10000 + ((first - 0xD800) << 10) + (u - 0xDC00));
        return;
      }
      FlushRun();
      Lost();
    }
    if (high && !wide) {
      FHighSurrogate = u;
      return;
    }
    if (high || low || u > 0x10FFFF) {
      FlushRun();
      Lost();
      return;
    }
    UnitChar(static_cast<char32_t>(u));
  }

  // ASCII is gathered into runs as in UTF-8.
  void UnitChar(char32_t ch) {
    if (ch >= 0x20 && ch < 0x80) {
      FRun.push_back(static_cast<char>(ch));
      return;
    }
    FlushRun();
    Char(ch);
  }

  void FlushRun() {
    FlushAscii(reinterpret_cast<const uint8_t*>(FRun.data()), FRun.size());
    FRun.clear();
  }

  // One character from p; kBad (after a lost character was recorded) or kNeedMore.
  int Decode(const uint8_t* p, size_t n, size_t& used) {
    const uint8_t b = p[0];
    if (b < 0x80) {
      used = 1;
      return b;
    }
    size_t len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else {
      used = 1;
      Lost();
      return kBad;
    }
    char32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if (k >= n) return kNeedMore;
      if ((p[k] & 0xC0) != 0x80) {
        used = k;
        Lost();
        return kBad;
      }
      cp = cp << 6 | (p[k] & 0x3F);
    }
    used = len;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      Lost();
      return kBad;
    }
    return static_cast<int>(cp);
  }

  void FlushAscii(const uint8_t* p, size_t n) {
    if (n == 0) return;
    if (FCurrent == kSymbolCodePage) SwitchTo(FBaseFont);  // letters are other signs there
    FFirst = false;
    FOut.NotLineEnd();
    FOut.Text(p, n);
  }

  void Lost() {
    FOut.NotLineEnd();
    FOut.Text(reinterpret_cast<const uint8_t*>("?"), 1);
    FOut.FResult.DataLoss = true;
  }

  void Char(char32_t ch) {
    const bool first = FFirst;
    FFirst = false;
    if (ch < 0x20) {
      if (!FOut.LineEnd(static_cast<uint8_t>(ch))) FOut.Byte(static_cast<uint8_t>(ch));
      return;
    }
    FOut.NotLineEnd();
    if (ch < 0x80) {
      if (FCurrent == kSymbolCodePage) SwitchTo(FBaseFont);
      const auto b = static_cast<uint8_t>(ch);
      FOut.Text(&b, 1);
      return;
    }
    if (ch == 0xFEFF && first) return;  // the byte-order mark
    if (ch == 0x2013 || ch == 0x2014) {
      FOut.Special(ch == 0x2013 ? skShortDash : skLongDash);
      return;
    }
    uint8_t byte = ch < 0x10000 ? (*FCurrentMap)[ch] : 0;
    if (byte) {
      FOut.TextByte(byte);
      return;
    }
    int32_t font = FBaseFont;
    if (FFonts ? !FFonts->FontForChar(FBaseFont, ch, FAnsi, font, FBytes) : !ByteOfChar(FAnsi, ch, byte)) {
      Lost();
      return;
    }
    if (!FFonts) {
      FOut.TextByte(byte);
      return;
    }
    SwitchTo(font);
    for (char b : FBytes) FOut.TextByte(static_cast<uint8_t>(b));
  }

  void SwitchTo(int32_t font) {
    if (!FFonts || font == FOut.Font()) return;
    FOut.SetFont(font);
    FCurrent = FFonts->FontCodePage(font);
    if (FCurrent == 0) FCurrent = FAnsi;
    FCurrentMap = &CharToByteTable(FCurrent);
  }

  TBuilder& FOut;
  TFontManager* FFonts;
  TUnicodeForm FForm;
  uint32_t FHighSurrogate = 0;  // UTF-16: a high half waiting for its low half
  int32_t FBaseFont = 0;  // the document's font; runs of other charsets are its registrations
  int FAnsi = 1252;
  int FCurrent = 1252;
  const std::vector<uint8_t>* FCurrentMap = nullptr;  // bytes of FCurrent's characters
  bool FFirst = true;
  std::string FCarry;  // a sequence or unit cut by the end of a chunk
  std::string FRun;    // text gathered by Feed
  std::string FBytes;  // the bytes of one character
};

}  // namespace

TTextReadResult ReadText(TInputWindow& in, TDocument& doc, const TTextReadOptions& options) {
  const TCodingManager* codings = options.Codings ? options.Codings : TCodingManager::Instance();
  TFontManager* fonts = options.Fonts ? options.Fonts : TFontManager::Instance();
  TBuilder out(doc, options.Template, fonts);
  const TCoding* coding = codings ? &codings->GetCodings(options.Coding) : nullptr;
  if (coding && coding->Utf8) {
    TUnicodeReader reader(out, fonts, UnicodeFormOf(in.Unread()));
    for (;;) {
      std::string_view u = in.Unread();
      reader.Feed(reinterpret_cast<const uint8_t*>(u.data()), u.size());
      in.Advance(u.size());
      if (in.AtEnd()) break;
      in.Refill();
      if (in.Unread().empty()) break;
    }
    reader.End();
  } else {
    static const TCoding kAnsi;
    ReadBytes(in, out, coding ? *coding : kAnsi, !coding || options.Coding == 0);
  }
  return out.Finish();
}

}  // namespace qm
