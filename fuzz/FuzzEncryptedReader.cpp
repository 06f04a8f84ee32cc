// Opens arbitrary bytes as an encrypted document with a fixed password. The input is taken as the
// content: the first byte chooses whether it is sealed (so the RTF reader behind the tag check is
// reached) or handed over raw (so the header, length and tag checks see every shape of file). The
// key derivation uses cheap parameters of the fuzzer's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "formats/OpenSave.h"
#include "base/MessageBox.h"

namespace {

const qm::TKdfParams kFuzzKdf{4, 1, 1};

class TFixedPassword : public qm::IPasswordProvider {
public:
  bool AskOpenPassword(const std::string&, qm::TSecret& p) override {
    p.Assign("fuzz password");
    return true;
  }
  bool AskSavePassword(const std::string&, qm::TSecret& p) override {
    p.Assign("fuzz password");
    return true;
  }
};

struct TSetUp {
  TFixedPassword Passwords;
  qm::TScriptedMessageBoxHost Host;
  qm::TSecret Password;
  TSetUp() {
    qm::RegisterBuiltInFormatIo();
    qm::RegisterEncryptedFormatIo(kFuzzKdf);
    qm::SetPasswordProvider(&Passwords);
    qm::SetMessageBoxHost(&Host);
    Password.Assign("fuzz password");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSetUp setUp;
  setUp.Host.Calls.clear();
  const bool seal = size > 0 && (data[0] & 1);
  const std::string body(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  std::string file = seal ? qm::SealDocument(body, setUp.Password, kFuzzKdf) : std::string(qm::kEncryptedSignature) + body;

  std::string plain;
  const qm::TUnsealResult r = qm::UnsealDocument(file, setUp.Password, plain, kFuzzKdf);
  if (seal && (r != qm::TUnsealResult::Ok || plain != body)) abort();
  if (r != qm::TUnsealResult::Ok && !plain.empty()) abort();

  qm::TDocument doc(true);
  qm::TDocFileState state;
  qm::TDocOpeningOptions o;
  o.Source = 1;
  o.Data = file.data();
  o.Size = file.size();
  o.Format = qm::fmtEncrypted;
  const bool opened = qm::OpenDocument(doc, state, o, {});
  // A file that fails authentication is never opened; the flag says why.
  if (r != qm::TUnsealResult::Ok && (opened || (file.size() >= qm::kEncryptedMinSize && !o.WrongPassword))) abort();
  return 0;
}
