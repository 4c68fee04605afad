/*
 * Table-driven checks of ParseFtpAddress and of password masking. Each text is parsed and every
 * field of the result is compared. Refused texts must give a reason containing the expected phrase
 * and must never echo the password "s3cret". Further tests cover the login path and directory
 * flag, the ";type=" code, the optional scheme for the quick-connect box, Masked() on parsed
 * addresses, and MaskAddressPassword on raw text that does not parse.
 */
#include "config/TFtpAddress.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

TEST(TFtpAddressTest, Parts) {
  const struct {
    const char* text;
    const char *user, *password;
    bool hasUser, hasPassword;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"ftp://h", "", "", false, false, "h", 21, ""},
      {"FTP://Host.example.jp/", "", "", false, false, "Host.example.jp", 21, "/"},
      {"ftp://u:p@h:2121/f.txt", "u", "p", true, true, "h", 2121, "/f.txt"},
      {"ftp://u@h/", "u", "", true, false, "h", 21, "/"},
      {"ftp://u:@h:/", "u", "", true, true, "h", 21, "/"},  // empty password, empty port
      // The first ":" splits user and password; the last "@" ends them.
      {"ftp://taro:se:cr@t@h/x", "taro", "se:cr@t", true, true, "h", 21, "/x"},
      // Percent-decoding of every part that can carry it, into bytes.
      {"ftp://u%40x:p%3Aw%2F%25@h/a%20b", "u@x", "p:w/%", true, true, "h", 21, "/a b"},
      {"ftp://h/%C6%FC%cb%dc.txt", "", "", false, false, "h", 21, "/\xC6\xFC\xCB\xDC.txt"},
      {"ftp://h/日本.txt", "", "", false, false, "h", 21, "/日本.txt"},
      {"ftp://h/a%2Fb", "", "", false, false, "h", 21, "/a/b"},
      {"ftp://h/tab%09name", "", "", false, false, "h", 21, "/tab\tname"},
      // IPv6 literals in brackets, with a zone written "%25".
      {"ftp://u:p@[::1]:2121/x", "u", "p", true, true, "::1", 2121, "/x"},
      {"ftp://[2001:db8::a]/", "", "", false, false, "2001:db8::a", 21, "/"},
      {"ftp://[fe80::1%25eth0]", "", "", false, false, "fe80::1%eth0", 21, ""},
      {"ftp://h:65535", "", "", false, false, "h", 65535, ""},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto a = ParseFtpAddress(c.text, &why);
    // ASSERT_TRUE ends the test at the first text that does not parse, before the fields of an
    // empty result are read, and prints the parser's reason.
    ASSERT_TRUE(a) << c.text << ": " << why;
    EXPECT_EQ(a->User, c.user) << c.text;
    EXPECT_EQ(a->Password, c.password) << c.text;
    EXPECT_EQ(a->HasUser, c.hasUser) << c.text;
    EXPECT_EQ(a->HasPassword, c.hasPassword) << c.text;
    EXPECT_EQ(a->Host, c.host) << c.text;
    EXPECT_EQ(a->Bracketed, std::string(c.text).find('[') != std::string::npos) << c.text;
    EXPECT_EQ(a->Port, c.port) << c.text;
    EXPECT_EQ(a->Path, c.path) << c.text;
  }
}

// The path after the host is relative to the login directory; "//" or "%2F" reaches the root.
TEST(TFtpAddressTest, LoginPathAsCurlReadsIt) {
  const struct {
    const char *text, *loginPath;
    bool directory;
  } cases[] = {
      {"ftp://h", "", true},
      {"ftp://h/", "", true},
      {"ftp://h/f.txt", "f.txt", false},
      {"ftp://h/pub/f.txt", "pub/f.txt", false},
      {"ftp://h/pub/", "pub/", true},
      {"ftp://h/a//b///c", "a/b/c", false},
      {"ftp://h//pub/f.txt", "/pub/f.txt", false},
      {"ftp://h/%2Fpub/f.txt", "/pub/f.txt", false},
      {"ftp://h/%2F/pub/f.txt", "/pub/f.txt", false},
      {"ftp://h/%2f", "/", true},
      {"ftp://h//", "/", true},
      {"ftp://h/a%2Fb/", "a/b/", true},
  };
  for (const auto& c : cases) {
    const auto a = ParseFtpAddress(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->LoginPath(), c.loginPath) << c.text;
    EXPECT_EQ(a->NamesDirectory(), c.directory) << c.text;
  }
}

TEST(TFtpAddressTest, TypeCode) {
  const struct {
    const char* text;
    // The code is expected lower-cased, so "TYPE=I" gives 'i', and 0 when there is no ";type="
    // suffix. Only a recognised suffix is stripped from Path; ";typo=a" stays in it.
    char type;
    const char* path;
  } cases[] = {
      {"ftp://h/f.txt;type=a", 'a', "/f.txt"},
      {"ftp://h/f.bin;TYPE=I", 'i', "/f.bin"},
      {"ftp://h/dir/;type=d", 'd', "/dir/"},
      {"ftp://h/f;typo=a", 0, "/f;typo=a"},
  };
  for (const auto& c : cases) {
    const auto a = ParseFtpAddress(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->Type, c.type) << c.text;
    EXPECT_EQ(a->Path, c.path) << c.text;
  }
}

// Each would reach the server as something else than was written, or cannot be connected.
TEST(TFtpAddressTest, RefusedWithReasonAndNoPassword) {
  // reason only has to occur somewhere in the message, not match it whole.
  const struct {
    const char *text, *reason;
  } cases[] = {
      {"http://u:s3cret@h/", "not an ftp:// address"},
      {"u:s3cret@h/f", "not an ftp:// address"},
      {"ftp://", "no host"},
      {"ftp://u:s3cret@/f", "no host"},
      {"ftp://u:s3cret@:21/f", "no host"},
      {"ftp://u:s3cret@h:0/", "bad port"},
      {"ftp://u:s3cret@h:65536/", "bad port"},
      {"ftp://u:s3cret@h:21x/", "bad port"},
      {"ftp://u:s3cret@h:-1/", "bad port"},
      {"ftp://u:s3cret@[::1/", "no \"]\""},
      {"ftp://u:s3cret@[::1]x/", "bad text after the IPv6 address"},
      {"ftp://u:s3cret@[h]/", "bad IPv6 address"},
      {"ftp://u:s3cret@::1/", "brackets"},
      {"ftp://u:s3cret@h%41/", "bad character in the host name"},
      {"ftp://u:s3cret@h x/", "bad character in the host name"},
      {"ftp://u:s3cret%4@h/", "bad %-escape in the user or password"},
      {"ftp://u%zz:s3cret@h/", "bad %-escape in the user or password"},
      {"ftp://u:s3cret@h/%4", "bad %-escape in the path"},
      {"ftp://u:s3cret@h/%", "bad %-escape in the path"},
      {"ftp://u:s3cret@h/%g0", "bad %-escape in the path"},
      // Command injection through a decoded line end, and NUL, which would cut the line.
      {"ftp://u:s3cret@h/a%0D%0ADELE%20b", "NUL, CR or LF in the path"},
      {"ftp://u:s3cret@h/a%00b", "NUL, CR or LF in the path"},
      {"ftp://u%0D%0AQUIT:s3cret@h/", "NUL, CR or LF in the user or password"},
      {"ftp://u:s3cret%0A@h/", "NUL, CR or LF in the user or password"},
      {"ftp://u:s3cret@h/f;type=x", "unknown ;type="},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseFtpAddress(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
    // Every refused text holds the password "s3cret", so this checks that no message repeats it.
    EXPECT_EQ(why.find("s3cret"), std::string::npos) << c.text << ": " << why;
  }
}

TEST(TFtpAddressTest, SchemeOptionalForTheQuickConnectBox) {
  const auto a = ParseFtpAddress("u:p@h/pub/x.txt", nullptr, true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->User, "u");
  EXPECT_EQ(a->Host, "h");
  EXPECT_EQ(a->Path, "/pub/x.txt");
  // Another scheme is still no FTP address.
  EXPECT_FALSE(ParseFtpAddress("http://h/", nullptr, true));
}

TEST(TFtpAddressTest, MaskedForMessages) {
  const struct {
    // The password becomes "***" whether it is empty, percent-encoded, or contains "@" and ":".
    // Addresses without a password come back unchanged.
    const char *text, *masked;
  } cases[] = {
      {"ftp://u:s3cret@h/f", "ftp://u:***@h/f"},
      {"ftp://u:se@cr:et@h:21/a:b", "ftp://u:***@h:21/a:b"},
      {"ftp://u:%73%33@h/", "ftp://u:***@h/"},
      {"ftp://u:@h/", "ftp://u:***@h/"},
      {"ftp://u@h:21/", "ftp://u@h:21/"},
      {"ftp://h:21/x@y", "ftp://h:21/x@y"},
  };
  for (const auto& c : cases) {
    const auto a = ParseFtpAddress(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->Masked(), c.masked) << c.text;
  }
  // Texts that do not parse: the heuristic hides at least the password, also with a "/" in it.
  const struct {
    const char *text, *masked;
  } raw[] = {
      {"ftp://u:pa/ss@h/f", "ftp://u:***@h/f"},
      {"ftp://u:s3cret@h:bad/", "ftp://u:***@h:bad/"},
      {"u:s3cret@h", "u:***@h"},
      {"ftp://h:21/", "ftp://h:21/"},
  };
  for (const auto& c : raw)
    EXPECT_EQ(MaskAddressPassword(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace kaminex
