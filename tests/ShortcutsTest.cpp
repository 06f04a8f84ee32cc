/*
 * Checks writing and reading of desktop launchers and the resolving of launchers and symbolic
 * links to the file behind them. DesktopExecValue and SplitDesktopExec have to be inverses, since
 * CreateShortcut stores a command line that must later be taken apart again. ResolveShortcut
 * returns the path it was given when it finds no local target. The fixture gives each test its own
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Shortcuts.h"

namespace qm {

namespace {
class ShortcutsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/qmlink-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string Dir;
};
}  // namespace

// Two layers of escaping apply: quoting puts a backslash before a quote, dollar or backslash, then
// the file's string format doubles each backslash. One backslash thus grows to two, then four.
TEST_F(ShortcutsTest, ExecQuotingRoundTrips) {
  // A literal backslash needs four in the file, a dollar "\\$", a percent "%%".
  EXPECT_EQ(DesktopExecValue("/usr/bin/q", {"a\"b$c\\d%"}), "\"/usr/bin/q\" \"a\\\\\"b\\\\$c\\\\\\\\d%%\"");
  // The empty argument has to survive as an empty pair of quotes, and "%f" has to come back as
  // text instead of being dropped as a field code.
  const std::vector<std::string> args = {"-SettingsFileName", "Quillmar (me).ini", "", "`id`", "$HOME",
                                         "back\\slash",       "100%",              "%f", "new\nline\ttab", "'single'"};
  const std::string value = DesktopExecValue("/opt/my app/quillmar", args);
  // A raw line break would end the Exec entry early, so it has to be stored escaped.
  EXPECT_EQ(value.find('\n'), std::string::npos);
  std::vector<std::string> expected = {"/opt/my app/quillmar"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(SplitDesktopExec(value), expected);

  // Launchers written by others: field codes dropped.
  EXPECT_EQ(SplitDesktopExec("firefox %u"), std::vector<std::string>{"firefox"});
  EXPECT_EQ(SplitDesktopExec("\"/opt/a b/run\"  --x %F 50%%"), (std::vector<std::string>{"/opt/a b/run", "--x", "50%"}));
}

TEST_F(ShortcutsTest, CreatesAndResolvesLaunchers) {
  const std::string link = Dir + "/Quillmar (me).desktop";
  ASSERT_TRUE(CreateShortcut(link, "/opt/quillmar/quillmar", {"-SessionName", "me"}, "/opt/quillmar"));
  struct stat st {};
  ASSERT_EQ(stat(link.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions; the launcher must be executable.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::ifstream in(link);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Name=Quillmar (me)\n"), std::string::npos);
  EXPECT_NE(text.str().find("Path=/opt/quillmar\n"), std::string::npos);
  EXPECT_TRUE(IsShortcut(link));
  // Only the program comes back; its arguments are left out.
  EXPECT_EQ(ResolveShortcut(link), "/opt/quillmar/quillmar");
  // Replacing an existing launcher leaves no temporary file behind.
  ASSERT_TRUE(CreateShortcut(link, "/bin/other", {}, ""));
  EXPECT_EQ(ResolveShortcut(link), "/bin/other");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 1);
  EXPECT_FALSE(CreateShortcut(Dir + "/missing/x.desktop", "/bin/x", {}, ""));

  // A target counts only if it is a local absolute path in the [Desktop Entry] group: "a%20b"
  // decodes to "a b", but a web address, a bare "firefox" or an encoded NUL leaves the launcher
  // itself. The last case mixes CRLF, blanks around "=" and an upper-case extension.
  struct Case {
    const char* name;
    const char* body;
    std::string resolved;  // "" = the launcher itself
  } cases[] = {
      {"doc.desktop", "[Desktop Entry]\nType=Link\nURL=file:///tmp/a%20b.rtf\n", "/tmp/a b.rtf"},
      {"web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n", ""},
      {"rel.desktop", "[Desktop Entry]\nType=Application\nExec=firefox %u\n", ""},
      {"other.desktop", "[Other Group]\nType=Link\nURL=file:///etc/x\n", ""},
      {"nul.desktop", "[Desktop Entry]\nType=Link\nURL=file:///a%00b\n", ""},
      {"APP.DESKTOP", "[Desktop Entry]\r\nName[de]=x\r\nType = Application\r\nExec=\"/usr/bin/q\" %F\r\n", "/usr/bin/q"},
  };
  for (const Case& c : cases) {
    const std::string path = Dir + "/" + c.name;
    // The unnamed stream closes at the end of this statement, so the body is on disk before it is
    // read.
    std::ofstream(path) << c.body;
    EXPECT_TRUE(IsShortcut(path));
    EXPECT_EQ(ResolveShortcut(path), c.resolved.empty() ? path : c.resolved) << c.name;
  }
}

TEST_F(ShortcutsTest, SymbolicLinksResolveToTheirTarget) {
  const std::string target = Dir + "/real.rtf";
  std::ofstream(target) << "x";
  // The link text is relative, so it has to be looked up from the link's folder, not from the
  // working directory.
  ASSERT_EQ(symlink("real.rtf", (Dir + "/one").c_str()), 0);
  ASSERT_EQ(symlink((Dir + "/one").c_str(), (Dir + "/two").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (Dir + "/dangling").c_str()), 0);
  EXPECT_TRUE(IsShortcut(Dir + "/two"));
  EXPECT_FALSE(IsShortcut(target));
  // The chain runs two, one, real.rtf. The expected path is canonical because the temporary folder
  // may itself lie behind a link.
  EXPECT_EQ(ResolveShortcut(Dir + "/two"), std::filesystem::canonical(target).string());
  EXPECT_EQ(ResolveShortcut(Dir + "/dangling"), Dir + "/dangling");
  EXPECT_EQ(ResolveShortcut(target), target);
  EXPECT_EQ(ResolveShortcut(Dir + "/absent.rtf"), Dir + "/absent.rtf");
}

}  // namespace qm
