/*
 * Reads a menu tree from its byte form and searches it. A stack of open levels follows the nesting
 * while items are appended to the innermost one; lookups then walk the finished tree.
 */
#include "app/MenuResources.h"

#include "base/Resources.h"

namespace qm {
namespace {

constexpr size_t kMaxDepth = 16;
constexpr unsigned char kOpen = 254;
constexpr unsigned char kClose = 255;

int32_t ReadLE32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// A byte below 254 is a caption length, followed by the caption and a 4-byte command. 254 opens
// the submenu of the last item and 255 closes it. Damaged or cut-off data ends the reading, and
// the items read so far are returned.
std::vector<TMenuItem> ReadMenu(std::span<const unsigned char> data) {
  std::vector<TMenuItem> items;
  // The open levels; null for a level whose items are dropped (too deep, or with no item to
  // hang on).
  std::vector<std::vector<TMenuItem>*> levels{&items};
  size_t pos = 0;
  while (pos < data.size()) {
    const unsigned char b = data[pos++];
    std::vector<TMenuItem>* level = levels.back();
    if (b == kClose) {
      if (levels.size() == 1) break;
      levels.pop_back();
    } else if (b == kOpen) {
      const bool keep = level && !level->empty() && levels.size() <= kMaxDepth;
      // The pointer stays valid because only the innermost level grows; its parents get no new
      // items until it is closed. A null level is still pushed so that its close byte matches.
      levels.push_back(keep ? &level->back().Items : nullptr);
    } else {
      if (data.size() - pos < static_cast<size_t>(b) + 4) break;
      if (level) {
        TMenuItem item;
        item.Caption.assign(reinterpret_cast<const char*>(data.data() + pos), b);
        item.Command = ReadLE32(data.data() + pos + b);
        level->push_back(std::move(item));
      }
      pos += static_cast<size_t>(b) + 4;
    }
  }
  return items;
}

std::vector<TMenuItem> LoadMenuResource(std::string_view name) { return ReadMenu(FindResource("QUILLMARMENU", name)); }

const TMenuItem* FindMenuItem(const std::vector<TMenuItem>& items, int32_t command) {
  // Goes backwards, so the last match among siblings wins; an item is tested before its own
  // submenu.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->Command == command) return &*it;
    if (const TMenuItem* found = FindMenuItem(it->Items, command)) return found;
  }
  return nullptr;
}

char AccessKeyOf(std::string_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return caption[i + 1];
    // Skips both characters of "&&", a literal ampersand: "A && &B" gives 'B'.
    ++i;
  }
  return 0;
}

}  // namespace qm
