/*
 * Checks FindNetrcLogin, which takes the text of a netrc file, a host name and an optional user,
 * and returns the chosen entry's login and password or nothing. The shared sample covers a quoted
 * password with escapes, a macro body, two entries for one host written in different case, an
 * entry without a password, and a default entry.
 */
#include "app/cli/Netrc.h"

#include <gtest/gtest.h>

namespace kaminex::cli {
namespace {

// The macro body runs from the line after macdef to the blank line, so the machine line inside it
// is never read as an entry.
constexpr const char* kNetrc =
    "# a comment word is no keyword\n"
    "machine ftp.example.jp login taro password \"pass word \\\"q\\\"\"\n"
    "macdef init\n"
    "machine evil login macro password body\n"
    "\n"
    "machine FILES.example.jp login hanako password h1 account acct\n"
    "machine files.example.jp login jiro password j2\n"
    "machine nopass.example.jp login saburo\n"
    "default login anonymous password me@example.jp\n";

TEST(NetrcTest, EntryOfTheHost) {
  const struct {
    const char *host, *login;  // login nullptr: the address names no user
    const char *wantLogin, *wantPassword;
    bool hasPassword;
  } cases[] = {
      {"ftp.example.jp", nullptr, "taro", "pass word \"q\"", true},
      {"files.example.jp", nullptr, "hanako", "h1", true},  // names compared without case
      {"files.example.jp", "jiro", "jiro", "j2", true},     // the entry of the address's user
      {"nopass.example.jp", nullptr, "saburo", "", false},
      {"elsewhere", nullptr, "anonymous", "me@example.jp", true},  // the default entry
      {"evil", nullptr, "anonymous", "me@example.jp", true},       // inside a macro: no entry
  };
  for (const auto& c : cases) {
    std::string login = c.login ? c.login : "";
    // Passing nullptr, rather than a pointer to an empty string, is what tells the search that the
    // address names no user.
    const auto found = FindNetrcLogin(kNetrc, c.host, c.login ? &login : nullptr);
    ASSERT_TRUE(found) << c.host;
    EXPECT_EQ(found->Login, c.wantLogin) << c.host;
    EXPECT_EQ(found->Password, c.wantPassword) << c.host;
    EXPECT_EQ(found->HasPassword, c.hasPassword) << c.host;
  }
}

TEST(NetrcTest, NoEntry) {
  const std::string other = "nobody";
  // With a user given, only entries with that login match, and the default entry does not stand in
  // for them.
  EXPECT_FALSE(FindNetrcLogin(kNetrc, "ftp.example.jp", &other));  // nor the default's login
  EXPECT_FALSE(FindNetrcLogin("machine a login b password c\n", "z"));
  EXPECT_FALSE(FindNetrcLogin("", "z"));
  EXPECT_FALSE(FindNetrcLogin("login b password c\n", "z"));  // before any machine
}

}  // namespace
}  // namespace kaminex::cli
