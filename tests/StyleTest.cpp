/*
 * Checks how a style's attributes are worked out from its bases and how they are put into words.
 * ResolveAttrs walks the base chain, lets nearer styles win and fills what is left from the
 * program defaults; MergeParAttrs does one such step for paragraphs and treats the two indents
 * together. Describe and DescribeAttrs turn the values into text, with optional callbacks for
 * lengths, font names and hotkeys. Links between styles are list indexes, so the order of the
 * AddStyle calls decides what each base number means.
 */
#include <gtest/gtest.h>

#include "engine/StyleList.h"
#include "engine/StyleManager.h"

namespace qm {
namespace {

// The references returned here are used after further styles have been added, so the list must not
// move its styles in memory.
TStyle& AddStyle(TStyleList& list, const std::string& name, int32_t basedOn = -1) {
  auto s = std::make_unique<TStyle>();
  s->Name = s->DisplayName = name;
  s->BasedOn = basedOn;
  return list.Add(std::move(s));
}

struct TResolved {
  TCharAttrs C;
  TParAttrs P;
};
// A stop of -1 names no style, so the whole chain is followed.
TResolved Resolve(const TStyle& s, int32_t stop = -1) {
  TResolved r;
  s.ResolveAttrs(r.C, r.P, stop);
  return r;
}

TEST(StyleResolveTest, AttributesFollowTheBaseChain) {
  TStyleList list;
  TStyle& a = AddStyle(list, "A");
  a.CharAttrs[caBold] = 1;
  a.CharAttrs[caSize] = 28;
  a.CharAttrs[caLanguage] = 0x419;
  a.ParAttrs[paSpaceBefore] = 120;
  a.ParAttrs[paBullet] = 1;
  TStyle& b = AddStyle(list, "B", 0);
  b.CharAttrs[caSize] = 40;
  b.ParAttrs[paAlignment] = 2;
  // The chain is C, then B, then A: size 40 from B hides 28 from A, while bold is set only in A
  // and comes through from there.
  TStyle& c = AddStyle(list, "C", 1);
  c.CharAttrs[caItalic] = 1;

  const TResolved r = Resolve(c);
  EXPECT_EQ(r.C[caBold], 1);
  EXPECT_EQ(r.C[caSize], 40);  // the nearer base wins
  EXPECT_EQ(r.C[caItalic], 1);
  EXPECT_EQ(r.C[caFont], ProgramDefaultCharAttrs()[caFont]);
  EXPECT_EQ(r.C[caScript], NONE);
  EXPECT_EQ(r.C[caLanguage], NONE);  // styles never set language or bullets
  EXPECT_EQ(r.P[paBullet], NONE);
  EXPECT_EQ(r.P[paSpaceBefore], 120);
  EXPECT_EQ(r.P[paAlignment], 2);
  // No style in the chain sets this, so the value is the program default.
  EXPECT_EQ(r.P[paWidowControl], 0);
  // This is the index of the resolved style itself, not one inherited from a base.
  EXPECT_EQ(r.P[paStyle], 2);

  // The chain ends after the base named by stop.
  const TResolved stopped = Resolve(c, 1);
  EXPECT_EQ(stopped.C[caBold], 0);
  EXPECT_EQ(stopped.C[caSize], 40);
  // The nearest base comes first, and the style itself is not part of its chain.
  EXPECT_EQ(list.BaseChain(2), (std::vector<int32_t>{1, 0}));
}

// Bases read from a file may form a cycle or name no style.
TEST(StyleResolveTest, CyclesAndBadBasesEnd) {
  TStyleList list;
  // A is based on C, C on B and B on A, a full circle. Starting from C the walk takes B and A,
  // then meets C again and stops, so the three flags are each picked up.
  TStyle& a = AddStyle(list, "A", 2);
  a.CharAttrs[caBold] = 1;
  TStyle& b = AddStyle(list, "B", 0);
  b.CharAttrs[caItalic] = 1;
  TStyle& c = AddStyle(list, "C", 1);
  c.CharAttrs[caStrike] = 1;
  // This style is its own base, which must count as having none.
  TStyle& self = AddStyle(list, "Self", 3);
  TStyle& bad = AddStyle(list, "Bad", 99);
  bad.CharAttrs[caUnderline] = 1;
  TStyle& none = AddStyle(list, "None", NONE);

  const TResolved r = Resolve(c);
  EXPECT_EQ(r.C[caBold], 1);
  EXPECT_EQ(r.C[caItalic], 1);
  EXPECT_EQ(r.C[caStrike], 1);
  EXPECT_EQ(list.BaseChain(2), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(list.BaseChain(3), std::vector<int32_t>{});
  EXPECT_EQ(Resolve(self).P[paStyle], 3);
  EXPECT_EQ(Resolve(bad).C[caUnderline], 1);
  EXPECT_EQ(list.BaseChain(4), std::vector<int32_t>{});
  EXPECT_EQ(Resolve(none).C[caBold], 0);
  // B derives from A directly and C through B. A also derives from itself around the circle but is
  // not listed, or deleting derivatives would name it twice.
  EXPECT_EQ(list.Derivatives(0, true), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(list.Derivatives(3, true), std::vector<int32_t>{});
  (void)Resolve(a);
  (void)self.Describe();
}

// MergeParAttrs lays b over a. When b sets just one indent, the outer edge of a hanging paragraph
// has to be kept: a new left of 1000 over a first line of -360 becomes 1360, so the first line
// starts at 1000. When only the first line changes to -720, the old edge 720 - 360 = 360 stays and
// the left indent becomes 360 + 720 = 1080. A positive first line leaves the left indent at that
// edge, 360.
TEST(StyleResolveTest, FirstLineRule) {
  struct TCase {
    const char* Name;
    int32_t ALeft, AFirst, BLeft, BFirst;
    int32_t Left, First;
  };
  const TCase cases[] = {
      {"both set", 100, -50, 720, -360, 720, -360},
      {"base without indents", NONE, NONE, 500, NONE, 500, NONE},
      {"only left: outer edge kept below a hanging line", 720, -360, 1000, NONE, 1360, -360},
      {"only left, no hanging line", 720, 200, 1000, NONE, 1000, 200},
      {"only first line", 720, -360, NONE, -720, 1080, -720},
      {"only first line, positive", 720, -360, NONE, 200, 360, 200},
      {"neither", 720, -360, NONE, NONE, 720, -360},
  };
  for (const TCase& c : cases) {
    TParAttrs a = NoParAttrs(), b = NoParAttrs();
    a[paLeftIndent] = c.ALeft;
    a[paFirstIndent] = c.AFirst;
    b[paLeftIndent] = c.BLeft;
    b[paFirstIndent] = c.BFirst;
    MergeParAttrs(a, b);
    EXPECT_EQ(a[paLeftIndent], c.Left) << c.Name;
    EXPECT_EQ(a[paFirstIndent], c.First) << c.Name;
  }

  // A hanging first line over a base with first-line indent 0.
  TStyleList list;
  // "Hanging" sets both indents, so they are taken as they are and the base's 0 must not shift the
  // left one.
  AddStyle(list, "Base").ParAttrs[paFirstIndent] = 0;
  TStyle& hanging = AddStyle(list, "Hanging", 0);
  hanging.ParAttrs[paFirstIndent] = -360;
  hanging.ParAttrs[paLeftIndent] = 720;
  const TResolved r = Resolve(hanging);
  EXPECT_EQ(r.P[paLeftIndent], 720);
  EXPECT_EQ(r.P[paFirstIndent], -360);
}

TEST(StyleDescribeTest, OwnAttributesAfterTheBase) {
  TStyleList list;
  AddStyle(list, "Body");
  TStyle& quote = AddStyle(list, "Quote", 0);
  quote.CharAttrs[caItalic] = 1;
  quote.CharAttrs[caSize] = 22;
  quote.CharAttrs[caColor] = 2;
  // This offset is in whole points, unlike the size above, which is in half points: 22 reads as 11
  // pt.
  quote.CharAttrs[caVertOffset] = -3;
  quote.ParAttrs[paFirstIndent] = -360;
  quote.ParAttrs[paLeftIndent] = 1080;
  quote.ParAttrs[paLineSpacing] = 360;
  quote.ParAttrs[paLineSpacingMult] = 1;
  quote.ParAttrs[paSpaceAfter] = 90;
  quote.HotKey = hkCtrl | hkShift | 'Q';
  TStyleDescribeEnv env;
  // 1440 twips make an inch, so 360 reads as 0.25. The left indent is described by its outer edge,
  // 1080 - 360 = 720, hence 0.5. Space after does not go through this callback: 90 twips at 20 to
  // the point are 4.5 pt.
  env.Length = [](int32_t twips) { return std::make_pair(FormatDecimal(twips / 1440.0), std::string("\"")); };
  EXPECT_EQ(quote.Describe(env),
            "Body + font size: 11 pt; italic; foreground color: Blue; vertical offset down: 3 pt; "
            "first line outdent: 0.25\"; left indent: 0.5\"; 1.5 lines spacing; space after: 4.5 pt\n"
            "Hotkey: Shift+Ctrl+Q");

  // With nothing set of its own, the style is described by the name of its base alone.
  TStyle& plain = AddStyle(list, "Plain", 0);
  EXPECT_EQ(plain.Describe(), "Body\nHotkey: absent");
}

// There is no base to name, so the text lists the resolved values, including the ones that are
// off, such as "not bold". The font callback answers only for index 3, which shows that the
// manager's font index arrives there.
TEST(StyleDescribeTest, StyleWithoutBaseDescribesResolvedAttributes) {
  TStyleManager manager(3);
  TStyleDescribeEnv env;
  env.FontName = [](int32_t index) { return index == 3 ? std::string("Arial") : std::string("?"); };
  // The callback's text replaces the built-in wording, which puts Shift before Ctrl.
  env.HotKeyText = [](THotKey) { return std::string("Ctrl+Shift+N"); };
  EXPECT_EQ(manager.DefaultStyles.GetStyles(0).Describe(env),
            "font: Arial; font size: 10 pt; not bold; not italic; not strike; not underline; "
            "foreground color: Auto; no expansion; no vertical offset; no kerning; first line indent: 0 pt; "
            "left indent: 0 pt; single line spacing; right indent: 0 pt; left alignment; "
            "do not keep with next paragraph; do not keep intact; no page break before; widow/orphan control; "
            "space before: 0 pt; space after: 0 pt\nHotkey: Ctrl+Shift+N");
}

// With Mult 1 the value is a share of 240 per line, so 300 gives 1.25. With Mult 0 it is a height
// in twips: negative means exactly, so -280 is 14 pt, positive means at least, so 300 is 15 pt,
// and 0 falls back to single spacing.
TEST(StyleDescribeTest, LineSpacingItems) {
  struct TCase {
    int32_t Spacing, Mult;
    const char* Text;
  };
  const TCase cases[] = {{240, 1, "single line spacing"},
                         {480, 1, "double line spacing"},
                         {300, 1, "line spacing. single line spacing multiple: 1.25"},
                         {-280, 0, "line spacing exactly: 14 pt"},
                         {300, 0, "line spacing at least: 15 pt"},
                         {0, 0, "single line spacing"}};
  for (const TCase& c : cases) {
    TParAttrs p = NoParAttrs();
    p[paLineSpacing] = c.Spacing;
    p[paLineSpacingMult] = c.Mult;
    // Both other sources are empty, so the line spacing item is the whole text.
    EXPECT_EQ(DescribeAttrs(NoCharAttrs(), p, {}), c.Text) << c.Spacing;
  }
}

}  // namespace
}  // namespace qm
