/*
 * Keeps an ordered list of styles that refer to each other by list index, so adding, deleting and
 * importing must keep base, next style and paStyle in step. Import works on a copy: the importer
 * pulls in the chosen styles together with their bases and next styles, and the list is
 * overwritten only if no question was cancelled. The built-in styles are then linked again. Of the
 * dialog functions, the checks only return a message, while others change the list or show a box.
 */
#include "engine/StyleList.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/StyleManager.h"
#include "engine/TabManager.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "base/Utils.h"

namespace qm {

// The vector is indexed without a check of its own, so this relies on RaiseIndexError not
// returning. Even a const list hands out a style that can be changed.
TStyle& TStyleList::GetStyles(int32_t index) const {
  if (!IsStyle(index)) RaiseIndexError("Style", index, Count(), "GetStyles", "TStyleList");
  return *FStyles[static_cast<size_t>(index)];
}

TStyle& TStyleList::Add(std::unique_ptr<TStyle> style) {
  // Count() is the index the style is about to get, so this must run before push_back.
  style->ParAttrs[paStyle] = Count();
  style->Owner = this;
  FStyles.push_back(std::move(style));
  return *FStyles.back();
}

TStyle& TStyleList::Add(const TStyle& style) {
  auto copy = std::make_unique<TStyle>();
  copy->AssignFrom(style);
  return Add(std::move(copy));
}

void TStyleList::Assign(const TStyleList& other) {
  // Clearing first would destroy the source of a self-assignment.
  if (&other == this) return;
  FStyles.clear();
  for (const auto& s : other.FStyles) {
    auto copy = std::make_unique<TStyle>();
    // Base and next indexes stay right because the order is the same. Tab table indexes are copied
    // as plain numbers, so they keep their meaning only if both lists use the same tab manager.
    copy->AssignFrom(*s);
    copy->Owner = this;
    FStyles.push_back(std::move(copy));
  }
}

void TStyleList::Delete(int32_t index) {
  TStyle& gone = GetStyles(index);
  // The deleted style's base, seen from after the deletion.
  int32_t goneBase = IsStyle(gone.BasedOn) && gone.BasedOn != index ? gone.BasedOn : -1;
  // Bases are rewritten before the erase but must count in positions after it: deleting style 2
  // whose base is 5 gives its derivatives the base 4.
  if (goneBase > index) --goneBase;
  for (int32_t i = 0; i < Count(); ++i) {
    if (i == index) continue;
    TStyle& s = GetStyles(i);
    const int32_t newPos = i > index ? i - 1 : i;
    if (s.BasedOn == index)
      s.BasedOn = goneBase;
    else if (s.BasedOn > index)
      --s.BasedOn;
    // A style that led to the deleted one now leads to style 0. When style 0 itself goes, it leads
    // to itself, at its position after the erase.
    if (s.NextStyle == index)
      s.NextStyle = index == 0 ? newPos : 0;
    else if (s.NextStyle > index)
      --s.NextStyle;
  }
  FStyles.erase(FStyles.begin() + index);
  // Styles behind the gap still carry their old paStyle, one too high.
  Renumber();
}

void TStyleList::Renumber() {
  for (int32_t i = 0; i < Count(); ++i) FStyles[static_cast<size_t>(i)]->ParAttrs[paStyle] = i;
}

int32_t TStyleList::FindByName(std::string_view name) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (SameText(FStyles[static_cast<size_t>(i)]->Name, name)) return i;
  return -1;
}

int32_t TStyleList::FindByDisplayName(std::string_view name) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (SameText(FStyles[static_cast<size_t>(i)]->DisplayName, name)) return i;
  return -1;
}

// Key 0 matches a style without a hotkey, so test for 0 first, as HotKeyUsed does.
int32_t TStyleList::FindByHotKey(THotKey key) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (FStyles[static_cast<size_t>(i)]->HotKey == key) return i;
  return -1;
}

std::vector<int32_t> TStyleList::Derivatives(int32_t index, bool recursive) const {
  std::vector<int32_t> out;
  std::vector<bool> seen(static_cast<size_t>(Count()), false);
  // Marking the start keeps it out of its own result when its derivatives lead back to it.
  if (IsStyle(index)) seen[static_cast<size_t>(index)] = true;
  // Depth-first in list order; a style is listed once even when the bases form a cycle.
  const auto walk = [&](auto& self, int32_t base) -> void {
    for (int32_t i = 0; i < Count(); ++i) {
      if (seen[static_cast<size_t>(i)] || FStyles[static_cast<size_t>(i)]->BasedOn != base) continue;
      seen[static_cast<size_t>(i)] = true;
      out.push_back(i);
      if (recursive) self(self, i);
    }
  };
  walk(walk, index);
  return out;
}

// With 3 based on 1, 1 on 0 and 0 on -1, the chain of 3 is 1, 0. The style itself is not part of
// it.
std::vector<int32_t> TStyleList::BaseChain(int32_t index) const {
  std::vector<int32_t> out;
  if (!IsStyle(index)) return out;
  std::vector<bool> seen(static_cast<size_t>(Count()), false);
  seen[static_cast<size_t>(index)] = true;
  for (int32_t b = GetStyles(index).BasedOn; IsStyle(b) && !seen[static_cast<size_t>(b)]; b = GetStyles(b).BasedOn) {
    seen[static_cast<size_t>(b)] = true;
    out.push_back(b);
  }
  return out;
}

int64_t TStyleList::GetSize() const {
  return static_cast<int64_t>(Count()) * static_cast<int64_t>(sizeof(TStyle)) +
         static_cast<int64_t>(sizeof(TStyleList));
}

namespace {

// One import: the working copy, the answers given so far and the tab tables to register.
class TStyleImporter {
public:
  // Needs a non-null Source, which TStyleList::Import tests beforehand. Copying in order keeps the
  // existing indexes, so a position in FCopy is also the final index in the destination.
  TStyleImporter(const TStyleList& dest, TImportStylesInfo& info, bool ask)
      : FSource(*info.Source), FInfo(info), FAsk(ask) {
    for (int32_t i = 0; i < dest.Count(); ++i) {
      auto copy = std::make_unique<TStyle>();
      copy->AssignFrom(dest.GetStyles(i));
      FCopy.push_back(std::move(copy));
    }
  }

  // False when the user cancelled.
  bool Run() {
    for (const int32_t src : FInfo.ToImport) {
      Import(src);
      if (FCancelled) return false;
    }
    return true;
  }

  // Moves the result into the destination list.
  void Commit(TStyleList& dest) {
    // Tab tables are registered only now, so a cancelled import adds nothing to the destination's
    // tab manager. Until here the slot still holds the source's table number.
    for (auto& [index, table] : FTabs)
      FCopy[static_cast<size_t>(index)]->ParAttrs[paTabTable] =
          dest.TabManager ? dest.TabManager->Register(table) : -1;
    TStyleList result;
    // Moving leaves null pointers in FCopy, so an importer can commit only once.
    for (auto& s : FCopy) result.Add(std::move(s));
    dest.Assign(result);
    for (int32_t i = 0; i < dest.Count(); ++i) dest.GetStyles(i).ParAttrs[paStyle] = i;
  }

private:
  int32_t FindByName(const std::string& name) const {
    for (int32_t i = static_cast<int32_t>(FCopy.size()) - 1; i >= 0; --i)
      if (SameText(FCopy[static_cast<size_t>(i)]->Name, name)) return i;
    return -1;
  }

  // The source style's fields into destination style `at`; base and next are imported after.
  void TakeStyle(int32_t at, const TStyle& src) {
    // The style is a heap object of its own, so d stays valid while the nested imports below
    // append to FCopy.
    TStyle& d = *FCopy[static_cast<size_t>(at)];
    d.AssignFrom(src);
    d.ParAttrs[paStyle] = at;
    const int32_t table = src.ParAttrs[paTabTable];
    // Two source styles with the same name can fill one destination in turn; stops noted for the
    // first must not reach the second.
    FTabs.erase(at);
    // NONE and -1 mean the same in both lists. Other numbers belong to the source's manager, so
    // the stops themselves are kept for Commit.
    if (table != NONE && table != -1) {
      if (FSource.TabManager && FSource.TabManager->IsTable(table))
        FTabs[at] = FSource.TabManager->GetTabTables(table);
      else
        d.ParAttrs[paTabTable] = -1;
    }
    // Bases and next styles come along even when they are not in ToImport, and the links become
    // destination indexes.
    d.BasedOn = Import(src.BasedOn);
    d.NextStyle = Import(src.NextStyle);
  }

  // The destination index of source style src; -1 for none (or an index that names no style).
  int32_t Import(int32_t src) {
    // Example: a source style based on Normal and followed by itself, imported into four styles
    // with Normal at 0, gets index 4, base 0 and next style 4.
    if (FCancelled || !FSource.IsStyle(src)) return -1;
    if (const auto it = FDone.find(src); it != FDone.end()) return it->second;
    const TStyle& s = FSource.GetStyles(src);
    int32_t at = FindByName(s.Name);
    if (at < 0) {
      at = static_cast<int32_t>(FCopy.size());
      FCopy.push_back(std::make_unique<TStyle>());
      // Noted before TakeStyle so that a style that is its own next style, or a cycle of links,
      // finds its index here instead of recursing without end.
      FDone[src] = at;
      FInfo.Added.push_back(at);
      TakeStyle(at, s);
      return at;
    }
    FDone[src] = at;
    // Without replacement the existing style stays as it is, and imported styles that refer to it
    // link to it. FHandled limits the question to one per destination style.
    if (FInfo.ReplaceExisting != 1 || FHandled.count(at)) return at;
    FHandled[at] = true;
    if (!Replace(s)) return at;
    FInfo.Replaced.push_back(at);
    TakeStyle(at, s);
    return at;
  }

  bool Replace(const TStyle& s) {
    // Without asking, FAll stays 0 and counts as yes; after a "to all" answer its sign decides.
    if (!FAsk || FAll != 0) return FAll >= 0;
    const TMsgDlgButtons buttons = ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbCancel) |
                                   ButtonBit(mbNoToAll) | ButtonBit(mbYesToAll);
    switch (ShowMessageBox(FormatMsg(2400, s.DisplayName), mtConfirmation, buttons)) {
      case mrYes: return true;
      case mrNo: return false;
      case mrYesToAll: FAll = 1; return true;
      case mrNoToAll: FAll = -1; return false;
      // Other answers end the whole import, not just this style.
      default: FCancelled = true; return false;
    }
  }

  const TStyleList& FSource;
  TImportStylesInfo& FInfo;
  bool FAsk;
  std::vector<std::unique_ptr<TStyle>> FCopy;
  std::map<int32_t, int32_t> FDone;   // source index -> destination index
  std::map<int32_t, bool> FHandled;   // destination styles asked about
  std::map<int32_t, TTabTable> FTabs;  // destination index -> stops to register
  int FAll = 0;  // 1 yes to all, -1 no to all
  bool FCancelled = false;
};

}  // namespace

// A successful import replaces the style objects of this list, so references to them taken earlier
// are no longer valid.
bool TStyleList::Import(TImportStylesInfo& info, bool ask) {
  info.Added.clear();
  info.Replaced.clear();
  if (!info.Source) return false;
  TStyleImporter importer(*this, info, ask);
  if (!importer.Run()) {
    // Run may already have noted indexes that exist only in the abandoned copy.
    info.Added.clear();
    info.Replaced.clear();
    return false;
  }
  importer.Commit(*this);
  // Imported names may match built-in styles, so marks and display names are set anew for the
  // whole list.
  StyleManager().LinkBuiltIns(*this);
  return true;
}

}  // namespace qm

namespace qm {

namespace {

std::string KeyText(THotKey key, const THotKeyTextFn& hotKeyText) {
  return hotKeyText ? hotKeyText(key) : DefaultHotKeyText(key);
}

const std::string& NameOf(const TStyleList& list, int32_t index) { return list.GetStyles(index).DisplayName; }

}  // namespace

std::string NewStyleName(const TStyleList& list) {
  for (int32_t n = 1;; ++n) {
    std::string name = FormatMsg(2440, n);
    // Both names must be free: with "Style 1" and "Style 3" taken, the result is "Style 2".
    if (list.FindByName(name) < 0 && list.FindByDisplayName(name) < 0) return name;
  }
}

int32_t AddNewStyle(TStyleList& list, int32_t selected) {
  auto style = std::make_unique<TStyle>();
  style->Name = style->DisplayName = NewStyleName(list);
  style->BasedOn = list.IsStyle(selected) ? selected : -1;
  // Count() before the append is the new style's own index, so it follows itself.
  style->NextStyle = list.Count();
  return list.Add(std::move(style)).ParAttrs[paStyle];
}

TStyleRuleResult CheckStyleName(const TStyleList& list, int32_t index, std::string_view name) {
  if (name.empty()) return {2060, Msg(2060)};
  // The size counts bytes, not characters, and the longest name accepted has 254.
  if (name.size() >= static_cast<size_t>(kMaxStyleNameLength))
    return {2080, FormatMsg(2080, kMaxStyleNameLength)};
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (i == index) continue;
    const TStyle& s = list.GetStyles(i);
    if (SameText(s.DisplayName, name)) return {2100, FormatMsg(2100, name)};
    // The internal name can differ from what the user sees, so the message adds the display name
    // of the style holding it.
    if (SameText(s.Name, name)) return {2100, FormatMsg(2100, std::string(name) + "(" + s.DisplayName + ")")};
  }
  return {};
}

TStyleRuleResult CheckHotKey(const TStyleList& list, int32_t index, THotKey key, const THotKeyTextFn& hotKeyText) {
  if (key == 0) return {};
  // One modifier bit is enough: hkCtrl | 'A' is 16449 and goes on to the clash test, while plain
  // 'A' (65) is refused.
  if ((key & hkModifiers) == 0) return {2160, Msg(2160)};
  for (int32_t i = 0; i < list.Count(); ++i)
    if (i != index && list.GetStyles(i).HotKey == key)
      return {2180, FormatMsg(2180, KeyText(key, hotKeyText), NameOf(list, i))};
  return {};
}

TStyleRuleResult CheckBaseStyle(const TStyleList& list, int32_t index, int32_t base) {
  // An index that names no style passes, so -1 is accepted as no base.
  if (!list.IsStyle(index) || !list.IsStyle(base)) return {};
  bool derived = base == index;
  // This keeps bases free of cycles: if 2 is based on 1 and 1 on 0, style 2 is refused as the base
  // of 0.
  for (const int32_t d : list.Derivatives(index, true)) derived = derived || d == base;
  if (!derived) return {};
  return {2240, FormatMsg(2240, NameOf(list, base), NameOf(list, index), NameOf(list, index))};
}

TStyleRuleResult CheckDeleteStyle(const TStyleList& list, int32_t index) {
  if (index == 0) return {2280, FormatMsg(2280, NameOf(list, 0))};
  return {};
}

std::vector<int32_t> DeleteStyles(TStyleList& list, int32_t index, bool withDerivatives) {
  std::vector<int32_t> doomed{index};
  // Derivatives are collected, and Mark is set, while the indexes still match the list before the
  // deletion.
  const std::vector<int32_t> derivatives = list.Derivatives(index, true);
  if (withDerivatives)
    doomed.insert(doomed.end(), derivatives.begin(), derivatives.end());
  else
    for (const int32_t d : list.Derivatives(index, false)) list.GetStyles(d).Mark = 1;
  // Highest first, so that a deletion does not shift an index still to come: 1, 4, 2 are deleted
  // as 4, 2, 1.
  std::sort(doomed.begin(), doomed.end(), std::greater<>());
  for (const int32_t i : doomed) list.Delete(i);
  return doomed;
}

std::vector<int32_t> DeleteStyleAsking(TStyleList& list, int32_t index) {
  if (const TStyleRuleResult r = CheckDeleteStyle(list, index); !r.Ok()) {
    ShowMessageBox(r.Text, mtWarning, mbOKSet);
    return {};
  }
  // No still deletes the style itself and spares only its derivatives.
  switch (ShowMessageBox(FormatMsg(2300, NameOf(list, index)), mtConfirmation, mbYesNoCancelSet)) {
    case mrYes: return DeleteStyles(list, index, true);
    case mrNo: return DeleteStyles(list, index, false);
    default: return {};
  }
}

TStyleRuleResult CheckDuplicateNames(const TStyleList& list) {
  for (int32_t i = 0; i < list.Count(); ++i)
    for (int32_t j = i + 1; j < list.Count(); ++j)
      if (SameText(NameOf(list, i), NameOf(list, j))) return {2320, FormatMsg(2320, NameOf(list, i))};
  return {};
}

TStyleRuleResult CheckDuplicateHotKeys(const TStyleList& list, const THotKeyTextFn& hotKeyText) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const THotKey key = list.GetStyles(i).HotKey;
    // Styles without a hotkey share the value 0, which is no clash.
    if (key == 0) continue;
    for (int32_t j = i + 1; j < list.Count(); ++j)
      if (list.GetStyles(j).HotKey == key)
        return {2340, FormatMsg(2340, NameOf(list, i), NameOf(list, j), KeyText(key, hotKeyText))};
  }
  return {};
}

bool AcceptEditedStyleList(const TStyleList& list, const THotKeyTextFn& hotKeyText) {
  if (const TStyleRuleResult r = CheckDuplicateNames(list); !r.Ok()) {
    ShowMessageBox(r.Text, mtWarning, mbOKSet);
    return false;
  }
  // If the user ignores the clash, FindByHotKey answers with the last of the styles sharing the
  // key.
  if (const TStyleRuleResult r = CheckDuplicateHotKeys(list, hotKeyText); !r.Ok())
    return ShowMessageBox(r.Text, mtWarning, ButtonBit(mbCancel) | ButtonBit(mbIgnore)) == mrIgnore;
  return true;
}

TStyleRuleResult CheckImportSelection(size_t selectedCount) {
  if (selectedCount == 0) return {2380, Msg(2380)};
  return {};
}

}  // namespace qm
