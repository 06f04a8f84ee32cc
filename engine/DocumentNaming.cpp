/*
 * Builds file names by plain string work: a numbered name that the caller's check accepts, or a
 * title read from paragraph text. Both public extension functions rest on one search for the last
 * dot, and the title code uses them to carry over the default name's extension. No state is kept
 * here; the next number to try lives with the caller.
 */
#include "engine/DocumentNaming.h"

#include <algorithm>
#include <cstdio>

#include "engine/CharClasses.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "base/Errors.h"
#include "base/Utils.h"
#include "platform/Folders.h"

namespace qm {

namespace {

constexpr int32_t MaxDocNumber = 99;
constexpr size_t MaxTitleLength = 100;

// A dot before the last slash belongs to a folder, not to an extension: in "a.b/readme" the dot is
// at 1 and the slash at 3, so the result is npos.
size_t ExtensionDot(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

}  // namespace

std::string ExtractFileExt(const std::string& name) {
  const size_t dot = ExtensionDot(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  const size_t dot = ExtensionDot(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string NewDocumentName(const std::string& folder, int32_t& counter, const std::string& extension,
                            const TNameInUse& inUse) {
  std::string dir = folder.empty() ? CurrentFolder() : folder;
  if (dir.empty()) dir = "./";
  if (dir.back() != '/') dir += '/';
  const std::string ext = !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
  if (counter < 1 || counter > MaxDocNumber) counter = 1;
  for (int32_t attempt = 0; attempt < MaxDocNumber; ++attempt) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", static_cast<int>(counter));
    // Advanced before the name is tested, so an accepted number is not offered again until the
    // counter has wrapped; 99 is followed by 1.
    counter = counter >= MaxDocNumber ? 1 : counter + 1;
    std::string name = dir + "Doc" + number + "." + ext;
    if (!inUse || !inUse(name)) return name;
  }
  RaiseInternalError("Every new document name is in use", "TDocument.NewDocumentName");
}

std::string TitleFromText(const TDocument& doc, const std::string& defaultName, bool keepAll) {
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const TParagraph& par = doc.GetParagraphs(i);
    std::string title;
    bool collected = false;
    for (int32_t k = 0; k < par.Length(); ++k) {
      const uint8_t c = par.CharAt(k);
      if (k == par.Length() - 1 && c == skParagraphEnd) break;
      if (collected && IsSentenceEnder(c)) break;
      if (!keepAll && title.size() >= MaxTitleLength) break;
      const bool blank = c < 33 || (!keepAll && IsUnsafeInFileName(c));
      title += blank ? ' ' : static_cast<char>(c);
      collected = collected || !blank;
    }
    if (!keepAll) {
      // For "  Hi  " first is 2 and the last non-space is 3, giving two characters. A title of
      // blanks becomes empty, and the next paragraph is tried.
      const size_t first = title.find_first_not_of(' ');
      title = first == std::string::npos ? std::string() : title.substr(first, title.find_last_not_of(' ') - first + 1);
    }
    if (title.empty()) continue;
    return keepAll ? title : ChangeFileExt(title, ExtractFileExt(defaultName));
  }
  return defaultName;
}

}  // namespace qm
