// --convert-to pdf: as many PDF pages as the statistics count, and the text in order (read back
// with pdftotext from poppler-utils; skipped when it is missing); text in an OpenType face with
// CFF outlines stays text.
#include <gtest/gtest.h>

#include <QFontDatabase>

#include <cstdio>
#include <sstream>
#include <string>

#include "app/ConvertCommand.h"
#include "app/StatsCommand.h"
#include "gui/PdfExport.h"
#include "platform/FreeTypeFontBackend.h"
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

// The PDF of an RTF file, converted through --convert-to pdf, read back as text.
std::string PdfText(const test::TTestFolder& folder, const std::string& rtf) {
  const std::string input = folder / "doc.rtf";
  test::WriteAll(input, rtf);
  RegisterPdfExport();
  TConvertArgs args;
  args.Format = "pdf";
  args.OutDir = folder.Path;
  args.Files = {input};
  std::ostringstream err;
  const int status = RunConvert(args, err);
  SetPdfExporter(nullptr);
  EXPECT_EQ(status, 0) << err.str();
  return Output("pdftotext -layout '" + folder / "doc.pdf" + "' -");
}

TEST(PdfExport, PagesAndTextOfTheDocument) {
  if (Output("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TTestFonts fonts;
  test::TTestFolder folder("qm-pdf");
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\paperw6000\\paperh5000\\fs24 ";
  for (int i = 1; i <= 40; ++i) rtf += "Paragraph " + std::to_string(i) + " {\\b bold} {\\i italic}\\par ";
  rtf += "}";
  const std::string text = PdfText(folder, rtf);

  std::ostringstream stats, statsErr;
  ASSERT_EQ(RunStats({folder / "doc.rtf"}, stats, statsErr), 0) << statsErr.str();
  const std::string s = stats.str();
  const size_t at = s.find("pages: ");
  ASSERT_NE(at, std::string::npos) << s;
  const int pages = std::stoi(s.substr(at + 7));
  EXPECT_GT(pages, 1);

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

// fonts-urw-base35 installs Nimbus Roman twice, as Type 1 and as OpenType (two foundries): the
// writer must get the OpenType file that layout measured, else the glyphs become outlines without
// text (and a page of them costs what a thousand of text do). The Type 1 copy is added here so
// that the font database has both whatever fontconfig configuration it was built from.
TEST(PdfExport, TextOfAnOpenTypeCffFaceStaysText) {
  if (Output("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TTestFonts fonts;
  {
    TFreeTypeFontBackend backend;
    const TResolvedFace face = backend.Resolve({"Nimbus Roman", ANSI_CHARSET, false, false});
    if (face.FamilyName != "Nimbus Roman" || !face.File.ends_with(".otf")) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }
  const int type1 = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"));
  if (type1 < 0) GTEST_SKIP() << "the Type 1 copy of Nimbus Roman is not installed";
  test::TTestFolder folder("qm-pdf-cff");
  const std::string text = PdfText(folder, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Nimbus Roman;}}\\fs24 "
                                           "Quick brown foxes {\\b jump} over {\\i lazy} dogs\\par }");
  QFontDatabase::removeApplicationFont(type1);
  EXPECT_NE(text.find("Quick brown foxes jump over lazy dogs"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm
