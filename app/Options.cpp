/*
 * Gathers the defaults from the system, moves the preferences to and from a settings store, and
 * picks that store from the command line. Loading first resets the options and then runs Exchange,
 * where a field's current value is the default for its key; saving runs the same routine the other
 * way and flushes the store. The order inside Exchange matters, because some groups use values
 * read by earlier ones. The first holder also registers its edit options globally, so they live
 * and die with it.
 */
#include "app/Options.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/Paths.h"
#include "app/CarefullIniFile.h"
#include "app/CarefullRegistry.h"
#include "app/CommandLine.h"
#include "app/EmptyStorage.h"
#include "engine/CharClasses.h"
#include "platform/CodePages.h"
#include "platform/LocaleInfo.h"
#include "base/Utils.h"
#include "base/ResConst.h"
#include "base/Errors.h"
#include "platform/Folders.h"

namespace qm {

namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxHistory = 30;
constexpr int32_t kMaxFindStrings = 20;

// Index 0 gives "A" and 19 gives "T". The histories hold up to 30 entries, so indexes 26 to 29 run
// past "Z" into the next ASCII characters.
std::string Letter(size_t index) { return std::string(1, static_cast<char>('A' + index)); }

// Follows links, so a link to a regular file counts. A folder, or a path that cannot be examined,
// does not.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty path stays empty; a slash added to it would turn "no folder" into the root folder.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// "a.rtf" with base "/home/u" becomes "/home/u/a.rtf"; absolute paths, and all paths when the base
// is empty, come back unchanged.
std::string ExpandPath(const std::string& path, const std::string& base) {
  if (path.empty() || path.front() == '/' || base.empty()) return path;
  return WithSlash(base) + path;
}

// The first set variable of LC_ALL, the category's own and LANG.
std::string LocaleName(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(name);
    // A variable set to an empty string is passed over like an unset one, as POSIX prescribes for
    // locale lookup.
    if (v && *v) return v;
  }
  return "C";
}

}  // namespace

// The caller's sub starts with its own backslash; none is inserted here.
std::string SettingsKey(std::string_view sub) {
  std::string key(SettingsRootKey);
  key += sub;
  return key;
}

// Fields not assigned here, such as the screen size and the clipboard format, keep the initial
// values of the struct.
TSystemDefaults SystemDefaults() {
  TSystemDefaults sys;
  std::string measurement = LocaleName("LC_MEASUREMENT");
  sys.MetricMeasurements = MetricFromLocaleName(measurement);
  // The guess from the locale's name stands unless the C library can load the locale, whose own
  // measurement data then decides. newlocale returns null for a locale that is not installed.
  if (locale_t loc = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* m = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
    // The item is a single byte rather than text: 1 means metric and 2 does not. Other values
    // leave the guess from the name in place.
    if (m && (m[0] == 1 || m[0] == 2)) sys.MetricMeasurements = m[0] == 1;
    // m points into the locale's data, so the locale may be freed only after the byte has been
    // read.
    freelocale(loc);
  }
  sys.LocaleId = LocaleIdFromName(LocaleName("LC_MESSAGES"));
  const std::string documents = SpecialFolder(TSpecialFolder::Personal);
  sys.DocumentsFolder = WithSlash(documents.empty() ? HomeFolder() : documents);
  sys.StartupFolder = CurrentFolder();
  if (sys.StartupFolder.empty()) sys.StartupFolder = WithSlash(HomeFolder());
  return sys;
}



void SetUpLocaleCodePages() {
  const auto language = static_cast<uint32_t>(LocaleIdFromName(LocaleName("LC_CTYPE")));
  // The ANSI page comes first because the next call reads it back through AnsiCodePage.
  SetAnsiCodePage(LocaleCodePage(language));
  SetSystemCodePage(AnsiCodePage());
}

// A 1024 x 768 screen gives X 170, Y 128, Cx 682 and Cy 512. Smaller screens are treated as at
// least 350 x 256, which is also the smallest window. The products are taken in 64 bits so that w
// * 4 cannot overflow.
TMainWindowOptions DefaultMainWindow(int32_t screenWidth, int32_t screenHeight) {
  int64_t w = std::max(screenWidth, 350), h = std::max(screenHeight, 256);
  TMainWindowOptions m;
  m.State = 2;
  m.X = static_cast<int32_t>(w / 6);
  m.Y = static_cast<int32_t>(h / 6);
  m.Cx = std::max(static_cast<int32_t>(w * 4 / 6), 350);
  m.Cy = std::max(static_cast<int32_t>(h * 4 / 6), 256);
  return m;
}

TOptions DefaultOptions(const TSystemDefaults& sys) {
  TOptions o;
  o.Internal.StartupFolder = sys.StartupFolder;
  o.Internal.InitDir = sys.StartupFolder;
  o.Internal.InsSymbol.Lang = sys.LocaleId;
  o.Internal.PasteSpecFmt = sys.RtfClipboardFormat;
  o.MainWnd = DefaultMainWindow(sys.ScreenWidth, sys.ScreenHeight);
  o.General.Measurements = sys.MetricMeasurements ? 0 : 1;
  o.LoadSave.DocFolder = WithSlash(sys.DocumentsFolder);
  // Comes after the View defaults are in place, since the current view is copied from them and has
  // no stored values of its own.
  o.ApplyViewProfile(o.View.Profile);
  return o;
}

void TOptions::TrimLists() {
  // A negative count becomes 0 here; cast directly to size_t it would turn into a huge limit and
  // nothing would be trimmed.
  auto keep = static_cast<size_t>(std::max(General.DocsToKeep, 0));
  // Entries are cut from the end. The size test is needed because resize would pad a shorter list
  // with empty strings.
  for (auto* list : {&RecentDocs, &OpenDocHistory, &SaveDocAsHistory, &InsertDocHistory, &InsertPictureHistory})
    if (list->size() > keep) list->resize(keep);
}

// Margin borders come from the current view, not from the stored profile, so a change made only
// for the running session is painted.
TPaintOptions TOptions::PaintOptions() const {
  TPaintOptions p;
  p.MarginBorders = CurrentView.MarginBorders;
  p.MarginImgs = View.MarginImgs;
  p.PictDrawing = View.PictDrawing;
  p.StepLikeColumns = Edit.StepLikeColumns;
  p.PageNum = PageNum;
  return p;
}

TViewSettings TOptions::ViewSettings() {
  TViewSettings s;
  s.Paint = PaintOptions();
  s.DiscrVerScroll = Edit.DiscrVerScroll;
  // A pointer into this object, not a copy: these options must outlive whatever uses the settings.
  // It is also why the method is not const.
  s.Preview = &Preview;
  return s;
}

// Alignment and flatness of the button bar are taken from View, not from the profile, so View must
// be filled in before the call. HideAll is left as it was.
void TOptions::ApplyViewProfile(const TViewProfile& profile) {
  CurrentView.MarginBorders = profile.MarginBorders;
  CurrentView.Ruler = profile.Ruler;
  CurrentView.ScrollBars = profile.ScrollBars;
  CurrentView.DocBtnBar = profile.DocBtnBar;
  CurrentView.StatusBar = profile.StatusBar;
  CurrentView.DocBtnBarAlign = View.DocBtnBarAlign;
  CurrentView.FlatDocBtnBar = View.FlatDocBtnBar;
}

// Reads each value into its field (the field's value being the default) or writes it, so that
// loading and saving go through one list in one order.
class TOptionsHolder::TExchange {
public:
  TExchange(TSettingsStorage& store, bool saving) : FStore(store), Saving(saving) {}

  // Selects the group for the values that follow, so each group in Exchange has to start with this
  // call.
  void Key(std::string_view sub) { FStore.OpenKey(SettingsKey(sub)); }
  void Bool(const std::string& name, bool& v) {
    if (Saving) FStore.WriteBool(name, v);
    else v = FStore.ReadBool(name, v);
  }
  // The bounds matter only when reading, where the current value is passed between them as the
  // default. Saving writes v as it is.
  void Int(const std::string& name, int32_t& v, int32_t min, int32_t max) {
    if (Saving) FStore.WriteInteger(name, v);
    else v = FStore.ReadInteger(name, min, v, max);
  }
  void Str(const std::string& name, std::string& v) {
    if (Saving) FStore.WriteString(name, v);
    else v = FStore.ReadString(name, v);
  }
  // "Count" (or countName) and one value per entry named prefix + letter, in list order. When
  // saving, at most max entries: the first ones, or the last ones with keepLast.
  void List(std::vector<std::string>& list, int32_t max, const std::string& countName = "Count",
            const std::string& prefix = "", bool keepLast = false) {
    if (Saving) {
      size_t n = std::min(list.size(), static_cast<size_t>(std::max(max, 0)));
      // With 25 entries, a limit of 20 and keepLast, n is 20 and first is 5: entry 5 is written as
      // "A" and entry 24 as "T".
      size_t first = keepLast ? list.size() - n : 0;
      FStore.WriteInteger(countName, static_cast<int32_t>(n));
      for (size_t i = 0; i < n; ++i) FStore.WriteString(prefix + Letter(i), list[first + i]);
    } else {
      list.clear();
      // A missing count reads as 0. The count alone decides how many letters are read, so values
      // stored beyond it are ignored.
      int32_t n = FStore.ReadInteger(countName, 0, 0, max);
      for (int32_t i = 0; i < n; ++i) {
        std::string entry = FStore.ReadString(prefix + Letter(static_cast<size_t>(i)), "");
        // Empty entries are dropped, so the list can end up shorter than the stored count.
        if (!entry.empty()) list.push_back(std::move(entry));
      }
    }
  }
  void Profile(TViewProfile& p, bool withMouseMode) {
    Bool("MarginBorders", p.MarginBorders);
    Bool("Ruler", p.Ruler);
    Int("ScrollBars", p.ScrollBars, 0, 3);
    Bool("DocBtnBar", p.DocBtnBar);
    Bool("StatusBar", p.StatusBar);
    // Without a stored mouse mode the field is set to 0 in both directions, so saving changes the
    // live profile too.
    if (withMouseMode) Int("MouseMode", p.MouseMode, 0, 3);
    else p.MouseMode = 0;
  }

  TSettingsStorage& FStore;
  const bool Saving;
};

namespace {
TOptionsHolder* gInstance = nullptr;
}

// FOptions is built from FSystem, which works because FSystem is declared first in the class;
// swapping the two members would read an unconstructed object. Only a holder created while none is
// registered becomes the instance and hands out its edit options.
TOptionsHolder::TOptionsHolder(TSystemDefaults sys) : FSystem(std::move(sys)), FOptions(DefaultOptions(FSystem)) {
  if (!gInstance) {
    gInstance = this;
    SetEditOptions(&FOptions.Edit);
  }
}

TOptionsHolder::~TOptionsHolder() {
  // Other holders must not unregister the active one. For the active one, both pointers are
  // cleared before its members are destroyed. No surviving holder takes its place.
  if (gInstance == this) {
    gInstance = nullptr;
    SetEditOptions(nullptr);
  }
}

TOptionsHolder* TOptionsHolder::Instance() { return gInstance; }

void TOptionsHolder::LoadOptions(TSettingsStorage& store) {
  // Without this reset, a key missing from the store would keep the value of an earlier load.
  // Assigning in place leaves the address of FOptions.Edit, registered by the constructor, valid.
  FOptions = DefaultOptions(FSystem);
  TExchange x(store, false);
  Exchange(x);
}

bool TOptionsHolder::SaveOptions(TSettingsStorage& store) {
  TExchange x(store, true);
  Exchange(x);
  // The single writes report nothing here; the result of the flush alone decides success.
  return store.Flush();
}

TOptionsHolder::TReport TOptionsHolder::LoadOptions(const TCommandLine& cl, const TStoreLocations& where) {
  TStoreChoice choice = ChooseLoadStore(cl, where);
  // ChooseLoadStore gives a store on every path, so no null test is needed. When the requested ini
  // file is missing, that is an empty store and the message travels beside it.
  LoadOptions(*choice.Store);
  return {choice.MessageId, choice.MessageArg};
}

TOptionsHolder::TReport TOptionsHolder::SaveOptions(const TCommandLine& cl, const TStoreLocations& where) {
  TStoreChoice choice = ChooseSaveStore(cl, where);
  // No store means saving was switched off, which is not an error.
  if (!choice.Store) return {};
  // Cleared so that a failed save that sets no errno reports 0 instead of a leftover from some
  // earlier call.
  errno = 0;
  if (SaveOptions(*choice.Store) || choice.SilentFailure) return {};
  // errno is copied into the report before choice is destroyed, so closing the store cannot alter
  // it.
  return {820, {}, errno};
}

std::string TOptionsHolder::TReport::Text() const {
  if (MessageId == 0) return {};
  return WithSystemReason(MessageArg.empty() ? Msg(MessageId) : FormatMsg(MessageId, ShownName(MessageArg)), Error);
}

// Has to follow LoadOptions, which would overwrite the state. With both switches given, Maximized
// wins because it is tested last.
void TOptionsHolder::ApplyCommandLine(const TCommandLine& cl) {
  if (cl.Has(TSwitch::Restored)) FOptions.MainWnd.State = 0;
  if (cl.Has(TSwitch::Maximized)) FOptions.MainWnd.State = 2;
}

void TOptionsHolder::Exchange(TExchange& x) {
  TOptions& o = FOptions;
  const bool saving = x.Saving;

  TInternalOptions& in = o.Internal;
  x.Key("\\Internal");
  // Saving writes one more than was read but leaves the option itself alone, so saving twice in
  // one run still counts one run. At the largest int32 the count stays put instead of overflowing.
  int32_t runCount = saving ? (in.RunCount < kMaxInt ? in.RunCount + 1 : kMaxInt) : in.RunCount;
  x.Int("RunCount", runCount, 0, kMaxInt);
  if (!saving) in.RunCount = runCount;
  x.Int("EditOptions_Tab", in.EditOptionsTab, 0, 6);
  x.Int("PageSetup_Tab", in.PageSetupTab, 0, 1);
  x.Int("ParFmt_Tab", in.ParFmtTab, 0, 1);
  x.Int("FntFmt_Tab", in.FntFmtTab, 0, 1);
  x.Int("StyleListViewKind", in.StyleListViewKind, 0, 1);
  x.Bool("AdviseAtStartUp", in.AdviseAtStartUp);
  x.Int("SavePict_Index", in.SavePictIndex, 1, 999);
  x.Str("InsSymbol_Font", in.InsSymbol.Font);
  x.Int("InsSymbol_Lang", in.InsSymbol.Lang, kMinInt, kMaxInt);
  x.Int("InsSymbol_Symbol", in.InsSymbol.Symbol, 32, 255);
  x.Int("InsSymbol_Tab", in.InsSymbol.Tab, 0, 1);
  x.Int("Case_Operation", in.CaseOperation, 0, 7);
  x.Int("DefDateFmt", in.DefDateFmt, 0, 27);
  x.Int("DefTimeFmt", in.DefTimeFmt, 0, 27);
  x.Int("LastDateFmt", in.LastDateFmt, 0, 27);
  x.Int("LastFntScaleFactor", in.LastFntScaleFactor, 1, 1000);
  x.Int("PasteSpec_Fmt", in.PasteSpecFmt, kMinInt, kMaxInt);
  x.Bool("DocFmtAutodetectPreview", in.DocFmtAutodetectPreview);
  x.Bool("ConvertCodingPreview", in.ConvertCodingPreview);
  x.Bool("ApplyTemplatePreview", in.ApplyTemplatePreview);
  // Never written back: saving skips the key.
  if (!saving) x.Int("ToolbarCmdSet_Switch", in.ToolbarCmdSetSwitch, kMinInt, kMaxInt);
  x.Str("LastUsedDocTemplate", in.LastUsedDocTemplate);
  // At least 1, so that the ranges built from it are never empty. With 5 formats the open filter
  // runs from 1 to 6 and DefDocFmt from 0 to 4.
  const int32_t formats = std::max(FSystem.FormatCount, 1);
  x.Int("OpenDocDlgFilter", in.OpenDocDlgFilter, 1, formats + 1);
  x.Int("OpenPictDlgFilter", in.OpenPictDlgFilter, 1, 13);
  x.Int("SavePictDlgFilter", in.SavePictDlgFilter, 1, 6);
  x.Str("InitDir", in.InitDir);

  x.Key("\\NewDocParams");
  x.Bool("SpecSymbols", o.NewDocParams.SpecSymbols);
  x.Bool("Maximize", o.NewDocParams.Maximize);

  x.Key("\\Preview");
  x.Bool("SpecSymbols", o.Preview.SpecSymbols);
  x.Int("ZoomFactor", o.Preview.ZoomFactor, 10, 500);
  x.Int("ZoomKind", o.Preview.ZoomKind, 0, 5);
  x.Profile(o.Preview.Profile, true);

  x.Key("\\Internal\\MainWnd");
  {
    TMainWindowOptions& m = o.MainWnd;
    const TMainWindowOptions def = DefaultMainWindow(FSystem.ScreenWidth, FSystem.ScreenHeight);
    // The same minimum sizes as in DefaultMainWindow, so its rectangle always fits the ranges
    // below. Negative positions are allowed for windows partly off the left or top edge.
    const int32_t w = std::max(FSystem.ScreenWidth, 350), h = std::max(FSystem.ScreenHeight, 256);
    x.Int("State", m.State, 0, 2);
    x.Int("x", m.X, -w, w);
    x.Int("y", m.Y, -h, h);
    x.Int("cx", m.Cx, 350, w);
    x.Int("cy", m.Cy, 256, h);
    if (!saving) {
      // A window closed while minimised comes back as a normal one.
      if (m.State == 1) m.State = 0;
      // The window must overlap the screen. On a 1024-wide screen, X -300 with Cx 350 ends at 50
      // and is kept; X -400 ends at -50, and then the whole default rectangle is used, not just a
      // new position.
      bool onScreen = m.X < w && int64_t{m.X} + m.Cx > 0 && m.Y < h && int64_t{m.Y} + m.Cy > 0;
      if (!onScreen) {
        m.X = def.X;
        m.Y = def.Y;
        m.Cx = def.Cx;
        m.Cy = def.Cy;
      }
    }
  }

  x.Key("\\Internal\\FindReplace");
  // These lists are stored oldest first, so keepLast retains the newest 20.
  x.List(o.FindReplace.FindStrings, kMaxFindStrings, "StringsToFind", "Find_", true);
  x.List(o.FindReplace.ReplaceStrings, kMaxFindStrings, "StringsToReplace", "Replace_", true);
  x.Int("FindTextFlags", o.FindReplace.FindTextFlags, 0, 255);

  TGeneralOptions& g = o.General;
  x.Key("\\General");
  x.Bool("NewDocAtStartUp", g.NewDocAtStartUp);
  x.Bool("AlwaysShowTemplWnd", g.AlwaysShowTemplWnd);
  x.Bool("NewDocsContNum", g.NewDocsContNum);
  x.Bool("GlassDlgs", g.GlassDlgs);
  x.Bool("MoveToSysTray", g.MoveToSysTray);
  x.Bool("DocAliveScroll", g.DocAliveScroll);
  x.Bool("MsgBeep", g.MsgBeep);
  x.Bool("FullPaths", g.FullPaths);
  x.Bool("OfferDocProp", g.OfferDocProp);
  x.Int("DocsToKeep", g.DocsToKeep, 0, kMaxHistory);
  x.Int("Measurements", g.Measurements, 0, 3);
  // Needs NewDocsContNum from earlier in this group. Without continuous numbering a load ignores
  // the stored index and leaves the default 1.
  if (saving || g.NewDocsContNum) x.Int("NewDoc_Index", g.NewDocIndex, 1, 99);
  // SavePictIndex was read with the first group, before this flag was known, so it is put back to
  // 1 here.
  if (!saving && !g.NewDocsContNum) in.SavePictIndex = 1;

  x.Key("\\DefDocTemplates");
  TDefaultDocTemplates& t = g.DefDocTemplates;
  x.Int("DefDocFmt", t.DefDocFmt, 0, formats - 1);
  if (!saving && (t.DefDocFmt == 1 || t.DefDocFmt == 2)) t.DefDocFmt = 0;  // formats that cannot be saved
  for (size_t i = 0; i < t.Templates.size(); ++i) x.Str("Template" + std::to_string(i), t.Templates[i]);

  x.Key("\\RecentDocs");
  if (saving) {
    x.List(o.RecentDocs, kMaxHistory);
  } else {
    // Read from the last letter to "A", each put on top, so the stored order is kept.
    o.RecentDocs.clear();
    // DocsToKeep was read just above and limits the count: with 10, only "A" to "J" are
    // considered. Relative entries are completed with the start-up folder.
    int32_t n = x.FStore.ReadInteger("Count", 0, 0, g.DocsToKeep);
    for (int32_t i = n - 1; i >= 0; --i) {
      std::string entry = x.FStore.ReadString(Letter(static_cast<size_t>(i)), "");
      if (!entry.empty()) o.RecentDocs.insert(o.RecentDocs.begin(), ExpandPath(entry, in.StartupFolder));
    }
  }
  x.Key("\\OpenDoc_Files");
  x.List(o.OpenDocHistory, kMaxHistory);
  x.Key("\\SaveDocAs_Files");
  x.List(o.SaveDocAsHistory, kMaxHistory);
  x.Key("\\InsertDoc_Files");
  x.List(o.InsertDocHistory, kMaxHistory);
  x.Key("\\InsertPicture_Files");
  x.List(o.InsertPictureHistory, kMaxHistory);

  x.Key("\\View");
  x.Int("PictDrawing", o.View.PictDrawing, 0, 2);
  x.Int("MarginImgs", o.View.MarginImgs, 0, 1);
  x.Int("DocBtnBarAlign", o.View.DocBtnBarAlign, 1, 4);
  x.Bool("FlatDocBtnBar", o.View.FlatDocBtnBar);
  x.Profile(o.View.Profile, false);
  // The current view is not stored. It is rebuilt only now, after the bar's alignment and flatness
  // have been read as well.
  if (!saving) o.ApplyViewProfile(o.View.Profile);

  TEditOptions& e = o.Edit;
  x.Key("\\Edit");
  x.Bool("ReplaceSel", e.ReplaceSel);
  x.Bool("Drag&Drop", e.DragDrop);
  x.Bool("GroupUndo", e.GroupUndo);
  x.Bool("UndoAfterSave", e.UndoAfterSave);
  x.Bool("FindWordAtCursor", e.FindWordAtCursor);
  x.Bool("SelWholeWords", e.SelWholeWords);
  x.Bool("StepLikeColumns", e.StepLikeColumns);
  x.Bool("WiseCut&Paste", e.WiseCutPaste);
  x.Bool("DiscrVerScroll", e.DiscrVerScroll);
  x.Bool("FmtWithoutSel", e.FmtWithoutSel);
  x.Bool("TreatURLsAsWords", e.TreatURLsAsWords);

  TLoadSaveOptions& ls = o.LoadSave;
  x.Key("\\LoadSave");
  x.Bool("ConfirmAutodect", ls.ConfirmAutodect);
  x.Bool("CmpctFnt&Clr", ls.CmpctFntClr);
  x.Bool("SuperCmpctSave", ls.SuperCmpctSave);
  x.Bool("GetFileNameFromDoc", ls.GetFileNameFromDoc);
  x.Bool("SaveCaretPos", ls.SaveCaretPos);
  x.Bool("CreateBackup", ls.CreateBackup);
  x.Int("AutoSave", ls.AutoSave, 0, 120);
  x.Bool("UseDocFolder", ls.UseDocFolder);
  x.Str("DocFolder", ls.DocFolder);
  // An empty folder stays empty, which means the start-up folder.
  if (!saving) ls.DocFolder = WithSlash(ls.DocFolder);

  THotCalculatorOptions& hc = o.HotCalculator;
  x.Key("\\HotCalculator");
  x.Bool("Autodetect", hc.Autodetect);
  x.Bool("Beep", hc.Beep);
  x.Int("DigitsBeforePoint", hc.DigitsBeforePoint, 1, 18);
  x.Int("DigitsAfterPoint", hc.DigitsAfterPoint, 1, 18);
  x.Int("ResHandling", hc.ResHandling, 0, 2);
  x.Int("SelectedFunc", hc.SelectedFunc, 0, 93);

  TPageNumberingOptions& pn = o.PageNum;
  // Loading always reads the group; saving leaves it untouched unless the numbering is marked as
  // changed.
  if (!saving || pn.Changed) {
    x.Key("\\PageNum");
    x.Bool("ProvideNum", pn.ProvideNum);
    x.Int("PageNumPos", pn.PageNumPos, 0, 1);
    x.Int("PageNumAlign", pn.PageNumAlign, 0, 4);
    x.Int("PageNumFmt", pn.PageNumFmt, 0, 4);
    x.Int("StartFrom", pn.StartFrom, 1, kMaxInt);
    x.Int("HideNums", pn.HideNums, 0, kMaxInt);
  }

  x.Key("\\ColorScheme");
  x.Str("Colors", o.ColorScheme);

  TSpellCheckOptions& sc = o.SpellCheck;
  x.Key("\\SpellCheck");
  x.Int("Flags", sc.Flags, 0, 65535);
  x.Int("SuggestQuality", sc.SuggestQuality, 0, 2);
  // The names are stored as one string joined with semicolons, so a name must not contain one.
  std::string systems;
  for (const std::string& s : sc.Systems) systems += (systems.empty() ? "" : ";") + s;
  x.Str("Systems", systems);
  if (!saving) {
    sc.Systems.clear();
    size_t pos = 0;
    // Splits the string, skipping empty and repeated names: "a;;b;a" gives a and b. After the last
    // name pos becomes size + 1, which ends the loop; an empty string takes one pass and adds
    // nothing.
    while (pos <= systems.size()) {
      size_t end = std::min(systems.find(';', pos), systems.size());
      std::string entry = systems.substr(pos, end - pos);
      if (!entry.empty() && std::find(sc.Systems.begin(), sc.Systems.end(), entry) == sc.Systems.end())
        sc.Systems.push_back(std::move(entry));
      pos = end + 1;
    }
  }
}

// ---- choosing the store ----

TStoreLocations TStoreLocations::Current() {
  TStoreLocations where;
  where.ProgramFolder = qm::ProgramFolder();
  where.SettingsFolder = qm::SettingsFolder();
  return where;
}

// Folders in the argument are discarded: "/tmp/my.ini" gives "my.ini", and "dir/" gives the
// default name. "." and ".." are refused because they name folders.
std::string IniFileName(const TCommandLine& cl) {
  const std::string& arg = cl.Argument(TSwitch::SettingsFileName);
  std::string name = arg.substr(arg.rfind('/') == std::string::npos ? 0 : arg.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return DefaultIniFileName;
  return name;
}

namespace {

std::string RegistryPath(const TStoreLocations& where) {
  return where.SettingsFolder + "/" + TCarefullRegistry::DefaultFileName;
}

// The ini file to read: beside the program when it is there, else in the settings folder.
std::string IniToRead(const TCommandLine& cl, const TStoreLocations& where, bool& exists) {
  std::string name = IniFileName(cl);
  std::string beside = where.ProgramFolder + "/" + name;
  std::string own = where.SettingsFolder + "/" + name;
  exists = true;
  // Without the empty test, an unknown program folder would make this look in the root folder.
  if (!where.ProgramFolder.empty() && IsFile(beside)) return beside;
  if (IsFile(own)) return own;
  exists = false;
  // The path in the settings folder is returned even though nothing is there, so that the caller
  // can name it in its message.
  return own;
}

TStoreChoice Registry(const TStoreLocations& where) {
  TStoreChoice c;
  c.Kind = TStoreKind::Registry;
  c.FileName = RegistryPath(where);
  c.Store = std::make_unique<TCarefullRegistry>(c.FileName);
  return c;
}

// A real store object rather than null, because LoadOptions dereferences what it is given.
TStoreChoice Empty() {
  TStoreChoice c;
  c.Kind = TStoreKind::Empty;
  c.Store = std::make_unique<TEmptyStorage>();
  return c;
}

}  // namespace

// DontLoadSettings outranks the other switches, and asking for the ini file outranks asking for
// the registry. With no switch, the ini file is tried only on a removable drive.
TStoreChoice ChooseLoadStore(const TCommandLine& cl, const TStoreLocations& where) {
  if (cl.Has(TSwitch::DontLoadSettings)) return Empty();
  bool asked = cl.Has(TSwitch::LoadSettingsFromIni);
  if (!asked && (cl.Has(TSwitch::LoadSettingsFromReg) || !where.RemovableDrive)) return Registry(where);
  bool exists = false;
  std::string ini = IniToRead(cl, where, exists);
  if (!exists) {
    // An ini file that was merely preferred because of the drive gives way to the registry without
    // a message. One the user asked for does not: the defaults are used and 210 names the path.
    if (!asked) return Registry(where);
    TStoreChoice c = Empty();
    c.MessageId = 210;
    c.MessageArg = ini;
    return c;
  }
  TStoreChoice c;
  c.Kind = TStoreKind::IniFile;
  c.FileName = ini;
  c.Store = std::make_unique<TCarefullIniFile>(ini, TCarefullIniFile::TMode::Read);
  return c;
}

TStoreChoice ChooseSaveStore(const TCommandLine& cl, const TStoreLocations& where) {
  if (cl.Has(TSwitch::DontSaveSettings)) {
    TStoreChoice c;
    c.Kind = TStoreKind::Nothing;
    return c;
  }
  // An explicit ini switch wins over the registry switch; with neither, the drive decides.
  bool ini = cl.Has(TSwitch::SaveSettingsToIni) ||
             (!cl.Has(TSwitch::SaveSettingsToReg) && where.RemovableDrive);
  if (!ini) return Registry(where);
  TStoreChoice c;
  c.Kind = TStoreKind::IniFile;
  // Written to the settings folder even when the file that was read lay beside the program.
  c.FileName = where.SettingsFolder + "/" + IniFileName(cl);
  c.Store = std::make_unique<TCarefullIniFile>(c.FileName, TCarefullIniFile::TMode::Write);
  // Silent only when the drive led to the ini file. A user who asked for it by switch is told
  // about a failure.
  c.SilentFailure = !cl.Has(TSwitch::SaveSettingsToIni) && where.RemovableDrive;
  return c;
}

}  // namespace qm
