// TStyleList: a document's styles (or the built-in ones), their bases, next styles and hotkeys,
// and the import of styles from another list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Style.h"

namespace qm {

class TDocument;
class TTabManager;

struct TImportStylesInfo {
  int32_t ReplaceExisting = 0;         // 1: styles that exist by name are replaced
  const TStyleList* Source = nullptr;  // imported from
  std::vector<int32_t> ToImport;       // source indexes
  std::vector<int32_t> Added;          // destination indexes appended
  std::vector<int32_t> Replaced;       // destination indexes replaced
};

class TStyleList {
public:
  explicit TStyleList(TDocument* document = nullptr, TTabManager* tabManager = nullptr)
      : Document(document), TabManager(tabManager) {}
  TStyleList(const TStyleList&) = delete;
  TStyleList& operator=(const TStyleList&) = delete;

  TDocument* Document;
  TTabManager* TabManager;  // the manager the styles' paTabTable indexes belong to

  int32_t Count() const { return static_cast<int32_t>(FStyles.size()); }
  TStyle& GetStyles(int32_t index) const;
  bool IsStyle(int32_t index) const { return index >= 0 && index < Count(); }

  // Appends; the style's paStyle becomes its index.
  TStyle& Add(std::unique_ptr<TStyle> style);
  TStyle& Add(const TStyle& style);
  // Copies of the other list's styles (Owner and Number are not copied).
  void Assign(const TStyleList& other);
  // Removes style i; bases and next styles that pointed at it or after it follow.
  void Delete(int32_t index);

  // The last style with that name (ignoring case); -1 when none.
  int32_t FindByName(std::string_view name) const;
  int32_t FindByDisplayName(std::string_view name) const;
  int32_t FindByHotKey(THotKey key) const;
  bool HotKeyUsed(THotKey key) const { return key != 0 && FindByHotKey(key) >= 0; }

  // The styles based on i in list order, each followed by its own derivatives when recursive.
  std::vector<int32_t> Derivatives(int32_t index, bool recursive) const;
  // The base, its base and so on; ends at a bad index or at a style met before.
  std::vector<int32_t> BaseChain(int32_t index) const;
  int64_t GetSize() const;

  // Imports the info's styles (see TImportStylesInfo); with ask, replacing asks each time through
  // the message box. False (and nothing changed) when the user cancels.
  bool Import(TImportStylesInfo& info, bool ask);

private:
  void Renumber();
  std::vector<std::unique_ptr<TStyle>> FStyles;
};

// ---- Rules of the style dialogs ----
// Each check answers the message to show (MessageId 0 when the input is accepted).

struct TStyleRuleResult {
  int32_t MessageId = 0;
  std::string Text;
  bool Ok() const { return MessageId == 0; }
};

using THotKeyTextFn = std::function<std::string(THotKey)>;

constexpr int32_t kMaxStyleNameLength = 255;

// "Style %d" with the smallest number not used as a name or display name.
std::string NewStyleName(const TStyleList& list);
// Appends a new style based on `selected`, its own next style; returns its index.
int32_t AddNewStyle(TStyleList& list, int32_t selected);
// Name of style `index` (or of a new style when index is -1) becoming `name`.
TStyleRuleResult CheckStyleName(const TStyleList& list, int32_t index, std::string_view name);
TStyleRuleResult CheckHotKey(const TStyleList& list, int32_t index, THotKey key, const THotKeyTextFn& hotKeyText = {});
// `base` as the base of style `index`: not the style itself nor one of its derivatives.
TStyleRuleResult CheckBaseStyle(const TStyleList& list, int32_t index, int32_t base);
// Style 0 cannot be deleted.
TStyleRuleResult CheckDeleteStyle(const TStyleList& list, int32_t index);
// Deletes the style and, with derivatives, all styles derived from it (highest index first);
// without, its derivatives take its base and get Mark 1. Returns the deleted indexes as they were.
std::vector<int32_t> DeleteStyles(TStyleList& list, int32_t index, bool withDerivatives);
// The delete button: the default-style rule, then "with all its derivatives?" (Yes, No, Cancel).
// Returns the deleted indexes; empty when refused or cancelled.
std::vector<int32_t> DeleteStyleAsking(TStyleList& list, int32_t index);
// Two styles with equal display names.
TStyleRuleResult CheckDuplicateNames(const TStyleList& list);
// Two styles with the same hotkey (a warning the user may ignore).
TStyleRuleResult CheckDuplicateHotKeys(const TStyleList& list, const THotKeyTextFn& hotKeyText = {});
// OK of the style dialogs: duplicate names stop it; a shared hotkey asks Cancel or Ignore.
bool AcceptEditedStyleList(const TStyleList& list, const THotKeyTextFn& hotKeyText = {});
// The import dialog needs at least one style selected.
TStyleRuleResult CheckImportSelection(size_t selectedCount);

}  // namespace qm
