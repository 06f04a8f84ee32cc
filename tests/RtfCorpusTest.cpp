// Every RTF file of the shared corpus opens or fails with the reader's own message, quickly; where
// the corpus has the expected text, ours agrees after normalising white space.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "TestSupport.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "formats/RtfReader.h"
#include "formats/RtfWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "platform/CodePages.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The document's text as UTF-8, paragraphs on lines of their own.
std::string DocumentText(const TDocument& doc, int codePage) {
  const auto& table = CodePageToUnicode(codePage);
  std::string out;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    for (uint8_t b : doc.GetParagraphs(i).PlainText.View()) {
      switch (b) {
        case skParagraphEnd:
        case skLineBreak:
        case skPageBreak: out += '\n'; break;
        case skTab: out += '\t'; break;
        case skNonbreakingSpace: out += ' '; break;
        case skNonbreakingHyphen: out += '-'; break;
        case skLongDash: AppendUtf8(out, 0x2014); break;
        case skShortDash: AppendUtf8(out, 0x2013); break;
        default:
          if (b >= 0x20) AppendUtf8(out, table[b] ? table[b] : U'?');
          break;
      }
    }
    out += '\n';
  }
  return out;
}

// The expected texts mark a cell end with '|' and follow a link with ("target"); neither is
// document text.
std::string DropCellAndLinkMarks(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '|') {
      out += ' ';
      continue;
    }
    if (s.compare(i, 2, "(\"") == 0) {
      const size_t end = s.find("\")", i + 2);
      if (end != std::string::npos && s.find('\n', i) > end) {
        i = end + 1;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// White-space runs (and U+00A0) become one space; the ends are trimmed.
std::string Normalize(std::string s) {
  for (char& c : s)
    if (c == '|') c = ' ';
  std::string out;
  bool space = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool nbsp = c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || nbsp) {
      if (nbsp) ++i;
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

size_t FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i > 40 ? i - 40 : 0;
}

// Files whose text differs from the expected one, with the reason.
const std::map<std::string, std::string>& KnownDifferences() {
  static const std::map<std::string, std::string> known = {
      {"striprtf__encoding.rtf", "malformed {*\\generator ...} (no backslash before *): its text is document text"},
      {"striprtf__issue_11.rtf", "double-byte code page (936): text kept as bytes of the document's code page"},
      {"striprtf__issue_28.rtf", "double-byte code page (936): text kept as bytes of the document's code page"},
      {"striprtf__unicode.rtf", "CJK \\u characters have no byte in the single-byte code page: fallback '?'"},
      {"striprtf__issue_37.rtf", "U+2264 has no byte in code page 1252: fallback '?'"},
      {"striprtf__TX_RTF32_18.0.541.501.rtf", "symbols outside code page 1252 (U+2264, Greek, arrows...): no byte, dropped"},
      {"striprtf__issue_55_1.rtf", "Thai text under \\fcharset222 is kept as code page 1252 bytes (one code page per document)"},
      {"striprtf__specialchars.rtf", "optional hyphen is invisible and non-breaking hyphen shown as '-' in plain text"},
      {"striprtf__issue_15.rtf", "U+200B (zero-width space) has no byte in code page 1252: fallback '?'"},
      {"striprtf__BVWGT_20241227_W258_2227269_1_00_01.rtf", "U+2012 (figure dash) has no byte in code page 1252: fallback '?'"},
      {"striprtf__calcium_score.rtf", "nested table cells (\\nestcell) are not separated"},
  };
  return known;
}

TEST(RtfCorpusTest, EveryFileOpensQuicklyAndTextsAgree) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "rtf";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no RTF corpus at " << folder << " (optional test data)";
  int files = 0, compared = 0;
  std::string differing;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".rtf") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::ReadAll(entry.path().string());
    TDocument doc(true);
    TRtfReadOptions options;
    options.FileName = name;
    TRtfReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), options);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = reader.Read(doc);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << name;  // debug and sanitizer builds included
    if (!ok) {
      EXPECT_NE(reader.Result().ErrorMessage.find("raised while opening document"), std::string::npos) << name;
      continue;
    }
    fs::path expectedPath = entry.path();
    expectedPath.replace_extension(".txt");
    if (!fs::exists(expectedPath)) continue;
    ++compared;
    const std::string expected = Normalize(DropCellAndLinkMarks(test::ReadAll(expectedPath.string())));
    const std::string actual = Normalize(DocumentText(doc, reader.Result().CodePage));
    const bool known = KnownDifferences().count(name) > 0;
    if (actual != expected && !known) {
      differing += name + "\n";
      ADD_FAILURE() << name << "\nexpected: " << expected.substr(FirstDifference(expected, actual), 200) << "\nactual:   " << actual.substr(FirstDifference(expected, actual), 200);
    }
    if (actual == expected && known) ADD_FAILURE() << name << " agrees now: remove it from the known differences";
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(compared, 0);
  EXPECT_EQ(differing, "");
}

// write(read(x)) read again and written gives the same bytes, also when the second reading
// starts with a fresh font registry (another process).
TEST(RtfCorpusTest, WritingIsAFixedPointAcrossProcesses) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "rtf";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no RTF corpus at " << folder << " (optional test data)";
  TFakeFontBackend backend;
  auto convert = [&backend](const std::string& in, bool compact, std::string& out) {
    TFontManager fonts(backend, ANSI_CHARSET);  // the registry of a new process
    TDocument doc(true);
    TRtfReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
    if (!reader.Read(doc)) return false;
    TRtfWriteOptions options;
    options.CompactFontsAndColors = compact;
    options.Fonts = &fonts;
    TRtfStringSink sink(out);
    return WriteRTF(doc, options, sink) == 0;
  };
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".rtf") continue;
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::ReadAll(entry.path().string());
    for (const bool compact : {false, true}) {
      std::string first, second;
      if (!convert(bytes, compact, first)) continue;
      ++files;
      ASSERT_TRUE(convert(first, compact, second)) << name;
      if (first != second)
        ADD_FAILURE() << name << (compact ? " (compact)" : "") << " differs from byte "
                      << FirstDifference(first, second) << ":\n" << first.substr(FirstDifference(first, second), 200)
                      << "\n" << second.substr(FirstDifference(first, second), 200);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qm
