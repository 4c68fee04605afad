#include "config/StartupConnection.h"

#include <gtest/gtest.h>

#include <string>

namespace kaminex {
namespace {

// What the window does at one activation, step by step, as text: "connect:NAME",
// "quick:ADDRESS", "manager". hostFound: whether "-c" finds and connects its host.
std::string Activate(TAppParamsRec& params, const TAppOptionsRec& options, TAppFlagsRec& flags,
                     bool hostFound) {
  std::string done;
  for (int guard = 0; guard < 10; ++guard) {
    const TStartupConnection next = NextStartupConnection(params, options, flags);
    if (next.Step == TStartupStep::Nothing) return done;
    if (!done.empty()) done += " ";
    switch (next.Step) {
      case TStartupStep::ConnectHost:
        done += "connect:" + next.Text;
        if (hostFound) StartupHostConnected(flags);
        break;
      case TStartupStep::QuickConnect:
        done += "quick:" + next.Text;
        break;
      case TStartupStep::HostManager:
        done += "manager";
        break;
      case TStartupStep::Nothing:
        break;
    }
  }
  return done + " (endless)";
}

TEST(StartupConnectionTest, OneConnectionPerRunFromTheCommandLineOrConnectStart) {
  const struct {
    const char* connectName;
    const char* url;
    bool connectStart;
    bool madeBefore;  // a start-up connection was made at an earlier activation
    bool hostFound;
    const char* steps;
    bool madeAfter;
  } cases[] = {
      {"", "", false, false, false, "", false},
      {"", "", true, false, false, "manager", true},
      {"", "", true, true, false, "", true},
      {"/G/h", "", false, false, true, "connect:/G/h", true},
      {"/G/h", "", true, false, true, "connect:/G/h", true},
      // A name that finds no host: the host manager of ConnectStart still opens, else nothing.
      {"nobody", "", true, false, false, "connect:nobody manager", true},
      {"nobody", "", false, false, false, "connect:nobody", false},
      {"", "taro@ftp.example.jp/pub", false, false, false, "quick:taro@ftp.example.jp/pub", true},
      {"", "ftp.example.jp", true, false, false, "quick:ftp.example.jp", true},
  };
  for (const auto& c : cases) {
    TAppParamsRec params;
    params.ConnectName = c.connectName;
    params.Url = c.url;
    TAppOptionsRec options;
    options.ConnectStart = c.connectStart;
    TAppFlagsRec flags;
    flags.StartupConnected = c.madeBefore;
    const std::string what = std::string("-c'") + c.connectName + "' url'" + c.url + "'" +
                             (c.connectStart ? " ConnectStart" : "");
    EXPECT_EQ(Activate(params, options, flags, c.hostFound), c.steps) << what;
    EXPECT_EQ(flags.StartupConnected, c.madeAfter) << what;
    EXPECT_TRUE(params.ConnectName.empty()) << what;
    EXPECT_TRUE(params.Url.empty()) << what;
    // Every later activation does nothing: each switch is used once.
    EXPECT_EQ(Activate(params, options, flags, c.hostFound), "") << what;
  }
}

}  // namespace
}  // namespace kaminex
