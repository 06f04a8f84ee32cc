/*
 * Looks after the templates folder and supplies the built-in templates from resources.
 * EnsureTemplatesFolder puts missing built-in files on disk, and TemplateFiles lists what is
 * there. The listing works without the folder too, since the built-in names are added when their
 * files are absent.
 */
#include "shell/Templates.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "shell/Resources.h"

namespace qm {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a link whose target is gone still counts as existing and is not replaced by a
// built-in template.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string DefaultTemplatesFolder() { return WithSlash(XdgDataHome()) + "quillmar/Templates/"; }

bool IsBuiltInTemplate(const std::string& name) { return name == kNormalTemplate || name == kPlainTemplate; }

std::string BuiltInTemplateText(const std::string& name) {
  // Normal: a serif body with sans-serif headings on A4 with 2.5 cm margins. Plain: one monospaced
  // font, like plain text.
  const char* resource = name == kNormalTemplate ? "NORMALTEMPLATE" : name == kPlainTemplate ? "PLAINTEMPLATE" : nullptr;
  if (!resource) return {};
  const auto data = FindResource(resource, resource);
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

bool EnsureTemplatesFolder(const std::string& folder) {
  const std::string base = WithSlash(folder);
  if (base.empty() || (!IsFolder(base) && !MakeFolders(base, 0700))) return false;
  for (const char* name : {kNormalTemplate, kPlainTemplate}) {
    const std::string path = base + name;
    const std::string text = BuiltInTemplateText(name);
    // Only a missing file is written, so a built-in template the user has changed keeps the
    // changes. A failed write does not alter the result, which depends on the folder alone.
    if (!Exists(path) && !text.empty()) ReplaceFileAtomically(path, text, 0644);
  }
  return IsFolder(base);
}

std::vector<std::string> TemplateFiles(const std::string& folder) {
  std::vector<std::string> names;
  const std::string base = WithSlash(folder);
  if (DIR* dir = opendir(base.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      struct stat st {};
      // Hidden entries are left out; stat follows links, so a link to a regular file is listed.
      if (name[0] != '.' && stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
  }
  for (const char* name : {kNormalTemplate, kPlainTemplate})
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  // Sorted by byte value, so capitals come before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qm
