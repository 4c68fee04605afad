// Listings captured from real servers on loopback (vsftpd 3.0.3 through curl, pyftpdlib 1.5.7,
// ProFTPD 1.3.8 and Pure-FTPd 1.0.50 as raw data with CR LF), of one folder with files,
// directories, links, names with blanks, a sparse 3 GiB file, a set-id file without execute
// permission and names in Shift_JIS and EUC-JP bytes; the ProFTPD and Pure-FTPd folder also
// holds a plain file named "a -> b.txt" and one whose name begins with a blank. The folder's
// files were dated 2026-12-12 13:23, two of them older.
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

// The same folder with the two names that a parser splits or trims when it should not.
std::vector<std::string> TodaysFolderEntries(const std::string& ids, bool withProfile) {
  const std::string recent = "2026/12/12 13:23";
  std::vector<std::string> e = FolderEntries(ids, recent, withProfile);
  // These servers pad the day with a blank ("Feb  1") where vsftpd writes "Feb 01".
  for (std::string& entry : e)
    if (entry.starts_with("2|dirlink|")) entry.replace(entry.find("2003/2/01"), 9, "2003/2/1");
  const auto aTxt = e.begin() + (withProfile ? 1 : 0);
  e.insert(aTxt, "0|a -> b.txt|3|" + recent + "|-rw-r--r--|" + ids + "|txt|");
  e.insert(e.begin(), "0| lead.txt|3|" + recent + "|-rw-r--r--|" + ids + "|txt|");
  return e;
}

TListingShape ShapeOf(const char* name) {
  TremoteFileList entries;
  int err = 0;
  TListingShape shape = TListingShape::Empty;
  EXPECT_TRUE(
      ParseListingFile(DataPath(name), ClockFor(2026, At(2026, 12, 12)), entries, err, &shape));
  return shape;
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

TEST(ListingCapture, ProftpdAndPureFtpdLists) {
  const auto clock = ClockFor(2026, At(2026, 12, 12, 13, 0));
  // "LIST -a": the "." and ".." lines give no entry.
  EXPECT_EQ(ParseFixture("proftpd_list_a.txt", clock),
            TodaysFolderEntries("kxtestE1|kxtestE1", true));
  EXPECT_EQ(ParseFixture("pureftpd_list.txt", clock),
            TodaysFolderEntries("kxtestE1|kxtestE1", false));
}

// Both answer "NLST -alL" with names alone, "." and ".." among them: the session learns from
// the shape that it must list with LIST on such a server.
TEST(ListingCapture, NlstOptionsAnsweredWithNamesOnly) {
  for (const char* name : {"proftpd_nlst_alL.txt", "pureftpd_nlst_alL.txt", "vsftpd_nlst.txt"})
    EXPECT_EQ(ShapeOf(name), TListingShape::NameOnly) << name;
  for (const char* name :
       {"proftpd_list_a.txt", "pureftpd_list.txt", "vsftpd_list.txt", "pyftpdlib_list.txt"})
    EXPECT_EQ(ShapeOf(name), TListingShape::Long) << name;
  const auto clock = ClockFor(2026, At(2026, 12, 12));
  const std::vector<std::string> names = ParseFixture("pureftpd_nlst_alL.txt", clock);
  EXPECT_EQ(names.size(), 14u);  // 16 lines less "." and ".."
  for (const std::string& entry : names)
    EXPECT_NE(entry.find("|2147483647|"), std::string::npos) << entry;
}

TEST(ListingCapture, UnreadableFileIsReported) {
  const auto clock = ClockFor(2026, At(2026, 12, 12));
  TremoteFileList entries;
  entries.emplace_back();
  int err = 0;
  EXPECT_FALSE(ParseListingFile(DataPath("no-such-file.txt"), clock, entries, err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_TRUE(entries.empty());
  TListingShape shape = TListingShape::Long;
  EXPECT_FALSE(ParseListingFile(DataPath(""), clock, entries, err, &shape));
  EXPECT_NE(err, 0);
  EXPECT_EQ(shape, TListingShape::Empty);
}

}  // namespace
}  // namespace kaminex
