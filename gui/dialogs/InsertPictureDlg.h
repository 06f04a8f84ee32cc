// Insert Picture: the open dialog of picture files (several at once), command 3600 and command
// 204500 that inserts each chosen picture at the caret, and the dialog's folder history.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace qm {

class TDocument;
class TMainForm;
struct TOptions;

// The filter: one entry per picture type, "All Picture Types" and "All Files (*.*)".
std::string InsertPictureFilter();
// The configured dialog, started in folder ("" the folder it was last left in), with the folders
// of history in its list of recent places; "All Picture Types" chosen.
std::unique_ptr<QFileDialog> MakeInsertPictureDialog(QWidget* parent, const std::string& folder = {},
                                                     const std::vector<std::string>& history = {});
// Inserts each file at the caret of doc, one "insert picture" operation each; a file that cannot
// be inserted shows its error and the others are still inserted. The number inserted.
int InsertPictureFiles(TDocument& doc, const std::vector<std::string>& files);
// Puts the folder of path on top of the options' insert-picture history (at most DocsToKeep).
void RememberPictureFolder(TOptions& options, const std::string& path);
// Command 204500: the dialog in folder, the chosen pictures inserted into doc and their folder
// remembered (options may be null). False when cancelled.
bool RunInsertPictureDialog(QWidget* parent, TDocument& doc, TOptions* options, const std::string& folder = {});
// Registers 3600, 204500 and the history's Remove Obsolete (349) and Remove All (350) with the
// command manager; the ids registered, for the window to unregister when it goes.
std::vector<int32_t> RegisterInsertPictureCommands(TMainForm& form, TOptions* options);

}  // namespace qm
