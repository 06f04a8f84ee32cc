// TStyleManager: the built-in styles ("Normal", "Heading 1".."Heading 9") that document styles are
// recognised against, and making a style from the selection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/StyleList.h"

namespace qm {

// Input and result of StyleFromSelection (the style box of the toolbar).
struct TStyleFromSelectionInfo {
  int32_t ApplyStyle = NONE;  // on entry: set when the user asked to apply (a blank name is reported)
  bool UpdateStyle = false;
  std::unique_ptr<TStyleList> NewStyles;  // the changed list when a style was added
};

class TStyleManager {
public:
  // normalFont: the font index of "Arial", the font of "Normal".
  explicit TStyleManager(int32_t normalFont);

  TStyleList DefaultStyles;

  // Marks the styles that match a built-in one by name (else by display name) and gives them the
  // built-in names; the others get their name as display name.
  void LinkBuiltIns(TStyleList& list) const;
  // Appends "Normal" unless the list has a style of that name.
  void InstallDefaults(TStyleList& list) const;
  // The style of that display name is applied; otherwise, after asking, a new style with the
  // selection's attributes is added to a copy of the list. False when nothing is to be done.
  bool StyleFromSelection(const TStyleList& list, const std::string& name, TStyleFromSelectionInfo& info,
                          const TParAttrs& selParAttrs, const TCharAttrs& selCharAttrs) const;
};

// The program's style manager; created on first use with the program default font when start-up
// has not created it.
TStyleManager& StyleManager();
// Replaces it (start-up, tests); returns the previous one.
std::unique_ptr<TStyleManager> SetStyleManager(std::unique_ptr<TStyleManager> manager);

}  // namespace qm
