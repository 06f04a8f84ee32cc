/*
 * Lets the user choose picture files, inserts them into a document and registers the commands for
 * it. The command without a folder forwards to the one that takes a folder, which runs the dialog
 * for the active document. Two memories are kept apart: the folder the dialog was last left in
 * lasts as long as the process, while the folder history is in the options, newest first, and is
 * edited through a temporary TFileList.
 */
#include "gui/dialogs/InsertPictureDlg.h"

#include <QFileDialog>
#include <QStringList>

#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/FileList.h"
#include "app/Options.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "editing/InsertPicture.h"
#include "formats/PictureFile.h"
#include "gui/MainForm.h"
#include "gui/dialogs/FileDialogs.h"

namespace qm {

namespace {

// Patterns are separated by ';' without spaces, the form that the '|' filter and QtFileFilter
// expect.
struct TPictureType {
  const char* Name;
  const char* Patterns;
};

// The filter entries follow this order, and a type added here also joins "All Picture Types".
const TPictureType kPictureTypes[] = {
    {"Bitmaps", "*.bmp"},
    {"Enhanced Metafiles", "*.emf"},
    {"Metafiles", "*.wmf"},
    {"JPEG Image File", "*.jpg;*.jpeg;*.jpe;*.jfif"},
    {"GIF Image", "*.gif"},
    {"Portable Network Graphics", "*.png"},
    {"PCX Image", "*.pcx"},
    {"Targa Image", "*.tga"},
    {"Icons", "*.ico"},
    {"Cursors", "*.cur"},
    {"Animated Cursors", "*.ani"},
};

constexpr const char* kAllPictureTypes = "All Picture Types";

// The folder the dialog was last left in, where it starts when no folder is given.
std::string& LastFolder() {
  // One value for the whole process, shared by all windows; it is empty until a dialog has been
  // run.
  static std::string folder;
  return folder;
}

// Add puts a folder on top, so the history is added from its end: for a, b, c the calls are c, b,
// a, and a is on top again.
TFileList HistoryOf(const TOptions& options) {
  TFileList list(TFileListKind::Folders);
  for (auto it = options.InsertPictureHistory.rbegin(); it != options.InsertPictureHistory.rend(); ++it)
    list.Add(*it, TFileList::kMaxCount);
  return list;
}

}  // namespace

// The result begins "Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|", while all grows as
// "*.bmp;*.emf;...". The entry from Msg(2860) comes last.
std::string InsertPictureFilter() {
  std::string filter, all;
  for (const TPictureType& t : kPictureTypes) {
    filter += std::string(t.Name) + " (" + t.Patterns + ")|" + t.Patterns + "|";
    all += (all.empty() ? "" : ";") + std::string(t.Patterns);
  }
  return filter + kAllPictureTypes + " (" + all + ")|" + all + "|" + Msg(2860);
}

std::unique_ptr<QFileDialog> MakeInsertPictureDialog(QWidget* parent, const std::string& folder,
                                                     const std::vector<std::string>& history) {
  const std::string start = folder.empty() ? LastFolder() : folder;
  auto dlg = std::make_unique<QFileDialog>(parent, QFileDialog::tr("Insert Picture"), PathToQt(start));
  if (!history.empty()) {
    QStringList list;
    for (const std::string& f : history) list << PathToQt(f);
    dlg->setHistory(list);
  }
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  dlg->setFileMode(QFileDialog::ExistingFiles);
  dlg->setNameFilter(QtFileFilter(InsertPictureFilter()));
  // Compared by its beginning, because Qt's form of the entry has the patterns after the name.
  for (const QString& f : dlg->nameFilters())
    if (f.startsWith(QString::fromLatin1(kAllPictureTypes))) dlg->selectNameFilter(f);
  return dlg;
}

int InsertPictureFiles(TDocument& doc, const std::vector<std::string>& files) {
  int inserted = 0;
  for (const std::string& file : files) {
    TEmbeddedData picture;
    std::string error;
    if (!LoadPictureFile(file, picture, error)) {
      ShowError(error);
      continue;
    }
    // The picture is moved out, so it must not be used after this call; only a reported success is
    // counted.
    if (InsertPicture(doc, std::move(picture))) ++inserted;
  }
  return inserted;
}

// For "/home/me/pics/a.png" the entry is "/home/me/pics/", with its final slash. A path without a
// slash, or a DocsToKeep of 0 or less, leaves the history unchanged.
void RememberPictureFolder(TOptions& options, const std::string& path) {
  const size_t slash = path.rfind('/');
  const int keep = options.General.DocsToKeep;
  if (keep <= 0 || slash == std::string::npos) return;
  TFileList list = HistoryOf(options);
  list.Add(path.substr(0, slash + 1), keep);
  options.InsertPictureHistory = list.Strings();
}

bool RunInsertPictureDialog(QWidget* parent, TDocument& doc, TOptions* options, const std::string& folder) {
  auto dlg = MakeInsertPictureDialog(parent, folder, options ? options->InsertPictureHistory : std::vector<std::string>{});
  const int result = dlg->exec();
  // Taken before the result is tested, so a cancelled dialog also sets where the next one starts.
  LastFolder() = PathFromQt(dlg->directory().absolutePath());
  if (result != QDialog::Accepted) return false;
  std::vector<std::string> files;
  for (const QString& f : dlg->selectedFiles()) files.push_back(PathFromQt(f));
  if (files.empty()) return false;
  // The first file's folder stands for the whole choice, and it is remembered even if a picture
  // then fails to load.
  if (options) RememberPictureFolder(*options, files.front());
  InsertPictureFiles(doc, files);
  return true;
}

std::vector<int32_t> RegisterInsertPictureCommands(TMainForm& form, TOptions* options) {
  TCommandManager& m = CommandManager();
  // An empty folder makes the dialog start where it was last left.
  m.Register(cmInsertPicture, [] { CommandManager().ExecuteWithData(cmEdit204500, std::string()); });
  // The handler keeps a reference to form and the options pointer, so both must outlive the
  // registration. Data that is not a string counts as an empty folder.
  m.RegisterWithData(cmEdit204500, [&form, options](const TCommandData& arg) {
    TDocument* doc = form.ActiveDocument();
    if (!doc) return;
    const std::string* folder = std::get_if<std::string>(&arg);
    RunInsertPictureDialog(&form, *doc, options, folder ? *folder : std::string());
  });
  m.Register(cmRemoveObsoletePictureFolders, [options] {
    if (!options) return;
    TFileList list = HistoryOf(*options);
    list.RemoveObsolete();
    options->InsertPictureHistory = list.Strings();
  });
  m.Register(cmRemoveAllPictureFolders, [options] {
    if (options) options->InsertPictureHistory.clear();
  });
  // A command registered above must also be listed here, or its handler would stay behind when the
  // window unregisters these ids.
  return {cmInsertPicture, cmEdit204500, cmRemoveObsoletePictureFolders, cmRemoveAllPictureFolders};
}

}  // namespace qm
