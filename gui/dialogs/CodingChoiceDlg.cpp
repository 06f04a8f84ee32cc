/*
 * Asks which coding a text file has and shows its first bytes as the selected coding would decode
 * them. List rows are coding indexes, so the current row goes unchanged to the preview decoder and
 * to the conversion into a document format. A change of row or of the check box leads to
 * UpdatePreview, which also sets the window's width. TQtFormatChooser decides whether to ask at
 * all, runs the dialog and carries the preview setting from and to the options.
 */
#include "gui/dialogs/CodingChoiceDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "formats/CodingManager.h"
#include "formats/DocFormats.h"
#include "gui/QtText.h"
#include "app/Options.h"

namespace qm {

QString DecodePreview(const TCodingManager& codings, std::string_view data, int coding) {
  std::string text(data);
  // CR LF, LF CR, CR CR and LF LF each end one line, as the reader takes them.
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines += '\n';
      // Skips the second byte of a pair, so "a\r\nb\n\nc" becomes "a\nb\nc". A third break byte
      // starts a new pair: "\n\n\n" gives two line breaks.
      if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    } else {
      lines += c;
    }
  }
  if (coding < 0 || coding >= codings.CodingCount()) return {};
  if (codings.GetCodings(coding).Utf8) {
    std::string_view body(lines);
    // The byte order mark is not part of the text and is cut off before decoding.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    return QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
  }
  // Works in the buffer itself and keeps its length; lines holds ANSI text afterwards.
  codings.Convert(lines.data(), lines.size(), coding, 0);
  return FromAnsi(lines);
}

TCodingChoiceDlg::TCodingChoiceDlg(const TCodingManager& codings, std::string sample, int detected, bool preview,
                                   QWidget* parent)
    : QDialog(parent), FCodings(codings), FSample(std::move(sample)) {
  setWindowTitle(tr("Open Document As..."));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  FList = new QListWidget(this);
  auto* label = new QLabel(tr("Available &Formats:"), this);
  label->setBuddy(FList);
  for (int k = 0; k < codings.CodingCount(); ++k) FList->addItem(FromAnsi(codings.GetCodings(k).Name));
  FList->setCurrentRow(detected >= 0 && detected < codings.CodingCount() ? detected : 0);
  FPreviewCheck = new QCheckBox(tr("&Enable Preview"), this);
  FPreviewCheck->setChecked(preview);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  left->addWidget(label);
  left->addWidget(FList, 1);
  left->addWidget(FPreviewCheck);
  left->addWidget(buttons);
  layout->addLayout(left);

  FPreview = new QPlainTextEdit(this);
  FPreview->setReadOnly(true);
  FPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
  FPreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(FPreview, 1);

  // Connected only now because setCurrentRow above would otherwise run UpdatePreview before
  // FPreview exists. The direct call below fills the preview the first time.
  connect(FList, &QListWidget::currentRowChanged, this, [this] { UpdatePreview(); });
  connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(FPreviewCheck, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
  UpdatePreview();
}

// Without a current row, as in an empty list, currentRow() is -1 and coding 0 is returned.
int TCodingChoiceDlg::Coding() const { return FList->currentRow() < 0 ? 0 : FList->currentRow(); }

int TCodingChoiceDlg::Format() const { return TCodingManager::CodingToFormat(Coding()); }

bool TCodingChoiceDlg::PreviewEnabled() const { return FPreviewCheck->isChecked(); }

void TCodingChoiceDlg::UpdatePreview() {
  const bool on = FPreviewCheck->isChecked();
  FPreview->setVisible(on);
  // 600 wide with the preview, 205 without (at 96 dots per inch).
  const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  // At 144 dots per inch the widths become 900 and 307 (307.5 cut to a whole number); the height
  // stays as the user left it.
  resize((on ? 600 : 205) * dpi / 96, height());
  FPreview->setPlainText(on ? DecodePreview(FCodings, FSample, Coding()) : QString());
}

bool TQtFormatChooser::operator()(const TFormatQuestion& question, int& format) const {
  const TCodingManager* codings = TCodingManager::Instance();
  const int detected = TextCodingOf(question.Detected);
  // Returning true with format untouched lets the opening go on without a question.
  if (!codings || detected < 0) return true;
  TOptionsHolder* holder = TOptionsHolder::Instance();
  const bool preview = holder && holder->Options().Internal.DocFmtAutodetectPreview;
  TCodingChoiceDlg dlg(*codings, std::string(question.Head), detected, preview, FParent);
  const bool ok = dlg.exec() == QDialog::Accepted;
  // Stored after Cancel too, so the check box keeps its state however the dialog ends; format
  // changes only on OK.
  if (holder) holder->Options().Internal.DocFmtAutodetectPreview = dlg.PreviewEnabled();
  if (ok) format = dlg.Format();
  return ok;
}

}  // namespace qm
