/*
 * Checks how the program's folders are resolved from an executable path and base-directory
 * settings. An empty Kaminex.ini beside the executable selects portable use, which keeps
 * everything in the executable's folder. Otherwise a kaminex folder is created with mode 0700
 * under an absolute config base, or under home's .config. The tests also cover cache and state
 * folders, the error codes when no folder can serve, the variant that reads this process's own
 * executable and environment, and how ChooseIniFile picks an ini file. Each test runs inside a
 * fresh temporary directory that SetUp makes and TearDown removes.
 */
#include "platform/ProgramDir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace kaminex {
namespace {

class ProgramDirTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern string itself becomes the
  // directory name. The empty bin/kaminex file only provides an executable path; tests add
  // Kaminex.ini beside it when they want portable use.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-pd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/bin");
    exe_ = dir_ + "/bin/kaminex";
    std::ofstream(exe_) << "";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string exe_;
};

TEST_F(ProgramDirTest, AKaminexIniBesideTheExecutableMakesItPortable) {
  std::ofstream(dir_ + "/bin/Kaminex.ini") << "";
  const TProgramDirs dirs = ResolveProgramDirs(exe_, dir_ + "/xdg", dir_ + "/home");
  EXPECT_EQ(dirs.error, 0);
  EXPECT_TRUE(dirs.portable);
  EXPECT_EQ(dirs.programDir, dir_ + "/bin");
  EXPECT_EQ(dirs.executableDir, dir_ + "/bin");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/xdg"));  // nothing made elsewhere
}

TEST_F(ProgramDirTest, OtherwiseTheConfigFolderIsChosenAndMadePrivate) {
  std::filesystem::create_directories(dir_ + "/bin2/Kaminex.ini");  // a folder does not count
  // The expectations show the rule: an absolute config base gets kaminex appended, with a trailing
  // slash dropped. A relative or empty base falls back to home/.config/kaminex. A Kaminex.ini that
  // is a folder does not make the run portable, and neither does an empty executable path.
  const struct {
    std::string exe, xdg, home, expected;
  } cases[] = {
      {exe_, dir_ + "/xdg/deep", dir_ + "/home", dir_ + "/xdg/deep/kaminex"},
      {exe_, dir_ + "/xdg2/", "", dir_ + "/xdg2/kaminex"},
      {exe_, "relative/xdg", dir_ + "/home/", dir_ + "/home/.config/kaminex"},
      {exe_, "", dir_ + "/home2", dir_ + "/home2/.config/kaminex"},
      {dir_ + "/bin2/kaminex", "", dir_ + "/home3", dir_ + "/home3/.config/kaminex"},
      {"", "", dir_ + "/home4", dir_ + "/home4/.config/kaminex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const TProgramDirs dirs = ResolveProgramDirs(c.exe, c.xdg, c.home);
    EXPECT_EQ(dirs.error, 0);
    EXPECT_FALSE(dirs.portable);
    EXPECT_EQ(dirs.programDir, c.expected);
    struct stat st;
    ASSERT_EQ(::stat(c.expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission bits are compared, and they must be exactly 0700, so the folder is
    // private to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A second start finds the folder there.
  EXPECT_EQ(ResolveProgramDirs(exe_, dir_ + "/xdg/deep", "").programDir,
            dir_ + "/xdg/deep/kaminex");
}

// Caches and logs go where the base-directory convention puts them; portable use keeps them
// beside the executable, and a base that cannot be made falls back to the program directory.
TEST_F(ProgramDirTest, CachesAndLogsGoToTheirOwnBaseFolders) {
  std::ofstream(dir_ + "/file") << "";
  // The plain file made above cannot hold subfolders, so in the fourth case both cache and state
  // fall back to the program directory under h4/.config. Relative bases are ignored the same way
  // config bases are.
  const struct {
    TBaseDirEnv env;
    std::string cache, state;
  } cases[] = {
      {{"", "", "", dir_ + "/h1"}, dir_ + "/h1/.cache/kaminex", dir_ + "/h1/.local/state/kaminex"},
      {{"", dir_ + "/c/", dir_ + "/s", dir_ + "/h2"}, dir_ + "/c/kaminex", dir_ + "/s/kaminex"},
      {{"", "rel", "rel", dir_ + "/h3"},
       dir_ + "/h3/.cache/kaminex",
       dir_ + "/h3/.local/state/kaminex"},
      {{"", dir_ + "/file", dir_ + "/file", dir_ + "/h4"},
       dir_ + "/h4/.config/kaminex",
       dir_ + "/h4/.config/kaminex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cache);
    const TProgramDirs dirs = ResolveProgramDirs(exe_, c.env);
    EXPECT_EQ(dirs.error, 0);
    EXPECT_EQ(dirs.cacheDir, c.cache);
    EXPECT_EQ(dirs.stateDir, c.state);
    struct stat st;
    ASSERT_EQ(::stat(c.cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  std::ofstream(dir_ + "/bin/Kaminex.ini") << "";
  // Once Kaminex.ini sits beside the executable, cache and state both become the executable's
  // folder, and no folder under the given home is created.
  const TProgramDirs portable = ResolveProgramDirs(exe_, TBaseDirEnv{"", "", "", dir_ + "/h5"});
  EXPECT_EQ(portable.cacheDir, dir_ + "/bin");
  EXPECT_EQ(portable.stateDir, dir_ + "/bin");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/h5"));
}

TEST_F(ProgramDirTest, FoldersThatCannotServeAreReported) {
  std::ofstream(dir_ + "/file") << "";
  // With neither an absolute base nor a home, ENOENT is reported. A base that is a regular file
  // gives ENOTDIR. Any other name is used as raw bytes, including names that are not valid UTF-8.
  const struct {
    std::string xdg, home;
    int error;
    std::string programDir;
  } cases[] = {
      {"", "", ENOENT, ""},
      {"relative", "", ENOENT, ""},
      {dir_ + "/file", "", ENOTDIR, ""},
      // Any name the file system holds serves, as its bytes.
      {dir_ + "/日本", "", 0, dir_ + "/日本/kaminex"},
      {dir_ + "/\xF0\x9F\x98\x80", "", 0, dir_ + "/\xF0\x9F\x98\x80/kaminex"},
      {dir_ + "/caf\xE9", "", 0, dir_ + "/caf\xE9/kaminex"},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg);
    const TProgramDirs dirs = ResolveProgramDirs(exe_, c.xdg, c.home);
    EXPECT_EQ(dirs.error, c.error);
    EXPECT_EQ(dirs.programDir, c.programDir);
  }
}

TEST_F(ProgramDirTest, ThisProcessUsesItsExecutableAndEnvironment) {
  const char* oldXdg = ::getenv("XDG_CONFIG_HOME");
  // The old value is copied before setenv runs, because the string getenv returned may not survive
  // the change. The variable is restored straight after the call, so later failures cannot leak it
  // into other tests.
  const std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str(), 1);
  const TProgramDirs dirs = ResolveProgramDirsForThisProcess();
  if (oldXdg)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");

  const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(dirs.executableDir, exeDir);
  // programDir is checked only when the test binary's own folder has no Kaminex.ini. Otherwise
  // that run is portable, and its result depends on the build tree.
  if (!std::filesystem::exists(exeDir + "/Kaminex.ini")) {
    EXPECT_EQ(dirs.programDir, dir_ + "/cfg/kaminex");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/cfg/kaminex"));
  }
}

TEST_F(ProgramDirTest, TheIniSwitchIsUsedOnlyWhenItsFileExists) {
  const std::string named = dir_ + "/other.ini";
  std::ofstream(named) << "";
  // The switch is honoured only when it names an existing regular file. An empty switch, a missing
  // path, a relative name not found, or a directory all fall back to Kaminex.ini in the given
  // program folder, with fromSwitch false.
  const struct {
    std::string iniSwitch, path;
    bool fromSwitch;
  } cases[] = {
      {named, named, true},
      {"", dir_ + "/bin/Kaminex.ini", false},
      {dir_ + "/absent.ini", dir_ + "/bin/Kaminex.ini", false},
      {"surely-not-here.ini", dir_ + "/bin/Kaminex.ini", false},
      {dir_, dir_ + "/bin/Kaminex.ini", false},  // a folder is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iniSwitch);
    const TIniChoice choice = ChooseIniFile(dir_ + "/bin", c.iniSwitch);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.fromSwitch, c.fromSwitch);
  }
}

}  // namespace
}  // namespace kaminex
