// The user's preferences (TOptions), their defaults and ranges, and TOptionsHolder, which reads them
// from and writes them to a settings store. Also the choice of the store from the command line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/SettingsStorage.h"
#include "editing/EditOptions.h"
#include "engine/ViewOptions.h"

namespace qm {

struct TCommandLine;
struct TStoreLocations;

inline constexpr std::string_view SettingsRootKey = "\\Software\\Corvendale\\Quillmar.1_x";
inline constexpr const char* DefaultIniFileName = "Quillmar.ini";
// SettingsRootKey + sub ("\General").
std::string SettingsKey(std::string_view sub);

// What the defaults take from the system; tests pass fixed values.
struct TSystemDefaults {
  int32_t ScreenWidth = 1024;  // filled in by the window system
  int32_t ScreenHeight = 768;
  bool MetricMeasurements = true;
  std::string DocumentsFolder;     // with a trailing "/"
  int32_t LocaleId = 0x0409;       // the user's locale as a Windows language id (the default language)
  int32_t RtfClipboardFormat = 0;  // the clipboard format id of "Rich Text Format"
  std::string StartupFolder;       // the current folder at start-up
  int32_t FormatCount = 5;         // document formats of the open dialog
};
// From the environment (locale, XDG documents folder, current folder); the screen stays at its default.
TSystemDefaults SystemDefaults();
// The ANSI code page of the user's locale (LC_ALL, LC_CTYPE, LANG; 1252 for locales without a
// single-byte one), and with it the OEM code page and the word characters. Called first at start-up,
// before codings, fonts and formats are made, by the window program and the command line alike.
void SetUpLocaleCodePages();

struct TInsertSymbolFormState {
  std::string Font = "Symbol";
  int32_t Lang = 0x0409;
  int32_t Symbol = 32;
  int32_t Tab = 0;

  bool operator==(const TInsertSymbolFormState&) const = default;
};

struct TInternalOptions {
  int32_t RunCount = 0;  // as read; SaveOptions writes it + 1
  int32_t EditOptionsTab = 0;
  int32_t PageSetupTab = 0;
  int32_t ParFmtTab = 0;
  int32_t FntFmtTab = 0;
  int32_t StyleListViewKind = 0;
  std::string StartupFolder;  // not stored
  bool AdviseAtStartUp = true;
  int32_t SavePictIndex = 1;
  TInsertSymbolFormState InsSymbol;
  int32_t CaseOperation = 1;
  int32_t DefDateFmt = 0;
  int32_t DefTimeFmt = 24;
  int32_t LastDateFmt = 0;
  int32_t LastFntScaleFactor = 200;
  int32_t PasteSpecFmt = 0;
  bool DocFmtAutodetectPreview = false;
  bool ConvertCodingPreview = true;
  bool ApplyTemplatePreview = true;
  int32_t ToolbarCmdSetSwitch = 1041;  // read only
  std::string LastUsedDocTemplate;
  int32_t OpenDocDlgFilter = 1;
  int32_t OpenPictDlgFilter = 1;
  int32_t SavePictDlgFilter = 1;
  std::string InitDir;  // the caller puts the current folder here before saving

  bool operator==(const TInternalOptions&) const = default;
};

struct TNewDocParams {
  bool SpecSymbols = true;
  bool Maximize = true;

  bool operator==(const TNewDocParams&) const = default;
};

struct TMainWindowOptions {
  int32_t State = 2;  // 0 normal, 1 minimised, 2 maximised
  int32_t X = 0, Y = 0, Cx = 0, Cy = 0;

  bool operator==(const TMainWindowOptions&) const = default;
};

// Oldest first (the combo boxes show the last one on top).
struct TFindReplaceHistory {
  std::vector<std::string> FindStrings;
  std::vector<std::string> ReplaceStrings;
  int32_t FindTextFlags = 0;

  bool operator==(const TFindReplaceHistory&) const = default;
};

struct TDefaultDocTemplates {
  int32_t DefDocFmt = 0;
  std::array<std::string, 3> Templates{"Normal.rtf", "Normal.rtf", "Plain.rtf"};
  // Entry 1 for the encrypted format (3), 2 for the text formats (4 and above), else 0.
  static int EntryFor(int32_t format) { return format == 3 ? 1 : format >= 4 ? 2 : 0; }
  const std::string& TemplateFor(int32_t format) const { return Templates[static_cast<size_t>(EntryFor(format))]; }

  bool operator==(const TDefaultDocTemplates&) const = default;
};

struct TGeneralOptions {
  bool NewDocAtStartUp = true;
  bool AlwaysShowTemplWnd = false;
  bool NewDocsContNum = true;
  bool GlassDlgs = true;
  bool MoveToSysTray = false;
  bool DocAliveScroll = true;
  bool MsgBeep = true;
  bool FullPaths = false;
  bool OfferDocProp = false;
  int32_t DocsToKeep = 10;
  int32_t Measurements = 0;  // centimetres, inches, points, picas
  TDefaultDocTemplates DefDocTemplates;
  int32_t NewDocIndex = 1;  // the new-document counter

  bool operator==(const TGeneralOptions&) const = default;
};

struct TViewOptions {
  int32_t PictDrawing = 0;     // normal, on idle, placeholders
  int32_t MarginImgs = 1;      // rectangles, bitmaps
  int32_t DocBtnBarAlign = 2;  // 1 top, 2 bottom, 3 left, 4 right
  bool FlatDocBtnBar = true;
  TViewProfile Profile = NormalViewProfile();

  bool operator==(const TViewOptions&) const = default;
};

// Not stored: taken from a view profile and the view options.
struct TCurrentViewSettings {
  bool MarginBorders = true;
  bool Ruler = true;
  int32_t ScrollBars = 3;
  bool DocBtnBar = true;
  int32_t DocBtnBarAlign = 2;
  bool FlatDocBtnBar = true;
  bool StatusBar = true;
  bool HideAll = false;

  bool operator==(const TCurrentViewSettings&) const = default;
};

struct TLoadSaveOptions {
  bool ConfirmAutodect = false;
  bool CmpctFntClr = true;
  bool SuperCmpctSave = false;
  bool GetFileNameFromDoc = true;
  bool SaveCaretPos = false;
  bool CreateBackup = false;
  int32_t AutoSave = 3;  // minutes, 0 off
  bool UseDocFolder = false;
  std::string DocFolder;  // with a trailing "/"; empty means the start-up folder

  bool operator==(const TLoadSaveOptions&) const = default;
};

struct THotCalculatorOptions {
  bool Autodetect = true;
  bool Beep = true;
  int32_t DigitsBeforePoint = 10;
  int32_t DigitsAfterPoint = 6;
  int32_t ResHandling = 2;  // to clipboard, insert after, replace
  int32_t SelectedFunc = 0;

  bool operator==(const THotCalculatorOptions&) const = default;
};

struct TSpellCheckOptions {
  int32_t Flags = 0x1BE;
  int32_t SuggestQuality = 1;
  std::vector<std::string> Systems;  // no empty or repeated entries

  bool operator==(const TSpellCheckOptions&) const = default;
};

struct TOptions {
  TInternalOptions Internal;
  TNewDocParams NewDocParams;
  TPreviewOptions Preview;
  TMainWindowOptions MainWnd;
  TFindReplaceHistory FindReplace;
  TGeneralOptions General;
  std::vector<std::string> RecentDocs;  // most recent first
  std::vector<std::string> OpenDocHistory;
  std::vector<std::string> SaveDocAsHistory;
  std::vector<std::string> InsertDocHistory;
  std::vector<std::string> InsertPictureHistory;
  TViewOptions View;
  TCurrentViewSettings CurrentView;
  TEditOptions Edit;
  TLoadSaveOptions LoadSave;
  THotCalculatorOptions HotCalculator;
  TPageNumberingOptions PageNum;
  std::string ColorScheme;
  TSpellCheckOptions SpellCheck;

  // Trims the recent documents and the four histories to DocsToKeep entries.
  void TrimLists();
  // Copies a view profile into the current view settings.
  void ApplyViewProfile(const TViewProfile& profile);
  // What painting reads, and what a new document view takes.
  TPaintOptions PaintOptions() const;
  TViewSettings ViewSettings();

  bool operator==(const TOptions&) const = default;
};

// Every option at its default.
TOptions DefaultOptions(const TSystemDefaults& sys);
// The main window's default rectangle: 4/6 of the screen at 1/6 offsets.
TMainWindowOptions DefaultMainWindow(int32_t screenWidth, int32_t screenHeight);

class TOptionsHolder {
public:
  explicit TOptionsHolder(TSystemDefaults sys = SystemDefaults());
  ~TOptionsHolder();
  TOptionsHolder(const TOptionsHolder&) = delete;
  TOptionsHolder& operator=(const TOptionsHolder&) = delete;

  // The first holder created, or null: the program's, made at start-up (gui/Main.cpp). Only app/ and
  // gui/ read it; the layers below are handed the values they need.
  static TOptionsHolder* Instance();

  TOptions& Options() { return FOptions; }
  const TOptions& Options() const { return FOptions; }
  const TSystemDefaults& System() const { return FSystem; }

  // Resets every option to its default and reads the store.
  void LoadOptions(TSettingsStorage& store);
  // Writes every option and flushes the store; false when the store could not be written.
  bool SaveOptions(TSettingsStorage& store);
  // The same with the store that the command line asks for (ChooseLoadStore, ChooseSaveStore). The
  // result is the message to show, 0 when none: 210 with the ini file's path when loading, 820 when
  // the options could not be saved.
  struct TReport {
    int MessageId = 0;
    std::string MessageArg;
    int Error = 0;  // errno of the failure, 0 when the system gave none
    // The text to show ("" when none): the message with its argument and the system's reason.
    std::string Text() const;
  };
  TReport LoadOptions(const TCommandLine& cl, const TStoreLocations& where);
  TReport SaveOptions(const TCommandLine& cl, const TStoreLocations& where);
  // The start-up switches that override options (Restored, Maximized).
  void ApplyCommandLine(const TCommandLine& cl);

private:
  class TExchange;
  void Exchange(TExchange& x);

  TSystemDefaults FSystem;
  TOptions FOptions;
};

// ---- choosing the store ----

enum class TStoreKind { Nothing, Empty, Registry, IniFile };

struct TStoreLocations {
  std::string ProgramFolder;   // an ini file here is read first
  std::string SettingsFolder;  // the registry file; ini files are written here
  // Removable media are not detected yet: the program counts as running from a fixed drive.
  bool RemovableDrive = false;
  static TStoreLocations Current();
};

struct TStoreChoice {
  TStoreKind Kind = TStoreKind::Empty;
  std::unique_ptr<TSettingsStorage> Store;  // null for Nothing
  std::string FileName;
  int MessageId = 0;       // 210 ("Cannot open file"): the ini file asked for is missing
  std::string MessageArg;  // its path
  bool SilentFailure = false;  // an ini file on removable media: a failed save is not reported
};

// The file-name part of the SettingsFileName argument, or "Quillmar.ini".
std::string IniFileName(const TCommandLine& cl);
TStoreChoice ChooseLoadStore(const TCommandLine& cl, const TStoreLocations& where);
TStoreChoice ChooseSaveStore(const TCommandLine& cl, const TStoreLocations& where);

}  // namespace qm
