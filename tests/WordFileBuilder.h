// Small MS Word 97 files built in memory, for the reader's tests and benchmark: a compound file of
// version 3 around the streams, one piece of 8-bit or UTF-16 text, property runs on as many
// property pages as they need, a font table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

// Stores the low 16 bits, low byte first. The vector grows with zeros as needed, so passing its
// own size as the offset appends, an idiom used throughout the builder.
inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 2) v.resize(at + 2);
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

// A compound file of version 3 with the streams (each padded to 4096 bytes so that none is in the
// mini stream), chained through right siblings: at most three streams and 109 FAT sectors (about
// 7 MB; empty beyond).
inline std::vector<uint8_t> CompoundFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& streams) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
  size_t dataSectors = 0;
  for (const auto& s : streams) dataSectors += (std::max<size_t>(s.second.size(), 4096) + 511) / 512;
  // The FAT needs an entry for each of its own sectors, the directory and the data. With 200 data
  // sectors, one sector (128 entries) is short of 202, while two (256) cover 203.
  size_t fatSectors = 1;
  while (fatSectors * 128 < fatSectors + 1 + dataSectors) ++fatSectors;
  if (fatSectors > 109) return {};  // too large for the header's FAT list
  // Sectors: the FAT, the directory, then the streams.
  std::vector<uint32_t> fat(fatSectors, kFatSector);
  // The FAT takes the first sectors, so the directory's number equals their count. Its one sector
  // holds four entries of 128 bytes: the root and three streams, hence the limit on streams.
  const auto dirSector = static_cast<uint32_t>(fat.size());
  fat.push_back(kEnd);
  std::vector<uint8_t> dir(512, 0);
  auto entry = [&](size_t i, const std::string& name, uint8_t type, uint32_t start, uint32_t size, uint32_t right,
                   uint32_t child) {
    for (size_t k = 0; k < name.size(); ++k) Put16(dir, i * 128 + 2 * k, static_cast<uint8_t>(name[k]));
    // The name's length is in bytes and counts the terminator: "1Table" gives 14.
    Put16(dir, i * 128 + 64, static_cast<uint32_t>(2 * (name.size() + 1)));
    dir[i * 128 + 66] = type;
    dir[i * 128 + 67] = 1;
    // No left sibling: the entries form a plain chain through their right links.
    Put32(dir, i * 128 + 68, kFree);
    Put32(dir, i * 128 + 72, right);
    Put32(dir, i * 128 + 76, child);
    Put32(dir, i * 128 + 116, start);
    Put32(dir, i * 128 + 120, size);
  };
  entry(0, "Root Entry", 5, kEnd, 0, kFree, 1);
  std::vector<uint8_t> data;
  for (size_t s = 0; s < streams.size() && s < 3; ++s) {
    std::vector<uint8_t> bytes = streams[s].second;
    if (bytes.size() < 4096) bytes.resize(4096, 0);
    const auto start = static_cast<uint32_t>(fat.size());
    const size_t sectors = (bytes.size() + 511) / 512;
    // The size is read before the push, so each entry names the sector after its own. Eight
    // sectors from 2 hold 3 to 9, then the end mark.
    for (size_t k = 0; k < sectors; ++k) fat.push_back(k + 1 == sectors ? kEnd : static_cast<uint32_t>(fat.size() + 1));
    entry(s + 1, streams[s].first, 2, start, static_cast<uint32_t>(bytes.size()),
          s + 1 < streams.size() && s + 1 < 3 ? static_cast<uint32_t>(s + 2) : kFree, kFree);
    // Done after the directory entry is written, so that the entry keeps the size without this
    // filling of the last sector.
    bytes.resize(sectors * 512, 0);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> out(512, 0);
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(sig), std::end(sig), out.begin());
  Put16(out, 24, 0x3E);
  Put16(out, 26, 3);
  Put16(out, 28, 0xFFFE);
  Put16(out, 30, 9);
  Put16(out, 32, 6);
  Put32(out, 44, static_cast<uint32_t>(fatSectors));
  Put32(out, 48, dirSector);
  Put32(out, 56, 4096);
  Put32(out, 60, kEnd);
  Put32(out, 68, kEnd);
  // The list fills the header exactly: 76 + 4 * 109 = 512.
  for (size_t i = 0; i < 109; ++i) Put32(out, 76 + 4 * i, i < fatSectors ? static_cast<uint32_t>(i) : kFree);
  std::vector<uint8_t> fatBytes(fatSectors * 512, 0);
  for (size_t i = 0; i < fatSectors * 128; ++i) Put32(fatBytes, 4 * i, i < fat.size() ? fat[i] : kFree);
  out.insert(out.end(), fatBytes.begin(), fatBytes.end());
  out.insert(out.end(), dir.begin(), dir.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A Word 97 file: one piece of text (8-bit or UTF-16) at 0x800 of the main stream, property runs
// given by their character counts and sprms, a font table. Empty sprms: the defaults.
struct TWordBuilder {
  struct TRun {
    size_t Chars;
    std::vector<uint8_t> Sprms;
  };
  std::u16string Text;
  bool Unicode = false;
  // Runs follow one another from the start of the text. Their counts are in characters, which
  // Build turns into bytes.
  std::vector<TRun> Paras, Chars;
  // Sections by their character counts and sprms; none: no section table.
  std::vector<TRun> Sections;
  std::vector<std::pair<std::string, uint8_t>> Fonts{{"Times New Roman", 0}, {"Arial", 0}};
  // A summary information property set of these strings (property id, text) in this code page.
  std::vector<std::pair<uint32_t, std::string>> Summary;
  uint16_t SummaryCodePage = 1252;

  // Text, property pages and section properties are appended to the main stream in that order, the
  // tables to the table stream. As each part is placed, its offset and length go into the header
  // at the start of the main stream.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> main(0x800, 0), table;
    Put16(main, 0, 0xA5EC);
    Put16(main, 2, 193);
    // 0x0200 selects "1Table", the name given to the table stream below; without that bit the
    // reader looks for "0Table".
    Put16(main, 10, 0x0200 | 0x0004);
    Put32(main, 76, static_cast<uint32_t>(Text.size()));
    const uint32_t fcText = 0x800;
    const uint32_t w = Unicode ? 2 : 1;
    main.reserve(main.size() + Text.size() * w + 512);
    for (size_t i = 0; i < Text.size(); ++i) {
      if (Unicode) Put16(main, fcText + 2 * i, Text[i]);
      else main.push_back(static_cast<uint8_t>(Text[i]));
    }
    // Property pages are addressed by number, so the stream must end on a multiple of 512 before
    // the first one. Six bytes of 8-bit text end at 2054, which becomes 3072, page 6.
    main.resize((main.size() + 511) / 512 * 512 + 512, 0);
    // Fonts.
    Put32(main, 274, static_cast<uint32_t>(table.size()));
    Put16(table, 0, static_cast<uint32_t>(Fonts.size()));
    Put16(table, 2, 0);
    for (const auto& [name, chs] : Fonts) {
      std::vector<uint8_t> ffn(40, 0);
      ffn[4] = chs;
      for (char c : name) Put16(ffn, ffn.size(), static_cast<uint8_t>(c));
      Put16(ffn, ffn.size(), 0);
      // The length byte doesn't count itself: "Arial" makes 40 + 10 + 2 bytes, stored as 51.
      ffn[0] = static_cast<uint8_t>(ffn.size() - 1);
      table.insert(table.end(), ffn.begin(), ffn.end());
    }
    Put32(main, 278, static_cast<uint32_t>(table.size()));
    // Property pages: runs of paragraphs (PAPX) and characters (CHPX), as many to a page as fit.
    auto fkp = [&](const std::vector<TRun>& runs, bool para, uint32_t plcFc, uint32_t plcLcb) {
      if (runs.empty()) return;
      std::vector<uint32_t> firsts, pns;
      uint32_t fc = fcText;
      const size_t entry = para ? 13 : 1;
      // Each pass makes one page; the inner loop advances i and stops at the first run that no
      // longer fits.
      for (size_t i = 0; i < runs.size();) {
        std::vector<uint8_t> page(512, 0);
        // Properties are stacked downwards from the count in byte 511, while positions and entries
        // grow up from byte 0.
        size_t data = 511, crun = 0;
        std::vector<std::pair<size_t, size_t>> placed;  // run, property offset
        for (; i < runs.size(); ++i) {
          std::vector<uint8_t> prop;
          if (para) {
            prop = {0, 0};  // istd 0
            prop.insert(prop.end(), runs[i].Sprms.begin(), runs[i].Sprms.end());
            if (prop.size() % 2) prop.push_back(0);
            // The length is in 16-bit words, hence the padding above. Three bytes of sprms make 5
            // with the style index, padded to 6, so the count is 3.
            prop.insert(prop.begin(), {0, static_cast<uint8_t>(prop.size() / 2)});
          } else {
            prop = runs[i].Sprms;
            prop.insert(prop.begin(), static_cast<uint8_t>(prop.size()));
          }
          // Rounded down to an even offset because the page stores it halved in one byte: 8 bytes
          // below 511 start at 502, stored as 251.
          const size_t at = (data - prop.size()) & ~size_t{1};
          // One more run needs crun + 2 positions and crun + 1 entries below the properties. A
          // first paragraph run needs 8 + 13 = 21 bytes.
          if (at < 4 * (crun + 2) + entry * (crun + 1)) break;
          data = at;
          std::copy(prop.begin(), prop.end(), page.begin() + static_cast<ptrdiff_t>(data));
          placed.emplace_back(i, data);
          ++crun;
        }
        firsts.push_back(fc);
        // The entries start after crun + 1 positions, so they can be written only once the number
        // of runs on the page is known.
        for (size_t k = 0; k < crun; ++k) {
          Put32(page, 4 * k, fc);
          fc += static_cast<uint32_t>(runs[placed[k].first].Chars * w);
          page[4 * (crun + 1) + entry * k] = static_cast<uint8_t>(placed[k].second / 2);
        }
        Put32(page, 4 * crun, fc);
        page[511] = static_cast<uint8_t>(crun);
        pns.push_back(static_cast<uint32_t>(main.size() / 512));
        main.insert(main.end(), page.begin(), page.end());
      }
      Put32(main, plcFc, static_cast<uint32_t>(table.size()));
      // One more position than pages: each page's first offset, then the end of the last run, then
      // the page numbers. A single page gives 12 bytes.
      for (uint32_t f : firsts) Put32(table, table.size(), f);
      Put32(table, table.size(), fc);
      for (uint32_t pn : pns) Put32(table, table.size(), pn);
      Put32(main, plcLcb, static_cast<uint32_t>(4 * (firsts.size() + 1) + 4 * pns.size()));
    };
    fkp(Paras, true, 258, 262);
    fkp(Chars, false, 250, 254);
    // The section table, each section's properties in the main stream.
    if (!Sections.empty()) {
      std::vector<uint32_t> sepx;
      for (const TRun& sec : Sections) {
        // These lengths vary and break the alignment to 512, so the sections must come after the
        // property pages.
        sepx.push_back(static_cast<uint32_t>(main.size()));
        Put16(main, main.size(), static_cast<uint32_t>(sec.Sprms.size()));
        main.insert(main.end(), sec.Sprms.begin(), sec.Sprms.end());
      }
      main.resize((main.size() + 511) / 512 * 512, 0);
      Put32(main, 202, static_cast<uint32_t>(table.size()));
      uint32_t cp = 0;
      Put32(table, table.size(), cp);
      // Running totals: counts 4 and 4 give the positions 0, 4, 8.
      for (const TRun& sec : Sections) Put32(table, table.size(), cp += static_cast<uint32_t>(sec.Chars));
      for (uint32_t fc : sepx) {
        Put16(table, table.size(), 0);
        Put32(table, table.size(), fc);
        Put16(table, table.size(), 0);
        Put32(table, table.size(), 0xFFFFFFFF);
      }
      Put32(main, 206, static_cast<uint32_t>(4 * (Sections.size() + 1) + 12 * Sections.size()));
    }
    // The piece table: one piece.
    Put32(main, 418, static_cast<uint32_t>(table.size()));
    table.push_back(2);
    Put32(table, table.size(), 8 + 8);  // two positions, one descriptor
    Put32(table, table.size(), 0);
    Put32(table, table.size(), static_cast<uint32_t>(Text.size()));
    Put16(table, table.size(), 0);
    // An 8-bit piece is marked by bit 30 and has its offset doubled: 0x800 becomes 0x40001000.
    // UTF-16 keeps the plain offset.
    Put32(table, table.size(), Unicode ? fcText : (fcText * 2) | 0x40000000);
    Put16(table, table.size(), 0);
    Put32(main, 422, 1 + 4 + 16);
    // The main stream goes first so that it directly follows the directory. With one FAT sector it
    // starts at byte 3 * 512, where the damage test patches the header.
    if (Summary.empty()) return CompoundFile({{"WordDocument", main}, {"1Table", table}});
    return CompoundFile({{"WordDocument", main}, {"1Table", table}, {"\x05SummaryInformation", SummaryStream()}});
  }

  std::vector<uint8_t> SummaryStream() const {
    std::vector<uint8_t> set;
    // One more than the strings, for the code page property.
    const size_t count = Summary.size() + 1;
    Put32(set, 4, static_cast<uint32_t>(count));
    std::vector<uint8_t> values;
    // Value offsets count from the start of the set and depend on the values added so far, so the
    // order of calls fixes the layout. With one string, the code page is at 24 and the string at
    // 32, as each value is padded to 4 bytes.
    auto property = [&](size_t i, uint32_t id, const std::vector<uint8_t>& value) {
      Put32(set, 8 + 8 * i, id);
      Put32(set, 12 + 8 * i, static_cast<uint32_t>(8 + 8 * count + values.size()));
      values.insert(values.end(), value.begin(), value.end());
      values.resize((values.size() + 3) / 4 * 4, 0);
    };
    property(0, 1, {2, 0, 0, 0, static_cast<uint8_t>(SummaryCodePage), static_cast<uint8_t>(SummaryCodePage >> 8)});
    for (size_t i = 0; i < Summary.size(); ++i) {
      std::vector<uint8_t> v{30, 0, 0, 0};
      // The length includes the terminator: "Ann" gives 4, an empty string 1.
      Put32(v, 4, static_cast<uint32_t>(Summary[i].second.size() + 1));
      v.insert(v.end(), Summary[i].second.begin(), Summary[i].second.end());
      v.push_back(0);
      property(i + 1, Summary[i].first, v);
    }
    // All the id and offset pairs must be in place by now, since the offsets assume the values
    // start right after them.
    set.insert(set.end(), values.begin(), values.end());
    Put32(set, 0, static_cast<uint32_t>(set.size()));
    std::vector<uint8_t> out(48, 0);
    Put16(out, 0, 0xFFFE);
    Put32(out, 24, 1);
    Put32(out, 44, 48);
    out.insert(out.end(), set.begin(), set.end());
    return out;
  }
};

}  // namespace qm::test
