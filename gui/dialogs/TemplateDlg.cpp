/*
 * Shows the template names of a folder in a list and writes the chosen one into the caller's
 * record. Fill rebuilds the list and SelectionChanged sets the buttons to match the current row;
 * deleting goes through DeleteTemplate and then Fill again. The two Run functions prepare a
 * record, show the dialog through ChooseDocTemplate and pass the result to the dispatcher, either
 * to create a document or to open the template itself. The record is held by reference, so it must
 * outlive the dialog.
 */
#include "gui/dialogs/TemplateDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <algorithm>

#include "gui/dialogs/FileDialogs.h"
#include "formats/DocFormats.h"
#include "gui/QtText.h"
#include "app/DocDispatcher.h"
#include "app/Options.h"

namespace qm {

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TTemplateDlg::TTemplateDlg(TChooseDocTemplateData& record, std::string folder,
                           std::function<bool(const std::string& path)> isOpen, QWidget* parent)
    : QDialog(parent), FData(record), FFolder(std::move(folder)), FIsOpen(std::move(isOpen)) {
  // Paths are made by plain FFolder + name, so the slash is needed. An empty folder stays empty,
  // as a lone slash would mean the root.
  if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
  setWindowTitle(FromAnsi(FData.Caption));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  FList = new QListWidget(this);
  auto* label = new QLabel(tr("Document &Templates:"), this);
  label->setBuddy(FList);
  left->addWidget(label);
  left->addWidget(FList, 1);
  layout->addLayout(left, 1);

  auto* buttons = new QVBoxLayout;
  FOk = new QPushButton(FromAnsi(FData.OkCaption), this);
  FOk->setDefault(true);
  FDelete = new QPushButton(tr("&Delete"), this);
  FDelete->setVisible(FData.AllowDelete);
  FCancel = new QPushButton(FromAnsi(FData.CancelCaption), this);
  buttons->addWidget(FOk);
  buttons->addWidget(FDelete);
  buttons->addWidget(FCancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(FOk, &QPushButton::clicked, this, &TTemplateDlg::accept);
  connect(FCancel, &QPushButton::clicked, this, &TTemplateDlg::reject);
  connect(FDelete, &QPushButton::clicked, this, &TTemplateDlg::DeleteSelected);
  connect(FList, &QListWidget::currentRowChanged, this, &TTemplateDlg::SelectionChanged);
  connect(FList, &QListWidget::itemDoubleClicked, this, &TTemplateDlg::accept);
  // Comes after the widgets are built, because Fill ends in SelectionChanged, which uses the list
  // and the buttons.
  Fill(FData.TemplateName);
  resize(360, 260);
}

void TTemplateDlg::Fill(const std::string& select) {
  FList->clear();
  // Row 0 is the fallback when select is not among the names.
  int row = 0;
  const std::vector<std::string> names = TemplateFiles(FFolder);
  for (size_t i = 0; i < names.size(); ++i) {
    FList->addItem(PathToQt(names[i]));
    if (names[i] == select) row = static_cast<int>(i);
  }
  FList->setCurrentRow(names.empty() ? -1 : row);
  // Called directly as well, since currentRowChanged stays silent when the row does not change, as
  // with a list that stays empty.
  SelectionChanged();
}

std::string TTemplateDlg::Selected() const {
  const QListWidgetItem* item = FList->currentItem();
  return item ? PathFromQt(item->text()) : std::string();
}

void TTemplateDlg::SelectionChanged() {
  const std::string name = Selected();
  FOk->setEnabled(!name.empty());
  // A built-in name without its file has nothing to delete.
  FDelete->setEnabled(FData.AllowDelete && !name.empty() && FileExists(FFolder + name));
}

void TTemplateDlg::DeleteSelected() {
  const std::string name = Selected();
  if (name.empty() || !FData.AllowDelete) return;
  // Taken before Fill rebuilds the list. With rows 0..4 and row 4 deleted, four names remain and
  // min(4, 3) selects row 3; deleting row 1 selects the name that moved up into it.
  const int row = FList->currentRow();
  if (DeleteTemplate(FFolder, name, FIsOpen)) {
    Fill(name);  // a built-in name stays listed
    if (FList->count() > 0 && Selected() != name) FList->setCurrentRow(std::min(row, FList->count() - 1));
  }
  FList->setFocus();
}

void TTemplateDlg::accept() {
  const std::string name = Selected();
  if (name.empty()) return;
  FData.TemplateName = name;
  QDialog::accept();
}

bool ChooseDocTemplate(QWidget* parent, TChooseDocTemplateData& data, const TDocDispatcher& disp) {
  TTemplateDlg dlg(data, disp.TemplatesFolder(),
                   [&disp](const std::string& path) { return disp.FindOpenDocument(path) != nullptr; }, parent);
  return dlg.exec() == QDialog::Accepted;
}

bool RunCreateFromTemplate(QWidget* parent, TDocDispatcher& disp) {
  TChooseDocTemplateData data = CreateFromTemplateData();
  TOptions* options = disp.Options();
  if (options) data.TemplateName = options->Internal.LastUsedDocTemplate;
  if (!ChooseDocTemplate(parent, data, disp)) return false;
  // Kept once the choice is confirmed, whether or not the document is then created.
  if (options) options->Internal.LastUsedDocTemplate = data.TemplateName;
  return disp.NewDocument(data.TemplateName, fmtRtf, 1);
}

bool RunDocumentTemplates(QWidget* parent, TDocDispatcher& disp) {
  TChooseDocTemplateData data = DocumentTemplatesData();
  if (!ChooseDocTemplate(parent, data, disp)) return false;
  return disp.OpenDocument(disp.TemplatesFolder() + data.TemplateName, DetectFormatValue(), odTemplate) == 0;
}

}  // namespace qm
