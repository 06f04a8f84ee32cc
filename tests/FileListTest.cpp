/*
 * Checks a most-recent-first list of paths: loading and saving it under lettered keys, moving and
 * trimming entries, and dropping paths that no longer exist. A map-backed store stands in for the
 * settings, so a test can plant exact values and compare everything that was saved. The cleanup
 * test works on a real temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/Errors.h"
#include "app/FileList.h"
#include "app/SettingsStorage.h"

namespace qm {

namespace {

// An in-memory store of one key.
class TMemoryStorage : public TSettingsStorage {
public:
  // There is one flat set of values, so each key opens successfully and leads to the same map.
  bool OpenKey(const std::string&) override { return true; }
  bool ReadBool(const std::string& name, bool def) override {
    return Values.count(name) ? Values[name] == "1" : def;
  }
  int32_t ReadInteger(const std::string& name, int32_t min, int32_t def, int32_t max) override {
    // The default is returned as it is, without clamping; only a stored number is forced into the
    // range.
    if (!Values.count(name)) return def;
    return std::clamp(static_cast<int32_t>(std::stol(Values[name])), min, max);
  }
  std::string ReadString(const std::string& name, const std::string& def) override {
    return Values.count(name) ? Values[name] : def;
  }
  void WriteBool(const std::string& name, bool value) override { Values[name] = value ? "1" : "0"; }
  void WriteInteger(const std::string& name, int32_t value) override { Values[name] = std::to_string(value); }
  void WriteString(const std::string& name, const std::string& value) override { Values[name] = value; }

  std::map<std::string, std::string> Values;
};

std::vector<std::string> V(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

}  // namespace

TEST(FileList, LoadsAndSavesLetteredValues) {
  TMemoryStorage store;
  // Count covers the letters A to D, so one gap lies inside the range and one value lies past it.
  store.Values = {{"Count", "4"}, {"A", "/a"}, {"B", ""}, {"C", "/c"}, {"D", "/d"}, {"E", "/beyond"}};
  TFileList list(TFileListKind::Files);
  // The entry added here must vanish, which shows that loading replaces the list instead of adding
  // to it.
  list.Add("/stale", 10);
  list.LoadFromStore(store);
  EXPECT_EQ(list.Strings(), V({"/a", "/c", "/d"}));  // empty B skipped, E beyond Count

  TMemoryStorage out;
  list.SaveToStore(out);
  // Saving closes the gap: three entries get the letters A to C in a row, and Count is 3, not the
  // 4 that was loaded.
  EXPECT_EQ(out.Values, (std::map<std::string, std::string>{{"Count", "3"}, {"A", "/a"}, {"B", "/c"}, {"C", "/d"}}));

  // Count is clamped to 30: the letters run from "A" to "^".
  TMemoryStorage many;
  many.Values["Count"] = "99";
  // Forty values are planted, so it is the limit that stops the load at 30 and not a lack of data.
  for (int i = 0; i < 40; ++i) many.Values[std::string(1, static_cast<char>('A' + i))] = "/f" + std::to_string(i);
  list.LoadFromStore(many);
  EXPECT_EQ(list.Count(), 30);
  EXPECT_EQ(list.Get(29), "/f29");
}

TEST(FileList, AddMovesToFrontAndKeepsTheLimit) {
  TFileList list(TFileListKind::Files);
  for (const char* p : {"/1", "/2", "/3"}) list.Add(p, 3);
  EXPECT_EQ(list.Strings(), V({"/3", "/2", "/1"}));
  list.Add("/1", 3);  // present: moved to the front
  EXPECT_EQ(list.Strings(), V({"/1", "/3", "/2"}));
  list.Add("/4", 3);  // absent: trimmed to 2, then inserted
  EXPECT_EQ(list.Strings(), V({"/4", "/1", "/3"}));
  list.Add("/A", 3);  // exact match only
  EXPECT_EQ(list.Strings(), V({"/A", "/4", "/1"}));

  list.Add("/4", 0);  // DocsToKeep 0 only removes
  EXPECT_EQ(list.Strings(), V({"/A", "/1"}));
  list.Trim(1);
  EXPECT_EQ(list.Strings(), V({"/A"}));
  // A negative limit empties the list just as zero would, and must not be taken for a huge
  // unsigned size.
  list.Trim(-1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.Get(0), EQuillmar);
}

TEST(FileList, RemoveObsoleteDropsWhatIsGone) {
  // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char root[] = "/tmp/qmfilelist-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const std::string dir = root;
  std::ofstream(dir + "/doc.rtf") << "x";
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);

  TFileList files(TFileListKind::Files);
  // A files list keeps regular files only: the missing path and the existing folder both go.
  for (const std::string& p : {dir + "/gone.rtf", dir + "/sub", dir + "/doc.rtf"}) files.Add(p, 10);
  files.RemoveObsolete();
  EXPECT_EQ(files.Strings(), std::vector<std::string>{dir + "/doc.rtf"});

  TFileList folders(TFileListKind::Folders);
  // Each Add puts its path in front, so dir, added last, is expected first after the missing path
  // and the plain file are gone.
  for (const std::string& p : {dir + "/gone", dir + "/doc.rtf", dir + "/sub", dir}) folders.Add(p, 10);
  folders.RemoveObsolete();
  EXPECT_EQ(folders.Strings(), (std::vector<std::string>{dir, dir + "/sub"}));

  // Testing folders must not leave the process in another working directory, as probing them by
  // changing into them would.
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  EXPECT_STREQ(before, after);
  std::filesystem::remove_all(dir);
}

}  // namespace qm
