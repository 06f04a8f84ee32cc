#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "tests/TestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/TempFiles.h"
#include "base/Errors.h"

namespace qm {

namespace {

using namespace qm::test;

class TempFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qmtemp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string Root;
  std::string Uid = std::to_string(geteuid());
};

// Processes whose ids the names of temporary files carry; the running ones end with the object.
class TProcesses {
public:
  TProcesses() = default;
  TProcesses(const TProcesses&) = delete;
  TProcesses& operator=(const TProcesses&) = delete;
  ~TProcesses() {
    for (pid_t p : FRunning) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
  // An id that no process has any more.
  static pid_t Gone() {
    const pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return p;
  }
  // Another running copy of this program.
  pid_t Copy() {
    const pid_t p = fork();
    if (p == 0)
      for (;;) pause();
    FRunning.push_back(p);
    return p;
  }
  // A running process of another program.
  pid_t Other() {
    const pid_t p = fork();
    if (p == 0) {
      execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    FRunning.push_back(p);
    const std::string exe = "/proc/" + std::to_string(p) + "/exe";
    for (int i = 0; i < 500 && std::filesystem::read_symlink(exe).filename() != "sleep"; ++i) usleep(10000);
    return p;
  }

private:
  std::vector<pid_t> FRunning;
};

struct TLeftover {
  std::string Name;
  bool Removed;
};

// Lays out in the folder temporary files of our pattern and others, and says which must go.
std::vector<TLeftover> LayOutLeftovers(const std::string& folder, TProcesses& procs, const std::string& victim) {
  const std::string gone = std::to_string(TProcesses::Gone());
  auto name = [](const std::string& pid, int n) { return ".quillmar-" + pid + "-" + std::to_string(n) + ".tmp"; };
  std::vector<TLeftover> files = {
      {name(gone, 0), true},                                  // killed while saving
      {name(std::to_string(procs.Other()), 0), true},         // its id now belongs to another program
      {name(std::to_string(procs.Copy()), 0), false},         // another running copy is saving
      {name(std::to_string(getpid()), 0), false},             // this process
      {name(gone, 5) + "~", false},                           // not exactly the pattern
      {".quillmar-" + gone + ".tmp", false},
      {"quillmar-" + gone + "-5.tmp", false},
      {".quillmar-" + gone + "-x.tmp", false},
      {"Quillm0.tmp", false},
  };
  for (const TLeftover& f : files) std::ofstream(folder + "/" + f.Name) << "left";
  // A link or a folder of the pattern, or a file of another user, is not ours to remove.
  EXPECT_EQ(symlink(victim.c_str(), (folder + "/" + name(gone, 1)).c_str()), 0);
  files.push_back({name(gone, 1), false});
  EXPECT_EQ(mkdir((folder + "/" + name(gone, 2)).c_str(), 0700), 0);
  files.push_back({name(gone, 2), false});
  if (geteuid() == 0) {
    std::ofstream(folder + "/" + name(gone, 3)) << "theirs";
    EXPECT_EQ(chown((folder + "/" + name(gone, 3)).c_str(), 65534, 65534), 0);
    files.push_back({name(gone, 3), false});
  }
  return files;
}

void ExpectLeftovers(const std::string& folder, const std::vector<TLeftover>& files) {
  for (const TLeftover& f : files)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + f.Name)), !f.Removed) << f.Name;
}

}  // namespace

TEST_F(TempFilesTest, FolderIsPrivateAndRefusesForeignOnes) {
  TEnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  TEnvVar tmpdir("TMPDIR", Root.c_str());
  TEnvVar cache("XDG_CACHE_HOME", (Root + "/cache").c_str());
  const std::string fixed = Root + "/quillmar-" + Uid;

  // Made fresh with 0700 even under a permissive umask.
  const mode_t oldMask = umask(0);
  EXPECT_EQ(ChooseTempFolder(), fixed + "/");
  umask(oldMask);
  EXPECT_EQ(Mode(fixed), 0700u);
  EXPECT_EQ(ChooseTempFolder(), fixed + "/");  // reused when already ours

  // A folder of that name with the wrong mode is left alone; the fixed folder in the home is taken,
  // the same one at every start (so the running copy and the safe copies are found again).
  ASSERT_EQ(chmod(fixed.c_str(), 0755), 0);
  const std::string home = ChooseTempFolder();
  EXPECT_EQ(home.rfind(Root + "/cache/quillmar/run", 0), 0u) << home;
  EXPECT_TRUE(IsPrivateFolder(home.substr(0, home.size() - 1)));
  EXPECT_EQ(ChooseTempFolder(), home);
  EXPECT_EQ(Mode(fixed), 0755u);

  // A link planted in its place is refused, even to a private folder of ours.
  ASSERT_EQ(rmdir(fixed.c_str()), 0);
  ASSERT_EQ(mkdir((Root + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((Root + "/elsewhere").c_str(), fixed.c_str()), 0);
  EXPECT_EQ(ChooseTempFolder(), home);

  // Without $XDG_CACHE_HOME the home's .cache; when nothing fixed can be had, a random folder.
  {
    TEnvVar noCache("XDG_CACHE_HOME", nullptr);
    TEnvVar homeVar("HOME", (Root + "/home").c_str());
    ASSERT_EQ(mkdir((Root + "/home").c_str(), 0700), 0);
    const std::string inHome = ChooseTempFolder();
    EXPECT_EQ(inHome.rfind(Root + "/home/.cache/quillmar/run", 0), 0u) << inHome;
    ASSERT_EQ(chmod(inHome.c_str(), 0755), 0);
    const std::string random = ChooseTempFolder();
    EXPECT_EQ(random.rfind(fixed + "-", 0), 0u) << random;
    EXPECT_TRUE(IsPrivateFolder(random.substr(0, random.size() - 1)));
  }

  // $XDG_RUNTIME_DIR comes first.
  TEnvVar runtime2("XDG_RUNTIME_DIR", (Root + "/elsewhere").c_str());
  EXPECT_EQ(ChooseTempFolder(), Root + "/elsewhere/quillmar/");
}

TEST_F(TempFilesTest, FolderOwnedBySomeoneElseIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TEnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  TEnvVar tmpdir("TMPDIR", Root.c_str());
  TEnvVar cache("XDG_CACHE_HOME", (Root + "/cache").c_str());
  const std::string fixed = Root + "/quillmar-" + Uid;
  ASSERT_EQ(mkdir(fixed.c_str(), 0700), 0);
  ASSERT_EQ(chown(fixed.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(IsPrivateFolder(fixed));
  const std::string other = ChooseTempFolder();
  EXPECT_EQ(other.rfind(Root + "/cache/quillmar/run", 0), 0u) << other;
  EXPECT_EQ(ChooseTempFolder(), other);
}

TEST_F(TempFilesTest, UniqueNamesSkipTakenOnes) {
  const std::string folder = Root + "/";
  EXPECT_EQ(UniqueTempNameIn(folder, ".tmp"), folder + "Quillm0.tmp");
  std::ofstream(folder + "Quillm0.tmp") << "";
  std::ofstream(folder + "Quillm1.tmp") << "";
  ASSERT_EQ(symlink("/nonexistent", (folder + "Quillm2.tmp").c_str()), 0);  // a dangling link is taken too
  EXPECT_EQ(UniqueTempNameIn(folder, ".tmp"), folder + "Quillm3.tmp");
  EXPECT_EQ(UniqueTempNameIn(folder, ".rtf"), folder + "Quillm0.rtf");

  EXPECT_STREQ(TempFileExtension(tkQad), ".qad");
  EXPECT_STREQ(TempFileExtension(tkHtm), ".htm");
  EXPECT_THROW(TempFileExtension(5), EQuillmar);
  const std::string name = TempFileName(tkBmp);
  EXPECT_EQ(name.rfind(TempFolder() + "Quillm", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".bmp");
  EXPECT_TRUE(IsPrivateFolder(TempFolder().substr(0, TempFolder().size() - 1)));
}

TEST_F(TempFilesTest, CreateNeverFollowsAPlantedLinkAndCleanupKeepsOthersFiles) {
  const std::string folder = Root + "/";
  const std::string victim = Root + "/victim.txt";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(symlink(victim.c_str(), (folder + "Quillm0.rtf").c_str()), 0);
  std::ofstream(folder + "Quillm1.rtf") << "someone else's";

  const mode_t oldMask = umask(0);
  TTempFile file = CreateTempFileIn(folder, ".rtf");
  umask(oldMask);
  ASSERT_GE(file.Fd, 0) << file.Error;
  EXPECT_EQ(file.Path, folder + "Quillm2.rtf");
  EXPECT_EQ(Mode(file.Path), 0600u);
  EXPECT_EQ(fcntl(file.Fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ASSERT_EQ(write(file.Fd, "mine", 4), 4);
  close(file.Fd);
  EXPECT_EQ(Read(victim), "precious");

  TTempFile kept = CreateTempFileIn(folder, ".rtf");
  ASSERT_GE(kept.Fd, 0);
  close(kept.Fd);
  ForgetTempFile(kept.Path);
  const auto created = CreatedTempFiles();
  EXPECT_NE(std::find(created.begin(), created.end(), file.Path), created.end());

  RemoveCreatedTempFiles();
  EXPECT_FALSE(std::filesystem::exists(file.Path));
  EXPECT_TRUE(std::filesystem::exists(kept.Path));
  EXPECT_TRUE(std::filesystem::exists(folder + "Quillm1.rtf"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "Quillm0.rtf"));
  EXPECT_EQ(Read(victim), "precious");

  // A folder named without its closing slash gets the file inside it.
  TTempFile inside = CreateTempFileIn(Root, ".tmp");
  ASSERT_GE(inside.Fd, 0);
  close(inside.Fd);
  EXPECT_EQ(inside.Path, folder + "Quillm0.tmp");

  // A folder we may not write into fails cleanly.
  TTempFile none = CreateTempFileIn(Root + "/missing/", ".tmp");
  EXPECT_EQ(none.Fd, -1);
  EXPECT_EQ(none.Error, ENOENT);
}

TEST_F(TempFilesTest, FilesOfGoneProcessesAreRemovedAtStartAndBeforeASave) {
  TEnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  TEnvVar tmpdir("TMPDIR", Root.c_str());
  const std::string victim = Root + "/victim.txt";
  std::ofstream(victim) << "precious";
  TProcesses procs;

  // The next start: when the private folder is chosen.
  const std::string folder = ChooseTempFolder();
  ASSERT_FALSE(folder.empty());
  auto files = LayOutLeftovers(folder, procs, victim);
  EXPECT_EQ(ChooseTempFolder(), folder);
  ExpectLeftovers(folder, files);

  // The next save: beside the file saved.
  const std::string docs = Root + "/docs";
  ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
  files = LayOutLeftovers(docs, procs, victim);
  ASSERT_TRUE(ReplaceFileAtomically(docs + "/letter.rtf", "new"));
  EXPECT_EQ(Read(docs + "/letter.rtf"), "new");
  ExpectLeftovers(docs, files);
  EXPECT_EQ(Read(victim), "precious");

  // This process's own files carry its id, are made 0600 and go at exit.
  TTempFile own = CreateProcessTempFile(folder);
  ASSERT_GE(own.Fd, 0) << own.Error;
  close(own.Fd);
  EXPECT_EQ(own.Path.rfind(folder + ".quillmar-" + std::to_string(getpid()) + "-", 0), 0u) << own.Path;
  EXPECT_EQ(Mode(own.Path), 0600u);
  const auto created = CreatedTempFiles();
  EXPECT_NE(std::find(created.begin(), created.end(), own.Path), created.end());
  EXPECT_TRUE(DeleteTempFile(own.Path));
}

}  // namespace qm
