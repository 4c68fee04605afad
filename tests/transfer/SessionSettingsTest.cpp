#include "transfer/SessionSettings.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/TAppOptionsRec.h"
#include "config/ThostData.h"
#include "platform/PollEventLoop.h"
#include "session/TActFTP.h"

namespace kaminex {
namespace {

// Host record and options into the session; any SOCKS type in the options forces passive mode.
TEST(SessionSettings, FromHostAndOptions) {
  PollEventLoop loop;
  auto session = std::make_unique<TActFTP>(loop, nullptr, 10);
  TActFTP* s = session.get();
  ThostData host;
  host.Host = "ftp.example.jp";
  host.Port = 2121;
  host.User = "u";
  host.Pass = "p";
  host.ListOption = "-la";
  host.NotFullPath = true;
  TAppOptionsRec options;
  options.FireHost = "fw";
  options.FirePort = 1080;
  const std::pair<int, bool> cases[] = {{5, false}, {7, false}, {8, true}, {11, true}};
  for (const auto& [fireType, pasv] : cases) {
    options.FireType = fireType;
    s->Apply(SessionSettingsOf(host, options));
    EXPECT_EQ(s->Passive(), pasv) << fireType;
  }
  EXPECT_EQ(s->Settings().HostAddress, "ftp.example.jp");
  EXPECT_EQ(s->Settings().HostPort, "2121");
  EXPECT_EQ(s->Settings().FirePort, "1080");
  EXPECT_EQ(s->Settings().ListOption, "-la");
  EXPECT_TRUE(s->Settings().NotFullPath);
  EXPECT_FALSE(s->Settings().UseFirewall);
}

}  // namespace
}  // namespace kaminex
