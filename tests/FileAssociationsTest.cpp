/*
 * Registers file types into a temporary data folder and checks the desktop entry, the MIME package
 * and the commands that follow. The fixture replaces the program runner with a recorder, so a
 * registration writes real files but starts nothing. An extension known to the system folder keeps
 * its system type, while an unknown one becomes a pattern of the program's own document type.
 * Separate tests cover parsing the extension list and running real programs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "app/FileAssociations.h"

namespace qm {
namespace {

using namespace qm::test;

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FileAssociationsTest, ExtensionList) {
  // Pieces are split at underscores, lowercased and given a dot if they lack one; the empty piece
  // between the double underscore is dropped.
  EXPECT_EQ(ParseExtensionList("RTF_.Doc__txt"), (Strings{".rtf", ".doc", ".txt"}));
  EXPECT_EQ(ParseExtensionList(""), Strings{});
  EXPECT_EQ(ParseExtensionList("_"), Strings{});
}

class FileAssociationsSetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Tmp / "sys/mime");
    // The two rows for doc differ in case and weight, so the lookup has to ignore case and settle
    // on one type. The last line has no colons and must be skipped without spoiling the rest. The
    // temporary stream closes at the end of the statement, so the file is complete before a test
    // reads it.
    std::ofstream(Tmp / "sys/mime/globs2") << "# weight:type:glob\n"
                                              "50:application/msword:*.doc\n"
                                              "60:application/vnd.other-word:*.DOC\n"
                                              "50:text/plain:*.txt\n"
                                              "garbage line\n";
    // The space, dollar and percent signs each need their own treatment in an Exec line.
    Setup.ProgramPath = "/opt/Quill mar/$bin%/quillmar";
    Setup.DataHome = Tmp / "data";
    Setup.SystemDataDirs = {Tmp / "sys"};
    // The markup characters must be escaped for XML, and the two high bytes are Windows-1252 for e
    // acute and the euro sign, which the package must hold as UTF-8.
    Setup.Description = [](int i) { return i == 1 ? std::string("Secret & \"safe\" \xE9\x80") : "Type " + std::to_string(i); };
    Setup.Run = [this](const Strings& argv) {
      Runs.push_back(argv);
      return 0;
    };
  }
  TTestFolder Tmp;
  TFileAssociationSetup Setup;
  std::vector<Strings> Runs;
};

TEST_F(FileAssociationsSetupTest, WritesDesktopEntryAndMimePackage) {
  TAssociationResult r = RegisterFileTypes("DOC_rtf_xyz_r*f", Setup);
  ASSERT_TRUE(r.Ok);
  // The star would act as a wildcard in a glob, so this extension is reported back while the
  // others still go through.
  EXPECT_EQ(r.Rejected, Strings{".r*f"});
  EXPECT_EQ(r.Associated, (Strings{"application/vnd.other-word", "application/rtf", "application/x-quillmar-document",
                                   "application/x-quillmar-toolbar-image-set", "application/x-quillmar-toolbar-settings",
                                   "application/x-quillmar-custom-codings", "application/x-quillmar-spellcheck-system",
                                   "application/x-quillmar-sound-scheme", "application/x-quillmar-sound-settings"}));

  const std::string desktop = ReadAll(Tmp / "data/applications/corvendale-quillmar.desktop");
  EXPECT_TRUE(Contains(desktop, "[Desktop Entry]\nType=Application\n"));
  // The file holds two backslashes before the dollar: one level is undone when the string value is
  // read, the other when the quoted argument is parsed. The doubled percent stands for a single
  // one, as a lone percent starts a field code such as %F.
  EXPECT_TRUE(Contains(desktop, "\nExec=\"/opt/Quill mar/\\\\$bin%%/quillmar\" -- %F\n")) << desktop;
  EXPECT_TRUE(Contains(desktop, "\nMimeType=application/rtf;application/x-quillmar-encrypted-document;")) << desktop;
  EXPECT_TRUE(Contains(desktop, ";application/vnd.other-word;"));

  const std::string xml = ReadAll(Tmp / "data/mime/packages/corvendale-quillmar.xml");
  EXPECT_TRUE(Contains(xml, "<mime-type type=\"application/x-quillmar-document\">\n    <comment>Type 0</comment>\n"
                            "    <glob pattern=\"*.xyz\"/>\n  </mime-type>"))
      << xml;
  EXPECT_TRUE(Contains(xml, "<comment>Secret &amp; &quot;safe&quot; \xC3\xA9\xE2\x82\xAC</comment>\n"
                            "    <glob pattern=\"*.cod\"/>"))
      << xml;
  EXPECT_TRUE(Contains(xml, "<mime-type type=\"application/x-quillmar-sound-settings\">\n    <comment>Type 7</comment>"));
  // The system already maps this pattern, so the package does not claim it again.
  EXPECT_FALSE(Contains(xml, "*.doc"));

  // Stops the test here if a command is absent, because the lines below index into the list.
  ASSERT_EQ(Runs.size(), 3u);
  EXPECT_EQ(Runs[0], (Strings{"update-mime-database", Tmp / "data/mime"}));
  EXPECT_EQ(Runs[1], (Strings{"update-desktop-database", Tmp / "data/applications"}));
  Strings xdg{"xdg-mime", "default", "corvendale-quillmar.desktop"};
  xdg.insert(xdg.end(), r.Associated.begin(), r.Associated.end());
  EXPECT_EQ(Runs[2], xdg);
}

TEST_F(FileAssociationsSetupTest, LaterRegistrationKeepsEarlierAssociations) {
  ASSERT_TRUE(RegisterFileTypes("xyz_doc", Setup).Ok);
  // An empty list still associates the program's eight own types, and xyz and doc from the first
  // call must survive the rewrite of both files.
  TAssociationResult r = RegisterFileTypes("", Setup);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Associated.size(), 8u);  // all eight types
  EXPECT_EQ(r.Associated[0], "application/rtf");
  EXPECT_EQ(r.Associated[1], "application/x-quillmar-encrypted-document");
  EXPECT_TRUE(Contains(ReadAll(Tmp / "data/mime/packages/corvendale-quillmar.xml"), "<glob pattern=\"*.xyz\"/>"));
  EXPECT_TRUE(Contains(ReadAll(Tmp / "data/applications/corvendale-quillmar.desktop"), ";application/vnd.other-word;"));
}

TEST_F(FileAssociationsSetupTest, RefusesUnusableProgramPaths) {
  for (const char* path : {"", "relative/quillmar", "/opt/new\nline/quillmar"}) {
    Setup.ProgramPath = path;
    EXPECT_FALSE(RegisterFileTypes("rtf", Setup).Ok) << path;
  }
  // A refusal comes before anything is written or run, so not even the data folder exists.
  EXPECT_FALSE(fs::exists(Tmp / "data"));
  EXPECT_TRUE(Runs.empty());
}

TEST(FileAssociationsRunTest, RunsProgramsWithoutAShell) {
  EXPECT_EQ(RunProgram({"true"}), 0);
  // The exit code of a program that ran is passed through, whereas -1 means that none could be
  // started.
  EXPECT_EQ(RunProgram({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(RunProgram({"true; false"}), -1);  // a name, not a command line
  EXPECT_EQ(RunProgram({"no-such-program-quillmar"}), -1);
  EXPECT_EQ(RunProgram({}), -1);
}

}  // namespace
}  // namespace qm
