#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/TestSupport.h"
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

}  // namespace

TEST_F(TempFilesTest, FolderIsPrivateAndRefusesForeignOnes) {
  TEnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  TEnvVar tmpdir("TMPDIR", Root.c_str());
  const std::string fixed = Root + "/quillmar-" + Uid;

  // Made fresh with 0700 even under a permissive umask.
  const mode_t oldMask = umask(0);
  EXPECT_EQ(ChooseTempFolder(), fixed + "/");
  umask(oldMask);
  EXPECT_EQ(Mode(fixed), 0700u);
  EXPECT_EQ(ChooseTempFolder(), fixed + "/");  // reused when already ours

  // A folder of that name with the wrong mode is left alone and another one made.
  ASSERT_EQ(chmod(fixed.c_str(), 0755), 0);
  std::string other = ChooseTempFolder();
  EXPECT_NE(other, fixed + "/");
  EXPECT_EQ(other.rfind(fixed + "-", 0), 0u) << other;
  EXPECT_TRUE(IsPrivateFolder(other.substr(0, other.size() - 1)));
  EXPECT_EQ(Mode(fixed), 0755u);

  // A link planted in its place is refused, even to a private folder of ours.
  ASSERT_EQ(rmdir(fixed.c_str()), 0);
  ASSERT_EQ(mkdir((Root + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((Root + "/elsewhere").c_str(), fixed.c_str()), 0);
  other = ChooseTempFolder();
  EXPECT_EQ(other.rfind(fixed + "-", 0), 0u) << other;

  // $XDG_RUNTIME_DIR comes first.
  TEnvVar runtime2("XDG_RUNTIME_DIR", (Root + "/elsewhere").c_str());
  EXPECT_EQ(ChooseTempFolder(), Root + "/elsewhere/quillmar/");
}

TEST_F(TempFilesTest, FolderOwnedBySomeoneElseIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TEnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  TEnvVar tmpdir("TMPDIR", Root.c_str());
  const std::string fixed = Root + "/quillmar-" + Uid;
  ASSERT_EQ(mkdir(fixed.c_str(), 0700), 0);
  ASSERT_EQ(chown(fixed.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(IsPrivateFolder(fixed));
  const std::string other = ChooseTempFolder();
  EXPECT_EQ(other.rfind(fixed + "-", 0), 0u) << other;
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

}  // namespace qm
