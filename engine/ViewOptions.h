// The options of showing a document: view profiles, preview, page numbers and what painting reads.
// They are part of the program's options (app/Options.h); the window hands them to its view.
#pragma once

#include <cstdint>

namespace qm {

struct TViewProfile {
  bool MarginBorders = true;
  bool Ruler = true;
  int32_t ScrollBars = 3;  // bit 0 horizontal, bit 1 vertical
  bool DocBtnBar = true;
  bool StatusBar = true;
  int32_t MouseMode = 0;  // stored for the preview profile only

  bool operator==(const TViewProfile&) const = default;
};
inline TViewProfile NormalViewProfile() { return TViewProfile{true, true, 3, true, true, 0}; }
inline TViewProfile PreviewViewProfile() { return TViewProfile{false, true, 2, true, true, 3}; }

struct TPreviewOptions {
  bool SpecSymbols = false;
  int32_t ZoomFactor = 100;
  int32_t ZoomKind = 5;
  TViewProfile Profile = PreviewViewProfile();

  bool operator==(const TPreviewOptions&) const = default;
};

struct TPageNumberingOptions {
  bool ProvideNum = false;
  int32_t PageNumPos = 0;
  int32_t PageNumAlign = 1;
  int32_t PageNumFmt = 0;
  int32_t StartFrom = 1;
  int32_t HideNums = 0;
  bool Changed = false;  // this session; only then are they written

  bool operator==(const TPageNumberingOptions&) const = default;
};

// The view options the painter reads.
struct TPaintOptions {
  bool MarginBorders = true;  // dotted margin lines
  int32_t MarginImgs = 1;     // paragraph markers: 0 squares, 1 pictures
  int32_t PictDrawing = 0;
  bool StepLikeColumns = false;
  TPageNumberingOptions PageNum;
};

// What a document view takes from the program's options when it is made.
struct TViewSettings {
  TPaintOptions Paint;
  bool DiscrVerScroll = false;
  // The program's preview options: read on entering preview, the preview zoom kept there. Not
  // owned; null: the defaults, nothing kept.
  TPreviewOptions* Preview = nullptr;
};

}  // namespace qm
