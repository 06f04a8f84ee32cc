/*
 * Checks that the embedded message table holds exactly the expected set of ids, that selected
 * texts match word for word, and that an unknown id raises an exception with a fixed message. The
 * expected ids are kept as a compact text list, which ExpandIds turns into numbers before each is
 * looked up in the shared string manager. The indexed text tables are loaded by name and only
 * checked for having entries.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {
namespace {

// Every id the program's message table must hold ("a-b" is a run of consecutive ids).
const char kAllIds[] =
    "100, 125, 140, 160-161, 200, 210, 220, 230, 240, 243, 250-252, 260-262, 280, 285, 290, 300, 310, 320, "
    "340, 350, 355, 360-370, 380-382, 400-401, 420-421, 430, 440, 450, 460, 480, 490, 500, 520, 540, "
    "560, 580, 600, 620, 640, 660, 700, 710, 720, 725, 740, 760, 780, 800, 820, 840, 860, 880, 900, "
    "920, 940, 960, 980, 985, 1001-1005, 1020, 1040, 1060, 1080, 1100, 1120, 1140, 1160, 1180, 1200, "
    "1220, 1240, 1260, 1265, 1280-1281, 1300, 1320, 1340-1341, 1380, 1400, 1420-1425, 2000, 2020, 2040, "
    "2060, 2080, 2100, 2160, 2180, 2200, 2240, 2280, 2300, 2320, 2340, 2380, 2400, 2420, 2440, 2460, "
    "2480, 2500, 2520, 2540, 2560, 2580, 2600, 2620, 2640, 2660, 2680, 2685, 2700, 2720, 2740, "
    "2750-2751, 2760, 2780, 2800, 2820-2824, 2840, 2860, 2900-2904, 2920, 2940, 2960, 2980, 3000, "
    "3020, 3025, 3040, 3060-3076, 3100, 3120-3136, 3200-3227, 3300, 3320, 3340-3344, 3400, 3420, "
    "3440, 3460, 3480, 3500, 3520-3527, 3540, 3560, 3580, 3600, 3620-3653, 3700, 3720, 3740, 3760, "
    "3780, 3800, 3820, 3840, 3860, 3880, 3900, 3920, 3940, 3960, 3980, 4000, 4020, 4040, 4050, 4055, "
    "4060, 4080, 4100, 4120, 4140, 4160, 4180, 4200, 4220, 4240, 4260, 4265, 4270, 4275, 4280-4287, "
    "4300, 4320, 4340, 4360, 4370, 4380, 4390, 5000, 5020, 5070, 5080, 5090, 5100, 5120, 5140, 5160, "
    "5180, 5200, 5220, 5240, 5260, 5280, 5300, 5320, 5340, 5360, 5380, 5400, 5420, 5440, 5460, 5500, "
    "5520, 5540, 5580, 5600, 5620, 5640, 5660, 5680, 5700, 5720, 5740, 5760, 5780, 5800, 5820, 5840, "
    "5860, 5880, 6000, 6020, 6040, 6060, 6080, 6100, 6120, 6140, 6160, 6180, 6200, 6220, 6240, 6260, "
    "6280, 6300, 6320, 6340, 6360, 6380, 6400, 6420, 6440, 6460, 6480, 6500-6514, 6600-6616, 6700, "
    "6800-6805, 6850, 6900, 6920, 6940, 6960, 6980, 7000, 7020, 7040, 7060, 7080, 7100, 7120, 7140, "
    "7160, 7180, 7200, 7220, 7240, 7260, 7281-7373, 7400, 7420, 7440, 7460, 7480-7486, 7500-7503, "
    "7520, 7540, 7600, 7620, 7640, 7660, 7680, 7700, 7720, 7740, 7760, 7780, 7800, 7820, 7840, 7860, "
    "7880, 7900, 7920, 7940, 48000, 48020, 50000 ";

// Splits the list at commas and expands runs: "160-161" yields 160 and 161, a single number yields
// itself. The result keeps the order of the list and does not remove duplicates.
std::vector<int> ExpandIds(const std::string& list) {
  std::vector<int> ids;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t dash = item.find('-');
    // Without a dash the position is npos, so substr returns the whole item. std::stoi skips the
    // blank after each comma and stops at the trailing blank of the last item, so no trimming is
    // needed.
    const int first = std::stoi(item.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int id = first; id <= last; ++id) ids.push_back(id);
  }
  return ids;
}

TEST(MessageTable, HoldsExactlyTheProgramsIds) {
  const std::vector<int> ids = ExpandIds(kAllIds);
  // Guards the list itself: a slip while editing it shows up here before the table is compared
  // with it.
  ASSERT_EQ(ids.size(), 598u);  // the design's 593, 1265 (the data-loss notice on opening), 251 (a
  // failure with the system's reason), 252 (a file changed while read), 261-262 (encrypted inputs)
  TAnsiStrResManager& m = AnsiStrResManager();
  // Finding each listed id proves that none is absent, and the equal count below then rules out
  // extra ones. Together they prove an exact match only while the list names no id twice, since a
  // repeated id would raise the size of the list and not that of the table.
  for (int id : ids) EXPECT_TRUE(m.HasResString(id)) << "missing message " << id;
  EXPECT_EQ(m.Count(), ids.size());
}

TEST(MessageTable, QuotedTextsAndMissingId) {
  struct Case {
    // Msg returns the stored text as it is, with placeholders such as %s and the || break markers
    // untouched. Id 160 has an empty text but is still a valid entry, unlike an id that the table
    // does not hold.
    int id;
    const char* text;
  } cases[] = {
      {100, "Quillmar 1.0"},
      {125, "%s - <%s>"},
      {160, ""},
      {200, "Out Of Memory"},
      {210, "Cannot open file \"%s\""},
      {430, "Exception:||%s"},
      {820, "Error saving options"},
      {1200, "Page %d (%d)"},
      {1220, "At %f%s  Line %d  Col %d"},
      {1420, "Newly created document"},
      {2800, "Unknown command"},
      {3520, "Quillmar Document"},
      {3527, "Quillmar Sound Settings"},
      {3580, "Are you sure you want Quillmar to be your default application for files with the \"%s\" extension?"},
      {3620, "12240;15840;1;Letter, 8 1/2- by 11-inches"},
      {3653, "-1;-1;0;custom"},
      {50000, "Version: %s"},
  };
  for (const Case& c : cases) EXPECT_EQ(Msg(c.id), c.text) << "message " << c.id;
  // FormatMsg looks up the same text and replaces the %s with its argument.
  EXPECT_EQ(FormatMsg(210, "/home/a/b.rtf"), "Cannot open file \"/home/a/b.rtf\"");
  try {
    Msg(1);
    // Reached only when Msg returned normally. An exception of another type would pass the handler
    // below and be reported by the test framework as a failure.
    FAIL() << "no exception";
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(), "Resource string with ID = 1 absents in ANSI string tables - "
                           "TAnsiStrResManager.GetResStringByID");
  }
}

TEST(MessageTable, IndexedTablesAreEmbedded) {
  // An index table that was not embedded or did not parse would have no entries. The name is
  // printed to tell which of the three it was.
  for (const char* name : {"COMMANDHINTS", "EVENTNAMES", "HELPINDEXTABLE"})
    EXPECT_GT(TIndexedTextTable::FromResource(name).Count(), 0) << name;
}

}  // namespace
}  // namespace qm
