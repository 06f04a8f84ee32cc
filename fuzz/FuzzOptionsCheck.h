// Checks shared by the settings fuzz targets: options loaded from any store stay in their ranges,
// and saving and loading them again gives the same record.
#pragma once

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/Options.h"

namespace qm::fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Fixed values, so that the screen limits tested in LoadAndCheck are the same ones the options
// were loaded with.
inline TSystemDefaults FuzzSystem() {
  TSystemDefaults sys;
  sys.ScreenWidth = 1280;
  sys.ScreenHeight = 1024;
  sys.DocumentsFolder = "/docs/";
  sys.StartupFolder = "/start";
  return sys;
}

inline void CheckList(const std::vector<std::string>& list, size_t max) {
  Check(list.size() <= max);
  for (const std::string& s : list) Check(!s.empty());
}

// Returns a copy, which the caller can save again after the holder is gone.
inline TOptions LoadAndCheck(TSettingsStorage& store) {
  const TSystemDefaults sys = FuzzSystem();
  TOptionsHolder holder(sys);
  holder.LoadOptions(store);
  const TOptions o = holder.Options();
  Check(o.General.DocsToKeep >= 0 && o.General.DocsToKeep <= 30);
  // Relies on the range check above: a negative count cast to size_t would become huge and let a
  // list of any length through.
  CheckList(o.RecentDocs, static_cast<size_t>(o.General.DocsToKeep));
  for (const auto* list : {&o.OpenDocHistory, &o.SaveDocAsHistory, &o.InsertDocHistory, &o.InsertPictureHistory})
    CheckList(*list, 30);
  CheckList(o.FindReplace.FindStrings, 20);
  CheckList(o.FindReplace.ReplaceStrings, 20);
  // No limit on length here; the entries must only be non-empty and, by the loop below, each occur
  // once.
  CheckList(o.SpellCheck.Systems, SIZE_MAX);
  for (size_t i = 0; i < o.SpellCheck.Systems.size(); ++i)
    Check(std::count(o.SpellCheck.Systems.begin(), o.SpellCheck.Systems.end(), o.SpellCheck.Systems[i]) == 1);
  const int32_t fmt = o.General.DefDocTemplates.DefDocFmt;
  Check(fmt >= 0 && fmt < sys.FormatCount && fmt != 1 && fmt != 2);
  const TMainWindowOptions& m = o.MainWnd;
  Check(m.State == 0 || m.State == 2);
  Check(m.Cx >= 350 && m.Cx <= sys.ScreenWidth && m.Cy >= 256 && m.Cy <= sys.ScreenHeight);
  // At least one pixel of the window must be on the screen: with Cx 350, X = -349 passes and X =
  // -350 fails.
  Check(m.X < sys.ScreenWidth && m.X + m.Cx > 0 && m.Y < sys.ScreenHeight && m.Y + m.Cy > 0);
  Check(o.LoadSave.AutoSave >= 0 && o.LoadSave.AutoSave <= 120);
  Check(o.General.NewDocIndex >= 1 && o.General.NewDocIndex <= 99);
  Check(o.Internal.InsSymbol.Symbol >= 32 && o.Internal.InsSymbol.Symbol <= 255);
  Check(o.SpellCheck.Flags >= 0 && o.SpellCheck.Flags <= 65535);
  return o;
}

// Saves loaded options into a store and loads them back from it.
inline void SaveLoadAndCompare(const TOptions& loaded, TSettingsStorage& store) {
  TOptionsHolder holder(FuzzSystem());
  holder.Options() = loaded;
  holder.Options().PageNum.Changed = true;
  holder.SaveOptions(store);
  holder.LoadOptions(store);
  TOptions expected = loaded;
  // A save and load together raise the run count by one, from 5 to 6 for example. At INT_MAX it
  // must stay put instead of overflowing.
  if (expected.Internal.RunCount < INT_MAX) ++expected.Internal.RunCount;
  Check(holder.Options() == expected);
}

}  // namespace qm::fuzz
