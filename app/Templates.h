// The document templates: a folder in the user's data folder holding the two built-in templates
// (written there when missing) and the user's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

struct TOptions;

inline constexpr const char* kNormalTemplate = "Normal.rtf";
inline constexpr const char* kPlainTemplate = "Plain.rtf";

// XdgDataHome()/quillmar/Templates/ (with the trailing "/").
std::string DefaultTemplatesFolder();
// Whether the name (without folder) is one of the built-in templates.
bool IsBuiltInTemplate(const std::string& name);
// The RTF text of a built-in template; "" for any other name.
std::string BuiltInTemplateText(const std::string& name);
// Creates the folder when missing and writes each missing built-in template; true when the folder
// exists afterwards.
bool EnsureTemplatesFolder(const std::string& folder);
// The names of the templates: the folder's regular files plus the built-in names whose file is
// missing, sorted.
std::vector<std::string> TemplateFiles(const std::string& folder);
// The parent folder of path is the folder itself (both canonical; the file need not exist).
bool IsInFolder(const std::string& path, const std::string& folder);

// What the template chooser shows and returns: its texts, whether templates may be deleted there,
// and the chosen name (in: the one to select first).
struct TChooseDocTemplateData {
  std::string Caption;
  std::string OkCaption;
  std::string CancelCaption;
  bool AllowDelete = false;
  int32_t HelpContext = 0;
  std::string TemplateName;
};
// "Create Document From Template" (Create / Cancel, deleting allowed).
TChooseDocTemplateData CreateFromTemplateData();
// "Document Templates" (Edit / Close, deleting allowed).
TChooseDocTemplateData DocumentTemplatesData();
// "Choose Document Template" (Choose / Cancel), for the formats and templates settings.
TChooseDocTemplateData ChooseTemplateData();

// Deletes a template of the folder after asking; a failure (also a template open as a document)
// is reported. True when the file is gone.
bool DeleteTemplate(const std::string& folder, const std::string& name,
                    const std::function<bool(const std::string& path)>& isOpen = {});

// The generated items of File > New: one per format that can be saved (id 1000 + format), captioned
// with the format's name; the item of the default format for new documents is the default one.
struct TNewDocumentItem {
  int32_t Id = 0;
  std::string Caption;
  bool IsDefault = false;
};
std::vector<TNewDocumentItem> NewDocumentItems(const TOptions* options);
// The format of a File > New item id, -1 for an id that names no format that can be saved.
int NewDocumentItemFormat(int32_t id);
// The default format for new documents (a format that cannot be saved counts as RTF).
int DefaultNewDocumentFormat(const TOptions* options);

}  // namespace qm
