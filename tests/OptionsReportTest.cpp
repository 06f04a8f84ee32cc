// What the options holder gives start-up and shutdown to show: the message, and why it failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/TestSupport.h"
#include "app/CommandLine.h"
#include "app/Options.h"
#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {
namespace {

TEST(OptionsReport, SaysWhyTheOptionsCouldNotBeSaved) {
  test::TTestFolder tmp("qm-options-report");
  std::filesystem::create_directories(tmp / "prog");
  std::filesystem::create_directories(tmp / "cfg/Quillmar.reg");  // a folder where the settings file goes
  TStoreLocations where;
  where.ProgramFolder = tmp / "prog";
  where.SettingsFolder = tmp / "cfg";
  TSystemDefaults sys;
  sys.FormatCount = 6;
  TOptionsHolder holder(sys);

  const TOptionsHolder::TReport saved = holder.SaveOptions(ParseCommandLine({}), where);
  EXPECT_EQ(saved.MessageId, 820);
  EXPECT_EQ(saved.Text(), Msg(820) + " (Is a directory)");

  // A settings file named on the command line is shown with its control characters escaped.
  const TOptionsHolder::TReport loaded =
      holder.LoadOptions(ParseCommandLine({"-lsi", "-sfn", "Gone\x1b]0;x\a.ini"}), where);
  EXPECT_EQ(loaded.MessageId, 210);
  EXPECT_EQ(loaded.Text(), FormatMsg(210, tmp / "cfg/Gone\\x1B]0;x\\x07.ini"));
  EXPECT_EQ(TOptionsHolder::TReport{}.Text(), "");
}

TEST(OptionsReport, SystemReasonsAndShownNames) {
  EXPECT_EQ(SystemErrorText(0), "");
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(WithSystemReason("Cannot create file \"a\"", EACCES), "Cannot create file \"a\" (Permission denied)");
  EXPECT_EQ(WithSystemReason("Cannot create file \"a\"", 0), "Cannot create file \"a\"");
  // Bytes that would become C1 controls on the way to the screen are escaped too; letters stay.
  EXPECT_EQ(ShownName(std::string("a\tb\x9d\x9b\xe9/c\r", 9)), "a\\x09b\\x9D\x9b\xe9/c\\x0D");
}

}  // namespace
}  // namespace qm
