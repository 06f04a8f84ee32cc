// --convert-to pdf: as many PDF pages as the statistics count, and the text in order (read back
// with pdftotext from poppler-utils; skipped when it is missing).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "app/ConvertCommand.h"
#include "app/StatsCommand.h"
#include "gui/PdfExport.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

TEST(PdfExport, PagesAndTextOfTheDocument) {
  if (Output("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TTestFonts fonts;
  test::TTestFolder folder("qm-pdf");
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\paperw6000\\paperh5000\\fs24 ";
  for (int i = 1; i <= 40; ++i) rtf += "Paragraph " + std::to_string(i) + " {\\b bold} {\\i italic}\\par ";
  rtf += "}";
  const std::string input = folder / "doc.rtf";
  test::WriteAll(input, rtf);

  RegisterPdfExport();
  TConvertArgs args;
  args.Format = "pdf";
  args.OutDir = folder.Path;
  args.Files = {input};
  std::ostringstream err;
  ASSERT_EQ(RunConvert(args, err), 0) << err.str();
  SetPdfExporter(nullptr);

  std::ostringstream stats, statsErr;
  ASSERT_EQ(RunStats({input}, stats, statsErr), 0) << statsErr.str();
  const std::string s = stats.str();
  const size_t at = s.find("pages: ");
  ASSERT_NE(at, std::string::npos) << s;
  const int pages = std::stoi(s.substr(at + 7));
  EXPECT_GT(pages, 1);

  const std::string text = Output("pdftotext -layout '" + folder / "doc.pdf" + "' -");
  int formFeeds = 0;
  for (const char c : text) formFeeds += c == '\f';
  EXPECT_EQ(formFeeds, pages);
  size_t from = 0;
  for (int i = 1; i <= 40; ++i) {
    const std::string line = "Paragraph " + std::to_string(i) + " bold italic";
    const size_t found = text.find(line, from);
    ASSERT_NE(found, std::string::npos) << line << " after offset " << from;
    from = found + line.size();
  }
}

}  // namespace
}  // namespace qm
