// quillmar --stats FILE...: the statistics of each document, one "name: value" line each, without a
// window; and the text of the statistics message.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qm {

class TDocument;
struct TDocStatistics;

// Whether the arguments (argv[1..]) ask for statistics: "--stats" before any "--".
bool IsStatsCommand(const std::vector<std::string>& args);
// Opens each file through the normal open routine, builds all its pages and prints
//   file: NAME
//   pages: N ... pictures: N
// to out; errors go to err. 0 when every file could be read, 1 when one could not, 2 for a bad
// command line.
int RunStats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Entry point for main(), before any window system is touched: handled is false (and 0 returned)
// when the command line does not ask for statistics.
int RunStatsCommand(int argc, char** argv, bool& handled);

// The "name: value" lines of a statistics record.
std::string StatisticsLines(const TDocStatistics& st);
// The statistics message (message 6480) with its counts grouped by thousands.
std::string StatisticsMessage(const TDocStatistics& st);

}  // namespace qm
