// The choice of a text file's coding on opening: the codings in a list with the detected one
// selected, and a preview of the file's first bytes decoded in the selected coding.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

#include "formats/OpenSave.h"

class QCheckBox;
class QListWidget;
class QPlainTextEdit;

namespace qm {

class TCodingManager;

// The bytes of a text file in a coding, for display: through the coding's table to ANSI (UTF-8
// decoded as it is), line ends of any kind as one line break.
QString DecodePreview(const TCodingManager& codings, std::string_view data, int coding);

class TCodingChoiceDlg : public QDialog {
  Q_OBJECT

public:
  // sample: the first bytes of the file (the dialog keeps its own copy); detected: the coding
  // that detection chose.
  TCodingChoiceDlg(const TCodingManager& codings, std::string sample, int detected, bool preview,
                   QWidget* parent = nullptr);

  int Coding() const;  // the selected coding
  int Format() const;  // its document format
  bool PreviewEnabled() const;  // to be stored as the option

  QListWidget* List() const { return FList; }
  QCheckBox* PreviewCheck() const { return FPreviewCheck; }
  QPlainTextEdit* PreviewEdit() const { return FPreview; }

private:
  void UpdatePreview();

  const TCodingManager& FCodings;
  std::string FSample;
  QListWidget* FList;
  QCheckBox* FPreviewCheck;
  QPlainTextEdit* FPreview;
};

// The open routine's "Open Document As..." question (TOpenSaveContext::ConfirmFormat) in the coding
// dialog, modal over parent (may be null). A plain-text file gets the codings to choose from; a file
// that detection knew by its signature opens in that format without the question. The preview
// check box is kept in the options.
class TQtFormatChooser {
public:
  explicit TQtFormatChooser(QWidget* parent = nullptr) : FParent(parent) {}
  bool operator()(const TFormatQuestion& question, int& format) const;

private:
  QWidget* FParent;
};

}  // namespace qm
