// The file dialogs of documents: Open (several files, the format from the chosen filter) and Save As
// (the format from the chosen filter, an existing file replaced only when the user agrees).
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace qm {

class TDocDispatcher;
class TDocument;

// Qt's form of a "Name (*.x)|*.x|..." filter: "Name (*.x);;..."; count gets the number of entries.
QString QtFileFilter(const std::string& filter, int* count = nullptr);

// Paths between Qt and the file system's bytes.
std::string PathFromQt(const QString& path);
QString PathToQt(const std::string& path);

struct TOpenDialogResult {
  std::vector<std::string> Files;
  int Format = 0;  // of the chosen filter; "All Files": DetectFormatValue()
};

// The configured Open dialog (tests drive it; ExecOpenDocumentDialog runs it), started in folder
// ("" the current one), with the folders of history in its list of recent places.
std::unique_ptr<QFileDialog> MakeOpenDocumentDialog(QWidget* parent, const std::string& folder = {},
                                                    const std::vector<std::string>& history = {});
TOpenDialogResult OpenDialogResult(const QFileDialog& dlg);
// False when cancelled.
bool ExecOpenDocumentDialog(QWidget* parent, TOpenDialogResult& result, const std::string& folder = {},
                            const std::vector<std::string>& history = {});

// The name as the save routine writes it: a final '.' dropped, no extension: the format's one added.
std::string SaveNameAsWritten(const std::string& name, int format);

// The configured Save As dialog, proposing name in the filter of format (the first filter when
// format cannot be saved). The dialog itself does not ask before overwriting: ExecSaveAsDialog does,
// for the name as written.
std::unique_ptr<QFileDialog> MakeSaveAsDialog(QWidget* parent, const std::string& title, const std::string& name,
                                              int format, const std::vector<std::string>& history = {});
// The name typed and the format of the chosen filter.
void SaveAsDialogResult(const QFileDialog& dlg, std::string& name, int& format);
// name and format in and out (what the open/save routine's ChooseSaveName gives); false when
// cancelled. An existing file is replaced only when the user says Yes; No shows the dialog again.
bool ExecSaveAsDialog(QWidget* parent, const std::string& title, std::string& name, int& format,
                      const std::vector<std::string>& history = {});

// Commands 120 and 200500: the Open dialog started in folder ("" the current one); the chosen files
// open in the chosen format and their folder goes into the open-from-folder history. False when
// cancelled.
bool RunOpenDocumentDialog(QWidget* parent, TDocDispatcher& disp, const std::string& folder = {});
// Command 205: Save As Template through the Save As dialog (title 725), started in the templates
// folder. srDone, srCancelled or srFailed.
int RunSaveAsTemplate(QWidget* parent, TDocDispatcher& disp, TDocument& doc);

}  // namespace qm
