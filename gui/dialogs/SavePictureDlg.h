// The "Save Picture As..." dialog (the six picture file types, an existing file replaced only when
// the user agrees) and the command that saves the selected picture through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QWidget;

namespace qm {

class TDocument;
struct TInternalOptions;
struct TOptions;

// The name as it is written: with the type's extension when it has none, a final '.' dropped.
std::string PictureNameAsWritten(const std::string& name, int32_t type);

// The configured dialog proposing name in the filter of type (1..6). The dialog itself does not
// ask before overwriting: ExecSavePictureDialog does, for the name as written.
std::unique_ptr<QFileDialog> MakeSavePictureDialog(QWidget* parent, const std::string& name, int32_t type);
// The name as written and the type of the chosen filter.
void SavePictureDialogResult(const QFileDialog& dlg, std::string& name, int32_t& type);
// name and type in and out; false when cancelled. No to the question shows the dialog again.
bool ExecSavePictureDialog(QWidget* parent, std::string& name, int32_t& type);

// Asks for a file name and type (name and type in and out); false when cancelled.
using TPictureNameChooser = std::function<bool(std::string& name, int32_t& type)>;

// Command 3700 on doc: without a single picture or object selected, message 2700 (information);
// else the proposed name is asked through choose and the picture written, a failure shown as an
// error. True when a file was written.
bool RunSavePicture(TDocument* doc, TInternalOptions& options, const TPictureNameChooser& choose);

// Registers command 3700 (through the frame's registration, so that it goes with the frame's
// commands) on the command target's document, the dialog shown over parent, the number and filter
// kept in options (a session's own when null).
void RegisterSavePictureCommand(QWidget* parent, TOptions* options,
                                const std::function<void(int32_t, std::function<void()>)>& registerFrame);

}  // namespace qm
