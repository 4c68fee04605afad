#include "config/TAppParamsRec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

using test::TempDir;

TEST(CommandLineTest, ArgumentRules) {
  TempDir dir;
  const std::string existing = dir.Path();
  const struct {
    std::vector<std::string> args;
    std::string connect, url, ini, start;
    bool up, down, noSplash;
  } cases[] = {
      {{}, "", "", "", "", false, false, false},
      {{"-is"}, "", "", "", "", false, false, true},
      {{"ftp://u:p@host/pub"}, "", "u:p@host/pub", "", "", false, false, false},
      {{"FTP://host"}, "", "host", "", "", false, false, false},
      {{"-cmyhost", "-md"}, "myhost", "", "", "", false, true, false},
      {{"-c\"my host\"", "-mu"}, "my host", "", "", "", true, false, false},
      {{"-ca", "-cb"}, "b", "", "", "", false, false, false},  // the later one wins
      {{"-i\"/x/y.ini\""}, "", "", "/x/y.ini", "", false, false, false},
      {{"-ifile.ini"}, "", "", "file.ini", "", false, false, false},
      {{"-isx"}, "", "", "sx", "", false, false, false},
      // -mu/-md without -c do nothing; an address wins over -c, and takes the switches along.
      {{"-mu", "-md"}, "", "", "", "", false, false, false},
      {{"-chost", "-md", "ftp://addr"}, "", "addr", "", "", false, false, false},
      // Ignored: other switches, empty arguments, -c and -i with nothing usable after them.
      {{"-x", "", "-c", "-i", "-c\""}, "", "", "", "", false, false, false},
      {{"-cname", "-c"}, "name", "", "", "", false, false, false},
      // The local start directory: the last plain argument, dropped when it does not exist.
      {{existing}, "", "", "", existing, false, false, false},
      {{existing, existing + "/missing"}, "", "", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    TAppParamsRec p;
    const TCommandLine cl = ParseCommandLine(c.args, p);
    const std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(p.ConnectName, c.connect) << what;
    EXPECT_EQ(p.Url, c.url) << what;
    EXPECT_EQ(p.IniFile, c.ini) << what;
    EXPECT_EQ(cl.LocalStartDir, c.start) << what;
    EXPECT_EQ(p.MirrorUp, c.up) << what;
    EXPECT_EQ(p.MirrorDown, c.down) << what;
    EXPECT_EQ(cl.NoSplash, c.noSplash) << what;
    EXPECT_EQ(HasNoSplashSwitch(c.args), c.noSplash) << what;
  }
}

// --help and --version are answered before any window; the first one given counts, and a
// folder or host argument does not hide them.
TEST(CommandLineTest, EarlySwitchesAreFoundAnywhere) {
  const std::pair<std::vector<std::string>, TEarlySwitch> cases[] = {
      {{}, TEarlySwitch::None},
      {{"-cHost", "-md", "/tmp"}, TEarlySwitch::None},
      {{"-cHost", "--help"}, TEarlySwitch::Help},
      {{"-h"}, TEarlySwitch::Help},
      {{"/tmp", "--version", "--help"}, TEarlySwitch::Version},
      {{"--helpme", "-version"}, TEarlySwitch::None},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(EarlySwitchOf(args), expected) << testing::PrintToString(args);
  const std::string usage = CommandLineUsage();
  for (const char* part : {"-cNAME", "-iFILE", "-md", "-mu", "-is", "ftp://", "FOLDER"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// Arguments are used as the system gives them: UTF-8 names, and names of other codes as bytes.
TEST(CommandLineTest, ArgumentsAreTakenAsTheirBytes) {
  TempDir dir;
  const std::string latin1 = dir.File("caf\xE9");
  std::filesystem::create_directory(latin1);
  TAppParamsRec p;
  const TCommandLine cl = ParseCommandLine({"-c日本", "-i" + dir.File("Ā.ini"), latin1}, p);
  EXPECT_EQ(p.ConnectName, "日本");
  EXPECT_EQ(p.IniFile, dir.File("Ā.ini"));
  EXPECT_EQ(cl.LocalStartDir, latin1);
}

TEST(CommandLineTest, TemporaryBasesAndTheirCleanUp) {
  TempDir dir;
  TAppParamsRec p;
  SetProgramDir(p, dir.Path() + "/");
  EXPECT_EQ(p.ProgramDir, dir.Path());
  EXPECT_EQ(p.TmpFileList, dir.Path() + "/tmpflist");
  EXPECT_EQ(p.TmpCode, dir.Path() + "/tmpcode");
  EXPECT_EQ(p.TmpCoded, dir.Path() + "/tmpcoded");
  EXPECT_EQ(p.TmpUp, dir.Path() + "/tmpup");
  EXPECT_EQ(p.TmpGet, dir.Path() + "/tmpget");

  const std::vector<std::string> doomed = {"tmpcode0", "tmpcode99", "tmpcoded7", "tmpup42",
                                           "tmpget0"};
  const std::vector<std::string> kept = {"tmpcode100", "tmpcode", "tmpflist0",
                                         "tmpget01",   "tmpupx",  "Kaminex.ini"};
  auto create = [&] {
    for (const auto& n : doomed)
      test::WriteBytes(dir.File(n), "x");
    for (const auto& n : kept)
      test::WriteBytes(dir.File(n), "x");
  };
  create();
  DeleteNumberedTempFiles(p);
  for (const auto& n : doomed)
    EXPECT_FALSE(std::filesystem::exists(dir.File(n))) << n;
  for (const auto& n : kept)
    EXPECT_TRUE(std::filesystem::exists(dir.File(n))) << n;

  // Parsing deletes them too (before every argument), so a crashed run leaves nothing behind.
  create();
  ParseCommandLine({"-x"}, p);
  for (const auto& n : doomed)
    EXPECT_FALSE(std::filesystem::exists(dir.File(n))) << n;
  EXPECT_TRUE(std::filesystem::exists(dir.File("Kaminex.ini")));
}

TEST(CommandLineTest, IniFileFromTheSwitchOnlyWhenItExists) {
  TempDir dir;
  TAppParamsRec p;
  SetProgramDir(p, dir.Path());
  std::string log;
  p.IniFile = dir.File("other.ini");
  EXPECT_EQ(ChooseIniPath(p, log), dir.File("Kaminex.ini"));
  EXPECT_EQ(log, "");
  test::WriteBytes(dir.File("other.ini"), "");
  EXPECT_EQ(ChooseIniPath(p, log), dir.File("other.ini"));
  EXPECT_EQ(log, "iniファイル： " + dir.File("other.ini"));

  // The log shows a name of another code escaped; the file used is the name as it is.
  p.IniFile = dir.File("caf\xE9.ini");
  test::WriteBytes(p.IniFile, "");
  EXPECT_EQ(ChooseIniPath(p, log), p.IniFile);
  EXPECT_EQ(log, "iniファイル： " + dir.File("caf\\xE9.ini"));
}

}  // namespace
}  // namespace kaminex
