/*
 * Checks that a document saved under a password comes back unchanged, and that a damaged file or a
 * wrong password gives nothing back. The first tests work on strings and secrets directly. The
 * later ones run whole saves, autosaves and opens through a temporary folder, with the RTF reader
 * and writer working inside the encrypted format. Those share global registrations for formats,
 * message boxes and passwords, which the fixture replaces before each test and puts back
 * afterwards. Scripted passwords and recorded messages stand in for the dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "formats/OpenSave.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "tests/ModelNotation.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::ReadAll;
using test::TTestFolder;

// Cheap enough to derive a key per case; the program's own files never use it.
const TKdfParams kCheap{10, 8, 1};

// A recorded call carries its text in one of two places. The direct text wins, and the one in Info
// is used when that is empty.
std::string TextOf(const TScriptedMessageBoxHost::TCall& c) { return c.Text.empty() ? c.Info.Text : c.Text; }

// Cuts 16 bytes from a sealed file. The signature fills bytes 0 to 9, so the salt is read at 10
// and the nonce at 10 + 16 = 26.
std::string FieldOf(const std::string& file, size_t at) { return file.substr(at, 16); }

// Answers password requests from its fields and counts them, so a test can tell a reused password
// from one asked for again.
class TFakePasswords : public IPasswordProvider {
public:
  std::string Open = "correct horse";
  std::string Save = "correct horse";
  bool Cancel = false;
  int OpenAsked = 0, SaveAsked = 0;
  bool AskOpenPassword(const std::string&, TSecret& password) override {
    // Counted before the cancel check, so a cancelled request counts too.
    ++OpenAsked;
    if (Cancel) return false;
    password.Assign(Open);
    return true;
  }
  bool AskSavePassword(const std::string&, TSecret& password) override {
    ++SaveAsked;
    if (Cancel) return false;
    password.Assign(Save);
    return true;
  }
};

TEST(EncryptedFormatTest, SealedLayoutAndFreshFieldsAtEverySave) {
  TSecret password;
  password.Assign("s3cret pass");
  const std::string plain = "{\\rtf1 Hello secret world\\par}";
  const std::string a = SealDocument(plain, password, kCheap);
  const std::string b = SealDocument(plain, password, kCheap);
  // The exact size shows that sealing adds a fixed overhead and neither pads nor compresses the
  // text.
  ASSERT_EQ(a.size(), kEncOverhead + plain.size());
  EXPECT_EQ(a.substr(0, 10), "987D Ttcad");
  EXPECT_EQ(DetectFormat(a, a.size()), fmtEncrypted);
  EXPECT_EQ(a.find("secret"), std::string::npos);
  // New salt and nonce every time, so nothing repeats between the two files.
  EXPECT_NE(FieldOf(a, 10), FieldOf(b, 10));
  EXPECT_NE(FieldOf(a, 26), FieldOf(b, 26));
  EXPECT_NE(a.substr(kEncHeaderSize), b.substr(kEncHeaderSize));
  for (const std::string* file : {&a, &b}) {
    std::string back;
    ASSERT_EQ(UnsealDocument(*file, password, back, kCheap), TUnsealResult::Ok);
    EXPECT_EQ(back, plain);
  }
  // The same password under other derivation parameters is another key.
  std::string back = "left over";
  // Reader and writer must use the same derivation parameters. With others the right password
  // fails just like a wrong one, and the old content of the output is cleared.
  EXPECT_EQ(UnsealDocument(a, password, back, TKdfParams{11, 8, 1}), TUnsealResult::Refused);
  EXPECT_EQ(back, "");
}

TEST(EncryptedFormatTest, EveryChangedByteTruncationAndWrongPasswordIsRefused) {
  TSecret password;
  password.Assign("s3cret pass");
  const std::string file = SealDocument("{\\rtf1 abc\\par}", password, kCheap);
  const uint8_t* salt = SaltOf(file);
  ASSERT_NE(salt, nullptr);
  TEncryptionKey key;
  // Deriving a key is the slow part, so it is done once here and the key is reused for the checks
  // that take one.
  DeriveKey(password, salt, kCheap, key);
  std::string plain;
  ASSERT_EQ(UnsealWithKey(file, key, plain), TUnsealResult::Ok);
  for (size_t at = 0; at < file.size(); ++at)
    for (const uint8_t bit : {0x01, 0x80}) {
      std::string bad = file;
      bad[at] = static_cast<char>(bad[at] ^ bit);
      // A changed salt needs its own key; the tag check refuses it all the same.
      EXPECT_EQ(UnsealDocument(bad, password, plain, kCheap), TUnsealResult::Refused) << at;
      // The key stays the right one here, so a refusal for a changed salt or signature byte shows
      // that the header is authenticated along with the text.
      EXPECT_EQ(UnsealWithKey(bad, key, plain), TUnsealResult::Refused) << at;
      EXPECT_TRUE(plain.empty());
    }
  // Runs from the empty string to one byte short, so it includes files too short to hold even the
  // header.
  for (size_t size = 0; size < file.size(); ++size)
    EXPECT_EQ(UnsealWithKey(file.substr(0, size), key, plain), TUnsealResult::Refused) << size;
  EXPECT_EQ(UnsealWithKey(file + "x", key, plain), TUnsealResult::Refused);
  // Near misses: another case in the last letter, one letter less, a trailing space that must not
  // be trimmed, and no password at all.
  for (const char* other : {"s3cret pasS", "s3cret pas", "s3cret pass ", ""}) {
    TSecret wrong;
    wrong.Assign(other);
    EXPECT_EQ(UnsealDocument(file, wrong, plain, kCheap), TUnsealResult::Refused) << other;
  }
}

TEST(EncryptedFormatTest, SecretKeepsBytesAndWipes) {
  TSecret a, b;
  // The length is given because the text holds a zero byte, where a plain C string would end. The
  // \xFF escape stops by itself, as w is not a hex digit.
  const std::string bytes("pa\0ss\xFFword", 10);
  a.Assign(bytes);
  std::string seen;
  a.Use([&](const char* d, size_t n) { seen.assign(d, n); });
  EXPECT_EQ(seen, bytes);
  b.CopyFrom(a);
  EXPECT_TRUE(a.Equals(b));
  // This is the part of the other secret before its zero byte, so a comparison that stopped at
  // zero would call them equal.
  b.Assign("pa");
  EXPECT_FALSE(a.Equals(b));
  a.Clear();
  EXPECT_TRUE(a.Empty());
  a.Use([&](const char*, size_t n) { EXPECT_EQ(n, 0u); });
  // One byte over the limit throws rather than being cut short, since a shortened password would
  // lock the user out. Exactly the limit is accepted.
  EXPECT_THROW(a.Assign(std::string(TSecret::kMaxSize + 1, 'x')), EQuillmar);
  EXPECT_NO_THROW(a.Assign(std::string(TSecret::kMaxSize, 'x')));
}

TEST(EncryptedFormatTest, PasswordDialogChecks) {
  // Each row fails one check, in the order they are made: empty, shorter than 8, not retyped,
  // retyped differently. Field says which box is at fault, 0 for the password and 1 for the
  // retyped one. Message 0 means accepted.
  struct TCase {
    const char* Password;
    const char* Retyped;
    int32_t Message;
    int Field;
  } cases[] = {
      {"", "", 2940, 0},          {"1234567", "1234567", 2960, 0}, {"12345678", "", 2980, 1},
      {"12345678", "12345679", 3000, 1}, {"Password", "password", 3000, 1}, {"12345678", "12345678", 0, 0},
  };
  for (const auto& c : cases) {
    TSecret p, r;
    p.Assign(c.Password);
    r.Assign(c.Retyped);
    const TPasswordCheck check = CheckSavePasswords(p, r);
    EXPECT_EQ(check.MessageId, c.Message) << c.Password << "/" << c.Retyped;
    EXPECT_EQ(check.Field, c.Field) << c.Password << "/" << c.Retyped;
  }
  TSecret p, r;
  p.Assign("short");
  EXPECT_EQ(CheckSavePasswords(p, r).Text(), "The password cannot be shorter than 8 characters");
  // Nothing was assigned to r, so it is the empty password.
  EXPECT_EQ(CheckOpenPassword(r).MessageId, 2940);
  EXPECT_EQ(CheckOpenPassword(p).MessageId, 0);  // any non-empty password is tried when opening
}

// The pipeline with the real RTF reader and writer and the encrypted format.
class EncryptedPipelineTest : public ::testing::Test {
protected:
  // The current entries are copied first, because the registrations that follow may replace them.
  // The host and the provider are handed over as addresses of members, so TearDown has to withdraw
  // them before the fixture is destroyed.
  void SetUp() override {
    for (int f = 0; f < 5; ++f)
      if (const TFormatIo* io = FindFormatIo(f)) FSaved[f] = *io;
    RegisterBuiltInFormatIo();
    RegisterEncryptedFormatIo(kCheap);
    SetMessageBoxHost(&Host);
    SetPasswordProvider(&Passwords);
    Ctx.TempFolder = Dir.Path;
    Ctx.SafeCopyFolder = Dir.Path;
  }
  // Unregisters the same five formats that SetUp looked at and then restores the saved ones. A
  // format that had no entry before ends with none again.
  void TearDown() override {
    SetPasswordProvider(nullptr);
    SetMessageBoxHost(nullptr);
    for (int f = 0; f < 5; ++f) UnregisterFormatIo(f);
    for (auto& [f, io] : FSaved) RegisterFormatIo(f, io);
  }

  // Fills a new document, whose first paragraph already exists; the others are appended after the
  // one before. Replacing the content directly leaves derived data behind, hence the two calls
  // after it. The title and the word "bold" are what later tests search for in sealed files.
  static void Build(TDocument& doc) {
    TParagraph* prev = nullptr;
    const std::vector<std::string> pars = {"Plain {b1}bold{b0} caf\xE9 {i1}text{i0}{P}", "second {T}line{P}", "end"};
    for (size_t i = 0; i < pars.size(); ++i) {
      TParagraph& par = i == 0 ? doc.GetParagraphs(0) : doc.AppendParagraph(prev);
      par.Content = test::Stream(pars[i]);
      par.RebuildPlainText();
      par.ContentChanged();
      prev = &par;
    }
    doc.GetParagraphs(1).Attrs[paLeftIndent] = 720;
    doc.Info.Properties.Title = "Secret plans";
  }

  // The document as RTF, used to compare two documents by what they write. It uses EXPECT because
  // a fatal ASSERT cannot be used in a function that returns a value.
  static std::string Rtf(TDocument& doc) {
    std::string out;
    TDocSavingOptions o;
    o.Format = fmtRtf;
    EXPECT_TRUE(FindFormatIo(fmtRtf)->Write(doc, out, o));
    return out;
  }

  // Opens with new options at each call, so no flag carries over from an earlier attempt. They are
  // copied out even after a failure, as tests read the reason from them.
  bool Open(TDocument& doc, TDocFileState& file, const std::string& path, TDocOpeningOptions* out = nullptr) {
    TDocOpeningOptions o;
    o.FileName = path;
    o.Format = DetectFormatValue();
    const bool ok = OpenDocument(doc, file, o, Ctx);
    if (out) *out = o;
    return ok;
  }

  TTestFolder Dir{"qm-encrypted"};
  TScriptedMessageBoxHost Host;
  TFakePasswords Passwords;
  TOpenSaveContext Ctx;
  std::map<int, TFormatIo> FSaved;
};

TEST_F(EncryptedPipelineTest, RoundTripWithTheProgramsKeyDerivation) {
  // Replaces the cheap derivation set up by the fixture with the default one. UnsealDocument below
  // is therefore called without parameters as well.
  RegisterEncryptedFormatIo();
  TDocument doc(true);
  Build(doc);
  const std::string original = Rtf(doc);
  TDocFileState file;
  const std::string path = Dir / "doc.cod";
  ASSERT_EQ(SaveDocumentAs(doc, file, Ctx, path, fmtEncrypted), srDone);
  EXPECT_EQ(Passwords.SaveAsked, 1);
  const std::string sealed = ReadAll(path);
  EXPECT_EQ(sealed.substr(0, 10), "987D Ttcad");
  EXPECT_EQ(sealed.find("Secret plans"), std::string::npos);
  EXPECT_EQ(sealed.find("bold"), std::string::npos);
  // Inside: the super-compact RTF, 8-bit text raw.
  TSecret password;
  password.Assign(Passwords.Save);
  std::string inner;
  ASSERT_EQ(UnsealDocument(sealed, password, inner), TUnsealResult::Ok);
  // The accented letter is found as its single byte, not as an RTF escape.
  EXPECT_NE(inner.find("caf\xE9"), std::string::npos);
  CloseDocumentFile(file);

  TDocument back(true);
  TDocFileState backFile;
  ASSERT_TRUE(Open(back, backFile, path));
  EXPECT_EQ(back.Format, fmtEncrypted);
  EXPECT_EQ(Passwords.OpenAsked, 1);
  EXPECT_EQ(Rtf(back), original);
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(EncryptedPipelineTest, SaveReusesThePasswordWithNewFieldsAndAutosaveStaysSealed) {
  TDocument doc(true);
  Build(doc);
  TDocFileState file;
  const std::string path = Dir / "doc.cod";
  ASSERT_EQ(SaveDocumentAs(doc, file, Ctx, path, fmtEncrypted), srDone);
  const std::string first = ReadAll(path);
  doc.Modified = true;
  ASSERT_EQ(SaveDocument(doc, file, Ctx), srDone);
  const std::string second = ReadAll(path);
  EXPECT_EQ(Passwords.SaveAsked, 1) << "Save keeps the document's password";
  // The password is the same but the salt is new, so each save is sealed under another key.
  EXPECT_NE(FieldOf(first, 10), FieldOf(second, 10));
  EXPECT_NE(FieldOf(first, 26), FieldOf(second, 26));

  // The safe copy of an encrypted document is sealed with the same password and restores.
  doc.Modified = true;
  ASSERT_EQ(AutosaveSafeCopy(doc, file, Ctx), srDone);
  ASSERT_FALSE(file.SafeCopy.empty());
  const std::string copy = ReadAll(file.SafeCopy);
  EXPECT_EQ(copy.substr(0, 10), "987D Ttcad");
  EXPECT_EQ(copy.find("Secret plans"), std::string::npos);
  TDocument restored(true);
  // The flag is set before opening, and the open then reports the document's own path as the
  // original name rather than that of the safe copy.
  restored.SetStateFlag(dsRestored, true);
  TDocFileState restoredFile;
  TDocOpeningOptions o;
  ASSERT_TRUE(Open(restored, restoredFile, file.SafeCopy, &o));
  EXPECT_EQ(o.OriginalName, path);
  EXPECT_EQ(restored.Format, fmtEncrypted);
  EXPECT_EQ(Rtf(restored), Rtf(doc));
  ASSERT_TRUE(restoredFile.Password);
  EXPECT_FALSE(restoredFile.Password->Empty());
  DeleteSafeCopy(doc, file);

  // An encrypted document without a password gets no safe copy rather than a clear one.
  TDocument orphan(true);
  Build(orphan);
  orphan.Format = fmtEncrypted;
  orphan.Modified = true;
  TDocFileState orphanFile;
  // The result is srDone although nothing was written, so the empty SafeCopy is what tells that
  // there is no copy.
  EXPECT_EQ(AutosaveSafeCopy(orphan, orphanFile, Ctx), srDone);
  EXPECT_TRUE(orphanFile.SafeCopy.empty());

  // Save As another format drops the password.
  ASSERT_EQ(SaveDocumentAs(doc, file, Ctx, Dir / "doc.rtf", fmtRtf), srDone);
  EXPECT_FALSE(file.Password);
}

TEST_F(EncryptedPipelineTest, WrongPasswordOrAnyChangedByteIsRefusedBeforeParsing) {
  TDocument doc(true);
  Build(doc);
  TDocFileState file;
  const std::string path = Dir / "doc.cod";
  ASSERT_EQ(SaveDocumentAs(doc, file, Ctx, path, fmtEncrypted), srDone);
  CloseDocumentFile(file);
  const std::string sealed = ReadAll(path);

  // From here on the RTF reader only counts: it must never see a refused file.
  int parsed = 0;
  // A copy of the entry, with its reader kept apart, so that the counting reader calls the real
  // one and not itself once it is registered.
  TFormatIo counting = *FindFormatIo(fmtRtf);
  auto realRead = counting.Read;
  counting.Read = [&parsed, realRead](TInputWindow& in, TDocument& d, TDocOpeningOptions& o) {
    ++parsed;
    return realRead(in, d, o);
  };
  RegisterFormatIo(fmtRtf, counting);

  // Differs from the saving password in the case of its first letter.
  Passwords.Open = "Correct horse";
  TDocument wrong(true);
  TDocFileState wrongFile;
  TDocOpeningOptions o;
  EXPECT_FALSE(Open(wrong, wrongFile, path, &o));
  EXPECT_TRUE(o.WrongPassword);
  EXPECT_FALSE(o.Password);
  EXPECT_EQ(o.Format, fmtNone);
  ASSERT_EQ(Host.Calls.size(), 1u);
  EXPECT_EQ(TextOf(Host.Calls[0]), "Incorrect password or damaged file. Cannot open encrypted document");
  EXPECT_EQ(parsed, 0);

  Passwords.Cancel = true;
  Host.Calls.clear();
  EXPECT_FALSE(Open(wrong, wrongFile, path, &o));
  EXPECT_FALSE(o.WrongPassword);
  EXPECT_TRUE(Host.Calls.empty()) << "cancelling the password ends the open quietly";
  Passwords.Cancel = false;

  Passwords.Open = Passwords.Save;
  const auto password = std::make_shared<TSecret>();
  password->Assign(Passwords.Save);
  // Starts after the signature, whose bytes the sealing test above already covers. One bit is
  // flipped in each byte, its place moving with the position: byte 10 gets bit 10 % 8 = 2.
  for (size_t at = kEncryptedSignature.size(); at < sealed.size(); ++at) {
    std::string bad = sealed;
    bad[at] = static_cast<char>(bad[at] ^ (1 << (at % 8)));
    TDocument d(true);
    TDocFileState f;
    TDocOpeningOptions mem;
    // The open reads from memory, so the changed string must outlive the call. The password comes
    // with the options, which spares a prompt for each byte.
    mem.Source = 1;
    mem.Data = bad.data();
    mem.Size = bad.size();
    mem.Format = fmtEncrypted;
    mem.Password = password;
    Host.Calls.clear();
    EXPECT_FALSE(OpenDocument(d, f, mem, Ctx)) << at;
    EXPECT_TRUE(mem.WrongPassword) << at;
    ASSERT_EQ(Host.Calls.size(), 1u) << at;
    EXPECT_EQ(TextOf(Host.Calls[0]), Msg(3020));
  }
  EXPECT_EQ(parsed, 0);

  TDocument good(true);
  TDocFileState goodFile;
  ASSERT_TRUE(Open(good, goodFile, path));
  // The same counter does rise for a good file; without this the zeros above would prove nothing.
  EXPECT_EQ(parsed, 1);
}

TEST_F(EncryptedPipelineTest, CancelledPasswordCancelsTheSave) {
  TDocument doc(true);
  Build(doc);
  TDocFileState file;
  Passwords.Cancel = true;
  const std::string path = Dir / "doc.cod";
  // A cancelled save must leave no trace: no file on disk and no password remembered for the
  // document.
  EXPECT_NE(SaveDocumentAs(doc, file, Ctx, path, fmtEncrypted), srDone);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(file.Password);
}

}  // namespace
}  // namespace qm
