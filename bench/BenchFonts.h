// What the benchmarks of layout and reading share: the installed fonts through FreeType (Times New
// Roman -> Liberation Serif), and a file opened through the open routine as the program opens it.
#pragma once

#include <string>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "platform/FreeTypeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm::bench {

struct TBenchFonts {
  TFreeTypeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
};

inline TBenchFonts& BenchFonts() {
  static TBenchFonts fonts;
  return fonts;
}

// Detection, lock, the reader of the format found; false when the open fails.
inline bool OpenThroughRoutine(TDocument& doc, const std::string& path) {
  if (!FindFormatIo(fmtRtf)) RegisterBuiltInFormatIo();
  TDocFileState file;
  TDocOpeningOptions options;
  options.FileName = path;
  options.Format = DetectFormatValue();
  const bool ok = OpenDocument(doc, file, options, TOpenSaveContext{});
  CloseDocumentFile(file);
  return ok;
}

}  // namespace qm::bench
