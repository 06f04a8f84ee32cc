/*
 * Seals documents under a password and opens them again, wrapping the RTF reader and writer of the
 * open/save pipeline. On saving, the RTF is encrypted under a key that scrypt derives from the
 * password and a fresh random salt. On opening, the key is derived again with the salt found in
 * the file, and the RTF reader gets the content after the tag has matched. The scrypt parameters
 * fixed at registration serve both directions.
 */
#include "formats/EncryptedFormat.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/InputWindow.h"
#include "formats/OpenSave.h"
#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {

namespace {

IPasswordProvider* GProvider = nullptr;

// scrypt's working memory is 128 * r * N bytes; allow that and a little more.
uint64_t ScryptMaxMem(const TKdfParams& p) { return 128 * p.R * p.P * (uint64_t{1} << p.LogN) + (1u << 20); }

struct TCipherCtx {
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  TCipherCtx() {
    if (!Ctx) throw EOutOfMemory();
  }
  ~TCipherCtx() { EVP_CIPHER_CTX_free(Ctx); }  // also wipes the key schedule
  TCipherCtx(const TCipherCtx&) = delete;
  TCipherCtx& operator=(const TCipherCtx&) = delete;
};

const unsigned char* U(const char* p) { return reinterpret_cast<const unsigned char*>(p); }
unsigned char* U(char* p) { return reinterpret_cast<unsigned char*>(p); }

// OpenSSL takes int lengths: the content goes through in pieces.
constexpr size_t kPiece = size_t{1} << 30;

// OPENSSL_cleanse is not optimised away, as a memset before release may be. It covers size()
// bytes, so a string must be wiped before it is shrunk.
void Wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace

// ---- TSecret ----

TSecret::TSecret() {
  const long page = sysconf(_SC_PAGESIZE);
  // Three areas of kMaxSize share the page: the mask at 0, the masked bytes at 1024 and the
  // scratch at 2048. Memory locks work on whole pages, so the secret gets a mapping of its own.
  FPageSize = page > 0 && static_cast<size_t>(page) >= 3 * kMaxSize ? static_cast<size_t>(page) : 3 * kMaxSize;
  void* p = mmap(nullptr, FPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw EOutOfMemory();
  FPage = static_cast<uint8_t*>(p);
  // Best effort: kept out of swap and core dumps where the system allows it.
  (void)mlock(FPage, FPageSize);
  (void)madvise(FPage, FPageSize, MADV_DONTDUMP);
  RandomBytes(FPage, kMaxSize);
}

TSecret::~TSecret() {
  // Wiped while still locked; once unlocked, the page could be swapped out with the password in
  // it.
  OPENSSL_cleanse(FPage, FPageSize);
  munlock(FPage, FPageSize);
  munmap(FPage, FPageSize);
}

void TSecret::Assign(const char* data, size_t size) {
  if (size > kMaxSize) throw EQuillmar("Password too long - TSecret.Assign");
  Clear();
  for (size_t i = 0; i < size; ++i) FPage[kMaxSize + i] = static_cast<uint8_t>(data[i]) ^ FPage[i];
  FSize = size;
}

void TSecret::CopyFrom(const TSecret& other) {
  // For the object itself, Assign would clear the scratch that data points into and store zero
  // bytes as the password.
  if (&other == this) return;
  other.Use([this](const char* data, size_t size) { Assign(data, size); });
}

void TSecret::Clear() {
  // The mask is kept: wiping it too would leave the next password stored unmasked.
  OPENSSL_cleanse(FPage + kMaxSize, 2 * kMaxSize);
  FSize = 0;
}

bool TSecret::Equals(const TSecret& other) const {
  if (FSize != other.FSize) return false;
  // Differences are collected without an early exit, so the time taken does not show where the
  // bytes differ.
  uint8_t diff = 0;
  for (size_t i = 0; i < FSize; ++i)
    diff |= static_cast<uint8_t>((FPage[kMaxSize + i] ^ FPage[i]) ^ (other.FPage[kMaxSize + i] ^ other.FPage[i]));
  return diff == 0;
}

void TSecret::Use(const std::function<void(const char* data, size_t size)>& use) const {
  // There is one scratch area per object, so the callback must not call Use, Assign or Clear on
  // the same secret, nor keep the pointer after it returns.
  uint8_t* scratch = FPage + 2 * kMaxSize;
  for (size_t i = 0; i < FSize; ++i) scratch[i] = FPage[kMaxSize + i] ^ FPage[i];
  try {
    use(reinterpret_cast<const char*>(scratch), FSize);
  } catch (...) {
    OPENSSL_cleanse(scratch, kMaxSize);
    throw;
  }
  OPENSSL_cleanse(scratch, kMaxSize);
}

TEncryptionKey::~TEncryptionKey() { OPENSSL_cleanse(Bytes, sizeof Bytes); }

// ---- key derivation and randomness ----

TKdfParams ProgramKdfParams() { return TKdfParams{}; }

void RandomBytes(uint8_t* data, size_t n) {
  size_t done = 0;
  // getrandom may deliver fewer bytes than asked, so the loop goes on from done. A zero result
  // counts as failure, which keeps the loop from running forever.
  while (done < n) {
    ssize_t r = getrandom(data + done, n - done, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw EQuillmar("The system's random source failed - RandomBytes");
    done += static_cast<size_t>(r);
  }
}

void DeriveKey(const TSecret& password, const uint8_t* salt, const TKdfParams& params, TEncryptionKey& key) {
  int ok = 0;
  password.Use([&](const char* data, size_t size) {
    // The default parameters need 128 * 8 * 65536 bytes, 64 MiB, which is above OpenSSL's own
    // default limit of 32 MiB, so a limit is passed explicitly.
    ok = EVP_PBE_scrypt(data, size, salt, kEncSaltSize, uint64_t{1} << params.LogN, params.R, params.P,
                        ScryptMaxMem(params), key.Bytes, kEncKeySize);
  });
  if (ok != 1) {
    OPENSSL_cleanse(key.Bytes, sizeof key.Bytes);
    throw EQuillmar("Key derivation failed - DeriveKey");
  }
}

// ---- sealing ----

std::string SealWithKey(std::string_view plain, const TEncryptionKey& key, const uint8_t* salt,
                        const uint8_t* nonce) {
  std::string out;
  // GCM keeps the length: 10 bytes of content give a file of 68, with the tag from 52 to 67.
  // Callers must not use a nonce twice with the same key, which would break GCM's protection.
  out.resize(kEncOverhead + plain.size());
  std::memcpy(out.data(), kEncryptedSignature.data(), kEncryptedSignature.size());
  std::memcpy(out.data() + 10, salt, kEncSaltSize);
  std::memcpy(out.data() + 10 + kEncSaltSize, nonce, kEncNonceSize);

  TCipherCtx c;
  int len = 0;
  // The order matters: cipher first, then the nonce length of 16 in place of GCM's default 12,
  // then key and nonce. The update with a null output takes the header as additional data, so out
  // must already hold it.
  bool ok = EVP_EncryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kEncNonceSize), nullptr) == 1 &&
            EVP_EncryptInit_ex(c.Ctx, nullptr, nullptr, key.Bytes, nonce) == 1 &&
            EVP_EncryptUpdate(c.Ctx, nullptr, &len, U(out.data()), static_cast<int>(kEncHeaderSize)) == 1;
  char* dst = out.data() + kEncHeaderSize;
  for (size_t at = 0; ok && at < plain.size(); at += kPiece) {
    const size_t n = plain.size() - at < kPiece ? plain.size() - at : kPiece;
    ok = EVP_EncryptUpdate(c.Ctx, U(dst + at), &len, U(plain.data() + at), static_cast<int>(n)) == 1 &&
         static_cast<size_t>(len) == n;
  }
  // GCM holds nothing back, so the final call adds no bytes; the tag can be fetched only after it.
  ok = ok && EVP_EncryptFinal_ex(c.Ctx, U(dst + plain.size()), &len) == 1 && len == 0 &&
       EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kEncTagSize), out.data() + out.size() - kEncTagSize) == 1;
  if (!ok) throw EQuillmar("Encryption failed - SealWithKey");
  return out;
}

std::string SealDocument(std::string_view plain, const TSecret& password, const TKdfParams& params) {
  uint8_t fields[kEncSaltSize + kEncNonceSize];
  RandomBytes(fields, sizeof fields);
  TEncryptionKey key;
  DeriveKey(password, fields, params, key);
  return SealWithKey(plain, key, fields, fields + kEncSaltSize);
}

const uint8_t* SaltOf(std::string_view file) {
  if (file.size() < kEncOverhead) return nullptr;
  return reinterpret_cast<const uint8_t*>(file.data()) + 10;
}

TUnsealResult UnsealWithKey(std::string_view file, const TEncryptionKey& key, std::string& plain) {
  // plain is emptied first, so file must not be a view of it.
  Wipe(plain);
  if (file.size() < kEncOverhead || file.substr(0, kEncryptedSignature.size()) != kEncryptedSignature)
    return TUnsealResult::Refused;
  const size_t n = file.size() - kEncOverhead;
  const char* src = file.data() + kEncHeaderSize;
  // The expected tag is handed over in a copy: OpenSSL's ctrl takes a non-const pointer.
  unsigned char tag[kEncTagSize];
  std::memcpy(tag, file.data() + file.size() - kEncTagSize, kEncTagSize);
  plain.resize(n);

  TCipherCtx c;
  int len = 0;
  bool ok = EVP_DecryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kEncNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(c.Ctx, nullptr, nullptr, key.Bytes, U(file.data() + 10 + kEncSaltSize)) == 1 &&
            EVP_DecryptUpdate(c.Ctx, nullptr, &len, U(file.data()), static_cast<int>(kEncHeaderSize)) == 1;
  // The updates write bytes that are not yet authenticated; the final call compares the tag, which
  // must be set before it. A file of exactly 58 bytes skips the loop and still has its tag
  // checked.
  for (size_t at = 0; ok && at < n; at += kPiece) {
    const size_t m = n - at < kPiece ? n - at : kPiece;
    ok = EVP_DecryptUpdate(c.Ctx, U(plain.data() + at), &len, U(src + at), static_cast<int>(m)) == 1 &&
         static_cast<size_t>(len) == m;
  }
  ok = ok && EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kEncTagSize), tag) == 1 &&
       EVP_DecryptFinal_ex(c.Ctx, U(plain.data() + n), &len) == 1;
  if (!ok) {
    Wipe(plain);
    return TUnsealResult::Refused;
  }
  return TUnsealResult::Ok;
}

TUnsealResult UnsealDocument(std::string_view file, const TSecret& password, std::string& plain,
                             const TKdfParams& params) {
  Wipe(plain);
  const uint8_t* salt = SaltOf(file);
  // Tested before the derivation, which is costly in time and memory.
  if (!salt || file.substr(0, kEncryptedSignature.size()) != kEncryptedSignature) return TUnsealResult::Refused;
  TEncryptionKey key;
  DeriveKey(password, salt, params, key);
  return UnsealWithKey(file, key, plain);
}

// ---- passwords ----

void SetPasswordProvider(IPasswordProvider* provider) { GProvider = provider; }
IPasswordProvider* PasswordProvider() { return GProvider; }

std::string TPasswordCheck::Text() const {
  if (MessageId == 0) return {};
  if (MessageId == 2960) return FormatMsg(2960, static_cast<int32_t>(kMinPasswordLength));
  return Msg(MessageId);
}

TPasswordCheck CheckOpenPassword(const TSecret& password) {
  if (password.Empty()) return {2940, mtInformation, 0};
  return {};
}

TPasswordCheck CheckSavePasswords(const TSecret& password, const TSecret& retyped) {
  if (password.Empty()) return {2940, mtInformation, 0};
  if (password.Size() < kMinPasswordLength) return {2960, mtWarning, 0};
  if (retyped.Empty()) return {2980, mtInformation, 1};
  if (!password.Equals(retyped)) return {3000, mtWarning, 1};
  return {};
}

// ---- the format's reader and writer ----

void RegisterEncryptedFormatIo(const TKdfParams& params) {
  TFormatIo io;
  io.Read = [params](TInputWindow& in, TDocument& doc, TDocOpeningOptions& options) {
    // Looked up at each call, so RTF may be registered after this format.
    const TFormatIo* rtf = FindFormatIo(fmtRtf);
    if (!rtf || !rtf->Read) return false;
    // The whole file first: nothing is parsed before it has been authenticated.
    std::string file;
    file.reserve(static_cast<size_t>(in.FileSize()));
    for (;;) {
      std::string_view u = in.Unread();
      file.append(u.data(), u.size());
      in.Advance(u.size());
      if (in.AtEnd()) break;
      in.Refill();
      if (in.Unread().empty()) break;
    }
    // Named as one but without the signature or too short (detection takes the name's word for it).
    if (!IsEncryptedSignature(file, file.size())) {
      ShowError(FormatMsg(261, options.FileName));
      return false;
    }
    // A password already in options is used without asking; one that was asked for is handed back
    // there to the caller.
    if (!options.Password || options.Password->Empty()) {
      auto password = std::make_shared<TSecret>();
      if (!GProvider || !GProvider->AskOpenPassword(options.FileName, *password) || password->Empty()) return false;
      options.Password = std::move(password);
    }
    std::string plain;
    if (UnsealDocument(file, *options.Password, plain, params) != TUnsealResult::Ok) {
      options.WrongPassword = true;
      // With the password dropped, another attempt with these options asks again instead of
      // failing the same way.
      options.Password.reset();
      ShowWarning(Msg(3020));
      return false;
    }
    TInputWindow window;
    window.AttachMemory(plain.data(), plain.size());
    bool ok = false;
    try {
      window.Refill();
      ok = rtf->Read(window, doc, options);
    } catch (...) {
      // A string's destructor frees its memory without clearing it, so plain is wiped on this path
      // too.
      Wipe(plain);
      throw;
    }
    Wipe(plain);
    return ok;
  };
  io.Write = [params](TDocument& doc, std::string& out, const TDocSavingOptions& options) {
    const TFormatIo* rtf = FindFormatIo(fmtRtf);
    if (!rtf || !rtf->Write) return false;
    // When options carry a secret, the provider fills that same object, so the caller holds the
    // new password afterwards; otherwise a temporary one lasts for this save.
    std::shared_ptr<TSecret> password = options.Password ? options.Password : std::make_shared<TSecret>();
    if (password->Empty()) {
      const std::string& name = doc.FileName;
      if (!GProvider || !GProvider->AskSavePassword(name, *password) || password->Empty()) throw EAbort();
    }
    std::string plain;
    TDocSavingOptions rtfOptions = options;
    rtfOptions.Format = fmtEncrypted;  // the RTF writer's super-compact form
    try {
      if (!rtf->Write(doc, plain, rtfOptions)) {
        Wipe(plain);
        return false;
      }
      // out is assigned once sealing has succeeded; an exception from it leaves out as it was.
      out = SealDocument(plain, *password, params);
    } catch (...) {
      Wipe(plain);
      throw;
    }
    Wipe(plain);
    return true;
  };
  RegisterFormatIo(fmtEncrypted, std::move(io));
}

}  // namespace qm
