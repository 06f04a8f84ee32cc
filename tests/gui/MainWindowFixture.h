// A main window with its document dispatcher, shown on the offscreen platform, with the pinned
// test fonts and scripted message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <memory>
#include <string>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "app/TextServices.h"
#include "gui/MainForm.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"
#include "gui/DocumentForm.h"

namespace qm::test {

class TMainWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBuiltInFormatIo();
    SetMessageBoxHost(&Boxes);
    Main = std::make_unique<TMainForm>(&Options);
    Disp = std::make_unique<TDocDispatcher>(*Main, &Options);
    Main->SetDispatcher(Disp.get());
    Main->resize(800, 600);
    Main->show();
  }
  void TearDown() override {
    Disp.reset();
    Main.reset();
    SetMessageBoxHost(nullptr);
  }
  // The window of an open document, focused; null when it has none.
  TDocumentForm* FocusWindowOf(TDocument& doc) {
    auto* sub = qobject_cast<QMdiSubWindow*>(Main->DocumentWindow(doc));
    TDocumentForm* form = sub ? qobject_cast<TDocumentForm*>(sub->widget()) : nullptr;
    if (!form) return nullptr;
    QApplication::setActiveWindow(Main.get());
    form->setFocus();
    QApplication::processEvents();
    return form;
  }
  // Some message box showed a text containing `part`.
  bool Shown(const std::string& part) const {
    for (const auto& c : Boxes.Calls)
      if (c.Text.find(part) != std::string::npos || c.Info.Text.find(part) != std::string::npos) return true;
    return false;
  }

  TTestFonts Fonts;
  TTextServices Services{nullptr, 0x0409};
  TScriptedMessageBoxHost Boxes;
  TOptions Options = DefaultOptions(TSystemDefaults{});
  TTestFolder Dir;
  std::unique_ptr<TMainForm> Main;
  std::unique_ptr<TDocDispatcher> Disp;
};

}  // namespace qm::test
