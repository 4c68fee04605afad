#include "textconv/TempName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kaminex {
namespace {

namespace fs = std::filesystem;

class TempNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kx-tempname-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(TempNameTest, TakesTheLowestFreeNumberAndCreatesTheFile) {
  const std::string base = (dir_ / "tmpcoded").string();
  EXPECT_EQ(UniqueTempName(base, ""), base + "0");
  ASSERT_TRUE(fs::is_regular_file(dir_ / "tmpcoded0"));
  EXPECT_EQ(fs::file_size(dir_ / "tmpcoded0"), 0u);
  EXPECT_EQ(UniqueTempName(base, ""), base + "1");

  // Existing files are never emptied; a directory of that name is passed over.
  std::ofstream(dir_ / "tmpcoded2") << "keep";
  fs::create_directory(dir_ / "tmpcoded3");
  EXPECT_EQ(UniqueTempName(base, ""), base + "4");
  EXPECT_EQ(Read(dir_ / "tmpcoded2"), "keep");

  // A dangling link of that name would lead the new file elsewhere: passed over too.
  fs::create_symlink(dir_ / "elsewhere", dir_ / "tmpcoded5");
  EXPECT_EQ(UniqueTempName(base, ""), base + "6");
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));

  // A gap left by a deleted file is filled first.
  fs::remove(dir_ / "tmpcoded1");
  EXPECT_EQ(UniqueTempName(base, ""), base + "1");
}

TEST_F(TempNameTest, ExtensionAndNonAsciiBase) {
  const std::string base = dir_.string() + "/表";
  EXPECT_EQ(UniqueTempName(base, ".tmp"), base + "0.tmp");
  EXPECT_TRUE(fs::is_regular_file(dir_ / u8"表0.tmp"));
  // Listings and converted files are the user's alone, whatever the umask lets through.
  EXPECT_EQ(
      fs::status(dir_ / u8"表0.tmp").permissions() & (fs::perms::group_all | fs::perms::others_all),
      fs::perms::none);
}

TEST_F(TempNameTest, FailsWhereNoFileCanBeCreated) {
  EXPECT_EQ(UniqueTempName((dir_ / "missing" / "tmpget").string(), ""), "");
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(UniqueTempName((dir_ / "tmpget").string(), ""), "");
    fs::permissions(dir_, fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace kaminex
