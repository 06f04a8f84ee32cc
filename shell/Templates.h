// The document templates: a folder in the user's data folder holding the two built-in templates
// (written there when missing) and the user's own.
#pragma once

#include <string>
#include <vector>

namespace qm {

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

}  // namespace qm
