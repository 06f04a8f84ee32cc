/*
 * Checks character classes, the finding of words and links, and movement by words against tables
 * of short texts. SetText and MakeDoc build documents from strings; Text turns a returned range
 * back into characters and Walk records a series of moves, so expectations read as text or as
 * paragraph:offset pairs. Text is stored as single bytes, and which of them are letters depends on
 * the language in force. Offsets count one per text byte or special code and none for a language
 * code, and the paragraph end takes a position too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/CharClasses.h"
#include "engine/Document.h"

namespace qm {
namespace {

// A paragraph from text: bytes below 32 become special codes of that kind, "{lN}" sets the
// language to N; the paragraph end is added.
void SetText(TParagraph& par, std::string_view text) {
  // Clearing also removes the end mark the paragraph may already have, so the one added at the end
  // is the only one.
  par.Content.Clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    // Tested before the other cases because '{' would otherwise pass as text. At the last
    // character substr gives a single byte, which cannot match.
    if (text.substr(i, 2) == "{l") {
      const size_t close = text.find('}', i);
      // The number is decimal: "{l1049}" sets 0x0419, Russian.
      AppendCode(par.Content, caLanguage, std::stoi(std::string(text.substr(i + 2, close - i - 2))));
      // Leaves i on the closing brace; the loop's increment steps over it.
      i = close;
    } else if (c < 32) {
      AppendCode(par.Content, fcSpecial, c);
    } else {
      par.Content.AppendByte(c);
    }
  }
  AppendCode(par.Content, fcSpecial, skParagraphEnd);
  par.RebuildPlainText();
  par.ContentChanged();
}

// A new document already has paragraph 0, so the first text fills that and the rest are appended.
// An empty list makes at(0) throw.
std::unique_ptr<TDocument> MakeDoc(const std::vector<std::string>& paragraphs) {
  auto doc = std::make_unique<TDocument>(true);
  SetText(doc->GetParagraphs(0), paragraphs.at(0));
  for (size_t i = 1; i < paragraphs.size(); ++i) SetText(doc->AppendParagraph(&doc->LastParagraph()), paragraphs[i]);
  return doc;
}

// Offsets index PlainText directly because it has one byte per position. A range over several
// paragraphs gives a marker that matches no expected text.
std::string Text(const TDocument& doc, const TTextRange& r) {
  if (r.Start.Paragraph != r.End.Paragraph) return "<several paragraphs>";
  const std::string_view t = doc.GetParagraphs(r.Start.Paragraph).PlainText.View();
  return std::string(t.substr(static_cast<size_t>(r.Start.Offset),
                              static_cast<size_t>(r.End.Offset - r.Start.Offset)));
}

TEST(ModelWords, CharacterSets) {
  struct Case {
    // An int, so that values such as 0xE9 need no cast in the table and a failure prints the
    // number instead of a raw character.
    int c;
    bool sep, lineEnd, breakAfter, sentenceEnd, unsafe;
  } cases[] = {
      {'a', 0, 0, 0, 0, 0},   {'7', 0, 0, 0, 0, 0},   {'\'', 0, 0, 0, 0, 0},  {' ', 1, 0, 1, 0, 0},
      {'-', 1, 0, 1, 0, 0},   {'.', 1, 0, 0, 1, 0},   {'?', 1, 0, 0, 1, 1},   {'!', 1, 0, 0, 1, 0},
      {':', 1, 0, 0, 0, 1},   {'"', 1, 0, 0, 0, 1},   {'\\', 1, 0, 0, 0, 1},  {'|', 1, 0, 0, 0, 1},
      {',', 1, 0, 0, 0, 0},   {'_', 1, 0, 0, 0, 0},   {2, 1, 1, 0, 0, 0},     {3, 1, 1, 0, 0, 0},
      {4, 1, 1, 0, 1, 0},     {5, 1, 0, 1, 0, 0},     {6, 1, 0, 0, 0, 0},     {8, 1, 0, 0, 0, 0},
      {9, 1, 0, 0, 0, 0},     {10, 1, 0, 1, 0, 0},    {11, 1, 0, 1, 0, 0},    {12, 0, 0, 1, 0, 0},
      {132, 1, 0, 0, 0, 1},   {133, 1, 0, 0, 1, 0},   {145, 1, 0, 0, 0, 0},   {147, 1, 0, 0, 0, 1},
      {148, 1, 0, 0, 0, 0},   {150, 0, 0, 0, 0, 0},   {171, 1, 0, 0, 0, 1},   {187, 1, 0, 0, 0, 1},
      {0xE9, 0, 0, 0, 0, 0},  {127, 0, 0, 0, 0, 0},
  };
  // The classes are independent of each other: '?' is a separator, ends a sentence and is unsafe
  // in a file name, while 12 allows a break after it without being a separator.
  for (const Case& k : cases) {
    const auto c = static_cast<uint8_t>(k.c);
    EXPECT_EQ(IsWordSeparator(c), k.sep) << k.c;
    EXPECT_EQ(IsLineEnder(c), k.lineEnd) << k.c;
    EXPECT_EQ(IsBreakAfter(c), k.breakAfter) << k.c;
    EXPECT_EQ(IsSentenceEnder(c), k.sentenceEnd) << k.c;
    EXPECT_EQ(IsUnsafeInFileName(c), k.unsafe) << k.c;
  }
}

// The language picks a code page and the code page decides what a byte is, so one byte appears
// under several languages: 0xA2 is no letter in English (1252) but is one in Greek (1253).
TEST(ModelWords, LettersFollowTheLanguagesCodePage) {
  constexpr int32_t English = 0x0409, Russian = 0x0419, Greek = 0x0408, Czech = 0x0405, Turkish = 0x041F;
  struct Case {
    uint8_t c;
    int32_t lang;
    bool alpha, alnum;
  } cases[] = {
      {'k', English, 1, 1},   {'5', Russian, 0, 1},   {0xD7, English, 0, 0},  // multiplication sign
      {0xD7, Russian, 1, 1},                                                  // Che
      {0xA2, English, 0, 0},  {0xA2, Greek, 1, 1},                            // cent / Alpha with tonos
      {0x9D, English, 0, 0},  {0x9D, Czech, 1, 1},                            // unmapped / t with caron
      {0xFD, Turkish, 1, 1},  {0xDF, English, 1, 1},  {0xB2, English, 0, 0},  // superscript two
      {5, English, 0, 0},     {' ', Greek, 0, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(IsAlphaInLanguage(k.c, k.lang), k.alpha) << int(k.c) << " in " << k.lang;
    EXPECT_EQ(IsAlnumInLanguage(k.c, k.lang), k.alnum) << int(k.c) << " in " << k.lang;
  }
  EXPECT_EQ(CodePageOfLanguage(0x0419), 1251);
  EXPECT_EQ(CodePageOfLanguage(0x0415), 1250);
  EXPECT_EQ(CodePageOfLanguage(0x0408), 1253);
  EXPECT_EQ(CodePageOfLanguage(0x041F), 1254);
  EXPECT_EQ(CodePageOfLanguage(0x0407), 1252);
  EXPECT_EQ(CodePageOfLanguage(0x040D), 1255);
  EXPECT_EQ(CodePageOfLanguage(0x0411), 1252) << "Japanese has no single-byte code page";
  // Zero, which names no language, gets the same fallback as Japanese above.
  EXPECT_EQ(CodePageOfLanguage(0), 1252);
  EXPECT_TRUE(IsAlphaInLanguage(0xE0, 0x040D)) << "Hebrew alef";
  EXPECT_TRUE(IsAlphaInLanguage(0xA1, 0x041E)) << "Thai ko kai";
}

TEST(ModelWords, WordAt) {
  const std::string s = "The quick (brown) fox's 'tail'.";
  auto doc = MakeDoc({s, "{l1049}\xD7\xE0\xE9 x", "\xD7\xE0\xE9 x"});
  // Off, so that the results come from the word rules alone; links are tried in the next test.
  doc->TreatURLsAsWords = false;
  // Finds the first occurrence, so a marker must be long enough to be unique: a lone apostrophe
  // would hit the one in "fox's", not the one before "tail".
  auto at = [&](const std::string& marker, int delta = 0) {
    return TTextPos(0, static_cast<int32_t>(s.find(marker)) + delta);
  };
  struct Case {
    TTextPos p;
    const char* word;
  } cases[] = {
      {at("uick"), "quick"},
      {at(" (brown"), "quick"},  // just behind a word
      {at("(brown"), ""},
      {at("rown"), "brown"},
      {at("x's"), "fox's"},
      {at("'tail"), ""},  // the leading apostrophe is no part of the word
      {at("ail"), "tail'"},
      {TTextPos(0, static_cast<int32_t>(s.size())), ""},  // the end mark
      {TTextPos(1, 0), "\xD7\xE0\xE9"},                   // Cyrillic letters in Russian text
      {TTextPos(2, 0), ""},  // the same bytes in English text start with a multiplication sign
      {TTextPos(2, 1), "\xE0\xE9"},
  };
  for (const Case& c : cases) {
    const TTextRange r = doc->WordAt(c.p);
    EXPECT_EQ(Text(*doc, r), c.word) << c.p.Paragraph << "," << c.p.Offset;
    // An empty word could lie anywhere and still compare equal as text, so its place is checked
    // separately.
    if (*c.word == 0) {
      EXPECT_EQ(r.Start.Offset, c.p.Offset) << "empty at the position";
    }
  }
}

TEST(ModelWords, LinkAt) {
  struct Case {
    const char* text;
    const char* click;  // the position is the start of this part of the text
    const char* link;
  } cases[] = {
      {"See www.example.com, or", "example", "www.example.com"},
      {"mail me@host.org. Thanks", "host", "me@host.org"},
      {"(http://a.b.com/x?y=1) ok", "b.com", "http://a.b.com/x?y=1"},
      {"see abc.de now", " now", "abc.de"},  // just behind the link
      {"open file.txt", "txt", "file.txt"},
      {"a..bc", "a..", ""},                  // a doubled dot ends the run
      {"x.y z", "x.y", ""},                  // no two letters after the dot
      {"to example.com.", "to", ""},
      {"v1.2.3 is out", "1.2", ""},
      {"www.a-b.com--x", "a-b", "www.a-b.com"},
  };
  for (const Case& c : cases) {
    const std::string s = c.text;
    auto doc = MakeDoc({s});
    const TTextRange r = doc->LinkAt(TTextPos(0, static_cast<int32_t>(s.find(c.click))));
    EXPECT_EQ(Text(*doc, r), c.link) << c.text;
  }

  const std::string s = "Visit www.example.com today";
  auto doc = MakeDoc({s});
  const TTextPos inside(0, static_cast<int32_t>(s.find("example")));
  // One position asked twice: the switch decides whether WordAt gives the whole link or just the
  // part between the dots.
  doc->TreatURLsAsWords = true;
  EXPECT_EQ(Text(*doc, doc->WordAt(inside)), "www.example.com");
  doc->TreatURLsAsWords = false;
  EXPECT_EQ(Text(*doc, doc->WordAt(inside)), "example");
}

// Repeated moves from a start; each move's result in order.
std::vector<std::string> Walk(const TDocument& doc, TTextPos p, bool forward, int moves) {
  // Each move starts where the last one ended. A move that gets nowhere adds the same place again,
  // which is how callers show that the walk stops at either end of the document.
  std::vector<std::string> out;
  for (int i = 0; i < moves; ++i) {
    p = forward ? doc.NextWordStart(p) : doc.PrevWordStart(p);
    out.push_back(std::to_string(p.Paragraph) + ":" + std::to_string(p.Offset));
  }
  return out;
}

using Steps = std::vector<std::string>;

TEST(ModelWords, MovingByWords) {
  //                   0         1         2
  //                   012345678901234567890123
  auto doc = MakeDoc({"Hello, world! It's fine.", "Next"});
  // The stops are the comma (5), "world" (7), the exclamation mark (12), "It" (14), behind the
  // apostrophe (17), "fine" (19), the full stop (23) and the end mark (24). Then comes the next
  // paragraph, whose end mark at 1:4 repeats because nothing follows.
  EXPECT_EQ(Walk(*doc, {0, 0}, true, 11),
            (Steps{"0:5", "0:7", "0:12", "0:14", "0:17", "0:19", "0:23", "0:24", "1:0", "1:4", "1:4"}));
  // Going back makes the same stops in reverse, until 0:0 repeats.
  EXPECT_EQ(Walk(*doc, {1, 4}, false, 11),
            (Steps{"1:0", "0:24", "0:23", "0:19", "0:17", "0:14", "0:12", "0:7", "0:5", "0:0", "0:0"}));

  struct Case {
    const char* text;
    bool forward;
    int32_t from, to;
  } cases[] = {
      {"Wait... what", false, 8, 4},  // a run of punctuation is one step
      {"Wait... what", true, 4, 8},
      {"ab\x03..cd", true, 2, 3},  // a line break is passed alone
      {"ab\x03..cd", true, 3, 5},
      {"x\x03\x03\x03y", false, 4, 2},  // stepping back ends after stepping off a line break
      {"a  \t  b", true, 0, 3},          // spaces after a word are passed, a tab is punctuation
      {"a  \t  b", true, 3, 6},
      {"l'amour", true, 0, 2},  // the apostrophe ends the step after it
      {"behind spaces   ", false, 16, 7},
  };
  for (const Case& c : cases) {
    auto d = MakeDoc({c.text});
    const TTextPos p(0, c.from);
    // Each of these documents has one paragraph, so comparing the offset is enough.
    EXPECT_EQ((c.forward ? d->NextWordStart(p) : d->PrevWordStart(p)).Offset, c.to)
        << c.text << (c.forward ? " forward from " : " back from ") << c.from;
  }
}

// The link covers 6 to 20 and "today" starts at 22. With links as words a move from its start or
// from inside passes all of it and the blank; without, the first dot at 9 stops a move forward and
// "com" at 18 a move back.
TEST(ModelWords, LinksMoveAsOneWord) {
  //                   0         1         2
  //                   0123456789012345678901234567
  auto doc = MakeDoc({"Visit www.example.com today"});
  struct Case {
    bool urls, forward;
    int32_t from, to;
  } cases[] = {
      {true, true, 6, 22},  {false, true, 6, 9},   {true, true, 10, 22},
      {true, false, 22, 6}, {false, false, 22, 18}, {true, false, 12, 6},
  };
  for (const Case& c : cases) {
    // Set for each case on the one shared document; the text need not be built again.
    doc->TreatURLsAsWords = c.urls;
    const TTextPos p(0, c.from);
    EXPECT_EQ((c.forward ? doc->NextWordStart(p) : doc->PrevWordStart(p)).Offset, c.to)
        << (c.urls ? "links as words, " : "") << (c.forward ? "forward from " : "back from ") << c.from;
  }
}

}  // namespace
}  // namespace qm
