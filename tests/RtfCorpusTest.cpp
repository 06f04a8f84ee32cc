// Every RTF file of the shared corpus opens or fails with the reader's own message, quickly; where
// the corpus has the expected text, ours agrees after normalising white space.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <cstring>
#include <map>
#include <set>
#include <vector>
#include <string>

#include "TestSupport.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "formats/RtfReader.h"
#include "formats/RtfWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "platform/CodePages.h"
#include "tests/DocumentText.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The expected texts mark a cell end with '|' and follow a link with ("target"); neither is
// document text.
std::string DropCellAndLinkMarks(const std::string& s) {
  // Turns each '|' into a space and drops a link target with its marks: Home ("a") x keeps Home
  // and x, with both spaces between them.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '|') {
      out += ' ';
      continue;
    }
    if (s.compare(i, 2, "(\"") == 0) {
      const size_t end = s.find("\")", i + 2);
      // Both marks must be on the same line, otherwise the characters are kept as text. On a last
      // line without a newline the search gives npos, which is larger than any position, so the
      // link is still accepted.
      if (end != std::string::npos && s.find('\n', i) > end) {
        // Stops on the closing parenthesis; the loop's increment then steps past it.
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
  // Applies to both sides of the comparison, so a '|' that really stands in the document also
  // matches the space put into the expected text.
  for (char& c : s)
    if (c == '|') c = ' ';
  std::string out;
  bool space = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Looks for the UTF-8 bytes C2 A0; the length test keeps a cut sequence at the end from being
    // read past.
    const bool nbsp = c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0;
    // U+2002 .. U+2005 (en, em, three- and four-per-em spaces)
    const bool wide = c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                      static_cast<unsigned char>(s[i + 2]) >= 0x82 && static_cast<unsigned char>(s[i + 2]) <= 0x85;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || nbsp || wide) {
      // Skips the remaining bytes of the character, one for the two-byte form and two for the
      // three-byte form, which would otherwise land in the output.
      if (nbsp) ++i;
      if (wide) i += 2;
      space = true;
      continue;
    }
    // A space is written only when a visible character follows and something precedes it, which
    // trims both ends: "  a \n b " becomes "a b".
    if (space && !out.empty()) out += ' ';
    space = false;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// The document text of an event dump in XML (<group>, <command name=.. parameter=.. optional=..>,
// <chars>): text outside destination groups, with paragraph ends, tabs and the special
// characters that are commands there.
std::string XmlDumpText(const std::string& xml) {
  // A group that opens with one of these commands holds no body text. fldinst is listed but
  // fldrslt is not, so a field's instruction is dropped and its result kept.
  static const std::set<std::string> kDestinations = {
      "fonttbl", "colortbl", "stylesheet", "info", "fldinst", "pict", "header", "headerl", "headerr", "headerf",
      "footer", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl",
      "xmlnstbl", "generator", "latentstyles", "themedata", "colorschememapping", "datastore", "pgptbl",
      "pnseclvl", "pntxta", "pntxtb", "mmathPr", "object", "nonshppict", "revtbl", "filetbl"};
  // Commands that stand for a character. Those not listed add nothing to the text; the kind of
  // white space chosen does not matter, as Normalize makes it one space.
  static const std::map<std::string, std::string> kCharacters = {
      {"par", "\n"}, {"line", "\n"}, {"page", "\n"}, {"sect", "\n"}, {"row", "\n"}, {"tab", "\t"},
      {"cell", "\t"}, {"bullet", "\u2022"}, {"lquote", "\u2018"}, {"rquote", "\u2019"},
      {"ldblquote", "\u201c"}, {"rdblquote", "\u201d"}, {"emdash", "\u2014"}, {"endash", "\u2013"},
      {"emspace", " "}, {"enspace", " "}, {"qmspace", " "}, {"~", " "}};
  auto unescape = [](std::string t) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // &amp; is replaced last, so that "&amp;lt;" becomes "&lt;" and not "<". Searching on from the
    // next position keeps a new "&" from being taken as the start of another entity.
    for (const auto& [from, to] : kEntities)
      for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + 1)) t.replace(at, std::strlen(from), to);
    return t;
  };
  std::string out;
  // The bottom entry stands for text outside any group and is never removed, so back() stays valid
  // even with too many closing tags.
  std::vector<bool> skip{false};  // per open group
  bool first = false;             // the next element is the first of a group
  for (size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i)) {
    const size_t end = xml.find('>', i);
    if (end == std::string::npos) break;
    const std::string tag = xml.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag == "group") {
      // A nested group inherits the state of its parent, so everything inside a skipped
      // destination is skipped too.
      skip.push_back(skip.back());
      first = true;
      continue;
    }
    if (tag == "/group") {
      if (skip.size() > 1) skip.pop_back();
      // A command after a nested group is no longer the first element of the outer one and must
      // not turn it into a destination.
      first = false;
      continue;
    }
    if (tag.rfind("command ", 0) == 0) {
      // The 6 is the length of name=" and leads to the first character of the value.
      const size_t n = tag.find("name=\"") + 6;
      const std::string name = tag.substr(n, tag.find('"', n) - n);
      // Only the first element of a group can mark it as skipped, through its name or the optional
      // flag. The mark goes on the top of the stack and ends with the group.
      if (first && (tag.find("optional=\"true\"") != std::string::npos || kDestinations.count(name))) skip.back() = true;
      first = false;
      if (!skip.back())
        if (auto c = kCharacters.find(name); c != kCharacters.end()) out += c->second;
      continue;
    }
    if (tag == "chars") {
      // The content is taken whole up to its closing tag; the 8 added below is the length of that
      // tag.
      const size_t close = xml.find("</chars>", i);
      if (close == std::string::npos) break;
      if (!skip.back()) out += unescape(xml.substr(i, close - i));
      i = close + 8;
      first = false;
    }
  }
  return out;
}

// Only the difference between two calls on the same thread has a meaning.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Gives the start of an excerpt for failure messages, up to 40 bytes before the first difference:
// 60 for a difference at 100, 0 for one at 25. The result never exceeds the length of either
// string, so it is valid for substr on both.
size_t FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i > 40 ? i - 40 : 0;
}

// Files whose text differs from the expected one, with the reason.
const std::map<std::string, std::string>& KnownDifferences() {
  // The key is the bare file name. Listed files are still opened, timed and compared; an entry
  // whose text comes to agree fails the test, so the list cannot go stale.
  static const std::map<std::string, std::string> known = {
      {"striprtf__encoding.rtf", "malformed {*\\generator ...} (no backslash before *): its text is document text"},
      {"striprtf__issue_11.rtf", "double-byte code page (936): its characters are in no single-byte code page: '?' and the loss mark"},
      {"striprtf__issue_28.rtf", "double-byte code page (936): its characters are in no single-byte code page: '?' and the loss mark"},
      {"striprtf__unicode.rtf", "CJK \\u characters have no byte in the single-byte code page: fallback '?'"},
      {"striprtf__TX_RTF32_18.0.541.501.rtf", "characters in no single-byte code page (U+0115, U+02B9, roman numerals, U+2225): fallback '?'; hyphen and thin space as their near ones"},
      {"striprtf__specialchars.rtf", "optional hyphen is invisible and non-breaking hyphen shown as '-' in plain text"},
      {"striprtf__issue_15.rtf", "U+200B (zero-width space) has no byte in code page 1252: fallback '?'"},
      {"striprtf__BVWGT_20241227_W258_2227269_1_00_01.rtf", "U+2012 (figure dash) has no byte in code page 1252: fallback '?'"},
      {"striprtf__calcium_score.rtf", "nested table cells (\\nestcell) are not separated"},
      {"rtfparserkit__testJapaneseJisEncoding.rtf", "double-byte code page (932): its characters are in no single-byte code page: '?' and the loss mark"},
      {"rtfparserkit__testJapaneseJisEncodingTwoFonts.rtf", "double-byte code page (932): its characters are in no single-byte code page: '?' and the loss mark"},
      {"rtfparserkit__testMultiByteHex.rtf", "double-byte code page (932): its characters are in no single-byte code page: '?' and the loss mark"},
      {"rtfparserkit__testNecCharacters.rtf", "double-byte code page (932): its characters are in no single-byte code page: '?' and the loss mark"},
      {"rtfparserkit__test10001Encoding.rtf", "Mac Japanese (10001) is a double-byte code page: its characters are in no single-byte code page: '?' and the loss mark"},
      {"rtfparserkit__testJapaneseUtf8Encoding.rtf", "UTF-8 as the document's code page (65001): its characters are in no single-byte code page: '?' and the loss mark"},
      {"rtfparserkit__testUnicode.rtf", "Armenian, Bengali, Tibetan, Khmer, Inuktitut and Chinese have no single-byte code page: fallback '?'"},
      {"rtfparserkit__testNegativeUnicode.rtf", "private-use characters (U+F700..) have no byte in any code page: fallback '?'"},
  };
  return known;
}

TEST(RtfCorpusTest, EveryFileOpensQuicklyAndTextsAgree) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "rtf";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no RTF corpus at " << folder << " (optional test data)";
  int files = 0, compared = 0;
  std::string differing;
  TFakeFontBackend backend;
  TFontManager fonts(backend, ANSI_CHARSET);  // fonts and their charsets are registered as in the program
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The folder also holds the expected texts, next to their RTF files.
    if (entry.path().extension() != ".rtf") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::ReadAll(entry.path().string());
    TDocument doc(true);
    TRtfReadOptions options;
    options.FileName = name;
    // The span only refers to the bytes, so the string has to live as long as the reader uses it.
    TRtfReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), options);
    // CPU time of this thread: a loaded machine does not make it fail.
    const double start = ThreadCpuSeconds();
    const bool ok = reader.Read(doc);
    EXPECT_LT(ThreadCpuSeconds() - start, 1.0) << name;  // debug and sanitizer builds included
    // A refused file passes if the error has the usual wording; there is no text to compare then.
    if (!ok) {
      EXPECT_NE(reader.Result().ErrorMessage.find("raised while opening document"), std::string::npos) << name;
      continue;
    }
    // Expected text: plain (.txt) or an event dump (.xml).
    fs::path textPath = entry.path(), xmlPath = entry.path();
    textPath.replace_extension(".txt");
    xmlPath.replace_extension(".xml");
    std::string expected;
    // A plain text has precedence over an event dump. With neither, the file has been tested only
    // for opening and speed.
    if (fs::exists(textPath))
      expected = Normalize(DropCellAndLinkMarks(test::ReadAll(textPath.string())));
    else if (fs::exists(xmlPath))
      expected = Normalize(XmlDumpText(test::ReadAll(xmlPath.string())));
    else
      continue;
    ++compared;
    // The code page found by the reader is handed on, since the document's bytes depend on it for
    // their meaning.
    const std::string actual = Normalize(test::DocumentText(doc, fonts, reader.Result().CodePage));
    const bool known = KnownDifferences().count(name) > 0;
    if (actual != expected && !known) {
      differing += name + "\n";
      // Non-fatal, so one run reports all differing files, each with an excerpt of 200 bytes from
      // both texts.
      ADD_FAILURE() << name << "\nexpected: " << expected.substr(FirstDifference(expected, actual), 200) << "\nactual:   " << actual.substr(FirstDifference(expected, actual), 200);
    }
    if (actual == expected && known) ADD_FAILURE() << name << " agrees now: remove it from the known differences";
  }
  // Without these two checks a folder with no RTF files or no expected texts would pass unnoticed.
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
  // Reads RTF and writes it back into out, returning false if either step fails. The document and
  // the font manager are new on each call, so nothing can carry over from the first pass to the
  // second except the bytes; only the backend is shared.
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
      // A file that cannot be converted at first is passed over, but output of our own writer must
      // be readable, hence the ASSERT on the second pass.
      if (!convert(bytes, compact, first)) continue;
      ++files;
      ASSERT_TRUE(convert(first, compact, second)) << name;
      // The comparison is between the two written forms and not with the source file, whose layout
      // the writer need not reproduce.
      if (first != second)
        ADD_FAILURE() << name << (compact ? " (compact)" : "") << " differs from byte "
                      << FirstDifference(first, second) << ":\n" << first.substr(FirstDifference(first, second), 200)
                      << "\n" << second.substr(FirstDifference(first, second), 200);
    }
  }
  // Counts conversions, up to two per file, and fails if not one succeeded.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qm
