#include "config/OldFilePlaces.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The caches and logs an older version left in the configuration folder move once; what the
// new place holds already wins, and everything else stays.
TEST(OldFilePlaces, CachesAndLogsMoveOnceAndNothingElse) {
  test::TempDir dir;
  const fs::path config = fs::path(dir.Path()) / "config";
  const fs::path cache = fs::path(dir.Path()) / "cache";
  const fs::path state = fs::path(dir.Path()) / "state";
  for (const fs::path& p : {config, cache, state})
    fs::create_directories(p);
  for (const char* name : {"taro@ftp.example.jp.cch", "anonymous@old.txt", "ftplog.txt",
                           "msglog.txt", "Kaminex.ini", "notes.txt", "trusted-certificates.txt"})
    std::ofstream(config / name) << "old " << name;
  std::ofstream(cache / "anonymous@old.txt") << "newer";
  fs::create_directories(config / "dir@host.cch");  // no file: stays

  TAppParamsRec p;
  p.CacheDir = cache.string();
  p.StateDir = state.string();
  SetProgramDir(p, config.string());
  EXPECT_TRUE(MoveFilesToTheirPlaces(p).empty());

  EXPECT_EQ(Read(cache / "taro@ftp.example.jp.cch"), "old taro@ftp.example.jp.cch");
  EXPECT_EQ(Read(state / "ftplog.txt"), "old ftplog.txt");
  EXPECT_EQ(Read(state / "msglog.txt"), "old msglog.txt");
  EXPECT_EQ(Read(cache / "anonymous@old.txt"), "newer");
  EXPECT_TRUE(fs::exists(config / "anonymous@old.txt"));  // never overwrites
  for (const char* name : {"Kaminex.ini", "notes.txt", "trusted-certificates.txt", "dir@host.cch"})
    EXPECT_TRUE(fs::exists(config / name)) << name;
  EXPECT_FALSE(fs::exists(config / "taro@ftp.example.jp.cch"));

  // Portable use (everything in one folder): nothing moves.
  TAppParamsRec portable;
  SetProgramDir(portable, config.string());
  EXPECT_EQ(portable.CacheDir, config.string());
  EXPECT_TRUE(MoveFilesToTheirPlaces(portable).empty());
  EXPECT_TRUE(fs::exists(config / "anonymous@old.txt"));
}

// A place that cannot take the file is reported, and the file stays where it was.
TEST(OldFilePlaces, AFileThatCannotMoveIsReportedAndKept) {
  test::TempDir dir;
  const fs::path config = fs::path(dir.Path()) / "config";
  fs::create_directories(config);
  std::ofstream(config / "u@h.cch") << "x";
  TAppParamsRec p;
  p.CacheDir = (fs::path(dir.Path()) / "missing").string();
  SetProgramDir(p, config.string());
  const std::vector<std::string> problems = MoveFilesToTheirPlaces(p);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("u@h.cch"), std::string::npos) << problems[0];
  EXPECT_TRUE(fs::exists(config / "u@h.cch"));
}

}  // namespace
}  // namespace kaminex
