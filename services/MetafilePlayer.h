// Plays a parsed metafile onto a canvas: the common GDI subset (mapping modes, window and viewport,
// world transforms, saved states, pens, brushes, fonts, lines, shapes, paths, text, clipping and
// device-independent bitmaps). Records it does not know, and damaged ones, are skipped.
#pragma once

#include <cstdint>

#include "platform/Canvas.h"
#include "services/Metafile.h"

namespace qm {

class IFontBackend;

struct TMetafilePlayOptions {
  // Fonts for text; null: the font manager's backend (no text without one).
  IFontBackend* Fonts = nullptr;
  // The canvas's clip: the picture is clipped to it as well as to dest, and it is set again at the
  // end (null: no clip is set at the end).
  const TRect* Clip = nullptr;
  // The code page tried after the font's own for Unicode text; 0: the ANSI code page.
  int DocumentCodePage = 0;
};

struct TMetafilePlayResult {
  uint32_t Played = 0;   // records drawn or applied
  uint32_t Skipped = 0;  // unknown, unsupported or damaged records
};

// Draws the metafile's frame into dest (device pixels of the canvas); a WMF that carries an EMF
// draws the EMF.
TMetafilePlayResult PlayMetafile(const TMetafile& metafile, ICanvas& canvas, const TRect& dest,
                                 const TMetafilePlayOptions& options = {});

}  // namespace qm
