/*
 * Counts documents from the command line and prints the figures, and formats the same record as a
 * message text. RunStatsCommand copies argv and, if the command is meant, calls RunStats, which
 * checks all arguments before it opens any document. Formats, fonts, password provider and message
 * box host are set up once; then each file is opened, counted and printed in turn.
 */
#include "app/StatsCommand.h"

#include <iostream>
#include <memory>

#include "engine/Document.h"
#include "engine/Statistics.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "formats/OpenSave.h"
#include "app/CommandLine.h"
#include "app/ConvertCommand.h"
#include "base/MessageBox.h"
#include "base/NumberConv.h"
#include "app/Options.h"
#include "base/ResConst.h"
#include "app/TextServices.h"

namespace qm {

bool IsStatsCommand(const std::vector<std::string>& args) { return HasWordBeforeDashes(args, "--stats"); }

std::string StatisticsLines(const TDocStatistics& st) {
  std::string out;
  auto line = [&](const char* name, int32_t v) { out += std::string(name) + ": " + std::to_string(v) + "\n"; };
  line("pages", st.Pages);
  line("words", st.Words);
  line("characters", st.CharsWithSpaces);
  line("characters without spaces", st.CharsNoSpaces);
  line("sentences", st.Sentences);
  line("paragraphs", st.Paragraphs);
  line("lines", st.Lines);
  line("pictures", st.Pictures);
  return out;
}

std::string StatisticsMessage(const TDocStatistics& st) {
  auto n = [](int32_t v) { return FormatGrouped(v); };
  std::string format = FormatDescription(st.Format).DisplayName;
  // Only Word documents get a version after the format name: WordVersion 0 gives "6.0/95", any
  // other value "97/2000".
  if (st.Format == fmtMsWord) format += std::string(" (") + (st.WordVersion == 0 ? "6.0/95" : "97/2000") + ")";
  return FormatMsg(6480, n(st.Pages), n(st.Words), n(st.Sentences), n(st.CharsNoSpaces), n(st.CharsWithSpaces),
                   n(st.Paragraphs), n(st.Lines), n(st.Pictures), FormatMsg(3500, n(st.FileSize)), format);
}

int RunStats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::string passwordFile;
  // Cleared by the first "--"; every later argument is then a file name, even "--stats" or another
  // "--".
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (options && a == "--stats") continue;
    if (options && a == "--password-file") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << "quillmar: --password-file needs a value\n";
        return 2;
      }
      passwordFile = args[++i];
      continue;
    }
    // A single "-" fails the length test and is taken as a file name.
    if (options && a.size() > 1 && a[0] == '-') {
      err << "quillmar: unknown option \"" << a << "\" (put \"--\" before file names that begin with \"-\")\n";
      return 2;
    }
    files.push_back(a);
  }
  if (files.empty()) {
    err << "quillmar: no file to count\n";
    return 2;
  }
  // The RTF format serves as the sign that the built-in formats are registered, so a repeated call
  // does not register them again.
  if (!FindFormatIo(fmtRtf)) RegisterBuiltInFormatIo();
  // Layout measures with the program's fonts.
  std::unique_ptr<TTextServices> services;
  // Created only when no font manager exists yet, and held until the function returns because the
  // documents below are laid out with it.
  if (!TFontManager::Instance()) services = std::make_unique<TTextServices>(nullptr, SystemDefaults().LocaleId);
  std::unique_ptr<IPasswordProvider> passwords = NoPasswordProvider();
  if (!passwordFile.empty()) {
    std::string error;
    passwords = PasswordFileProvider(passwordFile, error);
    if (!passwords) {
      err << "quillmar: " << error << "\n";
      return 2;
    }
  }
  // The scope gets a bare pointer, so passwords must outlive it. Being declared later, the scope
  // is destroyed first; host and its scope follow the same order.
  TPasswordProviderScope passwordScope(passwords.get());
  THeadlessMessageBoxHost host(err);
  TMessageBoxHostScope scope(host);
  TOpenSaveContext ctx;
  int status = 0;
  for (const auto& input : files) {
    TDocument doc(true);
    doc.SetStateFlag(dsSilentPagination, true);
    // An unreadable file sets status 1 but does not stop the loop, so the remaining files are
    // still counted.
    if (!OpenWithoutQuestions(doc, input, ctx)) {
      status = 1;
      continue;
    }
    TDocStatistics st;
    doc.CountStatistics(st);
    out << "file: " << input << "\n" << StatisticsLines(st);
  }
  return status;
}

int RunStatsCommand(int argc, char** argv, bool& handled) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  handled = IsStatsCommand(args);
  if (!handled) return 0;
  const int status = RunStats(args, std::cout, std::cerr);
  // RunStats has already printed the particular reason; the usage line is added only for a bad
  // command line.
  if (status == 2) std::cerr << "usage: quillmar --stats FILE...\n";
  return status;
}

}  // namespace qm
