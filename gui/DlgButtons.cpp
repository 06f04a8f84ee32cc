/*
 * Builds a dialog's row of buttons and carries their presses to the dialog. Loaded scales the
 * sizes, then RebuildButtons makes the buttons from the position string and RealignButtons sets
 * them in the bottom right corner. A press records its kind and result, runs the click handler and
 * closes the dialog with the result that is left. A filter on the form realigns the row on resize
 * and turns Escape into a press of Cancel.
 */
#include "gui/DlgButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "gui/QtText.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "gui/GlassMsgDlg.h"

namespace qm {

namespace {

constexpr int kApplyCaptionMsg = 960;

// Rounds to nearest, halves away from zero: 74 at 120 ppi is 8880, plus 48, over 96, which gives
// 93.
int Scale(int v, int ppi) {
  const long long p = static_cast<long long>(v) * ppi;
  return static_cast<int>((p + (p >= 0 ? 48 : -48)) / 96);
}

QString ApplyCaption() {
  try {
    return FromAnsi(Msg(kApplyCaptionMsg));
  } catch (const EQuillmar&) {
    QDialogButtonBox box;
    return box.addButton(QDialogButtonBox::Apply)->text();
  }
}

}  // namespace

TDlgButton::TDlgButton(int kind, int modalResult, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), FKind(kind), FModalResult(modalResult) {}

TDlgButtons::TDlgButtons(QWidget* form) : QObject(form), FForm(form) {
  if (FForm) FForm->installEventFilter(this);
}

void TDlgButtons::Loaded() {
  if (!FScaled && FForm) {
    FScaled = true;
    const QScreen* screen = FForm->screen();
    const int ppi = screen ? std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchY()))) : 96;
    for (int* v : {&FButtonWidth, &FButtonHeight, &FHorMargin, &FVerMargin, &FClearance}) *v = Scale(*v, ppi);
  }
  RebuildButtons();
}

void TDlgButtons::RebuildButtons() {
  // A QPointer is null once the form has deleted its button, so nothing is deleted twice.
  for (QPointer<TDlgButton>& b : FButtons) {
    delete b.data();
    b = nullptr;
  }
  FShown.clear();
  if (!FForm) return;
  struct TEntry {
    int Order, Kind;
  };
  std::vector<TEntry> entries;
  // Digits only rank the kinds, so gaps close up: "1 0" shows Apply, then OK, and no Cancel. Equal
  // digits keep the order of the kinds.
  for (int k = 0; k < 3 && k < FButtonIndexes.size(); ++k) {
    const QChar c = FButtonIndexes.at(k);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) entries.push_back({c.unicode() - '0', k});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Order < b.Order; });
  for (const TEntry& e : entries) {
    TDlgButton* button;
    switch (e.Kind) {
      case dbkOK:
        button = new TDlgButton(dbkOK, mrOk, StandardButtonCaption(mbOK), FForm);
        button->setDefault(true);
        break;
      case dbkCancel: button = new TDlgButton(dbkCancel, mrCancel, StandardButtonCaption(mbCancel), FForm); break;
      // Apply carries mrOk too, so only its kind tells it from OK.
      default: button = new TDlgButton(dbkApply, mrOk, ApplyCaption(), FForm); break;
    }
    button->resize(FButtonWidth, FButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClicked(button); });
    FButtons[static_cast<size_t>(e.Kind)] = button;
    FShown.push_back(button);
    button->show();
  }
  RealignButtons();
}

void TDlgButtons::RealignButtons() {
  if (!FForm || FButtonAlignment != dbaRight) return;
  const int n = static_cast<int>(FShown.size());
  for (int j = 0; j < n; ++j) {
    // Counts back from the right edge: in a form 300 wide, two default buttons start at 138 and
    // 218.
    const int left = FForm->width() - (n - j) * FButtonWidth - (n - j - 1) * FClearance - FHorMargin;
    const int top = FForm->height() - FVerMargin - FButtonHeight;
    FShown[static_cast<size_t>(j)]->setGeometry(left, top, FButtonWidth, FButtonHeight);
  }
}

TDlgButton* TDlgButtons::Button(int kind) const {
  return kind >= 0 && kind < 3 ? FButtons[static_cast<size_t>(kind)] : nullptr;
}

void TDlgButtons::ButtonClicked(TDlgButton* button) {
  FLastPressedKind = button->Kind();
  FModalResult = button->ModalResult();
  if (FOnClick) FOnClick();
  // Read after the handler, which may have changed it.
  if (FModalResult != mrNone)
    if (auto* dialog = qobject_cast<QDialog*>(FForm)) dialog->done(FModalResult);
}

bool TDlgButtons::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FForm) {
    if (event->type() == QEvent::Resize) {
      RealignButtons();
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      TDlgButton* cancel = Button(dbkCancel);
      if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && cancel && cancel->isEnabled()) {
        cancel->click();
        // Consumed here, so that QDialog's own Escape handling does not close the form without
        // ButtonClicked.
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qm
