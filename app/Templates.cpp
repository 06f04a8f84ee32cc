/*
 * Looks after the templates folder and works out the formats offered for new documents.
 * EnsureTemplatesFolder fills in missing built-in files, TemplateFiles lists the names, and
 * DeleteTemplate removes a file after asking. For File > New, an item's id is
 * cmFirstNewDocumentItem plus the format number; NewDocumentItems builds ids that way and
 * NewDocumentItemFormat turns them back, so the two must change together.
 */
#include "app/Templates.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "formats/DocFormats.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "base/MessageBox.h"
#include "app/CommandIds.h"
#include "app/Options.h"
#include "base/ResConst.h"
#include "base/Resources.h"

namespace qm {

namespace {

// An empty folder stays empty; adding the slash would turn it into "/", the root folder.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat also finds a dangling link, so a link the user put at a built-in name counts as present
// and is not replaced.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The canonical form of a folder that exists; "" otherwise.
std::string CanonicalFolder(const std::string& folder) {
  std::string result;
  if (char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr)) {
    result = real;
    free(real);
  }
  return result;
}

// The texts are message numbers; TemplateName stays empty for the caller to fill in.
TChooseDocTemplateData TemplateData(int caption, int ok, int cancel, bool allowDelete, int32_t help) {
  TChooseDocTemplateData data;
  data.Caption = Msg(caption);
  data.OkCaption = Msg(ok);
  data.CancelCaption = Msg(cancel);
  data.AllowDelete = allowDelete;
  data.HelpContext = help;
  return data;
}

}  // namespace

std::string DefaultTemplatesFolder() { return WithSlash(XdgDataHome()) + "quillmar/Templates/"; }

bool IsBuiltInTemplate(const std::string& name) { return name == kNormalTemplate || name == kPlainTemplate; }

std::string BuiltInTemplateText(const std::string& name) {
  // Normal: a serif body with sans-serif headings on A4 with 2.5 cm margins. Plain: one monospaced
  // font, like plain text.
  const char* resource = name == kNormalTemplate ? "NORMALTEMPLATE" : name == kPlainTemplate ? "PLAINTEMPLATE" : nullptr;
  // Callers see an unknown name as empty text, and EnsureTemplatesFolder writes no file for empty
  // text.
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
    // An existing file is left alone, which keeps the user's changes to a built-in template. A
    // failed write is not reported: the result tells only whether the folder exists.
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
      // Leading dots rule out "." and ".." along with hidden files. stat follows links, so a link
      // to a regular file is listed.
      if (name[0] != '.' && stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
  }
  // Built-in names are added only when absent, so none appears twice, and the list has both even
  // if the folder cannot be opened.
  for (const char* name : {kNormalTemplate, kPlainTemplate})
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  // Sorted by byte value: "Zeta.rtf" comes before "apple.rtf".
  std::sort(names.begin(), names.end());
  return names;
}

bool IsInFolder(const std::string& path, const std::string& folder) {
  const size_t slash = path.rfind('/');
  // The slash is kept so that the parent of "/a" is "/" and not an empty string; a bare file name
  // belongs to the current folder.
  const std::string parent = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string a = CanonicalFolder(parent), b = CanonicalFolder(folder);
  // Folders that cannot be resolved both give "", so without the empty test two missing folders
  // would count as equal.
  return !a.empty() && a == b;
}

TChooseDocTemplateData CreateFromTemplateData() { return TemplateData(365, 366, 367, true, 2000); }
TChooseDocTemplateData DocumentTemplatesData() { return TemplateData(360, 361, 362, true, 5000); }
TChooseDocTemplateData ChooseTemplateData() { return TemplateData(368, 369, 370, false, 0); }

bool DeleteTemplate(const std::string& folder, const std::string& name,
                    const std::function<bool(const std::string& path)>& isOpen) {
  // A "/" in the name could lead the deletion to a path outside the templates folder.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  // Any answer but Yes ends here without an error message.
  if (ShowMessageBox(FormatMsg(363, name), mtConfirmation, mbYesNoSet) != mrYes) return false;
  const std::string path = WithSlash(folder) + name;
  // An open template is in use, as a locked file would be.
  if ((isOpen && isOpen(path)) || unlink(path.c_str()) != 0) {
    ShowError(FormatMsg(364, name));
    return false;
  }
  return true;
}

std::vector<TNewDocumentItem> NewDocumentItems(const TOptions* options) {
  std::vector<TNewDocumentItem> items;
  const int def = DefaultNewDocumentFormat(options);
  // Stops at the last format or the last reserved id, whichever comes first, so no id runs into
  // other commands.
  for (int format = 0; format < DocFormatCount() && cmFirstNewDocumentItem + format <= cmLastNewDocumentItem;
       ++format) {
    // A skipped format leaves a gap in the ids. With the first id at 1000, format 3 keeps id 1003
    // even if format 2 cannot be saved.
    if (!CanSaveFormat(format)) continue;
    items.push_back({cmFirstNewDocumentItem + format, FormatDescription(format).DisplayName, format == def});
  }
  return items;
}

int NewDocumentItemFormat(int32_t id) {
  if (id < cmFirstNewDocumentItem || id > cmLastNewDocumentItem) return fmtNone;
  const int format = id - cmFirstNewDocumentItem;
  // The id range may be wider than the list of formats, so the number is checked before
  // CanSaveFormat is asked about it.
  return IsValidFormat(format) && CanSaveFormat(format) ? format : fmtNone;
}

int DefaultNewDocumentFormat(const TOptions* options) {
  // Without options the default is RTF; a stored number that is invalid or cannot be saved falls
  // back to it below.
  const int format = options ? options->General.DefDocTemplates.DefDocFmt : fmtRtf;
  return IsValidFormat(format) && CanSaveFormat(format) ? format : fmtRtf;
}

}  // namespace qm
