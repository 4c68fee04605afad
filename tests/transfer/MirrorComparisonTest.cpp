// One directory's mirror comparison on tables of remote entries and local files: what is
// transferred, deleted, listed next, and logged; the deletions as reservations.
#include "transfer/MirrorComparison.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "textconv/DateText.h"

namespace kaminex::test {
namespace {

constexpr const char* kLocalTime = "2026/12/01 12:00:00";  // on a whole minute

TremoteFileData Remote(const std::string& name, const std::string& date, std::int32_t kind = rkFile,
                       const std::string& size = "10") {
  TremoteFileTexts t;
  t.Name = name;
  t.Size = size;
  t.Date = date;
  return TremoteFileData(t, kind);
}

TLocalDirEntry Local(const std::string& name, std::int64_t size = 10, bool folder = false,
                     const char* time = kLocalTime) {
  TLocalDirEntry e;
  e.name = name;
  e.size = size;
  e.isDirectory = folder;
  e.modified = ReadDateText(time).value;
  return e;
}

std::vector<std::string> Names(const TremoteFileList& entries) {
  std::vector<std::string> out;
  for (const TremoteFileData& e : entries)
    out.emplace_back(e.Name());
  return out;
}

class Mirror : public ::testing::Test {
 protected:
  void SetUp() override {
    options.Text = {"*.txt"};
    options.UpdateLimit = 1;
  }
  TMirrorPlan Down(const TremoteFileList& remote, std::vector<TLocalDirEntry> local,
                   TNameCode code = TNameCode::None) {
    TLocalDirListing listing;
    listing.entries = std::move(local);
    return CompareDownload(remote, "/r", "/l", listing, rules, TNameCodec(code));
  }
  TMirrorPlan Up(const TremoteFileList& remote, std::vector<TLocalDirEntry> local,
                 TNameCode code = TNameCode::None) {
    TLocalDirListing listing;
    listing.entries = std::move(local);
    return CompareUpload(remote, "/r", "/l", listing, rules, TNameCodec(code));
  }

  TAppOptionsRec options;
  TTransferRules transfer{options};
  TMirrorRules rules{transfer};
};

// The time rule at the minute boundaries, with the offset and a negative limit, both ways.
TEST_F(Mirror, TimeRuleAtMinuteBoundaries) {
  struct Case {
    const char* remoteDate;
    int limit;
    int timeDiff;
    bool down;  // the download transfers it
    bool up;    // the upload transfers it
  };
  const Case cases[] = {
      {"2026/12/01 12:01", 1, 0, false, false},  // one minute later: within the limit
      {"2026/12/01 12:02", 1, 0, true, false},   // two minutes later: newer
      {"2026/12/01 11:59", 1, 0, false, false},  // one minute earlier: within the limit
      {"2026/12/01 11:58", 1, 0, false, true},   // two minutes earlier: the local one is newer
      {"2026/12/01 13:02", 1, 60, true, false},  // the server's clock an hour ahead
      {"2026/12/01 13:01", 1, 60, false, false},
      {"2026/12/01 12:00", -1, 0, true, true},   // a negative limit widens "newer" both ways
      {"2026/12/01 12:00", 0, 0, false, false},  // equal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remoteDate) + " limit " + std::to_string(c.limit));
    options.UpdateLimit = c.limit;
    rules.TimeDiff = c.timeDiff;
    const TremoteFileList remote{Remote("a.txt", c.remoteDate)};
    const TMirrorPlan down = Down(remote, {Local("a.txt")});
    EXPECT_EQ(down.Downloads.size(), c.down ? 1u : 0u);
    if (!c.down) {
      EXPECT_EQ(down.LogLines, std::vector<std::string>{"↓×新しくない：a.txt"});
    }
    const TMirrorPlan up = Up(remote, {Local("a.txt")});
    EXPECT_EQ(up.UploadPaths,
              c.up ? std::vector<std::string>{"/l/a.txt"} : std::vector<std::string>{});
    if (c.up) {
      EXPECT_EQ(up.UploadDates, std::vector<std::string>{c.remoteDate});
    } else {
      EXPECT_EQ(up.LogLines, std::vector<std::string>{"↑×新しくない：a.txt"});
    }
    EXPECT_TRUE(down.LocalDeletions.empty());
    EXPECT_TRUE(up.RemoteDeletions.empty());
  }
}

// Text files go by date alone (their sizes differ by line ends); binary ones also by size.
// A date that is missing or cannot be read never counts as newer.
TEST_F(Mirror, SizeRuleForBinaryAndUnknownDates) {
  const TremoteFileList remote{
      Remote("same.txt", "2026/12/01 12:00", rkFile, "99"),
      Remote("same.bin", "2026/12/01 12:00", rkFile, "99"),
      Remote("equal.bin", "2026/12/01 12:00", rkFile, "10"),
      Remote("nodate.txt", ""),
      Remote("nodate.bin", "", rkFile, "10"),
      Remote("garbage.bin", "yesterday-ish", rkFile, "99"),
      Remote("unknown.bin", "2026/12/01 12:00", rkFile, std::string(UnknownSize)),
  };
  std::vector<TLocalDirEntry> local;
  for (const TremoteFileData& e : remote)
    local.push_back(Local(std::string(e.Name())));
  const TMirrorPlan down = Down(remote, local);
  EXPECT_EQ(Names(down.Downloads), (std::vector<std::string>{"same.bin", "garbage.bin"}));
  EXPECT_EQ(down.LogLines,
            (std::vector<std::string>{"↓×新しくない：same.txt", "↓×新しくない：equal.bin",
                                      "↓×更新日時不明：nodate.txt", "↓×更新日時不明：nodate.bin",
                                      "↓×新しくない：unknown.bin"}));
  const TMirrorPlan up = Up(remote, local);
  EXPECT_EQ(up.UploadPaths, (std::vector<std::string>{"/l/same.bin", "/l/garbage.bin"}));
  EXPECT_EQ(up.LogLines[2], "↑×更新日時不明：nodate.txt");
}

// The download side finds a local file in any letter case (and keeps it); the upload side
// looks for the exact name, so the server's other spelling is deleted.
TEST_F(Mirror, LetterCaseDownloadIgnoresUploadDoesNot) {
  const TremoteFileList remote{Remote("README.TXT", "2026/12/01 12:00")};
  const TMirrorPlan down = Down(remote, {Local("Readme.TXT")});
  EXPECT_EQ(Names(down.Downloads), std::vector<std::string>{"README.TXT"});
  EXPECT_TRUE(down.LocalDeletions.empty());
  const TMirrorPlan up = Up(remote, {Local("Readme.TXT")});
  EXPECT_EQ(up.UploadPaths, std::vector<std::string>{"/l/Readme.TXT"});
  EXPECT_EQ(Names(up.RemoteDeletions), std::vector<std::string>{"README.TXT"});
  EXPECT_EQ(up.LogLines, std::vector<std::string>{"削除対象：README.TXT"});
}

// New entries, sub-directories, exclusions, and what is deleted on each side.
TEST_F(Mirror, TransfersSubdirectoriesExclusionsAndDeletions) {
  options.MirrorNotTrans = {"*.tmp", "cache"};
  options.MirrorNotDel = {"keep*", "both.tmp"};
  const TremoteFileList remote{
      Remote("new.bin", "2026/12/01 12:00"),
      Remote("sub", "2026/12/01 12:00", rkDirectory),
      Remote("x.tmp", "2026/12/01 13:00"),
      Remote("cache", "", rkDirectory),
      Remote("link", "", rkLink),
      Remote("gone-remote.bin", "2026/12/01 12:00"),
  };
  const TMirrorPlan down =
      Down(remote, {Local("old", 0, true), Local("stale.bin"), Local("keep.me"), Local("both.tmp"),
                    Local("y.tmp"), Local("link"), Local("x.tmp")});
  EXPECT_EQ(Names(down.Downloads), (std::vector<std::string>{"new.bin", "gone-remote.bin"}));
  EXPECT_EQ(down.Subdirs, (std::vector<TMirrorSubdir>{{"/r/sub", "/l/sub"}}));
  // Folders first; names in "MirrorNotTrans" are left alone without a word.
  EXPECT_EQ(down.LocalDeletions, (std::vector<std::string>{"/l/old", "/l/stale.bin"}));
  EXPECT_EQ(down.LogLines,
            (std::vector<std::string>{"ミラーリング非対象：x.tmp", "ミラーリング非対象：cache",
                                      "削除対象：/l/old", "削除対象：/l/stale.bin",
                                      "削除非対象：keep.me", "削除非対象：both.tmp"}));

  const TMirrorPlan up =
      Up(remote, {Local("sub", 0, true), Local("newdir", 0, true), Local("cache", 0, true),
                  Local("new.bin"), Local("x.tmp"), Local("link")});
  EXPECT_EQ(up.UploadPaths, (std::vector<std::string>{"/l/newdir", "/l/link"}));
  EXPECT_EQ(up.UploadDates, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(up.Subdirs, (std::vector<TMirrorSubdir>{{"/r/sub", "/l/sub"}}));
  EXPECT_EQ(Names(up.RemoteDeletions), std::vector<std::string>{"gone-remote.bin"});

  // Current directory only: no listing below, no folder sent or deleted.
  rules.CurrentOnly = true;
  const TMirrorPlan flatDown = Down(remote, {Local("old", 0, true), Local("stale.bin")});
  EXPECT_TRUE(flatDown.Subdirs.empty());
  EXPECT_EQ(flatDown.LocalDeletions, std::vector<std::string>{"/l/stale.bin"});
  const TMirrorPlan flatUp = Up(remote, {Local("newdir", 0, true), Local("new.bin")});
  EXPECT_TRUE(flatUp.UploadPaths.empty());
  EXPECT_TRUE(flatUp.Subdirs.empty());
  EXPECT_EQ(Names(flatUp.RemoteDeletions), std::vector<std::string>{"gone-remote.bin"});
}

// A hundred candidates or more: a count instead of a line per name, progress by the clock.
TEST_F(Mirror, ManyDeletionsAreCounted) {
  std::vector<TLocalDirEntry> local;
  for (int i = 0; i < 120; ++i)
    local.push_back(Local("f" + std::to_string(i)));
  std::int64_t now = 0;
  rules.Clock = [&now] { return now += 400; };  // every fourth step is 1500 ms on
  const TMirrorPlan down = Down({}, local);
  EXPECT_EQ(down.LocalDeletions.size(), 120u);
  ASSERT_FALSE(down.LogLines.empty());
  for (const std::string& line : down.LogLines)
    EXPECT_EQ(line.rfind("削除：", 0), 0u) << line;
  EXPECT_GT(down.LogLines.size(), 10u);
  EXPECT_EQ(down.LogLines.back(), "削除：120件");

  local.resize(99);
  rules.Clock = nullptr;
  const TMirrorPlan few = Down({}, local);
  EXPECT_EQ(few.LogLines.size(), 99u);
  EXPECT_EQ(few.LogLines.front(), "削除対象：/l/f0");
}

// A listing that repeats a name, lists "." and "..", or names an entry with "/" never leads
// outside the folders, and never deletes what was just sent.
TEST_F(Mirror, HostileListingsStayInside) {
  const TremoteFileList remote{
      Remote(".", "", rkDirectory),
      Remote("..", "", rkDirectory),
      Remote("../up.bin", "2026/12/01 13:00"),
      Remote("a/b", "", rkDirectory),
      Remote("dup.bin", "2026/12/01 13:00"),
      Remote("dup.bin", "2026/12/01 13:00"),
      Remote("/etc", "", rkDirectory),
  };
  const TMirrorPlan down = Down(remote, {});
  EXPECT_EQ(Names(down.Downloads), std::vector<std::string>{"dup.bin"});
  EXPECT_TRUE(down.Subdirs.empty());
  const TMirrorPlan up = Up(remote, {Local("dup.bin", 10, false, "2026/12/01 14:00:00")});
  EXPECT_EQ(up.UploadPaths, std::vector<std::string>{"/l/dup.bin"});
  EXPECT_TRUE(up.RemoteDeletions.empty());
}

// A folder that cannot be read is not an empty one; "中断" plans nothing.
TEST_F(Mirror, UnreadableFolderAndAbortPlanNothing) {
  const TremoteFileList remote{Remote("a.bin", "2026/12/01 12:00"), Remote("d", "", rkDirectory)};
  TLocalDirListing denied;
  denied.error = EACCES;
  for (const TMirrorPlan& plan : {CompareDownload(remote, "/r", "/l", denied, rules, TNameCodec()),
                                  CompareUpload(remote, "/r", "/l", denied, rules, TNameCodec())}) {
    EXPECT_TRUE(plan.Downloads.empty() && plan.UploadPaths.empty() && plan.Subdirs.empty() &&
                plan.RemoteDeletions.empty() && plan.LocalDeletions.empty());
    ASSERT_EQ(plan.LogLines.size(), 1u);
    EXPECT_EQ(plan.LogLines[0].rfind("フォルダーを読めません： /l", 0), 0u);
  }
  // A download into a folder not made yet takes everything.
  TLocalDirListing missing;
  missing.error = ENOENT;
  EXPECT_EQ(CompareDownload(remote, "/r", "/l", missing, rules, TNameCodec()).Downloads.size(), 1u);

  rules.Aborted = [] { return true; };
  const TMirrorPlan down = Down(remote, {Local("x")});
  EXPECT_TRUE(down.Aborted);
  EXPECT_TRUE(down.Downloads.empty() && down.LocalDeletions.empty());
  EXPECT_EQ(down.LogLines, std::vector<std::string>{"中断します"});
  const TMirrorPlan up = Up(remote, {Local("x")});
  EXPECT_TRUE(up.Aborted && up.RemoteDeletions.empty() && up.UploadPaths.empty());
}

// Japanese names on an EUC-JP server: local names in UTF-8 find their server form.
TEST_F(Mirror, ServerNameCodeBothWays) {
  const std::string euc = "\xC6\xFC\xCB\xDC\xB8\xEC.bin";  // 日本語.bin
  const TremoteFileList remote{Remote(euc, "2026/12/01 12:00", rkFile, "5"),
                               Remote("\xBF\xB7.txt", "2026/12/01 12:00")};  // 新.txt
  const TMirrorPlan down =
      Down(remote, {Local("日本語.bin", 5), Local("古い.txt")}, TNameCode::Euc);
  EXPECT_EQ(Names(down.Downloads), std::vector<std::string>{"\xBF\xB7.txt"});
  EXPECT_EQ(down.LocalDeletions, std::vector<std::string>{"/l/古い.txt"});
  EXPECT_EQ(down.LogLines.front(), "↓×新しくない：日本語.bin");
  const TMirrorPlan up = Up(remote, {Local("日本語.bin", 5)}, TNameCode::Euc);
  EXPECT_TRUE(up.UploadPaths.empty());
  EXPECT_EQ(Names(up.RemoteDeletions), std::vector<std::string>{"\xBF\xB7.txt"});
  EXPECT_EQ(up.LogLines.back(), "削除対象：新.txt");
}

TEST_F(Mirror, DeletionsBecomeReservations) {
  TMirrorPlan plan;
  plan.LocalDeletions = {"/l/old", "/l/a.bin"};
  plan.RemoteDeletions = {Remote("d", "", rkDirectory), Remote("f.bin", "", rkFile, "42")};
  TJobIds jobs;
  const TPlanSide side{TPlanContext{jobs, false, "/"}, TNameCodec()};
  const std::vector<TNewReservation> r = PlanMirrorDeletions(plan, "/r", "/l", side, "確認済 ", 7);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].Kind, bkLocalDelete);
  EXPECT_EQ(r[0].Records.back()->LocalDir, "/l/old");
  EXPECT_EQ(r[2].Kind, bkDeleteDir);
  EXPECT_EQ(r[2].Records.back()->RemoteDir, "/r/d");
  EXPECT_EQ(r[3].Kind, bkDeleteFile);
  EXPECT_EQ(r[3].Records.back()->RemoteName, "f.bin");
  EXPECT_EQ(r[3].Records.back()->RemoteDir, "/r");
  EXPECT_EQ(r[4].Kind, bkCacheRefresh);
  EXPECT_EQ(r[4].Description, "主接続 ");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].Description, "確認済 ");
    EXPECT_EQ(r[i].Id, 7);
  }
}

}  // namespace
}  // namespace kaminex::test
