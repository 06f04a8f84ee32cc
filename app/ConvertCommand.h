// quillmar --convert-to FORMAT [--outdir DIR] [--password-file FILE] [--input-coding CODING] FILE...:
// converts documents without a window through the ordinary open and save routines.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class IPasswordProvider;
class TDocument;
struct TOpenSaveContext;

struct TConvertArgs {
  std::string Format;        // as given, lower case
  std::string OutDir;        // "" = the current folder
  std::string PasswordFile;
  std::string InputCoding;   // plain-text inputs are read in this coding; "" = detected
  std::vector<std::string> Files;
};

// Whether the arguments (argv[1..]) ask for a conversion: "--convert-to" before any "--".
bool IsConvertCommand(const std::vector<std::string>& args);
// Parses argv[1..]; "--" ends the options. False with a message in error on a bad command line.
bool ParseConvertArgs(const std::vector<std::string>& args, TConvertArgs& out, std::string& error);
// Converts every file; messages and errors go to err. 0 when every file converted, 1 when one failed,
// 2 for a bad command line or a format that cannot be written.
int RunConvert(const TConvertArgs& args, std::ostream& err);

// Opens a document where nobody can answer a question (a file used elsewhere is read from a copy, a
// wrong signature is not asked about) and closes its file again; false when it did not open.
bool OpenWithoutQuestions(TDocument& doc, const std::string& path, const TOpenSaveContext& ctx);

// Answers every password question with the password of a password file (its first line); null with a
// message in error when the file cannot be used. A password is never taken from the command line.
std::unique_ptr<IPasswordProvider> PasswordFileProvider(const std::string& path, std::string& error);
// Without a password file: an encrypted input is refused with a message that names it and the switch.
std::unique_ptr<IPasswordProvider> NoPasswordProvider();

// Writes the pages of an opened document as a PDF file at path; false with a message in error when
// it failed. Registered by the GUI side (the core has no PDF writer); without one pdf is refused.
using TPdfExporter = std::function<bool(TDocument& doc, const std::string& path, std::string& error)>;
void SetPdfExporter(TPdfExporter exporter);

// Entry point for main(), before any window system is touched: handled is false (and 0 returned) when
// the command line is not a conversion.
int RunConvertCommand(int argc, char** argv, bool& handled);

}  // namespace qm
