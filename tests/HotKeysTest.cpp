/*
 * Checks the hot key table and the dispatcher that runs key strokes through it. The table is
 * searched both ways, from key to command and from command to key, and the key texts for captions
 * come from the second search. A chord takes two strokes: a prefix arms the dispatcher, and the
 * next key is looked up together with it. The dispatcher therefore keeps state between calls, and
 * the strokes of a sequence must go to one object in order.
 */
#include "app/HotKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/CommandIds.h"
#include "platform/KeyCodes.h"

namespace qm {
namespace {

constexpr uint32_t kCtrl = ssCtrl;
constexpr uint32_t kCtrlShift = ssCtrl | ssShift;
constexpr uint32_t kAltShift = ssAlt | ssShift;

TEST(HotKeysTest, TableFromTheResourceIsWellFormed) {
  const THotKeyManager& hk = HotKeys();
  ASSERT_EQ(hk.Count(), 167);
  EXPECT_TRUE(hk.IsChordPrefix(MakeHotKey(kCtrl, 'K')));
  EXPECT_TRUE(hk.IsChordPrefix(MakeHotKey(kCtrlShift, 'K')));
  EXPECT_TRUE(hk.IsChordPrefix(MakeHotKey(kAltShift, 'K')));
  EXPECT_FALSE(hk.IsChordPrefix(0));
  EXPECT_FALSE(hk.IsChordPrefix(MakeHotKey(kCtrl, 'S')));
  // A prefix is in the table with command 0, which differs from -1, the result for a key that is
  // not there.
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kCtrl, 'K')), 0);

  // Every key once, commands ascending, every chord behind a prefix.
  std::set<uint32_t> keys;
  for (int i = 0; i < hk.Count(); ++i) {
    const uint32_t key = hk.Key(i);
    EXPECT_TRUE(keys.insert(key).second) << THotKeyManager::KeyText(key);
    // Commands ascend and a prefix has command 0, so the three prefixes are entries 0 to 2 and no
    // later entry may have 0.
    EXPECT_EQ(hk.Command(i) == 0, i < 3) << i;
    if (i > 0) {
      EXPECT_LE(hk.Command(i - 1), hk.Command(i)) << i;
    }
    // The first key and its modifiers take the low 16 bits, the second key the bits above. A
    // nonzero upper part marks a chord, and its low half must be one of the prefixes.
    if (key >> 16) {
      EXPECT_TRUE(hk.IsChordPrefix(key & 0xFFFF)) << THotKeyManager::KeyText(key);
    }
    EXPECT_EQ(key >> 24, 0u);
  }
  const std::vector<std::pair<uint32_t, int>> someEntries = {
      {MakeHotKey(kCtrl, 'S'), cmSaveDoc},        {MakeHotKey(0, 0x71), cmSaveDoc},
      {MakeHotKey(kCtrl, 'C'), cmCopy},           {MakeHotKey(kCtrl, vkInsert), cmCopy},
      {MakeHotKey(kCtrl, 'Y'), cmRedo},           {MakeHotKey(kCtrlShift, 'Z'), cmRedo},
      {MakeHotKey(kAltShift, vkBack), cmRedo},    {MakeHotKey(kCtrl, 0x6D), cmZoomOut},
      {MakeHotKey(ssAlt, vkLeft), cmScrollStepLeft}, {MakeHotKey(kCtrl, vkOem4), cmShrinkFontSize},
      {MakeHotKey(ssAlt, '9'), cmWindow9},        {MakeHotKey(ssShift, 0x70), cmHotKeysHelp}};
  for (const auto& [key, command] : someEntries) EXPECT_EQ(hk.CommandForKey(key), command) << THotKeyManager::KeyText(key);
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kCtrl, 'K', 'W')), cmDocStatistics);
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kCtrl, 'F')), cmFind);
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kCtrl, 0x78)), -1);
}

// 0x5F, 0x3D and 0x29 are the ASCII codes of _, = and ), which a US keyboard types with the minus,
// plus and 0 keys. The commands must be found under those keys.
TEST(HotKeysTest, KeysWrittenAsCharacterCodesAreTheKeysMeant) {
  const THotKeyManager& hk = HotKeys();
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kAltShift, vkOemMinus)), cmOptionalHyphen);
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(ssAlt, vkOemPlus)), cmCalculate);
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kAltShift, '0')), cmSpaceBeforeAfter);
  // The raw codes themselves are no keys.
  for (int raw : {0x5F, 0x3D, 0x29}) {
    EXPECT_EQ(hk.CommandForKey(MakeHotKey(kAltShift, raw)), -1);
    EXPECT_EQ(hk.CommandForKey(MakeHotKey(ssAlt, raw)), -1);
  }
}

TEST(HotKeysTest, KeyTextsAndCaptions) {
  const THotKeyManager& hk = HotKeys();
  const std::vector<std::pair<int, std::string>> cases = {
      {cmDocStatistics, "Ctrl+K, W"},            {cmSaveDoc, "Ctrl+S"},  // the first of Ctrl+S and F2
      {cmZoomTextWidth, "Shift+Ctrl+K, T"},      {cmDeleteToLineStart, "Ctrl+K, BkSp"},
      {cmRepeatFindReplace, "Shift+Ctrl+Alt+F5"}, {cmShortDash, "Ctrl+-"},
      {cmSuperscript, "Shift+Ctrl+="},           {cmRedo, "Ctrl+Y"},
      {cmNonbreakingSpace, "Shift+Ctrl+Space"},  {cmInsertMode, "Ins"},
      {cmZoomOut, "Shift+Ctrl+Alt+Down"},        {cmHelpContents, "F1"},
      {cmOtherWindow, "Alt+0"},                  {cmLeftFrenchQuote, "Ctrl+K, `"}};
  for (const auto& [command, text] : cases) EXPECT_EQ(THotKeyManager::KeyText(hk.KeyForCommand(command)), text) << command;
  EXPECT_EQ(THotKeyManager::KeyText(MakeHotKey(kCtrl, 0x6D)), "Ctrl+Num -");
  EXPECT_EQ(hk.CaptionWithKey(cmSaveDoc, "&Save"), "&Save\tCtrl+S");
  // A command without a key gives 0, and its caption then comes back with no tab or key text.
  EXPECT_EQ(hk.KeyForCommand(cmExit), 0u);
  EXPECT_EQ(hk.KeyForCommand(0x7FFFFFFF), 0u);
  EXPECT_EQ(hk.CaptionWithKey(cmExit, "E&xit"), "E&xit");
  EXPECT_EQ(THotKeyManager::KeyText(0), "");
}

struct TStroke {
  int32_t Key;
  uint32_t Shift;
  THotKeyDispatch::TKind Kind;
  int Command;
  bool CompletedChord;
};

// Each call makes a new dispatcher, so no armed chord passes from one sequence to the next.
void Play(const std::vector<TStroke>& strokes) {
  THotKeyDispatcher d(HotKeys());
  for (size_t i = 0; i < strokes.size(); ++i) {
    const TStroke& s = strokes[i];
    const THotKeyDispatch r = d.Feed(s.Key, s.Shift);
    EXPECT_EQ(r.Kind, s.Kind) << "stroke " << i;
    // For hkNotMine the other two fields are not compared, so their values in the stroke lists
    // have no effect.
    if (r.Kind != THotKeyDispatch::hkNotMine) {
      EXPECT_EQ(r.Command, s.Command) << "stroke " << i;
      EXPECT_EQ(r.CompletedChord, s.CompletedChord) << "stroke " << i;
    }
  }
}

constexpr auto kCmd = THotKeyDispatch::hkCommand;
constexpr auto kNone = THotKeyDispatch::hkUnbound;
constexpr auto kNotMine = THotKeyDispatch::hkNotMine;

TEST(HotKeysTest, ChordsComplete) {
  Play({{'K', kCtrl, kCmd, 0, false}, {'W', 0, kCmd, cmDocStatistics, true}, {'W', 0, kNone, -1, false}});
  Play({{'K', kCtrl, kCmd, 0, false}, {'T', 0, kCmd, cmSelectWord, true}});
  Play({{'K', kCtrlShift, kCmd, 0, false}, {'T', 0, kCmd, cmZoomTextWidth, true}});
  Play({{'K', kAltShift, kCmd, 0, false}, {'C', 0, kCmd, cmCopyAllFormatting, true}});
  // The modifiers of the second key do not matter; lone modifier keys leave the chord armed.
  Play({{'K', kCtrl, kCmd, 0, false},
        {vkControl, kCtrl, kNotMine, 0, false},
        {'W', kCtrl, kCmd, cmDocStatistics, true}});
  // The prefix decides, not the second key's modifiers: Shift held on T after Ctrl+K still gives
  // cmSelectWord, not the cmZoomTextWidth of Shift+Ctrl+K, T.
  Play({{'K', kCtrl, kCmd, 0, false},
        {vkShift, kCtrlShift, kNotMine, 0, false},
        {'T', ssShift, kCmd, cmSelectWord, true}});
}

TEST(HotKeysTest, UnknownSecondKeyIsSwallowedAndEndsTheChord) {
  THotKeyDispatcher d(HotKeys());
  d.Feed('K', kCtrl);
  EXPECT_NE(d.Pending(), 0u);
  const THotKeyDispatch r = d.Feed('B', 0);
  EXPECT_EQ(r.Kind, THotKeyDispatch::hkUnbound);
  // True although nothing was found: it tells that the stroke ended a chord, not that a command
  // exists.
  EXPECT_TRUE(r.CompletedChord);
  EXPECT_EQ(r.Value, MakeHotKey(kCtrl, 'K', 'B'));
  EXPECT_EQ(d.Pending(), 0u);
  // The next key is a key of its own again.
  EXPECT_EQ(d.Feed('B', kCtrl).Command, cmBold);
  // The repeated Ctrl+K counts as the second key and arms nothing, so the W after it is a plain
  // unbound key.
  Play({{'K', kCtrl, kCmd, 0, false}, {'K', kCtrl, kNone, -1, true}, {'W', 0, kNone, -1, false}});
}

TEST(HotKeysTest, AltGrKeysAreNeverLookedUp) {
  const uint32_t altGr = ssCtrl | ssAlt | ssRightAlt;
  // Ctrl+Alt+minus must be bound, so that the refusal below can come only from the ssRightAlt bit.
  ASSERT_EQ(HotKeys().CommandForKey(MakeHotKey(ssCtrl | ssAlt, vkOemMinus)), cmLongDash);
  Play({{vkOemMinus, altGr, kNotMine, 0, false}, {vkOemMinus, ssCtrl | ssAlt, kCmd, cmLongDash, false}});
  // A character typed with AltGr breaks an armed chord.
  Play({{'K', kCtrl, kCmd, 0, false}, {'Q', altGr, kNotMine, 0, false}, {'W', 0, kNone, -1, false}});
}

TEST(HotKeysTest, ShortTableIsReadWithinItsBounds) {
  // Two entries and three stray bytes.
  const std::vector<unsigned char> bytes = {4, 'K', 0, 0, 4, 'S', 0, 0, 0, 0, 0, 0, 180, 0, 0, 0, 9, 9, 9};
  // All keys come first, then all commands, four bytes each, low byte first. 19 bytes at 8 per
  // entry make 2 entries with 3 left over. Ctrl+S is the second key, bytes 4 to 7, and its command
  // is in bytes 12 to 15: 180.
  THotKeyManager hk(bytes);
  EXPECT_EQ(hk.Count(), 2);
  EXPECT_EQ(hk.CommandForKey(MakeHotKey(kCtrl, 'S')), 180);
  EXPECT_EQ(hk.KeyForCommand(180), MakeHotKey(kCtrl, 'S'));
  // An empty table is allowed: the search finds nothing and returns 0.
  EXPECT_EQ(THotKeyManager(std::span<const unsigned char>()).KeyForCommand(180), 0u);
}

}  // namespace
}  // namespace qm
