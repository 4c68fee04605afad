// The trust file as the trusted-certificates dialog changes it: what goes, what stays, who may
// read it, and what another program wrote meanwhile.
#include "config/TCertTrustStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

std::string Fingerprint(char fill) {
  std::string f;
  for (int i = 0; i < 32; ++i)
    f += std::string(i ? ":" : "") + fill + fill;
  return f;
}

class TrustStoreFile : public ::testing::Test {
 protected:
  TrustStoreFile()
      : dir_(std::filesystem::temp_directory_path() /
             ("kx-trust-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))) {
    std::filesystem::create_directories(dir_);
  }
  ~TrustStoreFile() override { std::filesystem::remove_all(dir_); }
  std::string Path() const { return (dir_ / "trusted-certificates.txt").string(); }
  void Write(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  unsigned Mode() const {
    struct stat st {};
    ::stat(Path().c_str(), &st);
    return st.st_mode & 0777;
  }

  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

TEST_F(TrustStoreFile, RemoveForgetsOneEntryAndKeepsCommentsAndDamagedLines) {
  const std::string damaged = "this line is no entry at all";
  Write("# mine\nh1:21 " + Fingerprint('A') + "\n" + damaged + "\n[::1]:990 " + Fingerprint('B') +
        "\n");
  ::chmod(Path().c_str(), 0644);
  TCertTrustStore store(Path());
  std::vector<std::string> problems;
  store.Load(problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(store.DamagedLines(), 1);
  ASSERT_EQ(store.Entries().size(), 2u);
  EXPECT_EQ(store.Entries()[1].HostPort, "[::1]:990");

  std::string error;
  ASSERT_TRUE(store.Remove("h1:21", error)) << error;
  EXPECT_EQ(Read(), "# mine\n" + damaged + "\n[::1]:990 " + Fingerprint('B') + "\n");
  EXPECT_FALSE(store.Find("h1:21"));
  EXPECT_EQ(store.Find("[::1]:990"), Fingerprint('B'));
  EXPECT_EQ(Mode(), 0600u);
  // Nothing stored for it: nothing to do, and no error.
  EXPECT_TRUE(store.Remove("nowhere:21", error));
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir_))
    ++files;
  EXPECT_EQ(files, 1);
}

// kaminex-cli may trust a server while the program runs: neither program's change may undo
// the other's.
TEST_F(TrustStoreFile, ChangesKeepWhatAnotherProgramWroteMeanwhile) {
  TCertTrustStore program(Path());
  TCertTrustStore cli(Path());
  std::vector<std::string> problems;
  program.Load(problems);
  cli.Load(problems);
  std::string error;
  ASSERT_TRUE(cli.Remember("cli:21", Fingerprint('C'), error)) << error;
  ASSERT_TRUE(program.Remember("gui:990", Fingerprint('D'), error)) << error;
  EXPECT_EQ(program.Find("cli:21"), Fingerprint('C'));
  ASSERT_TRUE(cli.Remove("gui:990", error)) << error;
  TCertTrustStore fresh(Path());
  fresh.Load(problems);
  EXPECT_EQ(fresh.Find("cli:21"), Fingerprint('C'));
  EXPECT_FALSE(fresh.Find("gui:990"));
  EXPECT_EQ(Mode(), 0600u);
}

TEST_F(TrustStoreFile, AFolderThatCannotBeWrittenIsAnErrorAndChangesNothing) {
  Write("h1:21 " + Fingerprint('A') + "\n");
  TCertTrustStore store((dir_ / "missing-folder" / "trusted-certificates.txt").string());
  std::string error;
  EXPECT_FALSE(store.Remember("h2:21", Fingerprint('B'), error));
  EXPECT_NE(error.find("missing-folder"), std::string::npos) << error;
  EXPECT_EQ(Read(), "h1:21 " + Fingerprint('A') + "\n");
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Made 0600 whatever the umask, an older 0644 file tightened; its other lines are kept.
TEST(CertTrustStoreTest, FileIsPrivateAndKeepsItsLines) {
  test::TempDir dir;
  const std::string path = dir.File("trusted-certificates.txt");
  const std::string fp(64, 'a');
  const mode_t old = ::umask(022);
  {
    TCertTrustStore store(path);
    std::string error;
    ASSERT_TRUE(store.Remember("h:21", fp, error)) << error;
  }
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  test::WriteBytes(path, test::ReadBytes(path) + "damaged line\n");
  TCertTrustStore store(path);
  std::vector<std::string> problems;
  store.Load(problems);
  std::string error;
  ASSERT_TRUE(store.Remember("k:990", std::string(64, 'b'), error)) << error;
  ::umask(old);
  EXPECT_EQ(ModeOf(path), 0600u);
  const std::string text = test::ReadBytes(path);
  EXPECT_NE(text.find("damaged line\n"), std::string::npos);
  EXPECT_NE(text.find("k:990 "), std::string::npos);
  EXPECT_TRUE(store.Find("h:21").has_value());
}

}  // namespace
}  // namespace kaminex
