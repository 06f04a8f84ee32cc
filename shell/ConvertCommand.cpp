/*
 * Converts files from the command line without a user present. The arguments are first tested for
 * the convert option, then parsed, and then each input is opened into its own document and saved
 * as a copy in the output folder. A file that fails is passed over and the rest go on. The exit
 * status is 2 when the arguments, format or folder are unusable, 1 when at least one file was not
 * converted, and 0 otherwise.
 */
#include "shell/ConvertCommand.h"

#include <sys/stat.h>

#include <cctype>
#include <iostream>
#include <set>
#include <utility>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "shell/MessageBox.h"

namespace qm {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The output format of a FORMAT argument; fmtNone with a reason when it cannot be written.
int OutputFormat(const std::string& format, std::string& error) {
  if (format == "rtf") return fmtRtf;
  if (format == "txt" || format.rfind("txt:", 0) == 0 || format == "cod" || format == "pdf") {
    error = "conversion to \"" + format + "\" is not available yet; use rtf";
    return fmtNone;
  }
  error = "unknown format \"" + format + "\" (rtf, txt, txt:CODING, cod or pdf)";
  return fmtNone;
}

// Removes the extension and the dot before it: with the extension "doc", "report.doc" is cut to 10
// - 3 - 1 = 6 characters, "report".
std::string StemOf(const std::string& path) {
  std::string name = FileNameOnly(path);
  std::string ext = FileExtension(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

// Compares device and inode, not the text of the paths, so "a.rtf", "./a.rtf" and a link to it
// count as one file. An output that does not exist yet fails stat and so never matches.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Installs the message box host for the length of a block, also when the block is left early. The
// destructor sets null and does not restore an earlier host, so scopes must not be nested, and the
// host must outlive the scope.
class THostScope {
public:
  explicit THostScope(IMessageBoxHost& host) { SetMessageBoxHost(&host); }
  ~THostScope() { SetMessageBoxHost(nullptr); }
  THostScope(const THostScope&) = delete;
  THostScope& operator=(const THostScope&) = delete;
};

}  // namespace

// Stops at "--", because what follows is a file name even if it reads "--convert-to".
bool IsConvertCommand(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--convert-to") return true;
  }
  return false;
}

// Options and file names may be mixed until "--", after which every argument is a file name. On
// false, error holds the reason and out may be partly filled.
bool ParseConvertArgs(const std::vector<std::string>& args, TConvertArgs& out, std::string& error) {
  out = {};
  bool haveFormat = false;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (options && (a == "--convert-to" || a == "--outdir" || a == "--password-file")) {
      // Empty values are refused here, which lets the test below take a non-empty slot as a sign
      // that the option was already given.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      std::string& slot = a == "--convert-to" ? out.Format : a == "--outdir" ? out.OutDir : out.PasswordFile;
      if (!slot.empty()) {
        error = a + " is given twice";
        return false;
      }
      slot = args[++i];
      if (a == "--convert-to") {
        // Lower case lets "RTF" match the names in OutputFormat.
        slot = Lower(slot);
        haveFormat = true;
      }
      continue;
    }
    // A lone "-" is not an option and is kept as a file name.
    if (options && a.size() > 1 && a[0] == '-') {
      error = "unknown option \"" + a + "\" (put \"--\" before file names that begin with \"-\")";
      return false;
    }
    out.Files.push_back(a);
  }
  if (!haveFormat) {
    error = "--convert-to needs a format";
    return false;
  }
  if (out.Files.empty()) {
    error = "no file to convert";
    return false;
  }
  return true;
}

int RunConvert(const TConvertArgs& args, std::ostream& err) {
  std::string error;
  int format = OutputFormat(args.Format, error);
  if (format == fmtNone) {
    err << "quillmar: " << error << "\n";
    return 2;
  }
  if (!args.OutDir.empty()) {
    struct stat st {};
    if (stat(args.OutDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      err << "quillmar: output folder \"" << args.OutDir << "\" does not exist\n";
      return 2;
    }
  }
  // Registers the built-in formats only when no RTF handler is present, so a repeated call does
  // not register them again.
  if (!FindFormatIo(fmtRtf)) RegisterBuiltInFormatIo();
  // Declared before the scope so that it is destroyed after it; the global pointer is cleared
  // while the host still exists.
  THeadlessMessageBoxHost host(err);
  THostScope scope(host);
  TOpenSaveContext ctx;
  std::string folder = args.OutDir.empty() ? std::string(".") : args.OutDir;
  // Drops one trailing slash, so "out/" becomes "out", but leaves the root folder "/" whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::set<std::string> written;
  int status = 0;
  for (const auto& input : args.Files) {
    std::string output = folder + "/" + StemOf(input) + "." + FormatDescription(format).Extension;
    if (SameFile(input, output)) {
      err << "quillmar: \"" << input << "\" would be converted onto itself; use --outdir\n";
      status = 1;
      continue;
    }
    // Inputs from different folders can share a stem: "a/x.doc" and "b/x.doc" both lead to "x.rtf"
    // in the output folder, and the second is refused.
    if (!written.insert(output).second) {
      err << "quillmar: \"" << input << "\" would overwrite \"" << output << "\" converted before\n";
      status = 1;
      continue;
    }
    // A new document for each input keeps flags such as dsDataLoss from carrying over to the next
    // one.
    TDocument doc(true);
    // Nobody can answer: a file used elsewhere is read from a copy, a wrong signature is not asked about.
    doc.SetStateFlag(dsCopyWhenShared, true);
    doc.SetStateFlag(dsAbandonWrongSignature, true);
    TDocFileState file;
    TDocOpeningOptions open;
    open.FileName = input;
    open.Format = DetectFormatValue();
    if (!OpenDocument(doc, file, open, ctx)) {
      status = 1;
      continue;
    }
    CloseDocumentFile(file);
    if (SaveDocumentCopy(doc, ctx, output, format) != srDone) {
      status = 1;
      continue;
    }
    // Lost content is only a warning and leaves the status as it was.
    if (doc.StateFlag(dsDataLoss))
      err << "quillmar: warning: parts of \"" << input
          << "\" could not be read (tables, footnotes, headers, pictures of other kinds...) and are not in \""
          << output << "\"\n";
  }
  return status;
}

// When handled comes back false, the returned 0 is no result of a conversion and the caller should
// go on with its normal start.
int RunConvertCommand(int argc, char** argv, bool& handled) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  handled = IsConvertCommand(args);
  if (!handled) return 0;
  TConvertArgs parsed;
  std::string error;
  if (!ParseConvertArgs(args, parsed, error)) {
    std::cerr << "quillmar: " << error << "\n"
              << "usage: quillmar --convert-to FORMAT [--outdir DIR] [--password-file FILE] FILE...\n";
    return 2;
  }
  return RunConvert(parsed, std::cerr);
}

}  // namespace qm
