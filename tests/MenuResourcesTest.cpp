/*
 * Checks loading menus from the program's resources, finding items by command id, extracting
 * access keys, and parsing the binary menu format. Item and Cat assemble that format by hand, so
 * the reader can be given damaged or truncated data that the embedded resources would not contain.
 * The resource tests follow the normal path instead: load a menu by name, search its tree, then
 * inspect the captions and submenus of what was found.
 */
#include "app/MenuResources.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/CommandIds.h"
#include "app/HotKeys.h"

namespace qm {
namespace {

// Encodes one item as a length byte, the caption bytes and a little-endian 32-bit command id. In
// the length position 254 opens a submenu and 255 closes a level, so a caption has to stay shorter
// than 254 bytes.
std::vector<unsigned char> Item(const std::string& caption, uint32_t id) {
  std::vector<unsigned char> b;
  // The five extra bytes are the length byte and the four bytes of the id.
  b.reserve(caption.size() + 5);
  b.push_back(static_cast<unsigned char>(caption.size()));
  for (char c : caption) b.push_back(static_cast<unsigned char>(c));
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(id >> (8 * k)));
  return b;
}

// Joins encoded items and bare marker bytes such as {254} into one menu stream.
std::vector<unsigned char> Cat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MenuResourcesTest, MainMenuFromTheResource) {
  const std::vector<TMenuItem> main = LoadMenuResource("MAINMENU");
  std::vector<std::string> top;
  for (const TMenuItem& i : main) top.push_back(i.Caption);
  EXPECT_EQ(top, (std::vector<std::string>{"&File", "&Edit", "&View", "&Insert", "F&ormat", "&Tools", "&Window", "&Help"}));

  const TMenuItem* save = FindMenuItem(main, cmSaveDoc);
  ASSERT_NE(save, nullptr);
  // The stored caption has no key text. The hot key table appends it after a tab, which is why the
  // command id is passed along with the caption.
  EXPECT_EQ(HotKeys().CaptionWithKey(save->Command, save->Caption), "&Save\tCtrl+S");
  const TMenuItem* window = FindMenuItem(main, cmPlaceWindowMenu);
  ASSERT_NE(window, nullptr);
  // An item that opens a submenu has a command id of its own, so the search finds popups as well
  // as plain commands.
  EXPECT_EQ(window->Items.back().Command, cmOtherWindow);
  const TMenuItem* formats = FindMenuItem(main, cmFormatsAndTemplates);
  ASSERT_NE(formats, nullptr);
  EXPECT_EQ(formats->Caption, "&Formats && Templates...");
  EXPECT_EQ(AccessKeyOf(formats->Caption), 'F');
  // Position of the document bar: a submenu two levels down.
  const TMenuItem* top1 = FindMenuItem(main, cmDocumentBarTop);
  ASSERT_NE(top1, nullptr);
  EXPECT_EQ(top1->Caption, "&Top");
  // Searched from the last item: the Tools entry of a command that the View menu also has.
  const TMenuItem* customize = FindMenuItem(main, cmCustomizeToolbars);
  ASSERT_NE(customize, nullptr);
  EXPECT_EQ(customize->Caption, "C&ustomize Toolbars...");
  EXPECT_EQ(FindMenuItem(main, 5000), nullptr);
  // Copyright sign in Windows-1252.
  const TMenuItem* copyright = FindMenuItem(main, cmCopyrightSign);
  ASSERT_NE(copyright, nullptr);
  EXPECT_EQ(copyright->Caption, "&Copyright (\xA9)");

  for (const char* name : {"SYSTRAYMENU", "STATUSBARMENU", "DOCUMENTBARMENU", "DOCUMENTMENU", "RULERMENU",
                           "HORSCROLLBARMENU", "VERSCROLLBARMENU", "TEXTFORMATMENU", "OBJECTMENU", "CLIPBOARDMENU",
                           "TOOLBARMENU", "OPENDOCUMENT", "SAVEDOCAS", "SAVESELAS", "INSERTFILE", "INSERTPICTURE",
                           "FIND", "REPLACE"})
    EXPECT_FALSE(LoadMenuResource(name).empty()) << name;
  const std::vector<TMenuItem> open = LoadMenuResource("OPENDOCUMENT");
  ASSERT_EQ(open.size(), 1u);
  // The outer item is a popup with its own id, and the two commands sit inside it.
  EXPECT_EQ(open[0].Command, 150160);
  ASSERT_EQ(open[0].Items.size(), 2u);
  EXPECT_EQ(open[0].Items[1].Command, cmRemoveAllOpenFolders);
  EXPECT_TRUE(LoadMenuResource("NOSUCHMENU").empty());
}

TEST(MenuResourcesTest, AccessKeys) {
  EXPECT_EQ(AccessKeyOf("Formats && &Templates..."), 'T');
  EXPECT_EQ(AccessKeyOf("&Save"), 'S');
  EXPECT_EQ(AccessKeyOf("A && B"), 0);
  EXPECT_EQ(AccessKeyOf("Trailing &"), 0);
  EXPECT_EQ(AccessKeyOf("-"), 0);
}

TEST(MenuResourcesTest, ReaderStaysWithinTheData) {
  // Nested levels, a separator, and a top-level 255 that ends the menu.
  const auto nested = Cat({Item("&A", 1), {254}, Item("&B", 2), {254}, Item("&C", 3), {255, 255}, Item("-", 0),
                           {255}, Item("&D", 4)});
  const std::vector<TMenuItem> items = ReadMenu(nested);
  // &C closes two levels with 255, 255, so the separator lands beside &A at the top. The next 255
  // ends the menu and &D is never read, which leaves two items.
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[0].Items.size(), 1u);
  EXPECT_EQ(items[0].Items[0].Items[0].Command, 3);
  EXPECT_TRUE(items[1].IsSeparator());

  struct TCase {
    std::vector<unsigned char> Data;
    size_t Count;
  };
  const std::vector<TCase> cases = {
      {{}, 0},
      {Cat({Item("&A", 1), {5, 'x'}}), 1},               // caption cut off by the end
      {Cat({Item("&A", 1), {2, 'x', 'y', 1, 0}}), 1},    // id cut off by the end
      {Cat({{254}, Item("&A", 1), {255}, Item("&B", 2)}), 1},  // submenu with no item before it
      {Cat({Item("&A", 1), {254, 254, 254}}), 1},        // levels left open
      {Cat({Item("&A", 1), std::vector<unsigned char>(100, 254), Item("&Z", 9)}), 1},  // too deep
  };
  // Only top-level items are counted. Damage ends or limits the reading but keeps the complete
  // items before it: in the second case &A survives although the next caption promises five bytes
  // and has one.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ReadMenu(cases[i].Data).size(), cases[i].Count) << i;
}

}  // namespace
}  // namespace qm
