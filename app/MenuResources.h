// Menus compiled into the program (resources of type "QUILLMARMENU", one per menu): captions
// with access keys ("&" marks the key, "&&" is a literal ampersand, "-" is a separator line) and
// command ids, with submenus.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TMenuItem {
  std::string Caption;  // Windows-1252
  int32_t Command = 0;  // 0 for plain headers and separators; 150000..150999 name places
  std::vector<TMenuItem> Items;
  bool IsSeparator() const { return Caption == "-"; }
};

// Items of a menu resource. Reading stops at the end of the data (or at a 255 on the top level);
// an item cut off by the end is dropped, and submenus deeper than 16 levels are skipped.
std::vector<TMenuItem> ReadMenu(std::span<const unsigned char> data);
// The embedded menu of that name; empty when there is none.
std::vector<TMenuItem> LoadMenuResource(std::string_view name);
// Depth-first, children from last to first: the first item with that command, or nullptr.
const TMenuItem* FindMenuItem(const std::vector<TMenuItem>& items, int32_t command);
// The access key of a caption (the character after a single '&'), or 0.
char AccessKeyOf(std::string_view caption);

}  // namespace qm
