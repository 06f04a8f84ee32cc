// The edit options the operations read. The application installs its options' values while it runs
// (TOptionsHolder); without them the defaults hold.
#pragma once

namespace qm {

struct TEditOptions {
  bool ReplaceSel = true;
  bool DragDrop = true;
  bool GroupUndo = true;
  bool UndoAfterSave = true;
  bool FindWordAtCursor = true;
  bool SelWholeWords = true;
  bool StepLikeColumns = false;
  bool WiseCutPaste = true;
  bool DiscrVerScroll = false;
  bool FmtWithoutSel = true;
  bool TreatURLsAsWords = true;

  bool operator==(const TEditOptions&) const = default;
};

// The installed options, else the defaults.
const TEditOptions& EditOptions();
// Not owned; null restores the defaults.
void SetEditOptions(const TEditOptions* options);

}  // namespace qm
