/*
 * Builds the list of built-in styles and uses it as the reference by which styles in other lists
 * are recognised. LinkBuiltIns rewrites marks and names in place, and TStyleList::Import runs it
 * through the global manager at its end, so InstallDefaults gets it too. StyleFromSelection leaves
 * the given list alone and hands back a changed copy.
 */
#include "engine/StyleManager.h"

#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

TStyleManager::TStyleManager(int32_t normalFont) {
  auto normal = std::make_unique<TStyle>();
  normal->Name = "Normal";
  normal->DisplayName = Msg(5000);
  normal->BuiltIn = 1;
  normal->BuiltInIndex = 0;
  normal->NextStyle = 0;
  normal->HotKey = hkCtrl | hkShift | 'N';
  normal->CharAttrs[caFont] = normalFont;
  normal->CharAttrs[caSize] = 20;
  normal->ParAttrs[paLineSpacing] = 240;
  normal->ParAttrs[paLineSpacingMult] = 1;
  normal->ParAttrs[paAlignment] = 0;
  normal->ParAttrs[paWidowControl] = 1;
  // Normal goes in first and the headings follow in order, so an index in DefaultStyles equals
  // BuiltInIndex. InstallDefaults relies on Normal being 0.
  DefaultStyles.Add(std::move(normal));
  for (int32_t n = 1; n <= 9; ++n) {
    auto heading = std::make_unique<TStyle>();
    heading->Name = "Heading " + std::to_string(n);
    heading->DisplayName = FormatMsg(5020, n);
    heading->BuiltIn = 1;
    heading->BuiltInIndex = n;
    DefaultStyles.Add(std::move(heading));
  }
}

void TStyleManager::LinkBuiltIns(TStyleList& list) const {
  for (int32_t i = 0; i < list.Count(); ++i) {
    TStyle& s = list.GetStyles(i);
    int32_t b = DefaultStyles.FindByName(s.Name);
    if (b < 0) b = DefaultStyles.FindByDisplayName(s.DisplayName);
    if (b >= 0) {
      const TStyle& builtIn = DefaultStyles.GetStyles(b);
      s.BuiltIn = 1;
      s.BuiltInIndex = builtIn.BuiltInIndex;
      s.Name = builtIn.Name;
      s.DisplayName = builtIn.DisplayName;
    } else {
      s.BuiltIn = 0;
      s.BuiltInIndex = -1;
      s.DisplayName = s.Name;
    }
  }
}

void TStyleManager::InstallDefaults(TStyleList& list) const {
  // ReplaceExisting stays 0, so an existing Normal is kept. In a list of three styles without one,
  // Normal lands at 3 and its next style 0 is translated to 3.
  TImportStylesInfo info;
  info.Source = &DefaultStyles;
  info.ToImport = {0};
  list.Import(info, false);
}

bool TStyleManager::StyleFromSelection(const TStyleList& list, const std::string& name, TStyleFromSelectionInfo& info,
                                       const TParAttrs& selParAttrs, const TCharAttrs& selCharAttrs) const {
  const int32_t found = list.FindByDisplayName(name);
  if (!name.empty() && found >= 0) {
    info.ApplyStyle = found;
    return true;
  }
  if (name.empty()) {
    if (info.ApplyStyle != NONE) ShowMessageBox(Msg(2060), mtWarning, mbOKSet);
    return false;
  }
  if (ShowMessageBox(FormatMsg(2420, name), mtConfirmation, mbYesNoSet) != mrYes) return false;

  // The copy shares the tab manager, so the table indexes in its styles and in the selection's
  // attributes keep their meaning.
  auto styles = std::make_unique<TStyleList>(list.Document, list.TabManager);
  styles->Assign(list);
  const int32_t selStyle = selParAttrs[paStyle];
  const bool mixed = !list.IsStyle(selStyle);
  const int32_t index = styles->Count();
  auto style = std::make_unique<TStyle>();
  style->Name = name;
  style->DisplayName = name;
  style->CharAttrs = selCharAttrs;
  style->ParAttrs = selParAttrs;
  if (mixed) {
    style->BasedOn = list.Count() > 0 ? 0 : -1;
    style->NextStyle = index;
  } else {
    const TStyle& from = list.GetStyles(selStyle);
    // The new style becomes a sibling of the selection's style, sharing its base. If that style
    // follows itself, so does the new one, instead of leading back to the old.
    style->BasedOn = list.IsStyle(from.BasedOn) ? from.BasedOn : -1;
    style->NextStyle = from.NextStyle == selStyle ? index : (list.IsStyle(from.NextStyle) ? from.NextStyle : -1);
  }
  styles->Add(std::move(style));
  // A typed name that matches a built-in one makes the new style count as that built-in.
  LinkBuiltIns(*styles);
  info.ApplyStyle = index;
  info.UpdateStyle = true;
  info.NewStyles = std::move(styles);
  return true;
}

namespace {
std::unique_ptr<TStyleManager>& Instance() {
  static std::unique_ptr<TStyleManager> instance;
  return instance;
}
}  // namespace

TStyleManager& StyleManager() {
  // This also creates a new manager after SetStyleManager was given null.
  if (!Instance()) Instance() = std::make_unique<TStyleManager>(ProgramDefaultCharAttrs()[caFont]);
  return *Instance();
}

std::unique_ptr<TStyleManager> SetStyleManager(std::unique_ptr<TStyleManager> manager) {
  // After the swap the parameter holds the previous manager; references from StyleManager() to it
  // last only as long as the caller keeps it.
  std::swap(Instance(), manager);
  return manager;
}

}  // namespace qm
