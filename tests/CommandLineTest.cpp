/*
 * Checks how command-line words are sorted into switches, their arguments and file names, and how
 * the run mode follows from the result. The first test is driven by a table of words with the
 * switches and files expected from them; the second covers switches that take the next word as
 * their argument. The last derives the run mode from the presence of files and of the Print
 * switch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

TEST(CommandLineTest, SwitchesAndFiles) {
  struct Case {
    const char* what;
    Strings params;
    std::vector<TSwitch> switches;
    Strings files;
  } cases[] = {
      {"short and long names, any case", {"-p", "/SYSTEMTRAY", "-nSp", "--maximized"},
       {TSwitch::Print, TSwitch::SystemTray, TSwitch::NoSplash, TSwitch::Maximized}, {}},
      {"slash switch versus absolute path", {"/p", "/home/x.rtf", "/n"}, {TSwitch::Print, TSwitch::DontCreateNewDoc},
       {"/home/x.rtf"}},
      {"a file named like a switch after --", {"-r", "--", "/p", "-m", "--"}, {TSwitch::Restored}, {"/p", "-m", "--"}},
      {"unknown words are files", {"-x", "/pp", "-", "/", "a.rtf"}, {}, {"-x", "/pp", "-", "/", "a.rtf"}},
      {"relative names keep their order", {"b.txt", "-dls", "a.rtf"}, {TSwitch::DontLoadSettings}, {"b.txt", "a.rtf"}},
      {"all twelve plain switches",
       {"-p", "-st", "-n", "-r", "-m", "-nsp", "-dls", "-lsi", "-lsr", "-dss", "-ssi", "-ssr"},
       {TSwitch::Print, TSwitch::SystemTray, TSwitch::DontCreateNewDoc, TSwitch::Restored, TSwitch::Maximized,
        TSwitch::NoSplash, TSwitch::DontLoadSettings, TSwitch::LoadSettingsFromIni, TSwitch::LoadSettingsFromReg,
        TSwitch::DontSaveSettings, TSwitch::SaveSettingsToIni, TSwitch::SaveSettingsToReg},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCommandLine cl = ParseCommandLine(c.params);
    // Going through all SwitchCount switches, and not just the expected ones, makes a switch set
    // by mistake fail too.
    for (size_t i = 0; i < SwitchCount; ++i) {
      auto sw = static_cast<TSwitch>(i);
      bool expected = std::find(c.switches.begin(), c.switches.end(), sw) != c.switches.end();
      EXPECT_EQ(cl.Has(sw), expected) << SwitchSpec(sw).Long;
    }
    EXPECT_EQ(cl.Files, c.files);
  }
}

TEST(CommandLineTest, SwitchesWithArguments) {
  TCommandLine cl = ParseCommandLine(
      {"-assoc", "rtf_doc", "/SettingsFileName", "/p", "-tsfn", "t.qts", "-SSFN", "s.qsd", "-iscs", "-x.qsc", "-sn",
       "Work", "-sn", "Other", "doc.rtf", "-sfn"});
  EXPECT_EQ(cl.Argument(TSwitch::Associate), "rtf_doc");
  EXPECT_EQ(cl.Argument(TSwitch::SettingsFileName), "/p");  // an argument, not the Print switch
  EXPECT_FALSE(cl.Has(TSwitch::Print));
  EXPECT_EQ(cl.Argument(TSwitch::ToolbarSettingsFileName), "t.qts");
  EXPECT_EQ(cl.Argument(TSwitch::SoundSettingsFileName), "s.qsd");
  EXPECT_EQ(cl.Argument(TSwitch::InstallSpellChecker), "-x.qsc");
  EXPECT_EQ(cl.Argument(TSwitch::SessionName), "Work");  // the first occurrence counts
  // "Other" went to the second -sn and is dropped, so it isn't taken for a file; neither is -sfn,
  // a switch at the end with no argument.
  EXPECT_EQ(cl.Files, Strings{"doc.rtf"});

  TCommandLine last = ParseCommandLine({"a.rtf", "-sn"});
  // A missing argument isn't an error: the switch counts as given, with an empty argument.
  EXPECT_TRUE(last.Has(TSwitch::SessionName));
  EXPECT_EQ(last.Argument(TSwitch::SessionName), "");
  EXPECT_EQ(last.Files, Strings{"a.rtf"});
}

TEST(CommandLineTest, RunMode) {
  // Without a file the mode is 0 even if Print is given; a file alone gives 1, and a file with
  // Print gives 2.
  EXPECT_EQ(ParseCommandLine(Strings{"-p"}).RunMode(), 0);
  EXPECT_EQ(ParseCommandLine(Strings{"a.rtf"}).RunMode(), 1);
  EXPECT_EQ(ParseCommandLine(Strings{"a.rtf", "-Print"}).RunMode(), 2);
  const char* argv[] = {"quillmar", "-p", "x.rtf"};
  EXPECT_EQ(ParseCommandLine(3, argv).RunMode(), 2);
}

}  // namespace
}  // namespace qm
