// Qt on the offscreen platform with the installed fonts through FreeType, for the benchmarks that
// paint through the Qt canvas.
#pragma once

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "platform/FreeTypeFontBackend.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm::bench {

struct TQtBenchEnvironment {
  TQtBenchEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App = std::make_unique<QGuiApplication>(Argc, Argv);
  }
  // Left to the end of the process: when static objects are destroyed, Qt's own may be gone
  // already (the application's fonts cannot be removed then).
  ~TQtBenchEnvironment() { (void)App.release(); }
  TQtBenchEnvironment(const TQtBenchEnvironment&) = delete;
  TQtBenchEnvironment& operator=(const TQtBenchEnvironment&) = delete;
  int Argc = 1;
  char Name[16] = "QuillmarBench";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QGuiApplication> App;
  TFreeTypeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
  TColorPalette Palette{TColorScheme{}, FixedSystemColors()};
};

inline TQtBenchEnvironment& QtEnv() {
  static TQtBenchEnvironment env;
  return env;
}

}  // namespace qm::bench
