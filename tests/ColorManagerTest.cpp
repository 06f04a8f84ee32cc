/*
 * Checks the text form of colour schemes, the palettes a TColorManager builds from them, the
 * colours of message windows and the mapping to the numbered standard colours. In a scheme -1
 * marks an element left at its default; the manager resolves that to a system colour or a fixed
 * one, and keeps a print palette beside the user's. TScriptedSystemColors stands in for the
 * desktop, so that expected values can be calculated. A manager with a user scheme also changes
 * what MakeMessageDlgInfo returns, as long as that manager lives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/ColorManager.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {
namespace {

// Every system colour gets its own value, Base plus its number, so a result tells which one was
// used; raising Base plays a change of the desktop colours.
class TScriptedSystemColors : public ISystemColors {
public:
  TColorRef SystemColor(TSystemColor color) const override { return Base + static_cast<TColorRef>(color); }
  TColorRef Base = 0x100;
};

TEST(ColorScheme, TextFormReadsAndWritesGroups) {
  const TColorScheme standard = ParseColorScheme("Standard_");
  EXPECT_EQ(standard.Name, "Standard");
  for (int32_t c : standard.Colors) EXPECT_EQ(c, -1);
  EXPECT_EQ(ColorSchemeText(standard, true), "Standard_");
  EXPECT_EQ(ColorSchemeText(standard, false), "");

  TColorScheme s;
  s.Colors[ceSpecialSymbol] = static_cast<int32_t>(RGBColor(255, 255, 255));
  // Each element takes eight hex digits; the untouched first one is -1, written FFFFFFFF to hold
  // its place before the second.
  EXPECT_EQ(ColorSchemeText(s, false), "FFFFFFFF00FFFFFF");  // trailing defaults left out
  s.Colors[ceAutoText] = static_cast<int32_t>(RGBColor(0x12, 0x34, 0x56));
  s.Name = "Mine";
  // Red sits in the low byte, so RGBColor(0x12, 0x34, 0x56) is written 00563412.
  EXPECT_EQ(ColorSchemeText(s, true), "Mine_0056341200FFFFFF");
  const TColorScheme back = ParseColorScheme(ColorSchemeText(s, true));
  EXPECT_EQ(back.Name, "Mine");
  EXPECT_TRUE(SchemesEqual(back, s));

  // No "_": no name. A character that is not a hex digit counts as 0; a short last group and groups
  // past the 28th are not read.
  const TColorScheme odd = ParseColorScheme("00ff00G0" + std::string(27 * 8, '0') + "00000001" + "1234");
  EXPECT_EQ(odd.Name, "");
  EXPECT_EQ(odd.Colors[0], 0x00FF0000);
  // The odd group and 27 groups of zeros fill the 28 elements, so 00000001 is the 29th and is
  // dropped.
  EXPECT_EQ(odd.Colors[27], 0);
  const TColorScheme shortGroup = ParseColorScheme("A_00FF");
  // A group needs eight digits and this one has four, so the element stays at its default.
  EXPECT_EQ(shortGroup.Colors[0], -1);
  // A name that holds "_" keeps it.
  EXPECT_EQ(ParseColorScheme("Snake_Case_000000FF").Name, "Snake_Case");
  EXPECT_EQ(ParseColorScheme("Snake_Case_000000FF").Colors[0], 0xFF);
}

TEST(ColorScheme, PredefinedSchemesComeFromTheMessages) {
  TColorManager manager;
  ASSERT_EQ(manager.PredefinedColorSchemeCount(), 17);
  const std::vector<std::string> names = {"Standard",
                                          "Deep Blue",
                                          "Mustard Mood",
                                          "Tomato Rhapsody",
                                          "Cucumber Paradise",
                                          "Titanic Silence",
                                          "Lilac Mist",
                                          "Atlantic Wind",
                                          "Sleepwalker's Fantasy",
                                          "Arctic Kiss",
                                          "Desert Soul",
                                          "Shark Mouth",
                                          "Green Dream",
                                          "Coconut Nature",
                                          "Last Day of Pompeii",
                                          "Simply Pink",
                                          "Plum Aroma"};
  for (int32_t i = 0; i < 17; ++i) {
    const TColorScheme& s = manager.GetPredefinedColorSchemes(i);
    EXPECT_EQ(s.Name, names[static_cast<size_t>(i)]);
    // Scheme i is message 3120 + i; writing the parsed scheme must give the message's text back,
    // which also catches a misread colour.
    EXPECT_EQ(ColorSchemeText(s, true), Msg(3120 + i)) << s.Name;  // none ends in default groups
  }
  const TColorScheme& deepBlue = manager.GetPredefinedColorSchemes(1);
  EXPECT_EQ(deepBlue.Colors[0], 0x00FFFF00);
  EXPECT_EQ(deepBlue.Colors[1], 0x00FFFFFF);
  try {
    manager.GetPredefinedColorSchemes(17);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_EQ(std::string(e.what()), IndexErrorText("Predefined color scheme", 17, 17, "GetPredefinedColorSchemes",
                                                    "TColorManager"));
  }
}

TEST(ColorManager, PalettesResolveDefaultsAndFollowSystemChanges) {
  TScriptedSystemColors system;
  TColorManager manager(&system);
  int repaints = 0;
  manager.SetRepaintHandler([&] { ++repaints; });

  // Defaults: system colours where the element has one, else its fixed colour.
  EXPECT_EQ(manager.ColorOf(ceAutoText), 0x100u + scWindowText);
  EXPECT_EQ(manager.ColorOf(cePageBackground), 0x100u + scWindow);
  EXPECT_EQ(manager.ColorOf(ceRulerMargin), 0x100u + scButtonShadow);
  EXPECT_EQ(manager.ColorOf(cePageMarginBorder), RGBColor(0, 0, 255));
  EXPECT_EQ(manager.ColorOf(ceCustomTextBorder), RGBColor(0, 0, 255));
  EXPECT_THROW(manager.ColorOf(kColorElementCount), EQuillmar);

  TColorScheme user;
  user.Colors[ceAutoText] = static_cast<int32_t>(RGBColor(200, 0, 0));
  user.Colors[cePageBackground] = static_cast<int32_t>(0x7F00FF00);  // a stray high byte is no colour
  manager.SetUserScheme(user);
  EXPECT_EQ(manager.ColorOf(ceAutoText), RGBColor(200, 0, 0));
  EXPECT_EQ(manager.ColorOf(cePageBackground), RGBColor(0, 255, 0));

  // Printing: automatic text is black, the rest default, whatever the user chose.
  manager.UsePrintPalette();
  EXPECT_EQ(manager.ColorOf(ceAutoText), RGBColor(0, 0, 0));
  EXPECT_EQ(manager.ColorOf(cePageBackground), 0x100u + scWindow);

  system.Base = 0x200;
  manager.SystemColorsChanged();
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(manager.ColorOf(cePageBackground), 0x200u + scWindow);  // print palette made again
  manager.UseUserPalette();
  // The user's palette follows the new Base as well, but only where the scheme left the default;
  // the chosen red stays.
  EXPECT_EQ(manager.ColorOf(ceSpecialSymbol), 0x200u + scWindowText);
  EXPECT_EQ(manager.ColorOf(ceAutoText), RGBColor(200, 0, 0));
}

TEST(ColorManager, MessageWindowsTakeTheUserColours) {
  {
    // The inner block ends the manager's life before the defaults are checked below, since its
    // colours hold only while it exists.
    TColorManager manager;
    TColorScheme user;
    user.Colors[ceWarningBackground] = static_cast<int32_t>(RGBColor(1, 2, 3));
    manager.SetUserScheme(user);
    // Message windows go by the user's scheme even while the print palette is in use.
    manager.UsePrintPalette();
    EXPECT_EQ(MakeMessageDlgInfo("x", mtWarning, mbOKSet).BackgroundColor, RGBColor(1, 2, 3));
    EXPECT_EQ(MakeMessageDlgInfo("x", mtWarning, mbOKSet).TextColor, RGBColor(255, 255, 255));
  }
  // Without the manager the defaults stand.
  EXPECT_EQ(MakeMessageDlgInfo("x", mtWarning, mbOKSet).BackgroundColor, RGBColor(0, 0, 255));
  EXPECT_EQ(DefaultMessageColor(19), RGBColor(0, 208, 0));
  EXPECT_EQ(ColorElementName(3), "Page Margin Border");
}

TEST(StandardColors, NearestStandardColour) {
  struct Case {
    TColorRef rgb;
    int32_t number;
  };
  // The nearest standard colour is expected: (0, 0, 100) is 28 away from navy's blue of 128 and
  // 100 away from black, so the answer is 9.
  const Case cases[] = {
      {RGBColor(0, 0, 0), 1},        {RGBColor(255, 255, 255), 8}, {RGBColor(0, 0, 100), 9},
      {RGBColor(130, 126, 131), 15}, {RGBColor(200, 190, 192), 16}, {RGBColor(250, 10, 240), 5},
      {RGBColor(64, 64, 64), 1},     // as far from black as from gray: the first wins
      {RGBColor(0, 0, 64), 1},       // as far from black as from navy
  };
  for (const Case& c : cases) EXPECT_EQ(NearestStandardColor(c.rgb), c.number) << std::hex << c.rgb;
  // Two equal standard colours would give one number for both, so this also proves that they all
  // differ.
  for (int32_t n = 1; n <= kStandardColorCount; ++n) EXPECT_EQ(NearestStandardColor(StandardColor(n)), n);

  std::vector<TColorRecord> records = {{RGBColor(255, 0, 0), true, 5}, {RGBColor(250, 0, 0), false, 0}};
  StandardColorNumbers(records);
  // The true flag marks the automatic colour: its record gets 0 whatever its RGB value and its old
  // number 5, while (250, 0, 0) gets 6, the nearest.
  EXPECT_EQ(records[0].StandardNumber, 0);
  EXPECT_EQ(records[1].StandardNumber, 6);
  EXPECT_EQ(StandardColorName(0), "Auto");
  EXPECT_EQ(StandardColorName(16), "Lightgray");
}

}  // namespace
}  // namespace qm
