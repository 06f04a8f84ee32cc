// The template chooser: the templates of the templates folder in a list, the chosen one returned in
// the record; deleting a template asks first. Commands 105 (a new document from the chosen template)
// and 125 (the chosen template opened for editing) run it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "app/Templates.h"

class QListWidget;
class QPushButton;

namespace qm {

class TDocDispatcher;

class TTemplateDlg : public QDialog {
  Q_OBJECT

public:
  // isOpen: whether a template file is open as a document (such a one is not deleted).
  TTemplateDlg(TChooseDocTemplateData& record, std::string folder,
               std::function<bool(const std::string& path)> isOpen = {}, QWidget* parent = nullptr);

  // The name in data.TemplateName on OK.
  void accept() override;

  QListWidget* List() const { return FList; }
  QPushButton* OkButton() const { return FOk; }
  QPushButton* DeleteButton() const { return FDelete; }
  QPushButton* CancelButton() const { return FCancel; }

private:
  void Fill(const std::string& select);
  std::string Selected() const;
  void SelectionChanged();
  void DeleteSelected();

  TChooseDocTemplateData& FData;
  std::string FFolder;
  std::function<bool(const std::string&)> FIsOpen;
  QListWidget* FList;
  QPushButton* FOk;
  QPushButton* FDelete;
  QPushButton* FCancel;
};

// Shows the chooser modal over parent; false when cancelled.
bool ChooseDocTemplate(QWidget* parent, TChooseDocTemplateData& data, const TDocDispatcher& disp);
// Command 105: a new document from the chosen template (the last one used is selected first and
// the choice kept in the options). False when cancelled or not created.
bool RunCreateFromTemplate(QWidget* parent, TDocDispatcher& disp);
// Command 125: the chosen template opened as a document of its own (not memorized).
bool RunDocumentTemplates(QWidget* parent, TDocDispatcher& disp);

}  // namespace qm
