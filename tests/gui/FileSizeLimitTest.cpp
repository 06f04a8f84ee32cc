// The program under a file-size limit (ulimit -f): a conversion whose output passes the limit fails
// with its message instead of the process dying of SIGXFSZ, and leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(FileSizeLimit, OutputPastTheLimitFailsWithAMessage) {
  // The program is built beside the folder of the test programs.
  const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quillmar";
  if (!fs::is_regular_file(exe)) GTEST_SKIP() << "the program is not built: " << exe;
  test::TTestFolder dir("qm-fsize");
  std::string text;
  while (text.size() < (1u << 20)) text += "Words enough to pass the limit of the output file.\n";
  test::WriteAll(dir / "big.txt", text);
  fs::create_directory(dir / "out");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it
    const rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    execl(exe.c_str(), "quillmar", "--convert-to", "rtf", "--outdir", (dir / "out").c_str(), (dir / "big.txt").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = test::ReadAll(dir / "err.txt");
  EXPECT_NE(err.find("Cannot create file"), std::string::npos) << err;
  EXPECT_NE(err.find("(File too large)"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(dir / "out"));  // no output and no temporary file
}

}  // namespace
}  // namespace qm
