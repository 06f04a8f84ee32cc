/*
 * Checks the text, path, folder and device helpers against literal expected values, mostly with
 * small tables of cases run by one loop. The text helpers work on Windows-1252 bytes, so accented
 * letters appear as hex escapes. The folder and device tests use real files: they build a small
 * tree under a TTestFolder, then point the environment or the function's own parameters at it. The
 * current folder belongs to the whole process, so the tests that change it return to the starting
 * folder as their last step.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/TestSupport.h"
#include "base/Utils.h"
#include "platform/Folders.h"

namespace qm {

namespace {

using namespace qm::test;

}  // namespace

// Matching runs left to right and goes on after each match: in "aaa" the first two letters become
// "b" and the third stays, giving "ba". Inserted text is not searched again, so "a" to "aa" ends
// at "aaaa". An empty search string leaves the text as it is.
TEST(Utils, ReplacesAndDoublesAmpersands) {
  struct Case {
    const char* text;
    const char* search;
    const char* with;
    const char* result;
  } cases[] = {{"a||b||", "||", "\r", "a\rb\r"}, {"aaa", "aa", "b", "ba"}, {"abc", "", "x", "abc"},
               {"", "a", "b", ""},               {"xyz", "q", "r", "xyz"}, {"aa", "a", "aa", "aaaa"}};
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.search, c.with), c.result) << c.text;
  EXPECT_EQ(DoubleAmpersands("Save & Close &&"), "Save && Close &&&&");
}

// Case pairs do not follow from one bit: 0xE9 and 0xC9 are 0x20 apart, 0x9A and 0x8A are 0x10
// apart, and 0xFF pairs with 0x9F. The reverse also fails, since "[" and "{" differ by 0x20 and
// must stay different.
TEST(Utils, SameTextUsesWindows1252UpperCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"Report.RTF", "report.rtf", true},
               {"\xe9t\xe9", "\xc9T\xc9", true},  // e acute
               {"\x9a\x9c\x9e\xff", "\x8a\x8c\x8e\x9f", true},
               {"\xf7", "\xd7", false},  // division and multiplication signs are not letters
               {"\xdf", "SS", false},
               {"\xb5", "\xb5", true},
               {"abc", "abcd", false},
               {"[", "{", false}};
  for (const Case& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  // The literals are split after \xdf because a hex escape takes in all hex digits that follow,
  // and the next letter is an e.
  EXPECT_EQ(UpperCase1252("stra\xdf" "e \xe0"), "STRA\xdf" "E \xc0");
}

TEST(Utils, ConvertsWindows1252AndUtf8) {
  std::string all;
  // Bytes 1 to 255 must survive the round trip, including the few that Windows-1252 leaves
  // unassigned.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
  EXPECT_EQ(Win1252ToUtf8("\x80\xe9"), "\xe2\x82\xac\xc3\xa9");
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {{"\xe2\x80\x9cq\xe2\x80\x9d", "\x93q\x94"},
               {"\xe4\xb8\xad", "?"},       // no byte for it
               {"\xe2\x82", "??"},          // cut short
               {"\xc1\x81", "??"},          // overlong 'A'
               {"\xf0\x9f\x98\x80x", "?x"}};
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWin1252(c.utf8), c.ansi);
}

TEST(Utils, SplitsPaths) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.rtf"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c.rtf"), "");
  EXPECT_EQ(ExtractFileName("/a/b/c.rtf"), "c.rtf");
  // Only a dot in the last path component counts, and not one that starts the name: "/a.b/c" and
  // "/a/.bashrc" stay whole. A final dot is an empty extension and is dropped.
  struct Case {
    const char* path;
    const char* bare;
  } cases[] = {{"/a/b.rtf", "/a/b"},     {"/a.b/c", "/a.b/c"},  {"/a/.bashrc", "/a/.bashrc"},
               {"x.tar.gz", "x.tar"},    {"/a/b.", "/a/b"},     {"noext", "noext"}};
  for (const Case& c : cases) EXPECT_EQ(WithoutExtension(c.path), c.bare) << c.path;
  EXPECT_EQ(ShortPath("/Long Name/File.rtf"), "/Long Name/File.rtf");
  // The folder must be the direct parent, with or without its trailing slash; a file one level
  // deeper is not in it.
  EXPECT_TRUE(InFolder("/a/b/c.rtf", "/a/b/"));
  EXPECT_TRUE(InFolder("/a/b/c.rtf", "/a/b"));
  EXPECT_FALSE(InFolder("/a/B/c.rtf", "/a/b/"));  // case matters on Linux
  EXPECT_FALSE(InFolder("/a/b/d/c.rtf", "/a/b/"));
}

TEST(Utils, CurrentFolderStack) {
  TTestFolder dir;
  const std::string start = CurrentFolder();
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start.back(), '/');
  ASSERT_EQ(chdir(dir.Path.c_str()), 0);
  const std::string here = dir.Path + "/";
  EXPECT_EQ(CurrentFolder(), here);
  EXPECT_TRUE(InCurrentFolder(here + "a.rtf"));

  // The stack now holds the test folder. The first pop changes back to it, and the root in between
  // is reported as "/", not "//".
  PushCurrentFolder();
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(CurrentFolder(), "/");
  PopCurrentFolder();
  EXPECT_EQ(CurrentFolder(), here);
  PopCurrentFolder();  // empty stack: nothing
  EXPECT_EQ(CurrentFolder(), here);
  ASSERT_EQ(chdir(start.c_str()), 0);
}

TEST(Utils, DisplayPathDropsMiddleFolders) {
  // Counts one unit per byte, so the maximum widths below are plain character counts.
  const TTextWidth width = [](std::string_view s) { return static_cast<int>(s.size()); };
  const std::string path = "/home/user/docs/letters/a.rtf";  // 29 wide
  // Folder names are emptied from the left after the first, while their slashes stay. Dropping
  // "user" leaves 25, which fits 28; dropping "docs" leaves 21, which just fits 21; for 20
  // "letters" goes too. The 14 characters then left are the minimum, even when the limit is 1.
  struct Case {
    int maxWidth;
    const char* shown;
  } cases[] = {{29, "/home/user/docs/letters/a.rtf"},
               {28, "/home//docs/letters/a.rtf"},
               {21, "/home///letters/a.rtf"},
               {20, "/home////a.rtf"},
               {1, "/home////a.rtf"}};
  for (const Case& c : cases) EXPECT_EQ(DisplayPath(path, true, width, c.maxWidth), c.shown) << c.maxWidth;
  EXPECT_EQ(DisplayPath("/home/a.rtf", true, width, 3), "/home/a.rtf");  // one folder: nothing to drop
  EXPECT_EQ(DisplayPath("/a/b/c.rtf", true, width, 1), "/a//c.rtf");
  EXPECT_EQ(DisplayPath("rel/x/y/f", true, width, 1), "rel///f");

  TTestFolder dir;
  const std::string start = CurrentFolder();
  ASSERT_EQ(chdir(dir.Path.c_str()), 0);
  // With false as second argument a file in the current folder is shown by its name alone; with
  // true it keeps its full path.
  EXPECT_EQ(DisplayPath(dir.Path + "/a.rtf", false, width, 1000), "a.rtf");
  EXPECT_EQ(DisplayPath(dir.Path + "/a.rtf", true, width, 1000), dir.Path + "/a.rtf");
  ASSERT_EQ(chdir(start.c_str()), 0);
}

TEST(Utils, SpecialFoldersFromUserDirs) {
  TTestFolder home;
  TEnvVar h("HOME", home.Path);
  TEnvVar c("XDG_CONFIG_HOME", home.Path + "/cfg");
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Personal), "");
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Desktop), "");
  ASSERT_EQ(mkdir((home.Path + "/Desktop").c_str(), 0700), 0);
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Desktop), home.Path + "/Desktop");  // the usual default

  ASSERT_EQ(mkdir((home.Path + "/cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home.Path + "/My \"Docs\"").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home.Path + "/Bureau").c_str(), 0700), 0);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next call reads it. The entries cover $HOME, escaped quotes, a trailing slash that is cut off,
  // and a plain absolute path.
  std::ofstream(home.Path + "/cfg/user-dirs.dirs") << "# comment\n"
                                                   << "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n"
                                                   << "XDG_DESKTOP_DIR=\"" << home.Path << "/Bureau\"\n"
                                                   << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Personal), home.Path + "/My \"Docs\"");
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Desktop), home.Path + "/Bureau");

  // Opening the stream again replaces the old entries. A relative path is refused, and an entry
  // for a folder that does not exist gives an empty result, although the default Desktop folder
  // still exists.
  std::ofstream(home.Path + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"relative/docs\"\n"
                                                   << "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n";
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Personal), "");
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Desktop), "");
}

TEST(Utils, RemovableDevicesFromMountinfoAndSysfs) {
  TTestFolder sys;
  const std::string& s = sys.Path;
  // Parents come before children, as mkdir makes one level at a time. The tree imitates sysfs: a
  // partition has no "removable" file of its own, so for sdb1 the answer is in sdb, one folder up,
  // while sdc is a whole disk and holds its own.
  for (const char* d : {"/devices", "/devices/sdb", "/devices/sdb/sdb1", "/devices/sda", "/devices/sda/sda1",
                        "/devices/sdc", "/block"})
    ASSERT_EQ(mkdir((s + d).c_str(), 0700), 0);
  std::ofstream(s + "/devices/sdb/removable") << "1\n";
  std::ofstream(s + "/devices/sdb/sdb1/partition") << "1\n";
  std::ofstream(s + "/devices/sda/removable") << "0\n";
  std::ofstream(s + "/devices/sda/sda1/partition") << "1\n";
  std::ofstream(s + "/devices/sdc/removable") << "1\n";
  ASSERT_EQ(symlink("../devices/sdb/sdb1", (s + "/block/8:17").c_str()), 0);
  ASSERT_EQ(symlink("../devices/sda/sda1", (s + "/block/8:1").c_str()), 0);
  ASSERT_EQ(symlink("../devices/sdc", (s + "/block/8:32").c_str()), 0);
  // The fields before the " - " vary in number: none for 8:32, one for 8:1 and two for 8:17. The
  // file system type therefore has to be found from the separator.
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/u/STICK rw,nosuid shared:50 master:3 - vfat /dev/sdb1 rw,uid=1000\n"
      "41 22 8:32 / /media/u/DISK rw - exfat /dev/sdc rw\n"
      "42 22 11:0 / /media/u/CD ro - iso9660 /dev/sr0 ro\n"
      "43 22 0:50 / /tmp rw - tmpfs tmpfs rw\n";
  const std::string block = s + "/block";
  // 11:0 has no entry under the block folder and still counts as removable, through its iso9660
  // mount of /dev/sr0. 8:48 appears in neither source.
  struct Case {
    unsigned major, minor;
    bool removable;
  } cases[] = {{8, 1, false}, {8, 17, true}, {8, 32, true}, {11, 0, true}, {0, 50, false}, {8, 48, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsRemovableDevice(c.major, c.minor, mountinfo, block), c.removable) << c.major << ":" << c.minor;
  EXPECT_FALSE(IsRemovableDevice(8, 17, "", block));  // not mounted
  EXPECT_FALSE(IsRemovableDrive(""));
}

}  // namespace qm
