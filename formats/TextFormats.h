// The plain-text formats in the open/save pipeline: one reader and writer for every text coding.
#pragma once

#include <string_view>

namespace qm {

// Installs the default coding manager when none is installed, then registers the text reader and
// writer for every text format of the installed manager.
void RegisterTextFormatIo();

// The text format of a coding named by its name or a common alias ("cp1251", "koi8-r", "utf-8"...);
// fmtNone when the installed codings hold none of that name.
int TextFormatOfCodingName(std::string_view name);

}  // namespace qm
