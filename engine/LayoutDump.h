// A text dump of a document's layout, one line per laid-out line, for golden-file tests:
//   paragraph line firstPos count left right height top page
// (left and right: x of the line's first and last edge in precise units; height and top in
// layout pixels; page index). Builds every page first.
#pragma once

#include <string>

namespace qm {

class TDocument;

std::string DumpLayout(TDocument& doc);

}  // namespace qm
