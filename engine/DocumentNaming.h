// Names for new documents and titles made from a document's text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qm {

class TDocument;

// True when an open document already uses the full file name.
using TNameInUse = std::function<bool(const std::string& fileName)>;

// folder + "Doc" + two-digit counter + "." + extension. `counter` is the next number to try
// (1..99, wrapping to 1) and advances on every attempt; names in use are skipped. An empty
// folder means the current directory. Raises when all 99 names are in use.
std::string NewDocumentName(const std::string& folder, int32_t& counter, const std::string& extension,
                            const TNameInUse& inUse);

// The start of the first paragraph that yields text: up to the first sentence end, at most 100
// characters, characters unsafe in file names blanked, spaces trimmed, with the extension of
// `defaultName`. With keepAll: the whole paragraph with only control characters blanked and no
// extension. `defaultName` when no paragraph yields anything.
std::string TitleFromText(const TDocument& doc, const std::string& defaultName, bool keepAll);

// The extension of a file name with its dot ("" when there is none), and a name with its
// extension replaced (or added).
std::string ExtractFileExt(const std::string& name);
std::string ChangeFileExt(const std::string& name, const std::string& ext);

}  // namespace qm
