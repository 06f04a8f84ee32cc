/*
 * Runs Qt's file dialogs for opening and saving documents and translates filters, paths and format
 * numbers between the program and Qt. For each dialog a Make function configures it, a Result
 * function reads the choice back, and an Exec function shows it and uses both. The position of the
 * chosen filter carries the format, so the order of filter entries must agree with the format
 * numbering. Saving repeats the dialog until the name is free, the user agrees to replace the
 * file, or cancels.
 */
#include "gui/dialogs/FileDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <cctype>

#include "formats/DocFormats.h"
#include "gui/QtText.h"
#include "app/DocDispatcher.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

// "Text (*.txt;*.log)|*.txt;*.log|All (*.*)|*.*" becomes "Text (*.txt *.log);;All (*)" with a
// count of 2. A last name without a '|' after it is dropped.
QString QtFileFilter(const std::string& filter, int* count) {
  QStringList out;
  size_t at = 0;
  while (at < filter.size()) {
    const size_t bar = filter.find('|', at);
    if (bar == std::string::npos) break;
    // The last entry has no closing '|'; find then gives npos, the largest value, and min turns it
    // into the end of the string.
    const size_t end = std::min(filter.find('|', bar + 1), filter.size());
    std::string name = filter.substr(at, bar - at);
    std::string patterns = filter.substr(bar + 1, end - bar - 1);
    // Cuts the patterns out of the name, as they are added again below in Qt's form.
    if (const size_t paren = name.rfind(" ("); paren != std::string::npos) name.erase(paren);
    for (char& c : patterns)
      if (c == ';') c = ' ';
    // As a wildcard "*.*" would miss names without a dot.
    if (patterns == "*.*") patterns = "*";
    out << FromAnsi(name) + QStringLiteral(" (") + FromAnsi(patterns) + QStringLiteral(")");
    at = end + 1;
  }
  if (count) *count = static_cast<int>(out.size());
  return out.join(QStringLiteral(";;"));
}

std::string PathFromQt(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString PathToQt(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

namespace {

QStringList QtHistory(const std::vector<std::string>& history) {
  QStringList list;
  for (const std::string& folder : history) list << PathToQt(folder);
  return list;
}

}  // namespace

std::unique_ptr<QFileDialog> MakeOpenDocumentDialog(QWidget* parent, const std::string& folder,
                                                    const std::vector<std::string>& history) {
  auto dlg = std::make_unique<QFileDialog>(parent, QFileDialog::tr("Open Document"), PathToQt(folder));
  // An empty history leaves the dialog's own list alone.
  if (!history.empty()) dlg->setHistory(QtHistory(history));
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  dlg->setFileMode(QFileDialog::ExistingFiles);
  dlg->setDefaultSuffix(QStringLiteral("rtf"));
  dlg->setNameFilter(QtFileFilter(OpenDialogFilter()));
  return dlg;
}

TOpenDialogResult OpenDialogResult(const QFileDialog& dlg) {
  TOpenDialogResult result;
  for (const QString& f : dlg.selectedFiles()) result.Files.push_back(PathFromQt(f));
  // Filter i opens format i; the last one (all files) detects the format.
  const int index = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
  // A filter that is not found gives -1 and so detection as well. With 5 formats, 0 to 4 are
  // formats and 5 means detection.
  result.Format = index >= 0 && index < DocFormatCount() ? index : DetectFormatValue();
  return result;
}

bool ExecOpenDocumentDialog(QWidget* parent, TOpenDialogResult& result, const std::string& folder,
                            const std::vector<std::string>& history) {
  auto dlg = MakeOpenDocumentDialog(parent, folder, history);
  if (dlg->exec() != QDialog::Accepted) return false;
  result = OpenDialogResult(*dlg);
  // An accepted dialog without files counts as cancelled.
  return !result.Files.empty();
}

// With a format whose extension is "RTF", "notes" becomes "notes.rtf", while "notes.txt" stays as
// it is. "notes." becomes "notes", which is how a user gets a name without extension; only one dot
// is dropped. With an invalid format a name without extension is left alone.
std::string SaveNameAsWritten(const std::string& name, int format) {
  if (!name.empty() && name.back() == '.') return name.substr(0, name.size() - 1);
  if (!FileExtension(name).empty() || !IsValidFormat(format)) return name;
  std::string ext = FormatDescription(format).Extension;
  // The cast is needed because tolower is undefined for negative char values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + "." + ext;
}

std::unique_ptr<QFileDialog> MakeSaveAsDialog(QWidget* parent, const std::string& title, const std::string& name,
                                              int format, const std::vector<std::string>& history) {
  auto dlg = std::make_unique<QFileDialog>(parent, FromAnsi(title));
  if (!history.empty()) dlg->setHistory(QtHistory(history));
  dlg->setAcceptMode(QFileDialog::AcceptSave);
  dlg->setFileMode(QFileDialog::AnyFile);
  dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
  dlg->setNameFilter(QtFileFilter(SaveAsDialogFilter()));
  const QStringList filters = dlg->nameFilters();
  const int index = IsValidFormat(format) ? FormatToSaveFilterIndex(format) : 0;
  // Save filter indexes count from 1, so index 1 is filters[0]; 0 leaves the first filter chosen.
  if (index > 0 && index <= filters.size()) dlg->selectNameFilter(filters[index - 1]);
  if (!name.empty()) dlg->selectFile(PathToQt(name));
  return dlg;
}

void SaveAsDialogResult(const QFileDialog& dlg, std::string& name, int& format) {
  const QStringList files = dlg.selectedFiles();
  name = files.isEmpty() ? std::string() : PathFromQt(files.front());
  // An unknown filter gives -1 + 1 = 0. When the index maps to fmtNone, the caller's format is
  // kept.
  const int f = SaveFilterIndexToFormat(static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1);
  if (f != fmtNone) format = f;
}

bool ExecSaveAsDialog(QWidget* parent, const std::string& title, std::string& name, int& format,
                      const std::vector<std::string>& history) {
  std::string proposed = name;
  for (;;) {
    auto dlg = MakeSaveAsDialog(parent, title, proposed, format, history);
    if (dlg->exec() != QDialog::Accepted) return false;
    std::string chosen;
    int chosenFormat = format;
    SaveAsDialogResult(*dlg, chosen, chosenFormat);
    if (chosen.empty()) return false;
    // The test for an existing file needs the final name: "report" saved as RTF has to be looked
    // up as "report.rtf".
    const std::string written = SaveNameAsWritten(chosen, chosenFormat);
    if (QFileInfo::exists(PathToQt(written))) {
      const std::string text =
          ToAnsi(QFileDialog::tr("%1 already exists.||Do you want to replace it?").arg(PathToQt(written)));
      if (ShowMessageBox(text, mtConfirmation, mbYesNoSet) != mrYes) {
        // The next round proposes the name as typed, without the added extension, so choosing
        // another filter can still change the extension.
        proposed = chosen;
        format = chosenFormat;
        continue;
      }
    }
    // The name also goes back as typed; a final dot is still there for the save routine to
    // interpret.
    name = chosen;
    format = chosenFormat;
    return true;
  }
}

bool RunOpenDocumentDialog(QWidget* parent, TDocDispatcher& disp, const std::string& folder) {
  TOpenDialogResult r;
  if (!ExecOpenDocumentDialog(parent, r, folder, disp.FolderHistory(fhOpen).Strings())) return false;
  disp.OpenChosenFiles(r.Files, r.Format);
  return true;
}

int RunSaveAsTemplate(QWidget* parent, TDocDispatcher& disp, TDocument& doc) {
  // The dispatcher gets the dialog as a callback that supplies name and format; false from it
  // means the user cancelled. The title is fixed, so the document argument is not needed.
  return disp.SaveAsTemplate(doc, [parent](TDocument&, std::string& name, int& format) {
    return ExecSaveAsDialog(parent, Msg(725), name, format);
  });
}

}  // namespace qm
