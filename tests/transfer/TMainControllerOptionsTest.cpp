// The options dialog's OK on the owner, headless: the file written, the sessions given the
// firewall, undetermined columns replaced by the defaults.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "config/OptionsStore.h"
#include "platform/PollEventLoop.h"
#include "transfer/TMainController.h"

namespace kaminex::test {
namespace {

// Each test gets a fresh directory named by the process id, and the controller's INI file is
// pointed inside it, so ApplyOptions writes there and ReadBack reads the same file; the destructor
// removes the directory and all it holds.
class MainControllerOptions : public ::testing::Test {
 protected:
  MainControllerOptions()
      : dir_(std::filesystem::temp_directory_path() /
             ("kx-ctl-opt-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    controller.App.Ini.SetDefaultDir(TDefaultDir::ddNone);
    controller.App.Ini.SetFileName((dir_ / "Kaminex.ini").string());
  }
  ~MainControllerOptions() override { std::filesystem::remove_all(dir_); }
  // True only when a single log line both contains text and has exactly that color; a match on
  // text with another color does not count.
  bool Logged(const std::string& text, unsigned color) const {
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      if (line.Text.find(text) != std::string::npos && line.Color == color) return true;
    return false;
  }
  // Loads a fresh record from the INI file rather than returning controller.App.Options, so a test
  // sees what was written to disk; the flags and layout read alongside are thrown away.
  TAppOptionsRec ReadBack() const {
    TAppOptionsRec read;
    TAppFlagsRec flags;
    TMainLayoutRec layout;
    LoadOptions(controller.App.Ini, read, flags, layout);
    return read;
  }

  std::filesystem::path dir_;
  // The loop is declared before the controller because members are built in declaration order and
  // the controller takes the loop at construction; it is also destroyed after the controller.
  PollEventLoop loop;
  TMainController controller{loop};
};

TEST_F(MainControllerOptions, OkWritesTheFileAndTheSessionsTakeTheFirewall) {
  // Kept from before the OK so the test can show later that ApplyOptions copies only the firewall
  // fields into the sessions.
  const int nameCode = controller.Sessions.Session(TSessionRole::Main).Settings().NameCode;
  TAppOptionsRec edited = controller.App.Options;
  edited.FireHost = "fw.example.jp";
  edited.FirePort = 1080;
  edited.FireType = 11;
  edited.FireID = "fwuser";
  edited.FirePass = "fwpass";
  edited.UseNoop = true;
  edited.Text = {"*.md"};
  const TOptionChanges changes = controller.ApplyOptions(edited);
  EXPECT_TRUE(changes.Firewall);
  EXPECT_TRUE(changes.KeepAlive);
  EXPECT_FALSE(changes.Columns);
  EXPECT_EQ(controller.App.Options.FireHost, "fw.example.jp");
  for (TSessionRole role : {TSessionRole::Main, TSessionRole::Sub}) {
    const TSessionSettings& s = controller.Sessions.Session(role).Settings();
    EXPECT_EQ(s.FireHost, "fw.example.jp");
    // The option's integer port 1080 reaches the session settings as the string "1080".
    EXPECT_EQ(s.FirePort, "1080");
    EXPECT_EQ(s.FireType, 11);
    EXPECT_EQ(s.FireID, "fwuser");
    EXPECT_EQ(s.FirePass, "fwpass");
  }
  // Only the firewall: what the session learned or was given for its host stays.
  EXPECT_EQ(controller.Sessions.Session(TSessionRole::Main).Settings().NameCode, nameCode);
  const TAppOptionsRec read = ReadBack();
  EXPECT_EQ(read.FireHost, "fw.example.jp");
  EXPECT_EQ(read.Text, TStringList{"*.md"});
  EXPECT_EQ(read.FirePass, "") << "the password is not kept unless asked";
}

TEST_F(MainControllerOptions, UndeterminedColumnsGiveTheDefaults) {
  TAppOptionsRec edited = controller.App.Options;
  // Two column entries the controller cannot resolve: it logs a red line, and both the options in
  // memory and the file get EffectiveHostColumnProp({}) instead.
  edited.lvHostColumnProp = {"0,1,200", "1,1,68"};
  controller.ApplyOptions(edited);
  EXPECT_TRUE(Logged("リスト項目を決定できません", clLogRed));
  EXPECT_EQ(controller.App.Options.lvHostColumnProp, EffectiveHostColumnProp({}));
  EXPECT_EQ(ReadBack().lvHostColumnProp, EffectiveHostColumnProp({}));
}

}  // namespace
}  // namespace kaminex::test
