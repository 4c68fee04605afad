// Listings captured from real servers on loopback (vsftpd 3.0.3 through curl, pyftpdlib 1.5.7
// as raw LIST data with CR LF), of one folder with files, directories, links, names with blanks,
// a sparse 3 GiB file, a set-id file without execute permission and names in Shift_JIS and
// EUC-JP bytes. The folder's files were dated 2026-12-12 13:23, two of them older.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ListingTestUtil.h"
#include "listing/ListingParser.h"

namespace kaminex {
namespace {

using testing::At;
using testing::ClockFor;
using testing::Describe;

std::string DataPath(const char* name) {
  return std::string(KAMINEX_SOURCE_DIR) + "/tests/listing/data/" + name;
}

std::vector<std::string> ParseFixture(const char* name, const TListingClock& clock) {
  TremoteFileList entries;
  int err = -1;
  EXPECT_TRUE(ParseListingFile(DataPath(name), clock, entries, err)) << name;
  EXPECT_EQ(err, 0);
  return Describe(entries);
}

// Entries of the captured folder, with the owner and group the server shows and the date
// that files of "Dec 12 13:23" get.
std::vector<std::string> FolderEntries(const std::string& ids, const std::string& recent,
                                       bool withProfile) {
  std::vector<std::string> e;
  if (withProfile) e.push_back("0|.profile|2|" + recent + "|-rw-r--r--|" + ids + "|profile|");
  const std::vector<std::string> rest = {
      "0|a.txt|6|" + recent + "|-rw-r--r--|" + ids + "|txt|",
      "0|big.iso|3221225472|" + recent + "|-rw-r--r--|" + ids + "|iso|",
      "1|dir with blank|4096|" + recent + "|drwxr-xr-x|" + ids + "||",
      "2|dirlink|6|2003/2/01 |lrwxrwxrwx|" + ids + "||subdir",
      "2|link-to-a|5|" + recent + "|lrwxrwxrwx|" + ids + "||a.txt",
      "0|name with blanks.txt|3|" + recent + "|-rw-r--r--|" + ids + "|txt|",
      "0|setuid-noexec|2|" + recent + "|-rwSr--r--|" + ids + "||",
      "1|subdir|4096|" + recent + "|drwxr-xr-x|" + ids + "||",
      "0|tar.tar.gz|2|1998/12/31 |-rw-r--r--|" + ids + "|tar.gz|",
      // 日本語.txt in Shift_JIS and in EUC-JP, bytes as the server sent them
      "0|\x93\xfa\x96\x7b\x8c\xea.txt|1|" + recent + "|-rw-r--r--|" + ids + "|txt|",
      "0|\xc6\xfc\xcb\xdc\xb8\xec.txt|1|" + recent + "|-rw-r--r--|" + ids + "|txt|",
  };
  e.insert(e.end(), rest.begin(), rest.end());
  return e;
}

TEST(ListingCapture, VsftpdList) {
  const auto clock = ClockFor(2026, At(2026, 12, 12, 13, 0));
  EXPECT_EQ(ParseFixture("vsftpd_list.txt", clock),
            FolderEntries("0|0", "2026/12/12 13:23", false));
}

TEST(ListingCapture, PyftpdlibListWithCrLf) {
  const auto clock = ClockFor(2026, At(2026, 12, 12, 13, 0));
  EXPECT_EQ(ParseFixture("pyftpdlib_list.txt", clock),
            FolderEntries("root|root", "2026/12/12 13:23", true));
}

TEST(ListingCapture, SameListingReadAfterNewYear) {
  // Read on 3 January 2027: the December dates without a year are last year's.
  const auto clock = ClockFor(2027, At(2027, 1, 3));
  EXPECT_EQ(ParseFixture("vsftpd_list.txt", clock),
            FolderEntries("0|0", "2026/12/12 13:23", false));
}

TEST(ListingCapture, VsftpdNameList) {
  const auto clock = ClockFor(2026, At(2026, 12, 12));
  TremoteFileList entries;
  int err = 0;
  ASSERT_TRUE(ParseListingFile(DataPath("vsftpd_nlst.txt"), clock, entries, err));
  std::vector<std::string> names;
  for (const auto& e : entries) {
    EXPECT_EQ(e.Size(), UnknownSize);
    EXPECT_EQ(e.Date(), "");
    EXPECT_EQ(e.Kind, rkFile);
    names.emplace_back(e.Name());
  }
  // A bare name ends at its first blank: a name list cannot tell a name from other fields.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "big.iso", "dir", "dirlink", "link-to-a",
                                             "name", "setuid-noexec", "subdir", "tar.tar.gz",
                                             "\x93\xfa\x96\x7b\x8c\xea.txt",
                                             "\xc6\xfc\xcb\xdc\xb8\xec.txt"}));
}

TEST(ListingCapture, UnreadableFileIsReported) {
  const auto clock = ClockFor(2026, At(2026, 12, 12));
  TremoteFileList entries;
  entries.emplace_back();
  int err = 0;
  EXPECT_FALSE(ParseListingFile(DataPath("no-such-file.txt"), clock, entries, err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ParseListingFile(DataPath(""), clock, entries, err));
  EXPECT_NE(err, 0);
}

}  // namespace
}  // namespace kaminex
