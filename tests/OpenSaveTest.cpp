/*
 * Checks opening, saving, autosaving, backups, templates and the plain-text question on real files
 * in a temporary folder. The fixture replaces the registered readers and writers by TFakeIo, which
 * records what is read and writes a fixed text, so results depend on file handling, not on a
 * format; one autosave test brings the built-in ones back. Message boxes take their replies from
 * Answers and are logged in Calls, where the tests search for texts. A TDocFileState carries the
 * open file from opening to saving, so both calls must get the same one. Locks and child processes
 * stand for other programs and crashes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/InputWindow.h"
#include "formats/OpenSave.h"
#include "platform/TempFiles.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "tests/ModelNotation.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::ReadAll;
using test::TTestFolder;

// Replaces an existing file. The stream is a temporary, closed at the end of the statement, so the
// data has been passed to the system on return.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A scripted host that runs an action before answering a message whose text contains a key.
class TActingHost : public TScriptedMessageBoxHost {
public:
  // Runs before the base class logs the call, so within it Calls holds the earlier messages only.
  // It can change files before the answer takes effect.
  std::function<void(const std::string&)> OnMessage;
  int ShowGlassDialog(const TMessageDlgInfo& info) override {
    if (OnMessage) OnMessage(info.Text);
    return TScriptedMessageBoxHost::ShowGlassDialog(info);
  }
  int ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) override {
    if (OnMessage) OnMessage(text);
    return TScriptedMessageBoxHost::ShowStandardDialog(text, kind, buttons);
  }
  // Looks in both text fields of a logged call, so the caller need not know which kind of dialog
  // was shown.
  bool Shown(const std::string& text) const {
    for (const auto& c : Calls)
      if (c.Text.find(text) != std::string::npos || c.Info.Text.find(text) != std::string::npos) return true;
    return false;
  }
  // A message counts once even if both its fields contain the text.
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const auto& c : Calls)
      if (c.Text.find(text) != std::string::npos || c.Info.Text.find(text) != std::string::npos) ++n;
    return n;
  }
};

// A stand-in reader and writer: the reader keeps the bytes, the writer writes Output.
struct TFakeIo {
  std::string LastRead;
  std::string Output = "{\\rtf1 new}";
  bool WriteFails = false;
  // The functions returned keep a pointer to this object, so it must live as long as they are
  // registered; the fixture unregisters them in TearDown.
  TFormatIo Io() {
    TFormatIo io;
    io.Read = [this](TInputWindow& in, TDocument&, TDocOpeningOptions&) {
      // Starts afresh, so after several opens LastRead holds the bytes of the last one.
      LastRead.clear();
      // The result is kept as an int because a negative value marks the end; as a char, high bytes
      // could look the same.
      for (int c; (c = in.GetByte()) >= 0;) LastRead += static_cast<char>(c);
      return true;
    };
    io.Write = [this](TDocument&, std::string& out, const TDocSavingOptions&) {
      // The output is filled even when the writer then reports failure, so a caller that ignored
      // the result would write it to the file.
      out = Output;
      return !WriteFails;
    };
    return io;
  }
};

class OpenSaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Keeps the registered formats so that TearDown can restore them; the registry outlives a
    // single test.
    for (int f = 0; f < 5; ++f)
      if (const TFormatIo* io = FindFormatIo(f)) FSaved[f] = *io;
    // With everything removed and just RTF added back, files in other formats find no reader.
    for (int f = 0; f < 5; ++f) UnregisterFormatIo(f);
    RegisterFormatIo(fmtRtf, Fake.Io());
    SetMessageBoxHost(&Host);
    // Temporary copies go into the test's own folder, where FilesInDir notices any left behind.
    Ctx.TempFolder = Dir.Path;
  }
  void TearDown() override {
    SetMessageBoxHost(nullptr);
    // Clears what the test itself registered, so that formats absent before it are absent
    // afterwards.
    for (int f = 0; f < 5; ++f) UnregisterFormatIo(f);
    for (auto& [f, io] : FSaved) RegisterFormatIo(f, io);
  }
  // A negative format asks for detection. A failed open must also leave the options with fmtNone,
  // which is checked here for all callers.
  bool Open(TDocument& doc, TDocFileState& file, const std::string& path, int format = -1) {
    TDocOpeningOptions o;
    o.FileName = path;
    o.Format = format < 0 ? DetectFormatValue() : format;
    bool ok = OpenDocument(doc, file, o, Ctx);
    if (!ok) {
      EXPECT_EQ(o.Format, fmtNone);
    }
    return ok;
  }
  // Counts folders as well as files, but does not look inside them.
  size_t FilesInDir() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Dir.Path)) ++n;
    return n;
  }

  TTestFolder Dir{"qm-opensave"};
  TActingHost Host;
  TFakeIo Fake;
  TOpenSaveContext Ctx;
  std::map<int, TFormatIo> FSaved;
};

TEST_F(OpenSaveTest, OpensThroughTheWindowAndKeepsTheFileLocked) {
  std::string text = "{\\rtf1 ";
  // The running alphabet makes a lost, repeated or misplaced block visible when the bytes are
  // compared.
  for (int i = 0; i < 200000; ++i) text += static_cast<char>('a' + i % 26);
  text += "}";
  WriteFile(Dir / "big.rtf", text);
  TDocument doc(true);
  TDocFileState file;
  ASSERT_TRUE(Open(doc, file, Dir / "big.rtf"));
  EXPECT_EQ(Fake.LastRead, text);
  EXPECT_EQ(doc.FileName, Dir / "big.rtf");
  EXPECT_EQ(doc.Format, fmtRtf);
  // The descriptor stays open after reading, because the lock lives with it.
  EXPECT_GE(file.Fd, 0);
  EXPECT_EQ(file.Size, text.size());
  EXPECT_EQ(doc.Info.FileSize, static_cast<int32_t>(text.size()));  // the statistics show it

  // A second open of the same file is a sharing violation; Cancel ends it.
  TDocument other(true);
  TDocFileState otherFile;
  // The first document is still open in this same process, so the lock has to work within a
  // process too, not just between programs.
  Host.Answers = {mrCancel};
  EXPECT_FALSE(Open(other, otherFile, Dir / "big.rtf"));
  EXPECT_TRUE(Host.Shown("is used by another program. Make a copy?"));
}

TEST_F(OpenSaveTest, SharedFileIsReadFromATemporaryCopy) {
  WriteFile(Dir / "a.rtf", "{\\rtf1 shared}");
  // Plays the other program: the lock below belongs to this open file, so it conflicts with
  // another open even in the same process, where an ordinary fcntl lock would not.
  int holder = open((Dir / "a.rtf").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  // The zeros matter: a length of 0 locks the whole file, and this kind of lock requires l_pid to
  // be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);

  TDocument doc(true);
  TDocFileState file;
  Host.Answers = {mrYes};
  ASSERT_TRUE(Open(doc, file, Dir / "a.rtf"));
  EXPECT_EQ(Fake.LastRead, "{\\rtf1 shared}");
  EXPECT_TRUE(doc.StateFlag(dsFromTempCopy));
  EXPECT_EQ(doc.FileName, Dir / "a.rtf");
  // Reading went through the copy, so no descriptor of the original is held and saving has to open
  // it anew.
  EXPECT_LT(file.Fd, 0);
  EXPECT_EQ(FilesInDir(), 1u);  // the copy is gone

  // Saving while the other program still holds the file: 540, then Save As (no dialog here: cancelled).
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srCancelled);
  EXPECT_TRUE(Host.Shown("is used by another program"));
  // Closing the only descriptor of that open file releases its lock.
  close(holder);

  // Once released: 560 asks; Yes writes over it.
  Host.Calls.clear();
  Host.Answers = {mrYes};
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srDone);
  EXPECT_TRUE(Host.Shown("has been edited by another application"));
  EXPECT_EQ(ReadAll(Dir / "a.rtf"), Fake.Output);
  EXPECT_FALSE(doc.StateFlag(dsFromTempCopy));
  // The save took the file over, so the document now holds it like one opened in the usual way.
  EXPECT_GE(file.Fd, 0);
}

TEST_F(OpenSaveTest, LaterFormatsAreDetectedAndRefused) {
  std::string write(256, '\0');
  write[0] = '\x31', write[1] = '\xBE', write[4] = '\x00', write[5] = '\xAB', write[96] = 1;
  struct TCase {
    const char* Name;
    std::string Data;
  } cases[] = {{"x.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')},
               {"x.wri", write},
               {"x.cod", std::string(kEncryptedSignature) + std::string(60, 'z')},
               {"x.txt", "plain text"}};
  // The fixture registered a reader for RTF alone, so each of these files exists and can be opened
  // but has nothing to read it.
  for (const auto& c : cases) {
    WriteFile(Dir / c.Name, c.Data);
    TDocument doc(true);
    TDocFileState file;
    // Emptied for each case, so that a message of an earlier one cannot satisfy the check.
    Host.Calls.clear();
    EXPECT_FALSE(Open(doc, file, Dir / c.Name)) << c.Name;
    EXPECT_TRUE(Host.Shown(FormatMsg(210, Dir / c.Name))) << c.Name;
    EXPECT_LT(file.Fd, 0);
  }
}

TEST_F(OpenSaveTest, WrongSignatureAsksBeforeDetecting) {
  WriteFile(Dir / "a.rtf", "{\\rtf1 x}");
  TDocument doc(true);
  TDocFileState file;
  Host.Answers = {mrNo};
  EXPECT_FALSE(Open(doc, file, Dir / "a.rtf", fmtMsWord));
  EXPECT_TRUE(Host.Shown("is not a valid file in format \"MS Word\""));
  // Yes lets detection go on, which finds RTF in spite of the format asked for.
  Host.Answers = {mrYes};
  EXPECT_TRUE(Open(doc, file, Dir / "a.rtf", fmtMsWord));
  EXPECT_EQ(doc.Format, fmtRtf);
  // Gives up the lock; otherwise the next open of a.rtf would meet the sharing question and Calls
  // would not stay empty.
  CloseDocumentFile(file);

  TDocument quiet(true);
  TDocFileState quietFile;
  // With this flag a wrong signature ends the open without a question.
  quiet.SetStateFlag(dsAbandonWrongSignature, true);
  Host.Calls.clear();
  EXPECT_FALSE(Open(quiet, quietFile, Dir / "a.rtf", fmtMsWord));
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(OpenSaveTest, MissingFileRetriesThenCancels) {
  std::string path = Dir / "late.rtf";
  Host.OnMessage = [&](const std::string& text) {
    // One logged call means that this is the second message. The file is thus still missing at the
    // first Retry and there at the second.
    if (text.find("Cannot open file") != std::string::npos && Host.Calls.size() == 1) WriteFile(path, "{\\rtf1 late}");
  };
  Host.Answers = {mrRetry, mrRetry};
  TDocument doc(true);
  TDocFileState file;
  EXPECT_TRUE(Open(doc, file, path));  // the second Retry finds the file
  EXPECT_EQ(Host.Count("Cannot open file"), 2u);
  EXPECT_EQ(Fake.LastRead, "{\\rtf1 late}");

  Host.Calls.clear();
  // With the action gone nothing creates a file, so the Retry fails again and Cancel ends the
  // open.
  Host.OnMessage = nullptr;
  Host.Answers = {mrRetry, mrCancel};
  TDocument none(true);
  TDocFileState noneFile;
  EXPECT_FALSE(Open(none, noneFile, Dir / "never.rtf"));
  EXPECT_EQ(Host.Count("Cannot open file"), 2u);
}

TEST_F(OpenSaveTest, FailedSaveLeavesTheOldFileByteForByte) {
  std::string path = Dir / "keep.rtf";
  std::string old = "{\\rtf1 the old text that must survive}";
  WriteFile(path, old);
  // Far above the 4096 bytes allowed below, so the write has to break off partway.
  Fake.Output = std::string(100000, 'n');
  // The limit is set in a child because a lowered hard limit cannot normally be raised again and
  // would hit later tests.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process; when it is ignored, the write fails with an error
    // that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::ostringstream sink;
    // The child's messages go into a string that it checks itself, since the parent cannot see its
    // memory.
    THeadlessMessageBoxHost headless(sink);
    SetMessageBoxHost(&headless);
    TDocument doc(true);
    TDocFileState file;
    TDocOpeningOptions o;
    o.FileName = path;
    o.Format = DetectFormatValue();
    // The exit status tells the parent what happened: 10 is a failed open, 2 the expected failure
    // with its message, 11 or more any other outcome. _exit skips destructors, so the child does
    // not remove the folder the parent still uses.
    if (!OpenDocument(doc, file, o, Ctx)) _exit(10);
    int r = SaveDocument(doc, file, Ctx);
    // Reported like a full disk, with the reason.
    _exit(r == srFailed && sink.str().find("Cannot create file") != std::string::npos &&
                  sink.str().find("(File too large)") != std::string::npos
              ? 2
              : 11 + r);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
}

TEST_F(OpenSaveTest, NamesAsLongAsTheSystemAllowsAreSaved) {
  // The temporary file beside the target has a short name of its own.
  const std::string path = Dir / (std::string(246, 'n') + ".rtf");
  // The name is 250 bytes long and common Linux file systems allow 255, so a temporary name made
  // by adding six or more bytes to it would be refused.
  TDocument doc(true);
  TDocFileState file;
  doc.FileName = Dir / "orig.rtf";
  ASSERT_EQ(SaveDocumentAs(doc, file, Ctx, path, fmtRtf), srDone) << (Host.Calls.empty() ? "" : Host.Calls[0].Text);
  EXPECT_EQ(ReadAll(path), Fake.Output);
  // The second save goes over a file that now exists and is held through file, unlike the first.
  Fake.Output = "{\\rtf1 again}";
  ASSERT_EQ(SaveDocument(doc, file, Ctx), srDone);
  EXPECT_EQ(ReadAll(path), Fake.Output);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(OpenSaveTest, CopyOfAnInputKilledWhileReadingGoesAtTheNextStart) {
  // Both variables are set so that the folder chosen depends on this test and not on the
  // environment of whoever runs it.
  test::TEnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  test::TEnvVar tmpdir("TMPDIR", Dir.Path);
  const std::string folder = ChooseTempFolder();
  ASSERT_FALSE(folder.empty());
  Ctx.TempFolder = folder;
  const std::string path = Dir / "locked.rtf";
  WriteFile(path, "{\\rtf1 " + std::string(100000, 'x') + "}");
  // The lock makes the file count as shared, which is what leads the child to read from a copy.
  int holder = open(path.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFormatIo dies;
    // Ends the process in the middle of OpenDocument, so its clean-up does not run. Status 0
    // proves that the reader was reached; the 1 further down means that the open returned.
    dies.Read = [](TInputWindow&, TDocument&, TDocOpeningOptions&) -> bool { _exit(0); };
    RegisterFormatIo(fmtRtf, dies);
    TDocument doc(true);
    // No answers are scripted in the child, so this flag has to choose the copy.
    doc.SetStateFlag(dsCopyWhenShared, true);
    TDocFileState file;
    TDocOpeningOptions o;
    o.FileName = path;
    o.Format = DetectFormatValue();
    OpenDocument(doc, file, o, Ctx);
    _exit(1);
  }
  int status = 0;
  // Waiting also reaps the child, so its process id, which is part of the copy's name, no longer
  // belongs to a process when the folder is cleaned.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Closed after the child has ended, so the file was locked during the whole of its open.
  close(holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Reads the folder anew at each call, because the checks below compare it before and after the
  // cleaning.
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
  };
  ASSERT_EQ(entries().size(), 1u);  // the killed reader's copy
  EXPECT_EQ(entries()[0].rfind(".quillmar-" + std::to_string(child) + "-", 0), 0u) << entries()[0];
  // This second call stands for the next start: it gives the same folder and removes the copy on
  // the way.
  EXPECT_EQ(ChooseTempFolder(), folder);
  EXPECT_TRUE(entries().empty());
}

TEST_F(OpenSaveTest, FileChangedWhileReadingIsRefused) {
  const std::string path = Dir / "moving.rtf";
  const std::string text = "{\\rtf1 " + std::string(200000, 'm') + "}";
  struct TCase {
    const char* What;
    // Returns nothing because the ASSERT macros need that; a failed one leaves just this function.
    std::function<void()> Change;
  } cases[] = {
      {"shrunk", [&] { ASSERT_EQ(truncate(path.c_str(), 1000), 0); }},
      {"touched", [&] {
         // Sets both times to a fixed past moment. Bytes and size stay the same, so the
         // modification time is the visible sign.
         const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"replaced", [&] {
         // The new file has the same text, but the path now names another file while the open
         // descriptor still reads the old one.
         WriteFile(Dir / "other.rtf", text);
         ASSERT_EQ(rename((Dir / "other.rtf").c_str(), path.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    // Written again for each case, since the previous one cut, touched or replaced it.
    WriteFile(path, text);
    TFormatIo io;
    io.Read = [&](TInputWindow& in, TDocument&, TDocOpeningOptions&) {
      // Stops after 70000 of the 200008 bytes, so the change falls between two parts of the
      // reading.
      for (int i = 0; i < 70000 && in.GetByte() >= 0; ++i) {
      }
      c.Change();
      while (in.GetByte() >= 0) {
      }
      // The reader reports success in every case, so the refusal has to come from the check around
      // it.
      return true;
    };
    RegisterFormatIo(fmtRtf, io);
    Host.Calls.clear();
    TDocument doc(true);
    TDocFileState file;
    EXPECT_FALSE(Open(doc, file, path, fmtRtf)) << c.What;
    EXPECT_TRUE(Host.Shown(FormatMsg(252, path))) << c.What;
    EXPECT_LT(file.Fd, 0) << c.What;
  }
}

TEST_F(OpenSaveTest, FileErrorsSayWhyAndShowNamesSafely) {
  WriteFile(Dir / "plain", "x");
  std::filesystem::create_directory(Dir / "folder.rtf");
  WriteFile(Dir / "y.rtf", "{\\rtf1 y}");
  std::filesystem::create_directory(Dir / "y.bak");
  const std::string tooLong = Dir / (std::string(300, 'n') + ".rtf");
  TDocument doc(true);
  doc.FileName = Dir / "orig.rtf";
  TDocFileState file;
  // Uses a document and file state of its own, so that these failed opens leave no trace in the
  // ones used for saving.
  auto open = [&](const std::string& path) {
    TDocument d(true);
    TDocFileState f;
    Open(d, f, path);
  };
  struct TCase {
    std::function<void()> Action;
    // The expected text has control characters of the name spelled out, as \x1B, \x0A and \x7F,
    // because raw ones would act on a terminal or break the line.
    std::string Shown;
  } cases[] = {
      {[&] { open(Dir / "gone\x1b[2J.rtf"); },
       FormatMsg(210, Dir / "gone\\x1B[2J.rtf") + " (No such file or directory)"},
      {[&] { open(Dir / "folder.rtf"); }, FormatMsg(210, Dir / "folder.rtf") + " (Is a directory)"},
      {[&] { SaveDocumentAs(doc, file, Ctx, Dir / "plain/sub.rtf", fmtRtf); },
       FormatMsg(240, Dir / "plain/sub.rtf") + " (Not a directory)"},
      {[&] { SaveDocumentAs(doc, file, Ctx, tooLong, fmtRtf); }, FormatMsg(240, tooLong) + " (File name too long)"},
      {[&] { SaveDocumentAs(doc, file, Ctx, Dir / "plain/line\nfeed\x7f.rtf", fmtRtf); },
       FormatMsg(240, Dir / "plain/line\\x0Afeed\\x7F.rtf") + " (Not a directory)"},
      {[&] { SaveAsTemplate(doc, file, Ctx, Dir / "plain/Templates"); },
       FormatMsg(243, Dir / "plain/Templates") + " (Not a directory)"},
      {[&] {
         // The folder y.bak made above stands where the backup file should go, so the save fails
         // before it touches y.rtf.
         Ctx.CreateBackup = true;
         TDocument y(true);
         TDocFileState yFile;
         ASSERT_TRUE(Open(y, yFile, Dir / "y.rtf"));
         SaveDocument(y, yFile, Ctx);
         Ctx.CreateBackup = false;
       },
       FormatMsg(800, "y.bak", "y.rtf", "y.bak") + " (Is a directory)"},
  };
  for (const auto& c : cases) {
    Host.Calls.clear();
    // A single Cancel ends the question; a Retry would repeat the same failure.
    Host.Answers = {mrCancel};
    c.Action();
    EXPECT_TRUE(Host.Shown(c.Shown)) << c.Shown << "\nshown: " << (Host.Calls.empty() ? "" : Host.Calls[0].Text);
    // Covers every message of the case, not just the expected one, and both of its text fields.
    for (const auto& call : Host.Calls)
      EXPECT_EQ((call.Text + call.Info.Text).find_first_of("\x1b\n\x7f"), std::string::npos) << call.Text;
  }
}

TEST_F(OpenSaveTest, SaveAsThroughARegularFileRetriesAndFails) {
  WriteFile(Dir / "plain", "x");
  TDocument doc(true);
  doc.FileName = Dir / "orig.rtf";
  TDocFileState file;
  // The path leads through a regular file, so both attempts fail. Giving up here counts as
  // srFailed, not as srCancelled, and the document keeps its old name.
  Host.Answers = {mrRetry, mrCancel};
  EXPECT_EQ(SaveDocumentAs(doc, file, Ctx, Dir / "plain/sub.rtf", fmtRtf), srFailed);
  EXPECT_EQ(Host.Count("Cannot create file"), 2u);
  EXPECT_EQ(doc.FileName, Dir / "orig.rtf");

  // Retry repeats the call: the obstacle is removed before the second attempt.
  Host.Calls.clear();
  Host.OnMessage = [&](const std::string&) {
    // The file must go first, since a folder cannot be made under a name still in use.
    std::filesystem::remove(Dir / "plain");
    std::filesystem::create_directory(Dir / "plain");
  };
  Host.Answers = {mrRetry};
  EXPECT_EQ(SaveDocumentAs(doc, file, Ctx, Dir / "plain/sub.rtf", fmtRtf), srDone);
  EXPECT_EQ(ReadAll(Dir / "plain/sub.rtf"), Fake.Output);
  EXPECT_EQ(doc.FileName, Dir / "plain/sub.rtf");
  EXPECT_GE(file.Fd, 0);
}

TEST_F(OpenSaveTest, BackupsKeepThePreviousVersion) {
  Ctx.CreateBackup = true;
  // Normally the extension is replaced by .bak. For x.bak that would give the file's own name, so
  // the ending is appended instead.
  struct TCase {
    const char* Name;
    const char* Backup;
  } cases[] = {{"doc.rtf", "doc.bak"}, {"x.bak", "x.bak_bak"}};
  for (const auto& c : cases) {
    WriteFile(Dir / c.Name, "{\\rtf1 previous}");
    TDocument doc(true);
    TDocFileState file;
    ASSERT_TRUE(Open(doc, file, Dir / c.Name, fmtRtf));
    EXPECT_EQ(SaveDocument(doc, file, Ctx), srDone) << c.Name;
    EXPECT_EQ(ReadAll(Dir / c.Backup), "{\\rtf1 previous}") << c.Name;
    EXPECT_EQ(ReadAll(Dir / c.Name), Fake.Output) << c.Name;
  }
  // A backup that cannot be written: 800 with Retry and Cancel; Cancel cancels and nothing changes.
  WriteFile(Dir / "y.rtf", "{\\rtf1 y}");
  // A folder in the place of the backup file makes writing it fail.
  std::filesystem::create_directory(Dir / "y.bak");
  TDocument doc(true);
  TDocFileState file;
  ASSERT_TRUE(Open(doc, file, Dir / "y.rtf"));
  Host.Calls.clear();
  Host.Answers = {mrCancel};
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srCancelled);
  EXPECT_TRUE(Host.Shown("Error creating backup file (y.bak) for document \"y.rtf\""));
  EXPECT_EQ(ReadAll(Dir / "y.rtf"), "{\\rtf1 y}");
}

// One document goes through all the steps, so each starts from the name, format and flags left by
// the one before; a flag that would route the next save too is reset.
TEST_F(OpenSaveTest, SaveRoutesToSaveAs) {
  TDocument doc(true);
  TDocFileState file;
  int dialogs = 0;
  std::string chosen;
  // Stands for the dialog. It reads chosen at the time of the call, so the steps set it
  // beforehand; an empty one acts as Cancel.
  Ctx.ChooseSaveName = [&](TDocument&, std::string& name, int& format) {
    ++dialogs;
    name = chosen;
    format = fmtRtf;
    return !chosen.empty();
  };

  doc.FileName = Dir / "ro.rtf";
  doc.SetStateFlag(dsReadOnly, true);
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srCancelled);
  EXPECT_TRUE(Host.Shown("was opened as read-only"));
  EXPECT_EQ(dialogs, 1);
  doc.SetStateFlag(dsReadOnly, false);

  // A format that cannot be saved: 310, then the dialog; a name ending in '.' loses the dot.
  doc.Format = fmtMsWord;
  chosen = Dir / "plain.";
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srDone);
  EXPECT_TRUE(Host.Shown("does not support saving documents in format \"MS Word\""));
  EXPECT_EQ(doc.FileName, Dir / "plain");
  EXPECT_EQ(doc.Format, fmtRtf);

  // A name without extension gets the format's.
  doc.SetStateFlag(dsUntitled, true);
  chosen = Dir / "named";
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srDone);
  EXPECT_EQ(doc.FileName, Dir / "named.rtf");
  EXPECT_FALSE(doc.StateFlag(dsUntitled));
  // The size shown in the statistics has to follow the save, not stay at the value from opening.
  EXPECT_EQ(doc.Info.FileSize, static_cast<int32_t>(std::filesystem::file_size(Dir / "named.rtf")));
  EXPECT_GT(doc.Info.FileSize, 0);

  // Data losses are asked about once; No clears the mark and goes to the dialog.
  doc.SetStateFlag(dsDataLoss, true);
  Host.Calls.clear();
  Host.Answers = {mrNo};
  // Empty, so that the dialog reached after No is cancelled and the save ends there.
  chosen.clear();
  EXPECT_EQ(SaveDocument(doc, file, Ctx), srCancelled);
  EXPECT_EQ(Host.Count("probably was opened with some data losses"), 1u);
  EXPECT_FALSE(doc.StateFlag(dsDataLoss));

  // Another open document of that name: 340.
  Ctx.ChooseSaveName = nullptr;
  // Stands for the program's list of open documents; the name is refused even though no such file
  // exists on disk.
  Ctx.IsOpenElsewhere = [&](const std::string& p) { return p == Dir / "busy.rtf"; };
  EXPECT_EQ(SaveDocumentAs(doc, file, Ctx, Dir / "busy.rtf", fmtRtf), srCancelled);
  EXPECT_TRUE(Host.Shown("You cannot overwrite open documents"));
}

TEST_F(OpenSaveTest, CopiesSelectionsAndMemoryTargets) {
  TDocument doc(true);
  TDocFileState file;
  doc.FileName = Dir / "main.rtf";
  doc.Modified = true;
  // Nothing is selected in a new document, so the call ends with a message.
  EXPECT_EQ(SaveSelectionAs(doc, Ctx, Dir / "sel.rtf", fmtRtf), srCancelled);
  EXPECT_TRUE(Host.Shown("save selection to file"));
  EXPECT_EQ(SaveDocumentCopy(doc, Ctx, Dir / "copy.rtf", fmtRtf), srDone);
  EXPECT_EQ(ReadAll(Dir / "copy.rtf"), Fake.Output);
  // A copy leaves the document's own name and its modified mark alone, unlike Save As.
  EXPECT_EQ(doc.FileName, Dir / "main.rtf");
  EXPECT_TRUE(doc.Modified);

  TFlexibleString mem;
  TDocSavingOptions o;
  // Sends the output to MemoryString, so no file name is needed.
  o.Target = 1;
  o.MemoryString = &mem;
  o.Flags = svWriteCopy;
  EXPECT_EQ(SaveDocumentData(doc, file, o, Ctx), srDone);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem.Data()), mem.Length()), Fake.Output);

  // The writer hands over its text and then reports failure; the file already there must keep its
  // content.
  Fake.WriteFails = true;
  WriteFile(Dir / "copy.rtf", "kept");
  EXPECT_EQ(SaveDocumentCopy(doc, Ctx, Dir / "copy.rtf", fmtRtf), srFailed);
  EXPECT_EQ(ReadAll(Dir / "copy.rtf"), "kept");
}

TEST_F(OpenSaveTest, MemorySourceOpens) {
  std::string data = "{\\rtf1 clip}";
  TDocument doc(true);
  TDocFileState file;
  TDocOpeningOptions o;
  o.Source = 1;
  // Points into data, which therefore has to live until the open is done.
  o.Data = data.data();
  o.Size = data.size();
  o.FileName = "Clipboard";
  o.Format = DetectFormatValue();
  ASSERT_TRUE(OpenDocument(doc, file, o, Ctx));
  EXPECT_EQ(Fake.LastRead, data);
  // For a memory source the name is just taken over as a title; no file of that name is looked for
  // and no descriptor is held.
  EXPECT_EQ(doc.FileName, "Clipboard");
  EXPECT_LT(file.Fd, 0);
}

TEST_F(OpenSaveTest, AutosavedSafeCopyRestoresTheDocument) {
  // The real RTF reader and writer are needed here, because the fake ones would not bring the text
  // back.
  UnregisterFormatIo(fmtRtf);
  RegisterBuiltInFormatIo();
  Ctx.SafeCopyFolder = Dir.Path;
  TDocument doc(true);
  TDocFileState file;
  doc.FileName = Dir / "letter.rtf";
  doc.GetParagraphs(0).Content = TFlexibleString(std::string_view("unsaved words"));
  AppendCode(doc.GetParagraphs(0).Content, fcSpecial, skParagraphEnd);
  doc.GetParagraphs(0).RebuildPlainText();
  // Nothing to keep yet.
  EXPECT_EQ(AutosaveSafeCopy(doc, file, Ctx), srDone);
  EXPECT_TRUE(file.SafeCopy.empty());

  doc.Modified = true;
  ASSERT_EQ(AutosaveSafeCopy(doc, file, Ctx), srDone);
  ASSERT_FALSE(file.SafeCopy.empty());
  struct stat st {};
  ASSERT_EQ(stat(file.SafeCopy.c_str(), &st), 0);
  // The copy holds the document's text, so just its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(doc.StateFlag(dsHasSafeCopy));
  EXPECT_TRUE(doc.Modified);  // autosave is no save
  EXPECT_FALSE(doc.StateFlag(dsSafeCopyMode));
  const std::string copy = file.SafeCopy;
  EXPECT_EQ(AutosaveSafeCopy(doc, file, Ctx), srDone);  // the same file again
  EXPECT_EQ(file.SafeCopy, copy);

  // After a crash: the copy opens as the document it was made from, modified and never saved.
  TDocument back(true);
  TDocFileState backFile;
  // Set before opening: this flag makes the open take the document's name from inside the copy.
  // The plain open further down lacks it and keeps the path.
  back.SetStateFlag(dsRestored, true);
  ASSERT_TRUE(Open(back, backFile, copy));
  // Compares 13 characters, the length of the text, and so leaves out the end mark.
  EXPECT_EQ(back.GetParagraphs(0).PlainText.View().substr(0, 13), "unsaved words");
  EXPECT_EQ(back.FileName, Dir / "letter.rtf");
  // The restored document takes over the copy it came from, so it still knows which file to delete
  // later.
  EXPECT_EQ(backFile.SafeCopy, copy);
  EXPECT_TRUE(back.Modified);
  EXPECT_LT(backFile.Fd, 0);
  // An ordinary open of the same file does not take the name inside it.
  TDocument plain(true);
  TDocFileState plainFile;
  ASSERT_TRUE(Open(plain, plainFile, copy));
  EXPECT_EQ(plain.FileName, copy);

  DeleteSafeCopy(doc, file);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(doc.StateFlag(dsHasSafeCopy));

  // A failed first autosave leaves no file behind.
  UnregisterFormatIo(fmtRtf);
  // The fake writer is used again because it can be told to fail.
  RegisterFormatIo(fmtRtf, Fake.Io());
  Fake.WriteFails = true;
  // Counted beforehand, because letters and copies of the earlier steps may still be there.
  const size_t files = FilesInDir();
  EXPECT_EQ(AutosaveSafeCopy(doc, file, Ctx), srFailed);
  EXPECT_TRUE(file.SafeCopy.empty());
  EXPECT_EQ(FilesInDir(), files);
}

TEST_F(OpenSaveTest, TemplatesAreSavedInTheTemplatesFolderOnly) {
  const std::string folder = Dir / "Templates";
  TDocument doc(true);
  TDocFileState file;
  doc.FileName = Dir / "memo.rtf";
  doc.Format = fmtRtf;
  doc.Modified = true;
  // A path outside the templates folder is refused, but the folder itself has been created by
  // then.
  EXPECT_EQ(SaveAsTemplate(doc, file, Ctx, folder, Dir / "elsewhere.rtf"), srCancelled);
  EXPECT_TRUE(Host.Shown("Document Templates should be saved to this folder"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));  // made on the way
  // Through the dialog, which starts in the folder with the document's name.
  std::string proposed;
  // Accepts the proposed name unchanged and keeps it for the check below.
  Ctx.ChooseSaveName = [&](TDocument&, std::string& name, int&) {
    proposed = name;
    return true;
  };
  EXPECT_EQ(SaveAsTemplate(doc, file, Ctx, folder), srDone);
  EXPECT_EQ(proposed, folder + "/memo.rtf");
  EXPECT_EQ(ReadAll(folder + "/memo.rtf"), Fake.Output);
  EXPECT_EQ(doc.FileName, Dir / "memo.rtf");  // a copy: the document keeps its name
  EXPECT_TRUE(doc.Modified);
  // A templates folder that cannot be made.
  WriteFile(Dir / "plain-file", "x");
  EXPECT_EQ(SaveAsTemplate(doc, file, Ctx, Dir / "plain-file/Templates"), srFailed);
  EXPECT_TRUE(Host.Shown("Cannot create folder"));
}

TEST_F(OpenSaveTest, PlainTextAsksBeforeLosingFormatting) {
  // Formatting counts as mixed when it varies within the document, not when it differs from the
  // default: text that is bold throughout loses no distinction.
  struct TCase {
    std::vector<std::string> Paragraphs;
    bool Mixed;
  } cases[] = {
      {{"plain{P}", "text{P}"}, false},
      {{"{b1}all bold{P}", "{b1}still{P}"}, false},
      {{"{l1031}languages{l1033} differ{P}"}, false},  // the language does not count
      {{"some {b1}bold{b0}{P}"}, true},
      {{"a{P}", "{s40}big{P}"}, true},
  };
  for (const auto& c : cases) {
    TDocument doc(true);
    TParagraph* prev = nullptr;
    for (size_t i = 0; i < c.Paragraphs.size(); ++i) {
      // A new document already has its first paragraph; the others are added behind the one filled
      // last.
      TParagraph& par = i == 0 ? doc.GetParagraphs(0) : doc.AppendParagraph(prev);
      par.Content = test::Stream(c.Paragraphs[i]);
      par.RebuildPlainText();
      prev = &par;
    }
    EXPECT_EQ(HasMixedFormatting(doc), c.Mixed) << c.Paragraphs[0];
  }
  TDocument doc(true);
  doc.FileName = "notes.rtf";
  doc.GetParagraphs(0).Content = test::Stream("x{i1}y{P}");
  doc.GetParagraphs(0).RebuildPlainText();
  // RTF keeps the formatting, so there is no question and no other choice is needed.
  EXPECT_FALSE(FormatNeedsOtherChoice(doc, fmtRtf));
  Host.Answers = {mrNo};
  // True means that the user said No and another format has to be chosen.
  EXPECT_TRUE(FormatNeedsOtherChoice(doc, fmtAnsiText));
  EXPECT_TRUE(Host.Shown("contains formatting which will be lost"));
  EXPECT_FALSE(FormatNeedsOtherChoice(doc, fmtAnsiText));  // asked once
  TDocument centred(true);
  // Paragraph attributes count too: the first paragraph keeps its alignment and the second is
  // centred, without any character code.
  centred.AppendParagraph(&centred.GetParagraphs(0)).Attrs[paAlignment] = 1;
  EXPECT_TRUE(HasMixedFormatting(centred));
}

}  // namespace
}  // namespace qm
