// Writing a document's pages as a PDF file: every page painted by the page painter with the
// printing flag, at the document's page size.
#pragma once

#include <string>

namespace qm {

class TDocument;

// Lays the document out completely and writes its pages to path (replaced atomically); false with
// a message in error when it failed. Needs a QGuiApplication (see RegisterPdfExport).
bool ExportPdf(TDocument& doc, const std::string& path, std::string& error);

// Lets --convert-to pdf write through ExportPdf; the exporter makes a QGuiApplication on the
// offscreen platform (unless QT_QPA_PLATFORM names another) when none exists yet.
void RegisterPdfExport();

}  // namespace qm
