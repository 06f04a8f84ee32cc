// Encrypted documents: the RTF of a document sealed with AES-256-GCM under a key derived from a
// password by scrypt. File layout:
//   0   10  signature "987D Ttcad"
//   10  16  salt of the key derivation (random, new at every save)
//   26  16  GCM nonce (random, new at every save)
//   42  n   the RTF, encrypted
//   42+n 16 GCM tag over signature, salt and nonce (additional data) and the encrypted RTF
// Nothing of the content is handed on before the tag has been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/MessageBox.h"

namespace qm {

constexpr size_t kEncSaltSize = 16;
constexpr size_t kEncNonceSize = 16;
constexpr size_t kEncTagSize = 16;
constexpr size_t kEncKeySize = 32;
constexpr size_t kEncHeaderSize = 10 + kEncSaltSize + kEncNonceSize;  // 42
constexpr size_t kEncOverhead = kEncHeaderSize + kEncTagSize;        // 58

// Bytes that must not linger: a password. Held masked in a page of its own that is locked in RAM
// (when the system allows) and left out of core dumps; wiped when cleared or released.
class TSecret {
public:
  static constexpr size_t kMaxSize = 1024;

  TSecret();
  ~TSecret();
  TSecret(const TSecret&) = delete;
  TSecret& operator=(const TSecret&) = delete;

  // Raises EQuillmar when longer than kMaxSize. The caller wipes its own copy.
  void Assign(const char* data, size_t size);
  void Assign(std::string_view data) { Assign(data.data(), data.size()); }
  void CopyFrom(const TSecret& other);
  void Clear();
  bool Empty() const { return FSize == 0; }
  size_t Size() const { return FSize; }
  bool Equals(const TSecret& other) const;
  // Calls use with the clear bytes, which are wiped again when it returns (or raises).
  void Use(const std::function<void(const char* data, size_t size)>& use) const;

private:
  uint8_t* FPage = nullptr;  // mask, masked bytes, scratch for the clear bytes
  size_t FPageSize = 0;
  size_t FSize = 0;
};

// A 256-bit key; wiped when it goes.
struct TEncryptionKey {
  uint8_t Bytes[kEncKeySize] = {};
  TEncryptionKey() = default;
  ~TEncryptionKey();
  TEncryptionKey(const TEncryptionKey&) = delete;
  TEncryptionKey& operator=(const TEncryptionKey&) = delete;
};

// scrypt parameters: N = 2^LogN, r, p. Files carry none, so every file the program writes and reads
// uses ProgramKdfParams(); tests and fuzzers pass cheap ones for data of their own.
struct TKdfParams {
  unsigned LogN = 16;
  uint64_t R = 8;
  uint64_t P = 1;
};
TKdfParams ProgramKdfParams();

// Raises EQuillmar when the derivation fails (parameters, memory).
void DeriveKey(const TSecret& password, const uint8_t* salt, const TKdfParams& params, TEncryptionKey& key);

// Fills n bytes from the system's random source; raises EQuillmar when it fails.
void RandomBytes(uint8_t* data, size_t n);

// The file for the content (the RTF): fresh salt and nonce.
std::string SealDocument(std::string_view plain, const TSecret& password,
                         const TKdfParams& params = ProgramKdfParams());
// With a key derived for `salt` already, and the given nonce.
std::string SealWithKey(std::string_view plain, const TEncryptionKey& key, const uint8_t* salt,
                        const uint8_t* nonce);

enum class TUnsealResult {
  Ok,
  Refused  // not an encrypted file, too short, wrong password or a changed byte
};
// Decrypts and authenticates the whole file; plain is set only when Ok (empty otherwise).
TUnsealResult UnsealDocument(std::string_view file, const TSecret& password, std::string& plain,
                             const TKdfParams& params = ProgramKdfParams());
TUnsealResult UnsealWithKey(std::string_view file, const TEncryptionKey& key, std::string& plain);
// The salt field of a file of at least kEncOverhead bytes, else null.
const uint8_t* SaltOf(std::string_view file);

// Where passwords come from: the password dialogs, the command line's password file, tests.
class IPasswordProvider {
public:
  virtual ~IPasswordProvider() = default;
  // The password to open fileName with; false when the user cancelled.
  virtual bool AskOpenPassword(const std::string& fileName, TSecret& password) = 0;
  // A new password for saving the document named docName; false when the user cancelled.
  virtual bool AskSavePassword(const std::string& docName, TSecret& password) = 0;
};
// Not owned; null: no provider (an encrypted document without a password can then be neither
// opened nor saved).
void SetPasswordProvider(IPasswordProvider* provider);
IPasswordProvider* PasswordProvider();

// Sets a provider for its lifetime, then restores the one before.
class TPasswordProviderScope {
public:
  explicit TPasswordProviderScope(IPasswordProvider* provider) : FOld(PasswordProvider()) { SetPasswordProvider(provider); }
  ~TPasswordProviderScope() { SetPasswordProvider(FOld); }
  TPasswordProviderScope(const TPasswordProviderScope&) = delete;
  TPasswordProviderScope& operator=(const TPasswordProviderScope&) = delete;

private:
  IPasswordProvider* FOld;
};

// What the password dialogs check on OK. MessageId 0 means accepted; otherwise the message to show
// (2940, 2960 with kMinPasswordLength, 2980, 3000), its kind, and the field that takes the focus
// (0 the password, 1 the retyped one).
constexpr size_t kMinPasswordLength = 8;
constexpr size_t kMaxDialogPasswordLength = 64;
struct TPasswordCheck {
  int32_t MessageId = 0;
  TMsgDlgType Kind = mtInformation;
  int Field = 0;
  std::string Text() const;
};
TPasswordCheck CheckOpenPassword(const TSecret& password);
TPasswordCheck CheckSavePasswords(const TSecret& password, const TSecret& retyped);

// Registers the reader and writer of the encrypted format with the open/save pipeline. The reader
// refuses a file without the signature or too short as damaged (message 261) before any password
// is asked for, takes the password from TDocOpeningOptions::Password or asks the provider, and
// refuses a file that fails authentication (a wrong password or a changed byte, which the tag cannot
// tell apart) with message 3020 (the WrongPassword flag set, the password dropped). The
// writer writes the RTF in its super-compact form and seals it with TDocSavingOptions::Password,
// asking the provider for a new password when that is empty.
void RegisterEncryptedFormatIo(const TKdfParams& params = ProgramKdfParams());

}  // namespace qm
