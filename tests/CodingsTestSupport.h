// Runs a test under one ANSI code page with the program's built-in codings file for it installed,
// and puts back the code page and codings of before.
#pragma once

#include <memory>

#include "formats/CodingManager.h"
#include "formats/TextFormats.h"
#include "platform/CodePages.h"

namespace qm::test {

class TCodingsScope {
public:
  explicit TCodingsScope(int ansiCodePage, std::unique_ptr<TCodingManager> codings = nullptr) : FOld(AnsiCodePage()) {
    SetAnsiCodePage(ansiCodePage);
    TCodingManager::Install(codings ? std::move(codings) : TCodingManager::BuiltIn(ansiCodePage));
    RegisterTextFormatIo();
  }
  ~TCodingsScope() {
    SetAnsiCodePage(FOld);
    TCodingManager::Install(TCodingManager::BuiltIn(FOld));
    RegisterTextFormatIo();
  }
  TCodingsScope(const TCodingsScope&) = delete;
  TCodingsScope& operator=(const TCodingsScope&) = delete;
  TCodingManager& Codings() const { return *TCodingManager::Instance(); }

private:
  int FOld;
};

}  // namespace qm::test
