/*
 * Tests the command-line converter: argument lists pass through ParseConvertArgs into a
 * TConvertArgs, which RunConvert turns into an exit status, output files and messages on a stream.
 * The fixture's tests swap the RTF reader and writer for a byte copier and so look at file
 * handling alone; the later ones register the built-in formats and check real content. The table
 * of format readers and writers is shared by the whole process, so tests that change it save
 * entries first and put them back at the end. Status 0 means converted, 1 that a file failed, 2
 * that the request itself could not be carried out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/DocFormats.h"
#include "formats/InputWindow.h"
#include "formats/OpenSave.h"
#include "app/ConvertCommand.h"
#include "app/StatsCommand.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::ReadAll;
using test::TTestFolder;

TEST(ConvertCommandTest, ParsesItsArguments) {
  // Format names come out in lower case, options may follow file names, and after "--" even
  // "--outdir" is a file. Refused are a list without files, an option without its value, a
  // repeated --convert-to and an unknown option.
  struct TCase {
    std::vector<std::string> Args;
    bool Ok;
    std::string Format, OutDir, PasswordFile;
    std::vector<std::string> Files;
  } cases[] = {
      {{"--convert-to", "RTF", "a.doc"}, true, "rtf", "", "", {"a.doc"}},
      {{"--convert-to", "rtf", "--outdir", "/o", "a", "b"}, true, "rtf", "/o", "", {"a", "b"}},
      {{"a", "--password-file", "pw", "--convert-to", "cod"}, true, "cod", "", "pw", {"a"}},
      {{"--convert-to", "rtf", "--", "--outdir", "-x"}, true, "rtf", "", "", {"--outdir", "-x"}},
      {{"--convert-to", "rtf"}, false, "", "", "", {}},
      {{"--convert-to"}, false, "", "", "", {}},
      {{"--convert-to", "rtf", "--outdir"}, false, "", "", "", {}},
      {{"--convert-to", "rtf", "--convert-to", "txt", "a"}, false, "", "", "", {}},
      {{"--convert-to", "rtf", "-q", "a"}, false, "", "", "", {}},
  };
  for (const auto& c : cases) {
    TConvertArgs out;
    std::string error;
    // The failure message reads Args[0], so a case needs at least one argument.
    EXPECT_EQ(ParseConvertArgs(c.Args, out, error), c.Ok) << c.Args[0] << " " << c.Args.size();
    if (!c.Ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(out.Format, c.Format);
    EXPECT_EQ(out.OutDir, c.OutDir);
    EXPECT_EQ(out.PasswordFile, c.PasswordFile);
    EXPECT_EQ(out.Files, c.Files);
  }
  // The option counts in any place before "--"; behind it the same word is a file name.
  EXPECT_TRUE(IsConvertCommand({"x", "--convert-to", "rtf"}));
  EXPECT_FALSE(IsConvertCommand({"--", "--convert-to", "rtf"}));
  EXPECT_FALSE(IsConvertCommand({"/n", "a.rtf"}));

  // Starts as true so that the check below proves the call itself set it to false.
  bool handled = true;
  char prog[] = "quillmar", file[] = "a.rtf";
  char* argv[] = {prog, file, nullptr};
  // The status is 0 although nothing was converted, so a caller has to go by handled, not by the
  // status.
  EXPECT_EQ(RunConvertCommand(2, argv, handled), 0);
  EXPECT_FALSE(handled);
}

class ConvertCommandRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The entries are copied by value because the next loop removes the originals. A format with
    // no entry gets none in FSaved.
    for (int f = 0; f < 5; ++f)
      if (const TFormatIo* io = FindFormatIo(f)) FSaved[f] = *io;
    for (int f = 0; f < 5; ++f) UnregisterFormatIo(f);
    // Stand-in RTF: copies the bytes through.
    TFormatIo io;
    // Both lambdas hold this, so they must be unregistered before the fixture goes; TearDown does
    // that. Content is cleared first, or a second file would begin with the bytes of the one
    // before.
    io.Read = [this](TInputWindow& in, TDocument&, TDocOpeningOptions&) {
      Content.clear();
      // The end test is made on the int, before narrowing: as a signed char, a byte from 0x80 up
      // would look like the negative end value.
      for (int c; (c = in.GetByte()) >= 0;) Content += static_cast<char>(c);
      return true;
    };
    // The document is ignored: what is written is whatever the last read left in Content.
    io.Write = [this](TDocument&, std::string& out, const TDocSavingOptions&) {
      out = Content;
      return true;
    };
    RegisterFormatIo(fmtRtf, io);
    std::filesystem::create_directory(Dir / "in");
    std::filesystem::create_directory(Dir / "out");
  }
  void TearDown() override {
    // Clearing comes before restoring, so a format that had no entry at the start does not keep
    // one that points into this fixture.
    for (int f = 0; f < 5; ++f) UnregisterFormatIo(f);
    for (auto& [f, io] : FSaved) RegisterFormatIo(f, io);
  }
  int Run(std::vector<std::string> args) {
    TConvertArgs parsed;
    std::string error;
    EXPECT_TRUE(ParseConvertArgs(args, parsed, error)) << error;
    // Err is emptied for each run, so a test sees the messages of its latest run only.
    Err.str("");
    return RunConvert(parsed, Err);
  }

  TTestFolder Dir{"qm-convert"};
  std::string Content;
  std::ostringstream Err;
  std::map<int, TFormatIo> FSaved;
};

TEST_F(ConvertCommandRunTest, ExitStatusTellsWhetherEveryFileConverted) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // converter opens it.
  std::ofstream(Dir / "in/a.rtf") << "{\\rtf1 a}";
  std::ofstream(Dir / "in/b.txt") << "plain";
  EXPECT_EQ(Run({"--convert-to", "rtf", "--outdir", Dir / "out", Dir / "in/a.rtf"}), 0);
  EXPECT_EQ(ReadAll(Dir / "out/a.rtf"), "{\\rtf1 a}");
  EXPECT_EQ(Err.str(), "");

  // A missing file and a format without a reader fail with the program's message; the others convert.
  EXPECT_EQ(Run({"--convert-to", "rtf", "--outdir", Dir / "out", Dir / "in/missing.rtf", Dir / "in/b.txt",
                 Dir / "in/a.rtf"}),
            1);
  EXPECT_NE(Err.str().find("Cannot open file \"" + Dir / "in/missing.rtf" + "\""), std::string::npos);
  EXPECT_NE(Err.str().find("Cannot open file \"" + Dir / "in/b.txt" + "\""), std::string::npos);

  // Never onto the input itself, nor twice onto one output.
  EXPECT_EQ(Run({"--convert-to", "rtf", "--outdir", Dir / "in", Dir / "in/a.rtf"}), 1);
  // With the input's own folder as output folder the target would be in/a.rtf itself; its bytes
  // must survive the refusal.
  EXPECT_EQ(ReadAll(Dir / "in/a.rtf"), "{\\rtf1 a}");
  std::ofstream(Dir / "in/a.doc") << "{\\rtf1 from doc}";
  // Both inputs map to out/a.rtf, since only the extension differs, and the clash makes the status
  // 1.
  EXPECT_EQ(Run({"--convert-to", "rtf", "--outdir", Dir / "out", Dir / "in/a.rtf", Dir / "in/a.doc"}), 1);
  EXPECT_EQ(ReadAll(Dir / "out/a.rtf"), "{\\rtf1 a}");

  // Formats that cannot be written yet, and an output folder that cannot be made.
  EXPECT_EQ(Run({"--convert-to", "txt", Dir / "in/a.rtf"}), 2);
  EXPECT_NE(Err.str().find("not available"), std::string::npos);
  EXPECT_EQ(Run({"--convert-to", "odt", Dir / "in/a.rtf"}), 2);
  // in/a.rtf is a file, so no folder can be made below it.
  EXPECT_EQ(Run({"--convert-to", "rtf", "--outdir", Dir / "in/a.rtf/sub", Dir / "in/a.rtf"}), 2);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(ConvertCommandRtfTest, ConvertsThroughTheRtfReaderAndWriter) {
  std::map<int, TFormatIo> saved;
  if (const TFormatIo* io = FindFormatIo(fmtRtf)) saved[fmtRtf] = *io;
  RegisterBuiltInFormatIo();
  TTestFolder dir("qm-convert-rtf");
  std::filesystem::create_directory(dir / "one");
  std::filesystem::create_directory(dir / "two");
  // Long enough to cross several refills of the input window.
  std::string filler;
  // From "word0 " to "word19999 " this adds up to 188890 bytes. The numbers make each word unique,
  // so finding the last one shows that reading got to the end.
  for (int i = 0; i < 20000; ++i) filler += "word" + std::to_string(i) + " ";
  std::ofstream(dir / "in.rtf") << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello {\\b bold} world "
                                << filler << "\\par Second\\par}";
  std::ostringstream err;
  TConvertArgs args;
  args.Format = "rtf";
  args.OutDir = dir / "one";
  args.Files = {dir / "in.rtf"};
  EXPECT_EQ(RunConvert(args, err), 0) << err.str();
  std::string first = ReadAll(dir / "one/in.rtf");
  EXPECT_NE(first.find("Hello"), std::string::npos);
  EXPECT_NE(first.find("word19999 "), std::string::npos);
  EXPECT_NE(first.find("Second"), std::string::npos);
  // What we wrote converts to the same bytes again.
  args.OutDir = dir / "two";
  args.Files = {dir / "one/in.rtf"};
  EXPECT_EQ(RunConvert(args, err), 0) << err.str();
  // The comparison is with the first output, not with in.rtf, because the writer may lay out the
  // same content differently from the source.
  EXPECT_EQ(ReadAll(dir / "two/in.rtf"), first);
  EXPECT_EQ(err.str(), "");

  // A picture is written back; a footnote cannot be kept, which the converter says.
  std::ofstream(dir / "pic.rtf") << "{\\rtf1 a{\\pict\\pngblip\\picw2\\pich3 89504e47}b{\\footnote note}\\par}";
  args.OutDir = dir / "one";
  args.Files = {dir / "pic.rtf"};
  // Losing the footnote is only a warning, so the status stays 0.
  EXPECT_EQ(RunConvert(args, err), 0) << err.str();
  // The source gives no goal sizes; the writer adds them as 0 and puts the picture data on a line
  // of its own.
  EXPECT_NE(ReadAll(dir / "one/pic.rtf").find("{\\pict\\pngblip\\picw2\\pich3\\picwgoal0\\pichgoal0\r\n89504e47}"),
            std::string::npos);
  EXPECT_NE(err.str().find("warning: parts of \"" + (dir / "pic.rtf") + "\" could not be read"),
            std::string::npos)
      << err.str();
  UnregisterFormatIo(fmtRtf);
  for (auto& [f, io] : saved) RegisterFormatIo(f, io);
}

TEST(ConvertCommandRtfTest, EncryptedDocumentsWithAPasswordFile) {
  std::map<int, TFormatIo> saved;
  for (int f : {fmtRtf, fmtEncrypted})
    if (const TFormatIo* io = FindFormatIo(f)) saved[f] = *io;
  RegisterBuiltInFormatIo();
  TTestFolder dir("qm-convert-cod");
  std::filesystem::create_directory(dir / "cod");
  std::filesystem::create_directory(dir / "back");
  std::ofstream(dir / "in.rtf") << "{\\rtf1\\ansi secret plans\\par}";
  std::ofstream(dir / "pw") << "correct horse battery\n";
  std::ofstream(dir / "wrong") << "incorrect horse\n";
  std::ofstream(dir / "short") << "abc\n";
  std::ostringstream err;
  TConvertArgs args;
  args.Format = "cod";
  args.OutDir = dir / "cod";
  args.Files = {dir / "in.rtf"};
  EXPECT_EQ(RunConvert(args, err), 2);  // no password file
  EXPECT_NE(err.str().find("--password-file"), std::string::npos);
  args.PasswordFile = dir / "short";
  EXPECT_EQ(RunConvert(args, err), 2);  // too short for a new password
  args.PasswordFile = dir / "pw";
  // Stops the test on failure, since the steps below read the encrypted file made here.
  ASSERT_EQ(RunConvert(args, err), 0) << err.str();
  const std::string cod = ReadAll(dir / "cod/in.cod");
  EXPECT_EQ(cod.substr(0, 10), "987D Ttcad");
  EXPECT_EQ(cod.find("secret"), std::string::npos);
  // Back to RTF: the right password opens it, a wrong one is refused with the program's message.
  args.Format = "rtf";
  args.OutDir = dir / "back";
  args.Files = {dir / "cod/in.cod"};
  ASSERT_EQ(RunConvert(args, err), 0) << err.str();
  EXPECT_NE(ReadAll(dir / "back/in.rtf").find("secret plans"), std::string::npos);
  // --stats opens it with the password file too.
  std::ostringstream stats;
  EXPECT_EQ(RunStats({"--stats", "--password-file", dir / "pw", dir / "cod/in.cod"}, stats, err), 0) << err.str();
  // The two words are "secret" and "plans".
  EXPECT_NE(stats.str().find("words: 2\n"), std::string::npos) << stats.str();
  // A fresh stream, because err gathers the messages of all the runs above.
  std::ostringstream wrongErr;
  args.PasswordFile = dir / "wrong";
  // The successful run left this file behind; unless it is removed, the check that a refused
  // password writes nothing would find the old one.
  std::filesystem::remove(dir / "back/in.rtf");
  EXPECT_EQ(RunConvert(args, wrongErr), 1);
  EXPECT_NE(wrongErr.str().find("Incorrect password"), std::string::npos) << wrongErr.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "back/in.rtf"));
  for (int f : {fmtRtf, fmtEncrypted}) UnregisterFormatIo(f);
  for (auto& [f, io] : saved) RegisterFormatIo(f, io);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Inputs that are not what they claim, or not whole: each is said, none converts quietly into garbage.
TEST(ConvertCommandRtfTest, DamagedAndUnicodeInputsAreSaid) {
  std::map<int, TFormatIo> saved;
  for (int f = 0; f < 5; ++f)
    if (const TFormatIo* io = FindFormatIo(f)) saved[f] = *io;
  RegisterBuiltInFormatIo();
  TTestFolder dir("qm-convert-damaged");
  std::filesystem::create_directory(dir / "out");
  // Parses and runs one command line, and replaces err with the messages of that run alone.
  auto run = [&](std::vector<std::string> argv, std::string& err) {
    TConvertArgs args;
    std::string error;
    EXPECT_TRUE(ParseConvertArgs(argv, args, error)) << error;
    std::ostringstream e;
    const int status = RunConvert(args, e);
    err = e.str();
    return status;
  };
  std::string err;

  // A cut RTF file converts what it holds and is called damaged.
  test::WriteAll(dir / "cut.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Kept text\\par {\\b and more");
  EXPECT_EQ(run({"--convert-to", "txt:utf-8", "--outdir", dir / "out", dir / "cut.rtf"}, err), 0);
  EXPECT_NE(err.find("\"" + (dir / "cut.rtf") + "\" is damaged"), std::string::npos) << err;
  EXPECT_NE(ReadAll(dir / "out/cut.txt").find("Kept text"), std::string::npos);
  test::WriteAll(dir / "whole.rtf", "{\\rtf1\\ansi Whole\\par}");
  EXPECT_EQ(run({"--convert-to", "txt:utf-8", "--outdir", dir / "out", dir / "whole.rtf"}, err), 0);
  EXPECT_EQ(err, "");

  // Named as encrypted but not one (wrong signature, shorter than the header): damaged, never text.
  test::WriteAll(dir / "sig.cod", "987D Xxxxx" + std::string(200, 'x'));
  test::WriteAll(dir / "short.cod", "987D Tt");
  for (const char* name : {"sig.cod", "short.cod"}) {
    EXPECT_EQ(run({"--convert-to", "rtf", "--outdir", dir / "out", dir / name}, err), 1) << name;
    EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out/sig.rtf"));
  // A real one without --password-file says what is missing; a changed byte cannot be told from a wrong
  // password.
  test::WriteAll(dir / "plan.rtf", "{\\rtf1\\ansi secret plans\\par}");
  test::WriteAll(dir / "pw", "correct horse battery\n");
  // The output goes beside plan.rtf, so the encrypted file is plan.cod in the test folder itself.
  ASSERT_EQ(run({"--convert-to", "cod", "--password-file", dir / "pw", "--outdir", dir.Path, dir / "plan.rtf"}, err), 0)
      << err;
  EXPECT_EQ(run({"--convert-to", "rtf", "--outdir", dir / "out", dir / "plan.cod"}, err), 1);
  EXPECT_NE(err.find("give its password with --password-file"), std::string::npos) << err;
  std::string cod = ReadAll(dir / "plan.cod");
  // Flips one bit near the end, leaving the signature and the length as they were.
  cod[cod.size() - 20] ^= 1;
  test::WriteAll(dir / "plan.cod", cod);
  EXPECT_EQ(run({"--convert-to", "rtf", "--password-file", dir / "pw", "--outdir", dir / "out", dir / "plan.cod"}, err),
            1);
  EXPECT_NE(err.find("Incorrect password or damaged file"), std::string::npos) << err;

  // Text with a byte-order mark of any Unicode form reads as the same text.
  const std::u32string text = U"Na\u00efve caf\u00e9 \u20ac5\r\n";
  auto encode = [&](bool wide, bool big) {
    std::string out;
    auto unit = [&](uint32_t u) {
      const int n = wide ? 4 : 2;
      // Emits the unit byte by byte: for U+20AC in two bytes, big gives shifts 8 and 0, so 20 AC,
      // and little gives 0 and 8, so AC 20. One unit per character is enough in the 16-bit forms
      // only while the text stays below U+10000, as there are no surrogate pairs here.
      for (int k = 0; k < n; ++k) out += static_cast<char>(u >> (8 * (big ? n - 1 - k : k)));
    };
    unit(0xFEFF);
    for (char32_t c : text) unit(c);
    return out;
  };
  const struct {
    const char* Name;
    bool Wide, Big;
  } forms[] = {{"u16le", false, false}, {"u16be", false, true}, {"u32le", true, false}, {"u32be", true, true}};
  for (const auto& f : forms) {
    test::WriteAll(dir / (std::string(f.Name) + ".txt"), encode(f.Wide, f.Big));
    EXPECT_EQ(run({"--convert-to", "txt:utf-8", "--outdir", dir / "out", dir / (std::string(f.Name) + ".txt")}, err), 0)
        << err;
    // The literal is split before the 5 because a hex escape takes every hex digit that follows.
    // The expected text also has no byte-order mark.
    EXPECT_EQ(ReadAll(dir / ("out/" + std::string(f.Name) + ".txt")), "Na\xc3\xafve caf\xc3\xa9 \xe2\x82\xac" "5\r\n")
        << f.Name;
  }
  // --input-coding names the coding detection cannot know.
  test::WriteAll(dir / "dos.txt", "caf\x82\r\n");
  EXPECT_EQ(run({"--convert-to", "txt:utf-8", "--input-coding", "cp850", "--outdir", dir / "out", dir / "dos.txt"}, err),
            0)
      << err;
  EXPECT_EQ(ReadAll(dir / "out/dos.txt"), "caf\xc3\xa9\r\n");
  // An unknown coding name refuses the whole request, hence 2 and not 1.
  EXPECT_EQ(run({"--convert-to", "txt:utf-8", "--input-coding", "no-such", dir / "dos.txt"}, err), 2);

  // All five are cleared first, so formats registered only for this test do not stay for later
  // ones.
  for (int f = 0; f < 5; ++f) UnregisterFormatIo(f);
  for (auto& [f, io] : saved) RegisterFormatIo(f, io);
}

}  // namespace
}  // namespace qm
