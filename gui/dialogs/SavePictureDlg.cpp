/*
 * Chooses a file name and picture type for the selected picture and saves it. RunSavePicture
 * checks the selection, proposes a name and asks the chooser it is given; the registered command
 * passes ExecSavePictureDialog, which builds a fresh QFileDialog per round until a name is settled
 * or the dialog is cancelled. The picture type travels as a number from 1, equal to the filter's
 * position in PictureFilters plus one, so the filter order and the type numbers must stay in step.
 */
#include "gui/dialogs/SavePictureDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/Options.h"
#include "app/SavePicture.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "base/Utils.h"
#include "gui/QtText.h"
#include "gui/dialogs/FileDialogs.h"

namespace qm {

namespace {

QStringList PictureFilters() {
  return {QFileDialog::tr("Bitmap (*.bmp)"),        QFileDialog::tr("Enhanced Metafile (*.emf)"),
          QFileDialog::tr("Windows Metafile (*.wmf)"), QFileDialog::tr("JPEG Image (*.jpg)"),
          QFileDialog::tr("GIF Image (*.gif)"),     QFileDialog::tr("PNG Image (*.png)")};
}

// A type outside 1..kPictureFileTypes, such as an option value out of range or the 0 made from a
// filter not found, becomes bitmap. This keeps the list index ValidType(type) - 1 in range.
int32_t ValidType(int32_t type) { return type >= 1 && type <= kPictureFileTypes ? type : pftBmp; }

}  // namespace

std::string PictureNameAsWritten(const std::string& name, int32_t type) {
  // A final dot asks for a name without extension: "photo." gives "photo", while "photo" gets the
  // type's extension and "photo.old" stays as it is.
  if (!name.empty() && name.back() == '.') return name.substr(0, name.size() - 1);
  const std::string file = ExtractFileName(name);
  if (file.empty() || WithoutExtension(file) != file) return name;
  return name + "." + PictureFileExtension(ValidType(type));
}

std::unique_ptr<QFileDialog> MakeSavePictureDialog(QWidget* parent, const std::string& name, int32_t type) {
  auto dlg = std::make_unique<QFileDialog>(parent, QFileDialog::tr("Save Picture As..."));
  dlg->setAcceptMode(QFileDialog::AcceptSave);
  dlg->setFileMode(QFileDialog::AnyFile);
  dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
  dlg->setNameFilters(PictureFilters());
  dlg->selectNameFilter(dlg->nameFilters()[ValidType(type) - 1]);
  if (!name.empty()) dlg->selectFile(PathToQt(name));
  // The default extension follows the filter.
  QFileDialog* d = dlg.get();
  QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString& filter) {
    const auto index = static_cast<int32_t>(d->nameFilters().indexOf(filter)) + 1;
    d->setDefaultSuffix(QString::fromLatin1(PictureFileExtension(ValidType(index)).c_str()));
  });
  // filterSelected reports later choices by the user, so the suffix of the starting filter is set
  // here.
  d->setDefaultSuffix(QString::fromLatin1(PictureFileExtension(ValidType(type)).c_str()));
  return dlg;
}

void SavePictureDialogResult(const QFileDialog& dlg, std::string& name, int32_t& type) {
  const int index = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
  // With an unknown filter the type passed in stays. The type must be settled before the name,
  // whose extension depends on it.
  if (index >= 0 && index < kPictureFileTypes) type = index + 1;
  const QStringList files = dlg.selectedFiles();
  name = files.isEmpty() ? std::string() : PictureNameAsWritten(PathFromQt(files.front()), type);
}

bool ExecSavePictureDialog(QWidget* parent, std::string& name, int32_t& type) {
  std::string proposed = name;
  for (;;) {
    auto dlg = MakeSavePictureDialog(parent, proposed, type);
    if (dlg->exec() != QDialog::Accepted) return false;
    std::string chosen;
    int32_t chosenType = type;
    SavePictureDialogResult(*dlg, chosen, chosenType);
    if (chosen.empty()) return false;
    if (QFileInfo::exists(PathToQt(chosen))) {
      const std::string text =
          ToAnsi(QFileDialog::tr("%1 already exists.||Do you want to replace it?").arg(PathToQt(chosen)));
      if (ShowMessageBox(text, mtConfirmation, mbYesNoSet) != mrYes) {
        // The refused name and type become the next proposal. type is the caller's variable, so it
        // keeps this choice even if the next round is cancelled; name changes only on success.
        proposed = chosen;
        type = chosenType;
        continue;
      }
    }
    name = chosen;
    type = chosenType;
    return true;
  }
}

bool RunSavePicture(TDocument* doc, TInternalOptions& options, const TPictureNameChooser& choose) {
  const TEmbeddedData* picture = doc ? SelectedPicture(*doc) : nullptr;
  if (!picture) {
    ShowInformation(FormatMsg(2700, Msg(3900)));
    return false;
  }
  int32_t type = ValidType(options.SavePictDlgFilter);
  std::string name = ProposedPictureName(LastSavedPictureName(), options.SavePictIndex, type);
  if (!choose(name, type)) return false;
  try {
    SavePictureAs(*picture, type, name, options);
  } catch (const EQuillmar& e) {
    ShowError(e.what());
    return false;
  }
  return true;
}

void RegisterSavePictureCommand(QWidget* parent, TOptions* options,
                                const std::function<void(int32_t, std::function<void()>)>& registerFrame) {
  registerFrame(cmSavePicture, [parent, options] {
    // Without options the index and filter live in this static, shared by later runs until the
    // program ends. options and parent are captured as plain pointers and must outlive the
    // command.
    static TInternalOptions session;
    RunSavePicture(CommandManager().TargetDocument(), options ? options->Internal : session,
                   [parent](std::string& name, int32_t& type) { return ExecSavePictureDialog(parent, name, type); });
  });
}

}  // namespace qm
