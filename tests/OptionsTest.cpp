/*
 * Checks how the option record gets its defaults, is written to a registry-style or ini file, and
 * is read back with its values checked. Most tests drive a holder made from fixed system values:
 * they fill its options, save them to a store and load them through a holder, or feed hand-written
 * registry text straight to loading. A second group tests how command-line switches, existing
 * files and a removable drive decide which store is opened. Loading does not simply mirror saving:
 * the run count goes up, some counters restart and the current view is derived, so expected
 * records are adjusted before comparing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "app/CarefullIniFile.h"
#include "app/CarefullRegistry.h"
#include "app/CommandLine.h"
#include "app/EmptyStorage.h"
#include "platform/LocaleInfo.h"
#include "app/Options.h"

namespace qm {
namespace {

using namespace qm::test;

namespace fs = std::filesystem;

// Fixed values in place of the real machine's, so that defaults and limits can be written as
// numbers in the tests: the screen bounds the window, FormatCount 6 makes 5 the highest document
// format, and StartupFolder is the base for relative names.
TSystemDefaults TestSystem() {
  TSystemDefaults sys;
  sys.ScreenWidth = 1920;
  sys.ScreenHeight = 1080;
  sys.MetricMeasurements = false;
  sys.DocumentsFolder = "/home/ann/Documents/";
  sys.LocaleId = 0x0419;
  sys.RtfClipboardFormat = 0xC0DE;
  sys.StartupFolder = "/work/start";
  sys.FormatCount = 6;
  return sys;
}

// Every stored option away from its default.
TOptions ChangedOptions(const TSystemDefaults& sys) {
  // Starting from the defaults keeps the fields not set below at the values a loading holder
  // starts with.
  TOptions o = DefaultOptions(sys);
  TInternalOptions& in = o.Internal;
  in.RunCount = 41;
  in.EditOptionsTab = 6;
  in.PageSetupTab = in.ParFmtTab = in.FntFmtTab = in.StyleListViewKind = 1;
  in.AdviseAtStartUp = false;
  in.SavePictIndex = 998;
  // The byte above 127 and the negative number check that both stores carry them unchanged.
  in.InsSymbol = {"Wingdings \xE9", -7, 255, 1};
  in.CaseOperation = 7;
  in.DefDateFmt = 27;
  in.DefTimeFmt = 3;
  in.LastDateFmt = 12;
  in.LastFntScaleFactor = 1000;
  in.PasteSpecFmt = -1;
  in.DocFmtAutodetectPreview = true;
  in.ConvertCodingPreview = in.ApplyTemplatePreview = false;
  in.LastUsedDocTemplate = "/t/Letter.rtf";
  in.OpenDocDlgFilter = 7;
  in.OpenPictDlgFilter = 13;
  in.SavePictDlgFilter = 6;
  in.InitDir = "/home/ann/work";
  o.NewDocParams = {false, false};
  o.Preview.SpecSymbols = true;
  o.Preview.ZoomFactor = 10;
  o.Preview.ZoomKind = 0;
  o.Preview.Profile = {true, false, 1, false, false, 0};
  // These bounds lie just inside what loading accepts: the width is one above the minimum of 350,
  // the height is the full 1080 of the screen, and the window spans -100 to 251, so part of it is
  // visible.
  o.MainWnd = {0, -100, 20, 351, 1080};
  // The blanks around " newest " have to survive, so a store may not trim the strings it reads.
  o.FindReplace = {{"old", "older", " newest "}, {"r1"}, 255};
  TGeneralOptions& g = o.General;
  g.NewDocAtStartUp = g.NewDocsContNum = g.GlassDlgs = g.DocAliveScroll = g.MsgBeep = false;
  g.AlwaysShowTemplWnd = g.MoveToSysTray = g.FullPaths = g.OfferDocProp = true;
  // No list below is longer than three entries, so the limit cuts nothing and the lists can be
  // compared whole.
  g.DocsToKeep = 3;
  g.Measurements = 3;
  g.DefDocTemplates = {5, {"a.rtf", "b.rtf", "c.rtf"}};
  g.NewDocIndex = 99;
  // The quotes in the second name test the escaping in the registry text.
  o.RecentDocs = {"/d/1.rtf", "/d/2 \"x\".txt", "/d/3.cod"};
  o.OpenDocHistory = {"/a", "/b"};
  o.SaveDocAsHistory = {"/c"};
  o.InsertDocHistory = {"/d", "/e", "/f"};
  o.InsertPictureHistory = {"/g"};
  o.View = {2, 0, 4, false, {false, false, 0, false, false, 0}};
  o.Edit = {false, false, false, false, false, false, true, false, true, false, false};
  // The folder already ends in a slash; loading would add a missing one and the records would
  // differ.
  o.LoadSave = {true, false, true, false, true, true, 120, true, "/home/ann/Docs/"};
  o.HotCalculator = {false, false, 18, 1, 0, 93};
  // Changed has to be set, or the page-number section is not written and the defaults come back.
  o.PageNum = {true, 1, 4, 4, INT_MAX, 3, true};
  o.ColorScheme = "0,0,0;255,255,255";
  o.SpellCheck = {0xFFFF, 2, {"English.qsc", "Russian.qsc"}};
  return o;
}

// What loading gives back after ChangedOptions was saved.
TOptions ExpectedAfterReload(TOptions o) {
  // Saving writes the count plus one and loading takes it as it stands: 41 is stored, and read
  // back, as 42.
  o.Internal.RunCount += 1;
  // The mark concerns unsaved changes to the page numbers, so a freshly loaded record starts
  // without it.
  o.PageNum.Changed = false;
  o.General.NewDocIndex = 1;  // NewDocsContNum is off: both counters start at 1
  o.Internal.SavePictIndex = 1;
  // ChangedOptions leaves CurrentView alone; loading derives it from the stored view profile, so
  // the expected record must do the same.
  o.ApplyViewProfile(o.View.Profile);
  return o;
}

// Compares part by part first, so a failure names the part that differs; the last line compares
// the whole records and catches a field the parts above do not cover.
void ExpectSameOptions(const TOptions& a, const TOptions& b) {
  EXPECT_TRUE(a.Internal == b.Internal);
  EXPECT_TRUE(a.NewDocParams == b.NewDocParams);
  EXPECT_TRUE(a.Preview == b.Preview);
  EXPECT_TRUE(a.MainWnd == b.MainWnd);
  EXPECT_TRUE(a.FindReplace == b.FindReplace);
  EXPECT_TRUE(a.General == b.General);
  EXPECT_EQ(a.RecentDocs, b.RecentDocs);
  EXPECT_EQ(a.OpenDocHistory, b.OpenDocHistory);
  EXPECT_EQ(a.SaveDocAsHistory, b.SaveDocAsHistory);
  EXPECT_EQ(a.InsertDocHistory, b.InsertDocHistory);
  EXPECT_EQ(a.InsertPictureHistory, b.InsertPictureHistory);
  EXPECT_TRUE(a.View == b.View);
  EXPECT_TRUE(a.CurrentView == b.CurrentView);
  EXPECT_TRUE(a.Edit == b.Edit);
  EXPECT_TRUE(a.LoadSave == b.LoadSave);
  EXPECT_TRUE(a.HotCalculator == b.HotCalculator);
  EXPECT_TRUE(a.PageNum == b.PageNum);
  EXPECT_EQ(a.ColorScheme, b.ColorScheme);
  EXPECT_TRUE(a.SpellCheck == b.SpellCheck);
  EXPECT_TRUE(a == b);
}

TEST(OptionsTest, DefaultsComeFromTheSystem) {
  const TSystemDefaults sys = TestSystem();
  TOptions o = DefaultOptions(sys);
  // Measurements is 1 for a system that is not metric and 0 for a metric one, as the end of this
  // test shows.
  EXPECT_EQ(o.General.Measurements, 1);
  EXPECT_EQ(o.LoadSave.DocFolder, "/home/ann/Documents/");
  EXPECT_EQ(o.Internal.InsSymbol.Lang, 0x0419);
  EXPECT_EQ(o.Internal.PasteSpecFmt, 0xC0DE);
  EXPECT_EQ(o.Internal.InitDir, "/work/start");
  // State 2 is what the /Maximized switch sets. The bounds are two thirds of the 1920 by 1080
  // screen, centred: 1280 by 720, with (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
  EXPECT_TRUE((o.MainWnd == TMainWindowOptions{2, 320, 180, 1280, 720}));
  TSystemDefaults metric = sys;
  metric.MetricMeasurements = true;
  EXPECT_EQ(DefaultOptions(metric).General.Measurements, 0);
}

TEST(OptionsTest, WholeRecordSurvivesTheRegistryStore) {
  TTestFolder tmp;
  const TSystemDefaults sys = TestSystem();
  TOptionsHolder saver(sys);
  saver.Options() = ChangedOptions(sys);
  {
    // The inner block ends the writing registry before the file is opened again, and a second
    // holder does the loading, so the values compared can only have come from the file.
    TCarefullRegistry reg(tmp / "Quillmar.reg");
    EXPECT_TRUE(saver.SaveOptions(reg));
  }
  TOptionsHolder loader(sys);
  TCarefullRegistry reg(tmp / "Quillmar.reg");
  loader.LoadOptions(reg);
  ExpectSameOptions(loader.Options(), ExpectedAfterReload(ChangedOptions(sys)));
}

TEST(OptionsTest, WholeRecordSurvivesTheIniStore) {
  TTestFolder tmp;
  const TSystemDefaults sys = TestSystem();
  TOptionsHolder saver(sys);
  saver.Options() = ChangedOptions(sys);
  {
    // An ini file is opened either for writing or for reading, so the round trip needs two
    // objects, the first gone before the second opens.
    TCarefullIniFile ini(tmp / "Quillmar.ini", TCarefullIniFile::TMode::Write);
    EXPECT_TRUE(saver.SaveOptions(ini));
  }
  TOptionsHolder loader(sys);
  TCarefullIniFile ini(tmp / "Quillmar.ini", TCarefullIniFile::TMode::Read);
  loader.LoadOptions(ini);
  ExpectSameOptions(loader.Options(), ExpectedAfterReload(ChangedOptions(sys)));
}

TEST(OptionsTest, CountersAndPageNumbersFollowTheirRules) {
  TTestFolder tmp;
  const TSystemDefaults sys = TestSystem();
  TOptionsHolder holder(sys);
  // NewDocsContNum is on by default, so both counters should be carried over instead of restarting
  // at 1.
  holder.Options().General.NewDocIndex = 42;
  holder.Options().Internal.SavePictIndex = 17;
  holder.Options().PageNum.StartFrom = 5;  // not marked changed: not written
  {
    TCarefullRegistry reg(tmp / "Quillmar.reg");
    EXPECT_TRUE(holder.SaveOptions(reg));
  }
  // Each save stores the run count plus one. The save above stored 0 + 1, so the first pass loads
  // 1; its own save stores 2 for the second pass.
  for (int run = 1; run <= 2; ++run) {
    TCarefullRegistry reg(tmp / "Quillmar.reg");
    holder.LoadOptions(reg);
    EXPECT_EQ(holder.Options().Internal.RunCount, run);
    EXPECT_EQ(holder.Options().General.NewDocIndex, 42);
    EXPECT_EQ(holder.Options().Internal.SavePictIndex, 17);
    // The 5 was never written, so loading puts back the default of 1 even though the same holder
    // still had 5 in memory.
    EXPECT_EQ(holder.Options().PageNum.StartFrom, 1);
    EXPECT_TRUE(holder.SaveOptions(reg));
  }
}

// Loads a registry file given as text and returns the resulting options. Nothing can exist below
// /dev/null, so the text is the sole source of stored values.
TOptions LoadRegistryText(const std::string& text, const TSystemDefaults& sys = TestSystem()) {
  TCarefullRegistry reg("/dev/null/Quillmar.reg");
  reg.LoadFromText(text);
  TOptionsHolder holder(sys);
  holder.LoadOptions(reg);
  return holder.Options();
}

// Gives the header line of a settings section. The sub-key brings its own leading backslash, as in
// "\\General".
std::string Section(const std::string& sub) {
  return "[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x" + sub + "]\n";
}

TEST(OptionsTest, StoredValuesAreCheckedOnLoad) {
  // A window wholly off the screen falls back to these bounds as a unit. In the cases below x is
  // 5000, beyond 1920; or x is -2000 with width 400, ending at -1600; or y is -1024 with height
  // 256, ending at -768.
  const TOptions def = DefaultOptions(TestSystem());
  // The dword values are hexadecimal, with or without leading zeros: 63 is 99, 32 is 50 and
  // fffffffb is -5. A case names just the values it needs; what is absent reads as its default. A
  // stored count may exceed the entries present, as with the 99 search strings of which two exist.
  struct Case {
    const char* what;
    std::string text;
    std::function<bool(const TOptions&)> check;
  } cases[] = {
      {"DocsToKeep 99 reads as 30", Section("\\General") + "\"DocsToKeep\"=dword:00000063\n",
       [](const TOptions& o) { return o.General.DocsToKeep == 30; }},
      {"AutoSave -5 reads as 0", Section("\\LoadSave") + "\"AutoSave\"=dword:fffffffb\n",
       [](const TOptions& o) { return o.LoadSave.AutoSave == 0; }},
      {"DefDocFmt 1 (Word) becomes 0", Section("\\DefDocTemplates") + "\"DefDocFmt\"=dword:00000001\n",
       [](const TOptions& o) { return o.General.DefDocTemplates.DefDocFmt == 0; }},
      {"DefDocFmt 2 (Write) becomes 0", Section("\\DefDocTemplates") + "\"DefDocFmt\"=dword:00000002\n",
       [](const TOptions& o) { return o.General.DefDocTemplates.DefDocFmt == 0; }},
      {"DefDocFmt 4 stays", Section("\\DefDocTemplates") + "\"DefDocFmt\"=dword:00000004\n",
       [](const TOptions& o) { return o.General.DefDocTemplates.DefDocFmt == 4; }},
      {"DefDocFmt beyond the formats", Section("\\DefDocTemplates") + "\"DefDocFmt\"=dword:00000009\n",
       [](const TOptions& o) { return o.General.DefDocTemplates.DefDocFmt == 5; }},
      {"minimised window starts normal", Section("\\Internal\\MainWnd") + "\"State\"=dword:00000001\n",
       [](const TOptions& o) { return o.MainWnd.State == 0; }},
      {"window right of the screen",
       Section("\\Internal\\MainWnd") + "\"x\"=dword:00001388\n\"y\"=dword:00000000\n\"cx\"=dword:00000190\n",
       [&](const TOptions& o) { return o.MainWnd == def.MainWnd; }},
      {"window left of the screen",
       Section("\\Internal\\MainWnd") + "\"x\"=dword:fffff830\n\"y\"=dword:00000000\n\"cx\"=dword:00000190\n",
       [&](const TOptions& o) { return o.MainWnd == def.MainWnd; }},
      {"window above the screen",
       Section("\\Internal\\MainWnd") + "\"y\"=dword:fffffc00\n\"cy\"=dword:00000100\n",
       [&](const TOptions& o) { return o.MainWnd == def.MainWnd; }},
      {"window partly on screen",
       Section("\\Internal\\MainWnd") +
           "\"State\"=dword:0\n\"x\"=dword:ffffff9c\n\"y\"=dword:ffffffce\n\"cx\"=dword:1f4\n\"cy\"=dword:190\n",
       [](const TOptions& o) { return o.MainWnd == TMainWindowOptions{0, -100, -50, 500, 400}; }},
      {"window too small and too big",
       Section("\\Internal\\MainWnd") + "\"x\"=dword:0\n\"y\"=dword:0\n\"cx\"=dword:1\n\"cy\"=dword:ffff\n",
       [](const TOptions& o) { return o.MainWnd == TMainWindowOptions{2, 0, 0, 350, 1080}; }},
      {"counters not continued",
       Section("\\Internal") + "\"SavePict_Index\"=dword:7\n" + Section("\\General") +
           "\"NewDocsContNum\"=dword:0\n\"NewDoc_Index\"=dword:32\n",
       [](const TOptions& o) { return o.General.NewDocIndex == 1 && o.Internal.SavePictIndex == 1; }},
      {"counters continued",
       Section("\\Internal") + "\"SavePict_Index\"=dword:7\n" + Section("\\General") + "\"NewDoc_Index\"=dword:32\n",
       [](const TOptions& o) { return o.General.NewDocIndex == 50 && o.Internal.SavePictIndex == 7; }},
      {"recent documents limited by DocsToKeep, order kept, relative names expanded",
       Section("\\General") + "\"DocsToKeep\"=dword:2\n" + Section("\\RecentDocs") +
           "\"Count\"=dword:5\n\"A\"=\"/a.rtf\"\n\"B\"=\"rel/b.rtf\"\n\"C\"=\"/c.rtf\"\n",
       [](const TOptions& o) { return o.RecentDocs == std::vector<std::string>{"/a.rtf", "/work/start/rel/b.rtf"}; }},
      {"histories skip empty entries",
       Section("\\OpenDoc_Files") + "\"Count\"=dword:4\n\"A\"=\"/x\"\n\"B\"=\"\"\n\"D\"=\"/z\"\n",
       [](const TOptions& o) { return o.OpenDocHistory == std::vector<std::string>{"/x", "/z"}; }},
      {"find history",
       Section("\\Internal\\FindReplace") + "\"StringsToFind\"=dword:63\n\"Find_A\"=\"one\"\n\"Find_B\"=\"two\"\n",
       [](const TOptions& o) { return o.FindReplace.FindStrings == std::vector<std::string>{"one", "two"}; }},
      {"spell-check systems lose empty and repeated entries",
       Section("\\SpellCheck") + "\"Systems\"=\"a.qsc;;b.qsc;a.qsc;\"\n",
       [](const TOptions& o) { return o.SpellCheck.Systems == std::vector<std::string>{"a.qsc", "b.qsc"}; }},
      {"document folder gets its slash", Section("\\LoadSave") + "\"DocFolder\"=\"/x\"\n",
       [](const TOptions& o) { return o.LoadSave.DocFolder == "/x/"; }},
      {"preview profile and current view",
       Section("\\Preview") + "\"MouseMode\"=dword:9\n" + Section("\\View") + "\"Ruler\"=dword:0\n\"ScrollBars\"=dword:1\n",
       [](const TOptions& o) {
         // The mouse mode of 9 is brought down to 3. CurrentView is not stored on its own: it
         // shows the ruler and scroll bars just read from the view section.
         return o.Preview.Profile.MouseMode == 3 && !o.CurrentView.Ruler && o.CurrentView.ScrollBars == 1;
       }},
      {"toolbar switch key is read", Section("\\Internal") + "\"ToolbarCmdSet_Switch\"=dword:411\n",
       [](const TOptions& o) { return o.Internal.ToolbarCmdSetSwitch == 0x411; }},
  };
  // Each case gets its own registry and holder, so nothing carries over from one to the next; the
  // trace names the case that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.check(LoadRegistryText(c.text)));
  }
}

TEST(OptionsTest, DamagedRegistryFileLoadsWithoutFailing) {
  const TSystemDefaults sys = TestSystem();
  // QM_TEST_DATA is a path that has to be defined when the test is compiled. The expectations mix
  // values read from the file with limited ones and defaults, because a bad entry must not spoil
  // its neighbours.
  TCarefullRegistry reg(std::string(QM_TEST_DATA) + "/settings/damaged.reg");
  TOptionsHolder holder(sys);
  holder.LoadOptions(reg);
  const TOptions& o = holder.Options();
  const TOptions def = DefaultOptions(sys);
  EXPECT_EQ(o.General.DocsToKeep, 30);
  EXPECT_EQ(o.General.Measurements, def.General.Measurements);
  EXPECT_TRUE(o.General.NewDocAtStartUp);
  EXPECT_FALSE(o.General.FullPaths);
  EXPECT_TRUE(o.General.MsgBeep);
  EXPECT_TRUE(o.General.GlassDlgs);
  EXPECT_TRUE(o.General.OfferDocProp);
  EXPECT_EQ(o.General.NewDocIndex, 1);
  EXPECT_EQ(o.LoadSave.AutoSave, 0);
  // The default folder is /home/ann/Documents/, so this value came from the file, with its escaped
  // quotes decoded.
  EXPECT_EQ(o.LoadSave.DocFolder, "/home/ann/My \"Docs\"/");
  EXPECT_TRUE(o.LoadSave.CreateBackup);
  // State and bounds are judged separately: the state 0 differs from the default 2, while the
  // bounds are the default ones.
  EXPECT_TRUE((o.MainWnd == TMainWindowOptions{0, 320, 180, 1280, 720}));
  EXPECT_EQ(o.RecentDocs, (std::vector<std::string>{"/docs/a.rtf", "/docs/c.rtf"}));
  EXPECT_EQ(o.General.DefDocTemplates.DefDocFmt, 0);
  EXPECT_EQ(o.General.DefDocTemplates.Templates[0], "Normal.rtf");
}

TEST(OptionsTest, IniFileLayout) {
  TOptionsHolder holder(TestSystem());
  // The page-number section appears only when marked changed, so the layout is checked both ways.
  for (bool pageNumChanged : {false, true}) {
    holder.Options().PageNum.Changed = pageNumChanged;
    TCarefullIniFile ini("/dev/null/Quillmar.ini", TCarefullIniFile::TMode::Write);
    holder.SaveOptions(ini);  // the file cannot be written; the lines are there
    const std::string text = ini.Text();
    std::vector<std::string> sections;
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find('\n', pos);
      // The newline is left out, so a blank line becomes an empty string, which the checks below
      // rely on.
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    // Together the two checks demand exactly one blank line between sections: each header but the
    // first follows a blank line, and each blank line is followed by a header, so none may stand
    // at the end of the file.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].empty() && lines[i][0] == '[') {
        sections.push_back(lines[i]);
        EXPECT_TRUE(i == 0 || lines[i - 1].empty()) << lines[i];
      } else if (lines[i].empty()) {
        EXPECT_TRUE(i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] == '[');
      }
    }
    std::vector<std::string> expected;
    for (const char* sub : {"\\Internal", "\\NewDocParams", "\\Preview", "\\Internal\\MainWnd", "\\Internal\\FindReplace",
                            "\\General", "\\DefDocTemplates", "\\RecentDocs", "\\OpenDoc_Files", "\\SaveDocAs_Files",
                            "\\InsertDoc_Files", "\\InsertPicture_Files", "\\View", "\\Edit", "\\LoadSave",
                            "\\HotCalculator", "\\PageNum", "\\ColorScheme", "\\SpellCheck"}) {
      if (std::string(sub) == "\\PageNum" && !pageNumChanged) continue;
      // The ini section names are the registry keys without the HKEY_CURRENT_USER root.
      expected.push_back("[\\Software\\Corvendale\\Quillmar.1_x" + std::string(sub) + "]");
    }
    // Comparing whole vectors also fixes the order of the sections and rules out a repeated one.
    EXPECT_EQ(sections, expected);
    EXPECT_EQ(lines.front(), expected.front());
    // The holder's count is still 0 and saving writes one more. It is 1 on the second pass as
    // well, so saving leaves the holder's own count alone.
    EXPECT_EQ(lines[1], "RunCount=1");
    // The newlines on both sides make each text match a whole line; without the first, Count=0
    // could match the tail of a longer name.
    for (const char* line : {"\nNewDocAtStartUp=1\n", "\nAlwaysShowTemplWnd=0\n", "\nDrag&Drop=1\n", "\nFlags=446\n",
                             "\nDocFolder=/home/ann/Documents/\n", "\nTemplate2=Plain.rtf\n", "\nCount=0\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line;
    // This key is read when a file has it, but saving the defaults does not write it.
    EXPECT_EQ(text.find("ToolbarCmdSet_Switch"), std::string::npos);
  }
}

TEST(OptionsTest, FailedSaveIsReported) {
  TTestFolder tmp;
  // A folder under the file's name makes writing fail for both kinds of store, whatever rights the
  // test runs with.
  std::filesystem::create_directory(tmp / "Quillmar.reg");
  TOptionsHolder holder(TestSystem());
  TCarefullRegistry reg(tmp / "Quillmar.reg");
  EXPECT_FALSE(holder.SaveOptions(reg));
  TCarefullIniFile ini(tmp / "Quillmar.reg", TCarefullIniFile::TMode::Write);
  EXPECT_FALSE(holder.SaveOptions(ini));
  // The empty store keeps nothing, so saving to it counts as success, not as a failure to report.
  TEmptyStorage empty;
  EXPECT_TRUE(holder.SaveOptions(empty));
}

TEST(OptionsTest, WindowSwitchesOverrideTheStoredState) {
  TOptionsHolder holder(TestSystem());
  // The default state is 2, so the first switch really changes it and the second has to change it
  // back. Switches are accepted with a dash or a slash.
  holder.ApplyCommandLine(ParseCommandLine({"-r"}));
  EXPECT_EQ(holder.Options().MainWnd.State, 0);
  holder.ApplyCommandLine(ParseCommandLine({"/Maximized"}));
  EXPECT_EQ(holder.Options().MainWnd.State, 2);
}

TEST(OptionsTest, TrimListsKeepsTheFirstEntries) {
  TOptions o = DefaultOptions(TestSystem());
  // Lowering DocsToKeep does not shorten the lists by itself; TrimLists has to be called. The
  // limit applies to the histories as well as to the recent documents.
  o.General.DocsToKeep = 1;
  o.RecentDocs = {"/a", "/b"};
  o.InsertPictureHistory = {"/c", "/d"};
  o.TrimLists();
  EXPECT_EQ(o.RecentDocs, std::vector<std::string>{"/a"});
  EXPECT_EQ(o.InsertPictureHistory, std::vector<std::string>{"/c"});
}

// ---- choosing the store ----

class OptionsStoreChoiceTest : public ::testing::Test {
protected:
  // Both folders exist but are empty, so each test decides which settings files there are to be
  // found.
  void SetUp() override {
    fs::create_directories(Tmp / "prog");
    fs::create_directories(Tmp / "cfg");
    Where.ProgramFolder = Tmp / "prog";
    Where.SettingsFolder = Tmp / "cfg";
  }
  TTestFolder Tmp;
  TStoreLocations Where;
};

TEST_F(OptionsStoreChoiceTest, Loading) {
  // Without switches the registry store is chosen even though its file does not exist yet.
  TStoreChoice c = ChooseLoadStore(ParseCommandLine({}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::Registry);
  EXPECT_EQ(c.FileName, Tmp / "cfg/Quillmar.reg");

  // Asking for an ini file that is missing gives the empty store with a message naming the file.
  // The store pointer is still set, so a caller can load from it and get defaults.
  c = ChooseLoadStore(ParseCommandLine({"-lsi"}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::Empty);
  EXPECT_EQ(c.MessageId, 210);
  EXPECT_EQ(c.MessageArg, Tmp / "cfg/Quillmar.ini");
  ASSERT_TRUE(c.Store);

  WriteAll(Tmp / "cfg/Mine.ini", "[\\Software\\Corvendale\\Quillmar.1_x\\General]\nDocsToKeep=4\n");
  // Only the last part of the given name counts: "/elsewhere/../Mine.ini" is looked up as Mine.ini
  // and found in the settings folder.
  c = ChooseLoadStore(ParseCommandLine({"-LoadSettingsFromIni", "-sfn", "/elsewhere/../Mine.ini"}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::IniFile);
  EXPECT_EQ(c.FileName, Tmp / "cfg/Mine.ini");
  EXPECT_EQ(c.MessageId, 0);
  TOptionsHolder holder(TestSystem());
  holder.LoadOptions(*c.Store);
  EXPECT_EQ(holder.Options().General.DocsToKeep, 4);

  // Mine.ini now exists in both folders and the program folder wins. An empty file will do, since
  // existence decides.
  WriteAll(Tmp / "prog/Mine.ini", "");
  c = ChooseLoadStore(ParseCommandLine({"-lsi", "-sfn", "Mine.ini"}), Where);
  EXPECT_EQ(c.FileName, Tmp / "prog/Mine.ini");

  // A file name does not by itself select the ini store; with -lsr it is ignored.
  EXPECT_EQ(ChooseLoadStore(ParseCommandLine({"-lsr", "-sfn", "Mine.ini"}), Where).Kind, TStoreKind::Registry);
  // Not loading settings at all takes precedence over a choice of store.
  EXPECT_EQ(ChooseLoadStore(ParseCommandLine({"-dls", "-lsi"}), Where).Kind, TStoreKind::Empty);
}

TEST_F(OptionsStoreChoiceTest, DontLoadSettingsGivesEveryDefault) {
  TCarefullRegistry reg(Tmp / "cfg/Quillmar.reg");
  reg.OpenKey(SettingsKey("\\General"));
  reg.WriteInteger("DocsToKeep", 3);
  // The stored 3 must really be on disk, or the test would pass without showing that it was
  // ignored.
  ASSERT_TRUE(reg.Flush());
  TStoreChoice c = ChooseLoadStore(ParseCommandLine({"/dls"}), Where);
  TOptionsHolder holder(TestSystem());
  holder.LoadOptions(*c.Store);
  EXPECT_TRUE(holder.Options() == DefaultOptions(TestSystem()));
}

TEST_F(OptionsStoreChoiceTest, Saving) {
  TStoreChoice c = ChooseSaveStore(ParseCommandLine({}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::Registry);

  // Not saving beats the choice of store. Unlike the empty store used for loading, this choice has
  // no store object, so callers must check before using it.
  c = ChooseSaveStore(ParseCommandLine({"-dss", "-ssi"}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::Nothing);
  EXPECT_FALSE(c.Store);

  // The folder part of the name is dropped here too. With no such file in either folder, the new
  // one goes to the settings folder, as the last two checks confirm.
  c = ChooseSaveStore(ParseCommandLine({"-ssi", "-sfn", "../x/Mine.ini"}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::IniFile);
  EXPECT_EQ(c.FileName, Tmp / "cfg/Mine.ini");
  EXPECT_FALSE(c.SilentFailure);
  TOptionsHolder holder(TestSystem());
  EXPECT_TRUE(holder.SaveOptions(*c.Store));
  EXPECT_TRUE(fs::is_regular_file(Tmp / "cfg/Mine.ini"));
  EXPECT_FALSE(fs::exists(Tmp / "prog/Mine.ini"));
}

TEST_F(OptionsStoreChoiceTest, HolderReportsWhatToShow) {
  TOptionsHolder holder(TestSystem());
  // This overload chooses the store itself and returns what to show; a MessageId of 0 means there
  // is nothing to report.
  TOptionsHolder::TReport report = holder.LoadOptions(ParseCommandLine({"-lsi", "-sfn", "Gone.ini"}), Where);
  EXPECT_EQ(report.MessageId, 210);
  EXPECT_EQ(report.MessageArg, Tmp / "cfg/Gone.ini");
  EXPECT_EQ(holder.SaveOptions(ParseCommandLine({"-dss"}), Where).MessageId, 0);
  // With -dss not even an empty settings file may appear.
  EXPECT_TRUE(fs::is_empty(Tmp / "cfg"));
  EXPECT_EQ(holder.SaveOptions(ParseCommandLine({}), Where).MessageId, 0);
  EXPECT_EQ(holder.LoadOptions(ParseCommandLine({}), Where).MessageId, 0);
  // The save with -dss stored nothing, so only the save after it counted: 0 + 1.
  EXPECT_EQ(holder.Options().Internal.RunCount, 1);
  fs::remove(Tmp / "cfg/Quillmar.reg");
  // The file is replaced by a folder of the same name, so the next save cannot write and has to
  // report message 820.
  fs::create_directory(Tmp / "cfg/Quillmar.reg");
  EXPECT_EQ(holder.SaveOptions(ParseCommandLine({}), Where).MessageId, 820);
}

TEST_F(OptionsStoreChoiceTest, RemovableDrivePrefersTheIniFile) {
  Where.RemovableDrive = true;
  // The drive flag alone changes nothing; the ini file must also exist in the program folder.
  EXPECT_EQ(ChooseLoadStore(ParseCommandLine({}), Where).Kind, TStoreKind::Registry);
  WriteAll(Tmp / "prog/Quillmar.ini", "");
  EXPECT_EQ(ChooseLoadStore(ParseCommandLine({}), Where).Kind, TStoreKind::IniFile);
  TStoreChoice c = ChooseSaveStore(ParseCommandLine({}), Where);
  EXPECT_EQ(c.Kind, TStoreKind::IniFile);
  // Here the ini file was chosen without a switch, and a failed save is marked to go unreported;
  // with -ssi, in the saving test, it is not.
  EXPECT_TRUE(c.SilentFailure);
  // An explicit switch still overrides the preference for the ini file.
  EXPECT_EQ(ChooseSaveStore(ParseCommandLine({"-ssr"}), Where).Kind, TStoreKind::Registry);
}

// ---- system defaults ----

TEST(OptionsSystemTest, LocaleNames) {
  // The encoding and the @ modifier are ignored. Austrian German has its own id, while de_LU falls
  // back to general German, 0x0407, and an unknown language to 0x0409. Non-metric are the regions
  // US, LR and MM; names without a region count as metric.
  struct Case {
    const char* name;
    int32_t id;
    bool metric;
  } cases[] = {
      {"en_US.UTF-8", 0x0409, false}, {"en_GB.UTF-8", 0x0809, true}, {"ru_RU.UTF-8", 0x0419, true},
      {"de_AT@euro", 0x0C07, true},   {"de_LU", 0x0407, true},       {"pt_BR.utf8", 0x0416, true},
      {"C", 0x0409, true},            {"POSIX", 0x0409, true},       {"", 0x0409, true},
      {"xx_LR", 0x0409, false},       {"my_MM", 0x0409, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocaleIdFromName(c.name), c.id);
    // Measurement depends on the region alone: xx_LR has an unknown language and is still not
    // metric.
    EXPECT_EQ(MetricFromLocaleName(c.name), c.metric);
  }
}

}  // namespace
}  // namespace qm
