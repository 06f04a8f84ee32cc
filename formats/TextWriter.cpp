#include "formats/TextWriter.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "engine/ContentStream.h"
#include "formats/CodingManager.h"
#include "formats/TextReader.h"
#include "platform/CodePages.h"
#include "services/FontManager.h"
#include "base/Errors.h"

namespace qm {

namespace {

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | ch >> 6);
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ch >> 18);
    out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

class TWriter {
public:
  TWriter(const TTextWriteOptions& options, std::string& out, bool utf8)
      : FOptions(options), FOut(out), FUtf8(utf8), FAnsi(AnsiCodePage()),
        FFonts(options.Fonts ? options.Fonts : TFontManager::Instance()) {}

  // Positions from..to of a paragraph; the paragraph end only when writeEnd.
  void Paragraph(const TParagraph& par, int32_t from, int32_t to, bool writeEnd) {
    int32_t font = ProgramDefaultCharAttrs()[caFont];
    int cp = CodePageOfFont(font);
    int32_t pos = 0;
    TContentWalker w(par.Content);
    TContentItem it;
    while (w.Next(it) && pos < to) {
      const uint8_t* data = par.Content.Data() + it.Offset;
      if (it.IsCode) {
        if (it.Code.Code == caFont) {
          font = it.Code.Value;
          cp = CodePageOfFont(font);
          continue;
        }
        if (!IsPositionedCode(it.Code.Code)) continue;
        if (pos++ < from) continue;
        uint8_t kind = static_cast<uint8_t>(it.Code.Value & 0xFF);
        if (it.Code.Code == fcPicture) kind = skPicture;
        if (it.Code.Code == fcObject) kind = skObject;
        if (kind == skParagraphEnd && !writeEnd) continue;
        Special(kind);
        continue;
      }
      const int32_t skip = std::max(0, from - pos);
      const int32_t take = std::min<int32_t>(static_cast<int32_t>(it.Size), to - pos);
      pos += static_cast<int32_t>(it.Size);
      if (take > skip) Text(data + skip, static_cast<size_t>(take - skip), cp);
    }
  }

private:
  // Double-byte and other sets without a code page: the bytes as they are.
  int CodePageOfFont(int32_t font) const {
    const int cp = FFonts ? FFonts->FontCodePage(font) : FAnsi;
    return cp != 0 ? cp : FAnsi;
  }

  void Text(const uint8_t* p, size_t n, int cp) {
    for (size_t i = 0; i < n; ++i)
      if (p[i] < 32) throw EQuillmar("Inavalid character in paragraph (#" + std::to_string(p[i]) + ")");
    if (!FUtf8 && cp == FAnsi) {
      FOut.append(reinterpret_cast<const char*>(p), n);
      return;
    }
    if (FUtf8) {
      const TUtf8Table& table = Utf8Table(cp);
      // At most three bytes a character; the unused rest is cut off after.
      const size_t start = FOut.size();
      FOut.resize(start + 3 * n);
      char* o = FOut.data() + start;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b < 0x80 && cp != kSymbolCodePage) {
          *o++ = static_cast<char>(b);
          continue;
        }
        const auto& bytes = table.Bytes[b];
        o[0] = bytes[0];
        o[1] = bytes[1];
        o[2] = bytes[2];
        o += table.Length[b];
      }
      FOut.resize(static_cast<size_t>(o - FOut.data()));
      return;
    }
    const auto& table = CodePageToUnicode(cp);
    for (size_t i = 0; i < n; ++i) {
      const char32_t ch = table[p[i]];
      // A run in another code page: its characters by their ANSI bytes.
      uint8_t b = '?';
      if (!ch || !ByteOfChar(FAnsi, ch, b)) b = '?';
      FOut += static_cast<char>(b);
    }
  }

  // The UTF-8 form of each byte of a code page ('?' for bytes it leaves undefined).
  struct TUtf8Table {
    std::array<std::array<char, 4>, 256> Bytes{};
    std::array<uint8_t, 256> Length{};
  };
  const TUtf8Table& Utf8Table(int cp) {
    auto it = FUtf8Tables.find(cp);
    if (it != FUtf8Tables.end()) return it->second;
    TUtf8Table& t = FUtf8Tables[cp];
    const auto& chars = CodePageToUnicode(cp);
    for (unsigned b = 0; b < 256; ++b) {
      std::string s;
      AppendUtf8(s, b < 0x20 ? b : chars[b] ? chars[b] : U'?');
      std::copy(s.begin(), s.end(), t.Bytes[b].begin());
      t.Length[b] = static_cast<uint8_t>(s.size());
    }
    return t;
  }

  void Put(char ansi, char32_t unicode) {
    if (FUtf8)
      AppendUtf8(FOut, unicode);
    else
      FOut += ansi;
  }

  void Special(uint8_t kind) {
    const bool one = FOptions.OneLine;
    switch (kind) {
      case skParagraphEnd:
      case skLineBreak:
        if (one) Put(' ', U' ');
        else FOut += "\r\n";
        return;
      case skPageBreak: Put(one ? ' ' : '\x0C', one ? U' ' : U'\x0C'); return;
      case skTab: Put(one ? ' ' : '\t', one ? U' ' : U'\t'); return;
      case skPicture:
      case skObject:
      case skNonbreakingSpace: Put(' ', U' '); return;
      case skNonbreakingHyphen: Put('-', U'-'); return;
      case skLongDash: Put(one ? '-' : '\x97', one ? U'-' : U'\u2014'); return;
      case skShortDash: Put(one ? '-' : '\x96', one ? U'-' : U'\u2013'); return;
      case skOptionalHyphen:
        if (one) Put('-', U'-');
        return;
      default: throw EQuillmar("Inavalid character in paragraph (#" + std::to_string(kind) + ")");
    }
  }

  const TTextWriteOptions& FOptions;
  std::string& FOut;
  bool FUtf8;
  int FAnsi;
  const TFontManager* FFonts;
  std::unordered_map<int, TUtf8Table> FUtf8Tables;
};

}  // namespace

void WriteText(const TDocument& doc, const TTextWriteOptions& options, std::string& out) {
  const TCodingManager* codings = options.Codings ? options.Codings : TCodingManager::Instance();
  const TCoding* coding = codings ? &codings->GetCodings(options.Coding) : nullptr;
  const bool utf8 = coding && coding->Utf8;
  const size_t start = out.size();
  TWriter writer(options, out, utf8);
  const int32_t count = doc.ParagraphCount();
  doc.ForEachParagraphSpan(options.WholeDocument ? nullptr : &options.Range, [&](int32_t i, int32_t from, int32_t to) {
    writer.Paragraph(doc.GetParagraphs(i), from, to, !(options.FileTarget && i == count - 1));
  });
  // Letters with the combining marks of code pages such as 1258 become one character again.
  if (utf8) ComposeUtf8(out, start);
  if (coding && !utf8 && options.Coding != 0) {
    auto* p = reinterpret_cast<uint8_t*>(out.data() + start);
    for (size_t i = 0, n = out.size() - start; i < n; ++i) p[i] = coding->FromAnsi[p[i]];
  }
}

}  // namespace qm
