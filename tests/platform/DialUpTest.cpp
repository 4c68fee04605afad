// The dial-up hang-up's reading of NetworkManager's terse listing, and starting a program by
// an argument vector.
#include "platform/DialUp.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

TEST(DialUp, ActiveDialUpConnectionsFromTerseLines) {
  const std::string lines =
      "Wired connection 1:802-3-ethernet\n"
      "Mobile\\: docomo:gsm\n"
      "ISP:pppoe\n"
      "lo:loopback\n"
      "phone:bluetooth\n"
      ":gsm\n"
      "garbage\n"
      "cdma one:cdma";
  EXPECT_EQ(ActiveDialUpConnections(lines),
            (std::vector<std::string>{"Mobile: docomo", "ISP", "phone", "cdma one"}));
  EXPECT_TRUE(ActiveDialUpConnections("").empty());
}

// Arguments reach the program as they are: no shell splits or expands them.
TEST(DialUp, RunAndReadPassesArgumentsUntouched) {
  std::string out;
  ASSERT_TRUE(RunAndRead({"printf", "%s|", "a b", "$HOME", "*;true"}, out));
  EXPECT_EQ(out, "a b|$HOME|*;true|");
  EXPECT_FALSE(RunAndRead({"false"}, out));
  EXPECT_FALSE(RunAndRead({"kx-no-such-program-here"}, out));
  EXPECT_FALSE(RunAndRead({}, out));
}

}  // namespace
}  // namespace kaminex
