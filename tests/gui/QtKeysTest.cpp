/*
 * Turns hand-built Qt key events into virtual keys and shift states, and compares them with the
 * expected Windows codes. An event carries both a Qt key and an X key code: the tests set the two
 * against each other to show which one wins, and leave the X key code at 0 to show the fallback.
 * Two tests go on to the hot key dispatcher, to see that the result finds its command or is left
 * alone.
 */
#include "gui/QtKeys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/KeyCodes.h"
#include "app/HotKeys.h"

namespace qm {
namespace {

// Qt names letter keys by their upper-case character.
constexpr int kCyrillicEs = 0x0421;

QKeyEvent Press(int qtKey, Qt::KeyboardModifiers mods, quint32 xKeyCode, const QString& text = {},
                quint32 nativeMods = 0) {
  // The X key code goes in as the native scan code; the native virtual key stays 0, so no result
  // can come from it.
  return QKeyEvent(QEvent::KeyPress, qtKey, mods, xKeyCode, 0, nativeMods, text);
}

TEST(QtKeysTest, KeyComesFromThePhysicalKeyInAnyLayout) {
  // Ctrl and the key labelled C, with a Russian layout active: Qt reports Cyrillic es.
  const QKeyEvent ru = Press(kCyrillicEs, Qt::ControlModifier, 54, QString(QChar(0x0441)), 0x04);
  // Key code 54 decides, not the Qt key 0x0421, so Ctrl+C still works in a Russian layout.
  EXPECT_EQ(VirtualKeyOfKeyEvent(ru), 'C');
  EXPECT_EQ(ShiftStateOfKeyEvent(ru), uint32_t{ssCtrl});
  THotKeyDispatcher d(HotKeys());
  EXPECT_EQ(d.Feed(VirtualKeyOfKeyEvent(ru), ShiftStateOfKeyEvent(ru)).Command, 3340);

  // A table of physical keys whose Qt keys say something else.
  const std::pair<quint32, int32_t> cases[] = {
      {10, '1'},       {19, '0'},       {20, vkOemMinus}, {21, vkOemPlus}, {24, 'Q'},        {33, 'P'},
      {34, vkOem4},    {35, vkOem6},    {38, 'A'},        {46, 'L'},       {47, 0xBA},       {48, 0xDE},
      {49, 0xC0},      {51, 0xDC},      {52, 'Z'},        {58, 'M'},       {59, vkOemComma}, {60, vkOemPeriod},
      {61, 0xBF},      {67, 0x70},      {76, 0x79},       {95, 0x7A},      {96, 0x7B},       {94, 0xE2},
      {22, vkBack},    {23, vkTab},     {36, vkReturn},   {65, vkSpace},   {9, vkEscape},    {110, vkHome},
      {113, vkLeft},   {116, vkDown},   {118, vkInsert},  {119, vkDelete}, {117, vkNext},     {50, vkShift},
      {105, vkControl}, {108, vkMenu},  {82, 0x6D},       {86, 0x6B}};
  for (const auto& [code, vk] : cases)
    EXPECT_EQ(VirtualKeyOfKeyEvent(Press(Qt::Key_unknown, Qt::NoModifier, code)), vk) << code;
}

TEST(QtKeysTest, KeypadFollowsNumLock) {
  // Both events are key 87; only the Qt key tells the Num Lock state. Key_1 gives the keypad digit
  // 0x61, Key_End gives the navigation key.
  EXPECT_EQ(VirtualKeyOfKeyEvent(Press(Qt::Key_1, Qt::KeypadModifier, 87)), 0x61);
  EXPECT_EQ(VirtualKeyOfKeyEvent(Press(Qt::Key_End, Qt::KeypadModifier, 87)), vkEnd);
  EXPECT_EQ(VirtualKeyOfKeyEvent(Press(Qt::Key_Clear, Qt::KeypadModifier, 84)), 0x0C);
  EXPECT_EQ(VirtualKeyOfKeyEvent(Press(Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier, 82)), 0x6D);
}

TEST(QtKeysTest, WithoutNativeCodeTheQtKeyIsUsed) {
  // Shifted characters lead back to the key that bears them on a US keyboard, as ")" to "0". A
  // letter without such a key gives 0.
  const std::pair<int, int32_t> cases[] = {{Qt::Key_C, 'C'},           {Qt::Key_F5, 0x74},
                                           {Qt::Key_Underscore, vkOemMinus}, {Qt::Key_ParenRight, '0'},
                                           {Qt::Key_BraceRight, vkOem6},  {Qt::Key_PageDown, vkNext},
                                           {kCyrillicEs, 0}};
  for (const auto& [key, vk] : cases) EXPECT_EQ(VirtualKeyOfKeyEvent(Press(key, Qt::NoModifier, 0)), vk) << key;
}

TEST(QtKeysTest, AltGrIsTheRightAlt) {
  // AltGr+Q on a German layout: Qt reports Ctrl+Alt on some systems; the X state has Mod5.
  const QKeyEvent at = Press(Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, 24, "@", 0x80);
  EXPECT_TRUE(ShiftStateOfKeyEvent(at) & ssRightAlt);
  EXPECT_TRUE(ShiftStateOfKeyEvent(Press(Qt::Key_At, Qt::GroupSwitchModifier, 0, "@")) & ssRightAlt);
  // Ctrl+Alt without the Mod5 bit in the native state stays plain Ctrl+Alt.
  EXPECT_FALSE(ShiftStateOfKeyEvent(Press(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, 24)) & ssRightAlt);
  THotKeyDispatcher d(HotKeys());
  EXPECT_EQ(d.Feed(VirtualKeyOfKeyEvent(at), ShiftStateOfKeyEvent(at)).Kind, THotKeyDispatch::hkNotMine);
}

}  // namespace
}  // namespace qm
