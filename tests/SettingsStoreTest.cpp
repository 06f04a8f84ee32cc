/*
 * Exercises three settings stores, a registry-style file, an ini file and one that keeps nothing,
 * through the same calls: open a key, then read or write named values under it. Written values are
 * buffered in the object and go to disk on Flush or at destruction; the registry store merges them
 * with what the file holds by then. Tests write with one object and read back with another, or
 * feed raw text to LoadFromText. Child processes are used to make writes fail half-way and to let
 * two savers compete for one file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/TestSupport.h"
#include "app/CarefullIniFile.h"
#include "app/CarefullRegistry.h"
#include "app/EmptyStorage.h"

namespace qm {
namespace {

using namespace qm::test;

namespace fs = std::filesystem;

// Sorted because directory order is unspecified. Comparing the complete list also reveals a
// temporary file left behind.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kKey = "\\Software\\Corvendale\\Quillmar.1_x\\General";

// Zero is left out; the other 255 values include the quote, the backslash and line breaks, which a
// line-based file has to escape.
std::string AllBytes() {
  std::string s;
  for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// ---- registry file ----

TEST(SettingsRegistryTest, ValuesSurviveFlushAndReopen) {
  TTestFolder tmp;
  const std::string file = tmp / "sub/Quillmar.reg";
  {
    TCarefullRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey));
    reg.WriteInteger("Min", INT_MIN);
    reg.WriteInteger("Max", INT_MAX);
    reg.WriteInteger("Minus", -5);
    reg.WriteBool("Flag", true);
    reg.WriteString("Bytes", AllBytes());
    reg.WriteString("Empty", "");
    // The trailing backslash is not part of the key: the same key is opened without it below.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Other\\"));
    reg.WriteString("Quote\"Name\\", "\"x\\y\"");
    EXPECT_TRUE(reg.Flush());
    EXPECT_FALSE(reg.HasChanges());
  }
  struct stat st {};
  ASSERT_EQ(stat((tmp / "sub").c_str(), &st), 0);
  // The folder did not exist, so Flush created it, and both folder and file are open to their
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TCarefullRegistry reg(file);
  reg.OpenKey("software\\corvendale\\QUILLMAR.1_X\\general");  // keys and names ignore case
  EXPECT_EQ(reg.ReadInteger("min", INT_MIN, 0, INT_MAX), INT_MIN);
  EXPECT_EQ(reg.ReadInteger("MAX", INT_MIN, 0, INT_MAX), INT_MAX);
  EXPECT_EQ(reg.ReadInteger("Minus", INT_MIN, 0, INT_MAX), -5);
  // The arguments after the name are minimum, default and maximum. A stored -5 is clamped to the
  // minimum 0; the default 7 is for values that are missing or unreadable.
  EXPECT_EQ(reg.ReadInteger("Minus", 0, 7, 10), 0);
  EXPECT_TRUE(reg.ReadBool("Flag", false));
  EXPECT_EQ(reg.ReadString("Bytes", ""), AllBytes());
  EXPECT_EQ(reg.ReadString("Empty", "def"), "");
  EXPECT_EQ(reg.ReadString("Missing", "def"), "def");
  reg.OpenKey("\\Software\\Other");
  EXPECT_EQ(reg.ReadString("quote\"name\\", ""), "\"x\\y\"");
  // The text form is canonical: parsing and writing it again gives the same bytes.
  TCarefullRegistry again(tmp / "none.reg");
  again.LoadFromText(ReadAll(file));
  EXPECT_EQ(again.SaveToText(), ReadAll(file));
}

TEST(SettingsRegistryTest, FileFormatLooksLikeARegistryExport) {
  // /dev/null is not a folder, so this path can be neither read nor created, and the flush at
  // destruction leaves nothing on disk.
  TCarefullRegistry reg("/dev/null/x.reg");
  reg.OpenKey(kKey);
  reg.WriteInteger("DocsToKeep", 10);
  reg.WriteString("Text", "a\\b\"c\nd\xE9");
  // Integers are eight hex digits, so 10 becomes 0000000a. The line break becomes \x0a with
  // exactly two digits, so the "d" after it is plain text even though it is a hex digit. High
  // bytes are written raw.
  EXPECT_EQ(reg.SaveToText(),
            "; Quillmar settings\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\General]\n"
            "\"DocsToKeep\"=dword:0000000a\n"
            "\"Text\"=\"a\\\\b\\\"c\\x0ad\xE9\"\n");
  reg.LoadFromText("");  // buffered changes stay
  EXPECT_EQ(reg.ReadInteger("DocsToKeep", 0, 0, 30), 10);
}

TEST(SettingsRegistryTest, DamagedFileReadsAsDefaultsOrClamped) {
  // Ends in a line break, which the CRLF case cuts off again to put a blank and a carriage return
  // in its place.
  const std::string kHead = "[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\General]\n";
  // A line that does not parse counts as absent and gives the default 7, while a valid number out
  // of range is clamped: 0x63 is 99 and gives 30, fffffffb is -5 and gives 0. Digits are limited
  // by value, not by count, so leading zeros are fine but 100000000 exceeds 32 bits. After a
  // damaged section heading, lines belong to no section rather than to the one before.
  struct Case {
    const char* what;
    std::string text;
    int32_t expected;  // ReadInteger("V", 0, 7, 30)
  } cases[] = {
      {"valid", kHead + "\"V\"=dword:00000014\n", 20},
      {"above range", kHead + "\"V\"=dword:00000063\n", 30},
      {"negative", kHead + "\"V\"=dword:fffffffb\n", 0},
      {"largest dword", kHead + "\"V\"=dword:7fffffff\n", 30},
      {"nine digits", kHead + "\"V\"=dword:100000000\n", 7},
      {"huge", kHead + "\"V\"=dword:ffffffffffffffffffffffffffffff\n", 7},
      {"leading zeros", kHead + "\"V\"=dword:0000000000000000000005\n", 5},
      {"string type", kHead + "\"V\"=\"12\"\n", 7},
      {"no digits", kHead + "\"V\"=dword:\n", 7},
      {"trailing junk", kHead + "\"V\"=dword:5 x\n", 7},
      {"decimal", kHead + "\"V\"=5\n", 7},
      {"unterminated name", kHead + "\"V=dword:00000005\n", 7},
      {"no section", "\"V\"=dword:00000005\n", 7},
      {"damaged section", kHead + "[HKEY_CURRENT_USER\\Other\n\"V\"=dword:00000005\n", 7},
      {"truncated", kHead + "\"V\"=dword:0000000", 0},
      {"crlf and blanks", "  " + kHead.substr(0, kHead.size() - 1) + " \r\n \"V\" = dword:00000003 \r\n", 3},
      {"later value wins", kHead + "\"V\"=dword:00000001\n\"v\"=dword:00000002\n", 2},
      {"sections merge", kHead + "\"V\"=dword:00000001\n[HKEY_CURRENT_USER\\x]\n" + kHead + "\"W\"=dword:1\n", 1},
      {"binary garbage", std::string("\0\xff\x01[\n\"\\", 5) + "\n" + kHead + "\"V\"=dword:9\n\xff\xfe\"", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCarefullRegistry reg("/dev/null/x.reg");
    reg.LoadFromText(c.text);
    reg.OpenKey(kKey);
    EXPECT_EQ(reg.ReadInteger("V", 0, 7, 30), c.expected);
  }

  // The value is the raw text after the equals sign, quotes included. One bad escape discards the
  // whole string instead of keeping the readable part.
  struct StringCase {
    const char* what;
    std::string value;
    std::string expected;  // ReadString("S", "def")
  } strings[] = {
      {"escapes", "\"a\\\\b\\\"c\\x41\\x0a\"", "a\\b\"cA\n"},
      {"unknown escape", "\"a\\qb\"", "def"},
      {"short hex escape", "\"a\\x4\"", "def"},
      {"unterminated", "\"abc", "def"},
      {"dword type", "dword:00000001", "def"},
      {"raw high bytes", "\"\xC0\xFF\x80\"", "\xC0\xFF\x80"},
  };
  for (const StringCase& c : strings) {
    SCOPED_TRACE(c.what);
    TCarefullRegistry reg("/dev/null/x.reg");
    reg.LoadFromText(kHead + "\"S\"=" + c.value + "\n");
    reg.OpenKey(kKey);
    EXPECT_EQ(reg.ReadString("S", "def"), c.expected);
    // Quoted values alone are checked as booleans, so the dword case is skipped.
    if (c.value.front() == '"') {
      EXPECT_FALSE(reg.ReadBool("S", false));  // a string is no boolean
    }
  }
}

TEST(SettingsRegistryTest, InvalidKeysAndOversizedValuesAreNotWritten) {
  TCarefullRegistry reg("/dev/null/x.reg");
  // A line break in a key would split its section heading. After the failed call no key is open,
  // so the write below is dropped and the read gives its default.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Bad\nKey"));
  reg.WriteInteger("V", 1);
  EXPECT_FALSE(reg.HasChanges());
  EXPECT_EQ(reg.ReadInteger("V", 0, 7, 30), 7);
  EXPECT_FALSE(reg.OpenKey(std::string(TCarefullRegistry::MaxKeySize + 1, 'k')));
  ASSERT_TRUE(reg.OpenKey(kKey));
  // WriteString returns nothing, so a refused value shows up just in HasChanges staying false.
  reg.WriteString("Big", std::string(TCarefullRegistry::MaxStringSize + 1, 'x'));
  reg.WriteString("", "no name");
  EXPECT_FALSE(reg.HasChanges());
}

TEST(SettingsRegistryTest, FlushMergesWithChangesSavedMeanwhile) {
  TTestFolder tmp;
  const std::string file = tmp / "Quillmar.reg";
  // Both objects exist before either one flushes. The second Flush therefore has to reread the
  // file and lay its own changes over it; writing out its own view alone would lose "A". For
  // "Both" the later flush wins.
  TCarefullRegistry first(file), second(file);
  first.OpenKey(kKey);
  second.OpenKey(kKey);
  first.WriteInteger("A", 1);
  first.WriteInteger("Both", 1);
  second.WriteInteger("B", 2);
  second.WriteInteger("Both", 2);
  EXPECT_TRUE(first.Flush());
  EXPECT_TRUE(second.Flush());
  TCarefullRegistry reg(file);
  reg.OpenKey(kKey);
  EXPECT_EQ(reg.ReadInteger("A", 0, 0, 9), 1);
  EXPECT_EQ(reg.ReadInteger("B", 0, 0, 9), 2);
  EXPECT_EQ(reg.ReadInteger("Both", 0, 0, 9), 2);
  // The lock file stays after saving, but no temporary file does.
  EXPECT_EQ(FilesIn(tmp.Path), (std::vector<std::string>{"Quillmar.reg", "Quillmar.reg.lock"}));
}

TEST(SettingsRegistryTest, DestructorFlushes) {
  TTestFolder tmp;
  {
    TCarefullRegistry reg(tmp / "Quillmar.reg");
    reg.OpenKey(kKey);
    // No Flush follows, so the end of the scope is what saves the value.
    reg.WriteString("S", "kept");
  }
  TCarefullRegistry reg(tmp / "Quillmar.reg");
  reg.OpenKey(kKey);
  EXPECT_EQ(reg.ReadString("S", ""), "kept");
}

TEST(SettingsRegistryTest, FailedFlushReportsAndKeepsEverything) {
  TTestFolder tmp;
  // Target is a folder: nothing can replace it.
  fs::create_directory(tmp / "folder.reg");
  {
    TCarefullRegistry reg(tmp / "folder.reg");
    reg.OpenKey(kKey);
    reg.WriteInteger("V", 1);
    EXPECT_FALSE(reg.Flush());
    // Changes stay pending after a failure, so a later Flush can try again.
    EXPECT_TRUE(reg.HasChanges());
  }
  EXPECT_TRUE(fs::is_directory(tmp / "folder.reg"));
  // The folder cannot be created: its parent is a file.
  WriteAll(tmp / "plain", "x");
  {
    // "plain" is a file, so no folder can be made below it.
    TCarefullRegistry reg(tmp / "plain/sub/Quillmar.reg");
    reg.OpenKey(kKey);
    reg.WriteInteger("V", 1);
    EXPECT_FALSE(reg.Flush());
  }
  EXPECT_EQ(ReadAll(tmp / "plain"), "x");
  EXPECT_EQ(FilesIn(tmp.Path), (std::vector<std::string>{"folder.reg", "folder.reg.lock", "plain"}));
}

TEST(SettingsRegistryTest, FailedWriteLeavesOldFileByteForByte) {
  TTestFolder tmp;
  const std::string file = tmp / "Quillmar.reg";
  // The comment line and the missing blank line differ from what SaveToText produces, so any
  // rewrite would show in the byte comparison, even one with the same values.
  const std::string old = "; hand-made\n[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\General]\n"
                          "\"Old\"=dword:00000001\n\"Pad\"=\"" + std::string(300, 'p') + "\"\n";
  WriteAll(file, old);
  // The size limit holds for the whole process, so it is set in a child and the test program keeps
  // its own.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A file size limit makes writing the new file fail half-way.
    signal(SIGXFSZ, SIG_IGN);
    // 400 bytes cannot hold the 1000-character value, so the write breaks off part-way.
    rlimit limit{400, 400};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool flushed = true;
    {
      TCarefullRegistry reg(file);
      reg.OpenKey(kKey);
      reg.WriteString("New", std::string(1000, 'n'));
      flushed = reg.Flush();
    }
    // _exit leaves out the parent's exit handlers and the clean-up of the test folder. Status 0
    // means Flush failed, as it should here.
    _exit(flushed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "Flush reported success";
  EXPECT_EQ(ReadAll(file), old);
  EXPECT_EQ(FilesIn(tmp.Path), (std::vector<std::string>{"Quillmar.reg", "Quillmar.reg.lock"}));
}

TEST(SettingsRegistryTest, ReadOnlyFileIsLeftAsItIs) {
  TTestFolder tmp;
  const std::string file = tmp / "Quillmar.reg";
  const std::string old = "[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\General]\n\"Old\"=dword:00000001\n";
  WriteAll(file, old);
  // Replacing a file by renaming needs write access to the folder, not to the file, so the mode
  // alone would not stop such a save. Reading must still work.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  {
    TCarefullRegistry reg(file);
    reg.OpenKey(kKey);
    EXPECT_EQ(reg.ReadInteger("Old", 0, 0, 9), 1);
    reg.WriteInteger("Old", 5);
    EXPECT_FALSE(reg.Flush());
  }
  EXPECT_EQ(ReadAll(file), old);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(SettingsRegistryTest, TwoProcessesSavingAtOnceLeaveAValidFile) {
  TTestFolder tmp;
  const std::string file = tmp / "Quillmar.reg";
  constexpr int kRounds = 50, kShared = 8;
  pid_t pids[2];
  for (int side = 0; side < 2; ++side) {
    pids[side] = fork();
    ASSERT_GE(pids[side], 0);
    if (pids[side] == 0) {
      bool ok = true;
      for (int round = 0; round < kRounds; ++round) {
        // A new object per round starts from the file as the other process may have just left it.
        TCarefullRegistry reg(file);
        reg.OpenKey(kKey);
        for (int v = 0; v < kShared; ++v) {
          // The thousands name the writer: side 0 stores 1000 to 1049, side 1 stores 2000 to 2049.
          // Both sides write the same names, so either one may win.
          reg.WriteInteger("Shared" + std::to_string(v), (side + 1) * 1000 + round);
          reg.WriteString("Text" + std::to_string(v), std::string(500, static_cast<char>('a' + side)));
        }
        // This name is unique to one side and round, so nothing overwrites it later. All 100 such
        // values must survive, which fails if any flush drops what the other process saved.
        reg.WriteInteger("Own" + std::to_string(side) + "_" + std::to_string(round), round);
        ok = reg.Flush() && ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  // Both children must have ended before the file is read.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = ReadAll(file);
  TCarefullRegistry reg(tmp / "other.reg");
  reg.LoadFromText(text);
  EXPECT_EQ(reg.SaveToText(), text);  // every line parsed
  reg.OpenKey(kKey);
  for (int v = 0; v < kShared; ++v) {
    // The default -1 divides to 0, so a missing value fails the check below.
    int32_t shared = reg.ReadInteger("Shared" + std::to_string(v), INT_MIN, -1, INT_MAX);
    EXPECT_TRUE(shared / 1000 == 1 || shared / 1000 == 2) << shared;
    std::string s = reg.ReadString("Text" + std::to_string(v), "");
    // A string with both letters in it would mean that two writes got mixed.
    EXPECT_TRUE(s == std::string(500, 'a') || s == std::string(500, 'b'));
  }
  for (int side = 0; side < 2; ++side)
    for (int round = 0; round < kRounds; ++round)
      EXPECT_EQ(reg.ReadInteger("Own" + std::to_string(side) + "_" + std::to_string(round), 0, -1, 99), round);
}

// ---- ini file ----

TEST(SettingsIniTest, ReaderIsTolerant) {
  TCarefullIniFile ini("/dev/null/x.ini", TCarefullIniFile::TMode::Read);
  // Covers a byte order mark, mixed line ends, blanks around names and values, and lines without
  // an equals sign. The last section repeats the first in another case and continues it, so "Late"
  // is found there. "Orphan" stands before any section and cannot be reached.
  ini.LoadFromText(
      "\xEF\xBB\xBF"
      "Orphan=1\n"
      "[\\Software\\Corvendale\\Quillmar.1_x\\General]\r\n"
      "; comment=1\n"
      "no equals sign\n"
      "  Int = 12  \r\n"
      "Big=99999999999999999999999\n"
      "Small=-99999999999999999999999\n"
      "Hex=0x1BE\n"
      "Dollar=$ff\n"
      "Junk=12abc\n"
      "Empty=\n"
      "Bool2=2\n"
      "BoolWord=true\n"
      "Quoted=\"  spaced  \"\n"
      "Single='x'\n"
      "Lone=\"x\n"
      "Bytes=\xE9\x80\xFF\n"
      "Eq=a=b\n"
      "Int=99\n"
      "[other]\n"
      "Int=5\n"
      "[\\software\\corvendale\\quillmar.1_x\\general]\n"
      "Late=7\n");
  ini.OpenKey(kKey);
  EXPECT_EQ(ini.ReadInteger("int", 0, 0, 100), 12);  // first value counts
  // Numbers too long for an integer are clamped to the range here, whereas the registry file
  // treats them as unreadable.
  EXPECT_EQ(ini.ReadInteger("Big", 0, 0, 30), 30);
  EXPECT_EQ(ini.ReadInteger("Big", INT_MIN, 0, INT_MAX), INT_MAX);
  EXPECT_EQ(ini.ReadInteger("Small", INT_MIN, 0, INT_MAX), INT_MIN);
  // Two hex prefixes are accepted: 0x1BE is 256 + 176 + 14 = 446, and $ff is 255.
  EXPECT_EQ(ini.ReadInteger("Hex", 0, 0, 65535), 446);
  EXPECT_EQ(ini.ReadInteger("Dollar", 0, 0, 65535), 255);
  // Text after the digits spoils the number as a whole: the result is the default 3, not 12.
  EXPECT_EQ(ini.ReadInteger("Junk", 0, 3, 100), 3);
  EXPECT_EQ(ini.ReadInteger("Empty", 0, 3, 100), 3);
  EXPECT_EQ(ini.ReadString("Empty", "def"), "");
  // Nonzero numbers count as true, but a word is not a number and gives the default.
  EXPECT_TRUE(ini.ReadBool("Bool2", false));
  EXPECT_FALSE(ini.ReadBool("BoolWord", false));
  // One matching pair of quotes is removed and the blanks inside are kept. A single quote mark
  // without its partner remains part of the value.
  EXPECT_EQ(ini.ReadString("Quoted", ""), "  spaced  ");
  EXPECT_EQ(ini.ReadString("Single", ""), "x");
  EXPECT_EQ(ini.ReadString("Lone", ""), "\"x");
  EXPECT_EQ(ini.ReadString("Bytes", ""), "\xE9\x80\xFF");
  EXPECT_EQ(ini.ReadString("Eq", ""), "a=b");
  EXPECT_EQ(ini.ReadInteger("Late", 0, 0, 9), 7);
  EXPECT_EQ(ini.ReadInteger("Orphan", 0, 0, 9), 0);
  ini.OpenKey("Other");
  EXPECT_EQ(ini.ReadInteger("Int", 0, 0, 9), 5);
}

TEST(SettingsIniTest, WriterBuildsTheLinesAndReadsBack) {
  TTestFolder tmp;
  const std::string file = tmp / "cfg/Quillmar.ini";
  {
    TCarefullIniFile ini(file, TCarefullIniFile::TMode::Write);
    ini.OpenKey("\\A");
    ini.WriteBool("On", true);
    ini.WriteBool("Off", false);
    ini.WriteInteger("Neg", -12);
    ini.WriteString("Plain", "C:\\x y");
    // Values are trimmed on reading, so a leading blank needs quotes around it. A value that is
    // itself quoted gets a second pair, since the reader strips one.
    ini.WriteString("Spaced", " lead");
    ini.WriteString("Quoted", "\"q\"");
    ini.WriteString("Break", "two\nlines");  // cannot stand in a line
    // The reader splits at the first equals sign, so this name could not be read back and the
    // value is left out.
    ini.WriteString("Bad=Name", "x");
    // A closing bracket would end the section heading early. With the key refused, "Lost" is
    // dropped and does not end up under \A.
    EXPECT_FALSE(ini.OpenKey("\\B]"));
    ini.WriteString("Lost", "x");
    ini.OpenKey("\\C");
    ini.WriteString("High", "\xE9\xFF");
    EXPECT_EQ(ini.Text(),
              "[\\A]\nOn=1\nOff=0\nNeg=-12\nPlain=C:\\x y\nSpaced=\" lead\"\nQuoted=\"\"q\"\"\n"
              "\n[\\C]\nHigh=\xE9\xFF\n");
  }
  TCarefullIniFile ini(file, TCarefullIniFile::TMode::Read);
  ini.OpenKey("\\A");
  EXPECT_TRUE(ini.ReadBool("On", false));
  EXPECT_FALSE(ini.ReadBool("Off", true));
  EXPECT_EQ(ini.ReadInteger("Neg", -100, 0, 100), -12);
  EXPECT_EQ(ini.ReadString("Spaced", ""), " lead");
  EXPECT_EQ(ini.ReadString("Quoted", ""), "\"q\"");
  EXPECT_EQ(ini.ReadString("Break", "def"), "def");
  ini.OpenKey("\\C");
  EXPECT_EQ(ini.ReadString("High", ""), "\xE9\xFF");
}

TEST(SettingsIniTest, FailedWriteLeavesOldFileAndIsReported) {
  TTestFolder tmp;
  fs::create_directory(tmp / "folder.ini");
  TCarefullIniFile ini(tmp / "folder.ini", TCarefullIniFile::TMode::Write);
  ini.OpenKey("\\A");
  ini.WriteInteger("V", 1);
  EXPECT_FALSE(ini.Flush());
  EXPECT_TRUE(fs::is_directory(tmp / "folder.ini"));

  const std::string file = tmp / "Quillmar.ini";
  const std::string old = "[\\A]\nV=0\n" + std::string(500, ';') + "\n";
  WriteAll(file, old);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // As in the registry test, the limit is confined to a child and the signal is ignored so that
  // the write returns an error. The value alone is 1000 bytes against a limit of 100.
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    TCarefullIniFile w(file, TCarefullIniFile::TMode::Write);
    w.OpenKey("\\A");
    w.WriteString("V", std::string(1000, 'v'));
    _exit(w.Flush() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(file), old);
}

TEST(SettingsEmptyStorageTest, GivesDefaultsUnclampedAndKeepsNothing) {
  TEmptyStorage store;
  EXPECT_TRUE(store.OpenKey(kKey));
  store.WriteInteger("V", 5);
  // The default 99 comes back although the maximum is 30, and the 5 written before is gone.
  EXPECT_EQ(store.ReadInteger("V", 0, 99, 30), 99);
  EXPECT_TRUE(store.ReadBool("B", true));
  EXPECT_EQ(store.ReadString("S", "d"), "d");
}

}  // namespace
}  // namespace qm
