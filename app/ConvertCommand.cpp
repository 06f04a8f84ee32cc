/*
 * Converts documents from the command line and turns every outcome into an exit status.
 * RunConvertCommand recognises and parses the arguments, then RunConvert settles everything that
 * holds for the whole run (output format, input coding, output folder, password, fonts, message
 * host) before it touches the first input. Each input then gets its own document, which is opened
 * without questions and either handed to the registered PDF exporter or written by the ordinary
 * save routine. Settings reach the open and save code through scope objects that stay in force
 * until RunConvert returns. A PDF exporter has to be registered before the run, or the pdf format
 * is refused.
 */
#include "app/ConvertCommand.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <utility>

#include "engine/Document.h"
#include "formats/CodingManager.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "formats/OpenSave.h"
#include "formats/TextFormats.h"
#include "formats/TextReader.h"
#include "platform/CodePages.h"
#include "platform/FreeTypeFontBackend.h"
#include "services/FontManager.h"
#include "app/CommandLine.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// The output format "pdf": pages through the registered exporter, no format of the save routine.
constexpr int kPdfOutput = -100;

// Holds the one exporter of the process. The static is made on the first call, so SetPdfExporter
// may run at any point of program start. Until then the function object is empty and tests false,
// which is how OutputFormat knows that pdf cannot be written.
TPdfExporter& PdfExporter() {
  static TPdfExporter exporter;
  return exporter;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text format of a coding name; fmtNone with a reason when the program knows no such coding.
int TextFormatOfName(const std::string& name, std::string& error) {
  TCodingManager::InstallDefault();
  const int f = TextFormatOfCodingName(name);
  if (f == fmtNone)
    error = "unknown text coding \"" + name + "\" (a coding name or alias such as utf-8, cp" +
            std::to_string(AnsiCodePage()) + " or one of the codings file)";
  return f;
}

// The output format of a FORMAT argument; fmtNone with a reason when it cannot be written.
int OutputFormat(const std::string& format, std::string& error) {
  if (format == "rtf") return fmtRtf;
  if (format == "txt") return fmtAnsiText;
  // The coding name is what follows the four characters of the prefix: "txt:utf-8" looks up
  // "utf-8".
  if (format.rfind("txt:", 0) == 0) return TextFormatOfName(format.substr(4), error);
  if (format == "cod") return fmtEncrypted;
  if (format == "pdf") {
    if (PdfExporter()) return kPdfOutput;
    error = "conversion to \"" + format + "\" is not available yet; use rtf";
    return fmtNone;
  }
  error = "unknown format \"" + format + "\" (rtf, txt, txt:CODING, cod or pdf)";
  return fmtNone;
}

// Takes the name without folder and extension; the extra 1 is the dot. For "docs/report.rtf" the
// name has 10 characters and the extension 3, so the first 10 - 3 - 1 = 6 remain: "report". A name
// without an extension is kept whole.
std::string StemOf(const std::string& path) {
  std::string name = FileNameOnly(path);
  std::string ext = FileExtension(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

// The password of an encrypted document: the first line of a regular file (never the command line,
// which other users can see).
bool ReadPasswordFile(const std::string& path, TSecret& password, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe. The fstat
  // test below then turns away whatever is not a regular file, before anything is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    error = "cannot read the password file \"" + path + "\"";
    return false;
  }
  // Room for the longest password, a line end and one byte to see that it is longer.
  char buffer[TSecret::kMaxSize + 3];
  // n keeps the result of the last read after the loop: 0 at the end of the file, -1 on an error,
  // positive when the buffer is full. The test of n >= 0 below therefore rejects a password that
  // was only partly read because of an error.
  ssize_t n = 0;
  size_t got = 0;
  while (got < sizeof buffer && (n = read(fd, buffer + got, sizeof buffer - got)) > 0) got += static_cast<size_t>(n);
  close(fd);
  // Stopping at either line-end character lets files with CR LF line ends work too. A line that is
  // too long gives a length above kMaxSize, because the buffer has room beyond it, and is refused
  // instead of being cut short.
  size_t length = 0;
  while (length < got && buffer[length] != '\n' && buffer[length] != '\r') ++length;
  const bool ok = n >= 0 && length > 0 && length <= TSecret::kMaxSize;
  if (ok) password.Assign(buffer, length);
  // An ordinary memset of a buffer that is not read again may be optimised away; this call is not.
  // It must come after Assign, which still needs the bytes, and before the return, so that it runs
  // for accepted and refused passwords alike.
  OPENSSL_cleanse(buffer, sizeof buffer);
  if (!ok) error = "the password file \"" + path + "\" must hold the password on its first line (1 to " +
                   std::to_string(TSecret::kMaxSize) + " bytes)";
  return ok;
}

// Gives the password of the password file to every open and save of the run.
class TFilePasswordProvider : public IPasswordProvider {
public:
  // Takes its own copy, because the caller's TSecret is a local variable that ends before the
  // provider is used.
  explicit TFilePasswordProvider(const TSecret& password) { FPassword.CopyFrom(password); }
  bool AskOpenPassword(const std::string&, TSecret& password) override {
    password.CopyFrom(FPassword);
    return true;
  }
  bool AskSavePassword(const std::string&, TSecret& password) override {
    password.CopyFrom(FPassword);
    return true;
  }

private:
  TSecret FPassword;
};

// Stands in when no password file was given. Opening reports the file by name and fails, so only
// that input is lost. Saving fails without a message, since RunConvert refuses the encrypted
// output format earlier when it has no password file.
class TNoPasswordProvider : public IPasswordProvider {
public:
  bool AskOpenPassword(const std::string& fileName, TSecret&) override {
    ShowError(FormatMsg(262, fileName));
    return false;
  }
  bool AskSavePassword(const std::string&, TSecret&) override { return false; }
};


// Compares device and inode numbers instead of paths, so links and different spellings of one path
// count as the same file. When either path does not exist the answer is false, which is the normal
// case for an output not written yet.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}


}  // namespace

void SetPdfExporter(TPdfExporter exporter) { PdfExporter() = std::move(exporter); }

std::unique_ptr<IPasswordProvider> PasswordFileProvider(const std::string& path, std::string& error) {
  TSecret password;
  if (!ReadPasswordFile(path, password, error)) return nullptr;
  return std::make_unique<TFilePasswordProvider>(password);
}

std::unique_ptr<IPasswordProvider> NoPasswordProvider() { return std::make_unique<TNoPasswordProvider>(); }

// Both state flags must be set before OpenDocument, as they replace the questions it would
// otherwise ask. The file state is needed only during opening: after success the file is closed
// and the document goes on living in memory.
bool OpenWithoutQuestions(TDocument& doc, const std::string& path, const TOpenSaveContext& ctx) {
  doc.SetStateFlag(dsCopyWhenShared, true);
  doc.SetStateFlag(dsAbandonWrongSignature, true);
  TDocFileState file;
  TDocOpeningOptions open;
  open.FileName = path;
  open.Format = DetectFormatValue();
  if (!OpenDocument(doc, file, open, ctx)) return false;
  CloseDocumentFile(file);
  return true;
}

bool IsConvertCommand(const std::vector<std::string>& args) { return HasWordBeforeDashes(args, "--convert-to"); }

bool ParseConvertArgs(const std::vector<std::string>& args, TConvertArgs& out, std::string& error) {
  out = {};
  bool haveFormat = false;
  // Turns false at the first "--"; from then on every argument is a file name, even a second "--"
  // or "--outdir".
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (options && (a == "--convert-to" || a == "--outdir" || a == "--password-file" || a == "--input-coding")) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      std::string& slot = a == "--convert-to" ? out.Format
                          : a == "--outdir"   ? out.OutDir
                          : a == "--input-coding" ? out.InputCoding
                                                  : out.PasswordFile;
      // A filled slot means the option was seen before. This works only because empty values are
      // refused above; otherwise a first empty value would go unnoticed.
      if (!slot.empty()) {
        error = a + " is given twice";
        return false;
      }
      slot = args[++i];
      if (a == "--convert-to") {
        // OutputFormat compares with lower-case names, so "RTF" and "TXT:UTF-8" are accepted this
        // way. The other options keep their case, which matters for paths.
        slot = Lower(slot);
        haveFormat = true;
      }
      continue;
    }
    // A single "-" is not an option and falls through to the file names.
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
  // RTF serves as the sign that the built-in formats are registered, so a second run in the same
  // process does not register them again.
  if (!FindFormatIo(fmtRtf)) RegisterBuiltInFormatIo();
  std::string error;
  int format = OutputFormat(args.Format, error);
  // A format may be known and still have no writer. Refusing it here gives one message and status
  // 2 instead of a failure for each input.
  if (format != fmtNone && format != kPdfOutput && !(FindFormatIo(format) && FindFormatIo(format)->Write)) {
    error = "conversion to \"" + args.Format + "\" is not available";
    format = fmtNone;
  }
  if (format == fmtNone) {
    err << "quillmar: " << error << "\n";
    return 2;
  }
  // Plain text is read in the coding named (a byte-order mark still says which Unicode form).
  TTextCodingDetector named;
  if (!args.InputCoding.empty()) {
    const int coding = TextCodingOf(TextFormatOfName(args.InputCoding, error));
    if (coding < 0) {
      err << "quillmar: --input-coding: " << error << "\n";
      return 2;
    }
    // The coding is captured by value because the detector outlives this block. A byte-order mark
    // wins over the named coding.
    named = [coding](std::string_view data, uint64_t) {
      const TCodingManager* codings = TCodingManager::Instance();
      return codings && ByteOrderMarkForm(data) != TUnicodeForm::None ? codings->Utf8Coding() : coding;
    };
  }
  // Without a named coding the current detector is put in place again, so detection stays as it
  // was. The scope stands outside the block above so that it covers all the inputs.
  TTextCodingDetectorScope detectorScope(named ? named : TextCodingDetector());
  if (!args.OutDir.empty()) {
    // Made when missing, parents too, as scripts expect of a converter.
    std::error_code ec;
    // The error-code form does not throw. Whether the folder exists afterwards decides, not ec; ec
    // only supplies the reason for the message.
    fs::create_directories(args.OutDir, ec);
    if (!fs::is_directory(args.OutDir)) {
      err << "quillmar: cannot create the output folder \"" << args.OutDir << "\""
          << (ec ? ": " + ec.message() : std::string(": a file of that name is in the way")) << "\n";
      return 2;
    }
  }
  std::unique_ptr<IPasswordProvider> passwords;
  if (!args.PasswordFile.empty()) {
    TSecret password;
    if (!ReadPasswordFile(args.PasswordFile, password, error)) {
      err << "quillmar: " << error << "\n";
      return 2;
    }
    if (format == fmtEncrypted) {
      // There is only one password and nobody to repeat it, so it is passed for both arguments.
      // Checking now stops the run before any file is opened.
      const TPasswordCheck check = CheckSavePasswords(password, password);
      if (check.MessageId != 0) {
        err << "quillmar: " << check.Text() << "\n";
        return 2;
      }
    }
    passwords = std::make_unique<TFilePasswordProvider>(password);
  } else if (format == fmtEncrypted) {
    err << "quillmar: --convert-to cod needs --password-file FILE\n";
    return 2;
  } else {
    passwords = NoPasswordProvider();
  }
  // Declared after passwords, so it is destroyed first and the provider outlives its registration.
  // The message host and its scope below depend on the same order.
  TPasswordProviderScope passwordScope(passwords.get());
  // Fonts give text runs their character sets (UTF-8 text in several scripts).
  std::unique_ptr<TFreeTypeFontBackend> backend;
  // The font manager is built on the backend and must be destroyed before it, hence the order of
  // the two declarations. Both stay null when the program already has a font manager.
  std::unique_ptr<TFontManager> fonts;
  if (!TFontManager::Instance()) {
    backend = std::make_unique<TFreeTypeFontBackend>();
    fonts = std::make_unique<TFontManager>(*backend, CharSetOfCodePage(AnsiCodePage()));
  }
  THeadlessMessageBoxHost host(err);
  TMessageBoxHostScope scope(host);
  TOpenSaveContext ctx;
  std::string folder = args.OutDir.empty() ? std::string(".") : args.OutDir;
  // "out/" becomes "out", so that the joined path has one slash; the root folder "/" is left
  // alone.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::set<std::string> written;
  int status = 0;
  for (const auto& input : args.Files) {
    const std::string extension = format == kPdfOutput ? std::string("pdf") : FormatDescription(format).Extension;
    std::string output = folder + "/" + StemOf(input) + "." + extension;
    // Tested before anything is opened, so an input is not replaced by its own conversion. Like
    // the other failures in this loop it sets status 1 and goes on with the next file.
    if (SameFile(input, output)) {
      err << "quillmar: \"" << input << "\" would be converted onto itself; use --outdir\n";
      status = 1;
      continue;
    }
    // Only the stem reaches the output name, so "a/x.doc" and "b/x.doc" both lead to "./x.rtf",
    // and the second is refused. The name is claimed before opening, so it stays taken even if the
    // first input fails. Files from earlier runs are not in the set and do not count.
    if (!written.insert(output).second) {
      err << "quillmar: \"" << input << "\" would overwrite \"" << output << "\" converted before\n";
      status = 1;
      continue;
    }
    TDocument doc(true);
    if (!OpenWithoutQuestions(doc, input, ctx)) {
      status = 1;
      continue;
    }
    if (format == kPdfOutput) {
      std::string pdfError;
      // The exporter cannot be empty here, as OutputFormat returns kPdfOutput only when one is
      // registered.
      if (!PdfExporter()(doc, output, pdfError)) {
        err << "quillmar: \"" << input << "\": " << pdfError << "\n";
        status = 1;
        continue;
      }
    } else if (SaveDocumentCopy(doc, ctx, output, format) != srDone) {
      status = 1;
      continue;
    }
    // Damage is tested first, so an input with both flags gets one warning. Warnings leave the
    // status unchanged: the output was written.
    if (doc.StateFlag(dsTruncated))
      err << "quillmar: warning: \"" << input << "\" is damaged: it ends before its end; \"" << output
          << "\" holds what could be read\n";
    else if (doc.StateFlag(dsDataLoss))
      err << "quillmar: warning: parts of \"" << input
          << "\" could not be read (tables, footnotes, headers, pictures of other kinds...) and are not in \""
          << output << "\"\n";
  }
  return status;
}

int RunConvertCommand(int argc, char** argv, bool& handled) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  handled = IsConvertCommand(args);
  // The 0 is no result of a conversion; the caller has to look at handled before using it.
  if (!handled) return 0;
  TConvertArgs parsed;
  std::string error;
  if (!ParseConvertArgs(args, parsed, error)) {
    std::cerr << "quillmar: " << error << "\n"
              << "usage: quillmar --convert-to FORMAT [--outdir DIR] [--password-file FILE] [--input-coding CODING] "
                 "FILE...\n"
              << "  FORMAT: rtf, txt (ANSI), txt:CODING, cod (encrypted, needs --password-file) or pdf\n"
              << "  --input-coding CODING: read plain-text inputs in CODING (as txt:CODING names it) instead of\n"
              << "    the detected coding; a byte-order mark still says UTF-8, UTF-16 or UTF-32\n";
    return 2;
  }
  return RunConvert(parsed, std::cerr);
}

}  // namespace qm
