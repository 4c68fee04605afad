// The download and upload planners on tables of selections and options: the reservations they
// make (kind, description, action string, names), their order, and the lines they log.
#include "transfer/TransferPlanning.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

TremoteFileData Entry(const std::string& name, std::int32_t kind = rkFile,
                      const std::string& size = "10") {
  TremoteFileTexts t;
  t.Name = name;
  t.Size = size;
  t.Date = "2026/12/01 10:00";
  return TremoteFileData(t, kind);
}

// The record that does the work: the transfer, the listing of a directory job, MKD, the quote.
const TActRec& WorkRecord(const TNewReservation& r) {
  // Scans from the last record backward and returns the first of a working kind; with none it
  // falls back to the last record.
  for (auto it = r.Records.rbegin(); it != r.Records.rend(); ++it)
    if ((*it)->Kind == akGet || (*it)->Kind == akPut || (*it)->Kind == akMkd ||
        (*it)->Kind == akQuote || (*it)->Kind == akList)
      return **it;
  return *r.Records.back();
}

// kind|description|action string|local name|remote name, one per reservation.
std::vector<std::string> Summary(const TPlannedTransfers& planned) {
  std::vector<std::string> out;
  for (const TNewReservation& r : planned.Reservations) {
    const TActRec& rec = WorkRecord(r);
    // A quote keeps its command text in LocalName, which is why the name column shows the command
    // twice for SITE CHMOD.
    const std::string name = rec.Kind == akQuote ? rec.LocalName : rec.RemoteName;
    // The kind is printed as its integer value, which the expected strings compare.
    out.push_back(std::to_string(r.Kind) + "|" + r.Description + "|" + rec.ActionText + "|" +
                  rec.LocalName + "|" + name);
  }
  return out;
}

class Planning : public ::testing::Test {
 protected:
  void SetUp() override {
    // The upload test plans INDEX.CGI as text against *.cgi, so matching on these patterns ignores
    // case.
    options.Text = {"*.txt", "*.htm", "*.html", "*.cgi", "*.pl"};
    dir = fs::temp_directory_path() /
          ("kx-plan-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  TPlanSide Side(TNameCode code = TNameCode::None) {
    // Every side shares the fixture's jobs table; the name code picks how remote names are
    // converted.
    return TPlanSide{TPlanContext{jobs, false, "/"}, TNameCodec(code)};
  }
  // The default content is one byte, which is why the upload tests expect LocalSize "1".
  std::string Touch(const std::string& name, const std::string& bytes = "x") {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  TAppOptionsRec options;
  // Declared after options; the tests change options after rules is built and the plans follow
  // those changes.
  TTransferRules rules{options};
  TJobIds jobs;
  fs::path dir;
};

TEST_F(Planning, DownloadDescriptionsFollowModeConversionAndOpening) {
  struct Case {
    const char* what;
    TTransferMode toolbar;
    bool downConvert;
    TTransferMode forced;
    TDownConvert convert;
    bool open;
    const char* program;
    bool mainOnly;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"text by pattern, converted", TTransferMode::Auto, true, TTransferMode::Auto,
       TDownConvert::ByToolbar, false, "", false, "a.txt",
       "20|テキスト SJISに変換 |GetFile テキスト SJISに変換 |a.txt|a.txt"},
      {"binary by pattern", TTransferMode::Auto, true, TTransferMode::Auto, TDownConvert::ByToolbar,
       false, "", false, "a.exe", "20|バイナリ |GetFile バイナリ |a.exe|a.exe"},
      {"toolbar text wins over the pattern", TTransferMode::Text, false, TTransferMode::Auto,
       TDownConvert::ByToolbar, false, "", false, "a.exe",
       "20|テキスト |GetFile テキスト |a.exe|a.exe"},
      {"toolbar binary wins over the pattern", TTransferMode::Binary, true, TTransferMode::Auto,
       TDownConvert::ByToolbar, false, "", false, "a.txt",
       "20|バイナリ |GetFile バイナリ |a.txt|a.txt"},
      {"forced text without conversion", TTransferMode::Binary, true, TTransferMode::Text,
       TDownConvert::No, false, "", false, "a.bin", "20|テキスト |GetFile テキスト |a.bin|a.bin"},
      {"forced conversion", TTransferMode::Auto, false, TTransferMode::Text, TDownConvert::Yes,
       false, "", false, "a.bin",
       "20|テキスト SJISに変換 |GetFile テキスト SJISに変換 |a.bin|a.bin"},
      {"open with the associated program", TTransferMode::Auto, false, TTransferMode::Auto,
       TDownConvert::ByToolbar, true, "", false, "a.pdf",
       "20|バイナリ 開く |GetFile バイナリ 開く |a.pdf|a.pdf"},
      {"editor, main session only", TTransferMode::Auto, true, TTransferMode::Auto,
       TDownConvert::ByToolbar, true, "/usr/bin/mousepad", true, "a.txt",
       "20|テキスト SJISに変換 \"/usr/bin/mousepad\"から開く 主接続 確認済 |GetFile テキスト "
       "SJISに変換 \"/usr/bin/mousepad\"から開く 主接続 |a.txt|a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // rules carries over between cases, so each case sets every rule it depends on.
    rules.Mode = c.toolbar;
    rules.DownConvert = c.downConvert;
    TDownloadRequest r;
    r.Entries = {Entry(c.name)};
    r.RemoteDir = "/pub";
    r.LocalDir = dir.string();
    r.Mode = c.forced;
    r.Convert = c.convert;
    r.OpenAfter = c.open;
    r.Program = c.program;
    r.MainOnly = c.mainOnly;
    // The suffix appears at the end of the description only; the action string of the main-only
    // case ends at the main-session marker.
    r.Suffix = c.mainOnly ? "確認済 " : "";
    // The id passed in, 7, is stamped on the reservation, as checked below.
    const TPlannedTransfers planned = PlanDownload(r, rules, Side(), 7);
    EXPECT_EQ(Summary(planned), std::vector<std::string>{c.expected});
    ASSERT_EQ(planned.Reservations.size(), 1u);
    EXPECT_EQ(planned.Reservations[0].Id, 7);
    const TActRec& rec = WorkRecord(planned.Reservations[0]);
    // The record's Binary flag must agree with whether the expected line names the binary mode.
    EXPECT_EQ(rec.Binary != 0, std::string(c.expected).find("バイナリ") != std::string::npos);
    EXPECT_EQ(rec.RemoteDir, "/pub");
    EXPECT_EQ(rec.RemoteSize, "10");
    EXPECT_EQ(rec.RemoteDate, "2026/12/01 10:00");
  }
}

TEST_F(Planning, DownloadExcludesFiltersAndRefuses) {
  // A pattern and a bare name: old.bak and the directory tmp are both refused, each with a log
  // line.
  options.NotDownExt = {"*.bak", "tmp"};
  options.Rid = true;
  // The dot-file and b.jpg go silently; the directory sub passes the *.txt filter, so the filter
  // applies to files only.
  rules.HideDot = true;
  rules.RemoteFilter = "*.txt";
  TDownloadRequest r;
  r.Entries = {Entry("old.bak"), Entry("tmp", rkDirectory), Entry(".profile"),     Entry("a.txt"),
               Entry("b.jpg"),   Entry("sub", rkDirectory), Entry("link", rkLink), Entry(".."),
               Entry("x/y.txt")};
  r.RemoteDir = "/";
  r.LocalDir = dir.string();
  const TPlannedTransfers planned = PlanDownload(r, rules, Side(), 1);
  // The dot-file and the file outside the filter are left out without a word, the link is
  // skipped, names that would leave the folder are refused.
  EXPECT_EQ(
      Summary(planned),
      (std::vector<std::string>{"20|テキスト SJISに変換 |GetFile テキスト SJISに変換 |a.txt|a.txt",
                                "19||GetDir||"}));
  EXPECT_EQ(planned.LogLines,
            (std::vector<std::string>{"ダウンロードしない：old.bak", "ダウンロードしない：tmp",
                                      "このファイル名は使えません： x/y.txt"}));
  // Counted matches the two reservations, a.txt and sub.
  EXPECT_EQ(planned.Counted, 2);
  // The directory job lists /sub and downloads into the chosen local folder, not into a sub folder
  // of it.
  EXPECT_EQ(WorkRecord(planned.Reservations[1]).RemoteDir, "/sub");
  EXPECT_EQ(WorkRecord(planned.Reservations[1]).LocalDir, dir.string());

  // A selection of 100 entries or more is taken whole: dot-files and names outside the filter.
  for (std::size_t count : {99u, 100u}) {
    TDownloadRequest many;
    many.LocalDir = dir.string();
    // Pushes count - 1 text entries, then .hidden: 99 entries count 98 as .hidden is hidden, while
    // at 100 nothing is filtered and all 100 count.
    for (std::size_t i = 0; many.Entries.size() + 1 < count; ++i)
      many.Entries.push_back(Entry("f" + std::to_string(i) + ".txt"));
    many.Entries.push_back(Entry(".hidden"));
    const TPlannedTransfers out = PlanDownload(many, rules, Side(), 1);
    EXPECT_EQ(out.Counted, count == 100 ? 100 : 98) << count;
  }
}

TEST_F(Planning, RidDropsTheLeadingDotOfLongerNamesOnly) {
  options.Rid = true;
  TDownloadRequest r;
  // "." is longer than nothing but has no name after its dot, and yields no reservation.
  r.Entries = {Entry(".profile"), Entry(".")};
  r.LocalDir = dir.string();
  r.RemoteDir = "/";
  const TPlannedTransfers planned = PlanDownload(r, rules, Side(), 1);
  ASSERT_EQ(planned.Reservations.size(), 1u);
  EXPECT_EQ(WorkRecord(planned.Reservations[0]).LocalName, "profile");
  EXPECT_EQ(WorkRecord(planned.Reservations[0]).RemoteName, ".profile");
  options.Rid = false;
  // Without Rid the local name keeps its dot.
  EXPECT_EQ(WorkRecord(PlanDownload(r, rules, Side(), 1).Reservations[0]).LocalName, ".profile");
}

TEST_F(Planning, DownloadNamesComeFromTheServersCode) {
  // An existing local file of five bytes under the converted name, which the plan finds.
  Touch("日本語.txt", "12345");
  TDownloadRequest r;
  r.Entries = {Entry("\xC6\xFC\xCB\xDC\xB8\xEC.txt")};  // 日本語.txt in EUC-JP
  r.LocalDir = dir.string();
  r.RemoteDir = "/";
  // With Euc the local name and caption are converted, while the remote name stays in the server's
  // bytes.
  const TPlannedTransfers planned = PlanDownload(r, rules, Side(TNameCode::Euc), 1);
  ASSERT_EQ(planned.Reservations.size(), 1u);
  const TActRec& rec = WorkRecord(planned.Reservations[0]);
  EXPECT_EQ(rec.LocalName, "日本語.txt");
  EXPECT_EQ(rec.RemoteName, "\xC6\xFC\xCB\xDC\xB8\xEC.txt");
  // The local file that exists already lends its size and date to the overwrite check.
  EXPECT_EQ(rec.LocalSize, "5");
  EXPECT_FALSE(rec.LocalDate.empty());
  EXPECT_EQ(planned.Reservations[0].Columns.Caption, "日本語.txt");
}

TEST_F(Planning, UploadDescriptionsConversionAndNames) {
  struct Case {
    const char* what;
    TUpToolbar up;
    TUpConvert convert;
    TUpNameCase nameCase;
    TTransferMode forced;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"toolbar EUC on a text file", TUpToolbar::Euc, TUpConvert::ByToolbar, TUpNameCase::Unchanged,
       TTransferMode::Auto, "a.txt", "25|テキスト EUCで |PutFile テキスト EUCで |a.txt|a.txt"},
      {"toolbar JIS leaves binaries alone", TUpToolbar::Jis, TUpConvert::ByToolbar,
       TUpNameCase::Unchanged, TTransferMode::Auto, "a.zip",
       "25|バイナリ |PutFile バイナリ |a.zip|a.zip"},
      {"NotUpConv beats the toolbar", TUpToolbar::Euc, TUpConvert::ByToolbar,
       TUpNameCase::Unchanged, TTransferMode::Auto, "keep.txt",
       "25|テキスト |PutFile テキスト |keep.txt|keep.txt"},
      {"an explicit choice beats NotUpConv", TUpToolbar::NoConversion, TUpConvert::ChosenEuc,
       TUpNameCase::Unchanged, TTransferMode::Text, "keep.txt",
       "25|テキスト EUCで |PutFile テキスト EUCで |keep.txt|keep.txt"},
      {"a plain conversion does not", TUpToolbar::NoConversion, TUpConvert::Euc,
       TUpNameCase::Unchanged, TTransferMode::Text, "keep.txt",
       "25|テキスト |PutFile テキスト |keep.txt|keep.txt"},
      {"lower case", TUpToolbar::NoConversion, TUpConvert::ByToolbar, TUpNameCase::Lower,
       TTransferMode::Binary, "Big.ZIP", "25|バイナリ |PutFile バイナリ |Big.ZIP|big.zip"},
      {"upper case", TUpToolbar::NoConversion, TUpConvert::ByToolbar, TUpNameCase::Upper,
       TTransferMode::Binary, "Big.zip", "25|バイナリ |PutFile バイナリ |Big.zip|BIG.ZIP"},
  };
  // Names matching keep.* upload as text without conversion unless the conversion was chosen
  // explicitly, as ChosenEuc against Euc in the table shows.
  options.NotUpConv = {"keep.*"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rules.Up = c.up;
    rules.NameCase = c.nameCase;
    TUploadRequest r;
    r.LocalPaths = {Touch(c.name)};
    r.RemoteDir = "/up";
    r.Convert = c.convert;
    r.Mode = c.forced;
    const TPlannedTransfers planned = PlanUpload(r, rules, Side(), 3);
    const std::vector<std::string> summary = Summary(planned);
    // Each upload makes two reservations: the transfer and the refresh of the remote directory.
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0], c.expected);
    // The remote directory is listed again afterwards so that the pane shows the upload.
    EXPECT_EQ(summary[1], "14||RefreshNodeData BookedList SelectIfSelected||");
    const TActRec& rec = WorkRecord(planned.Reservations[0]);
    EXPECT_EQ(rec.LocalDir, dir.string());
    EXPECT_EQ(rec.LocalSize, "1");
  }
}

TEST_F(Planning, UploadPermissionsFolderJobsAndRefusals) {
  // Patterns and attribute strings pair by position: *.cgi takes rwxr-xr-x, giving the CHMOD 755
  // for index.cgi.
  options.UpAttExt = {"*.pl", "*.cgi"};
  options.UpAtts = {"rw-r--r--", "rwxr-xr-x"};
  options.NotUpExt = {"*.o"};
  rules.NameCase = TUpNameCase::Lower;
  // The JIS choice goes on the PutDir job as its action string, for the folder's files when the
  // job runs.
  rules.Up = TUpToolbar::Jis;
  TUploadRequest r;
  Touch("site/a.txt");
  // main.o is refused by NotUpExt with a log line and the emoji name with another; gone.txt does
  // not exist and is dropped without a line.
  r.LocalPaths = {Touch("INDEX.CGI"), Touch("main.o"), (dir / "site").string(), Touch("😀.txt"),
                  (dir / "gone.txt").string()};
  r.RemoteDir = "/www";
  r.Suffix = "確認済 ";
  // With Euc as the name code, the emoji name is the one refused with a log line.
  const TPlannedTransfers planned = PlanUpload(r, rules, Side(TNameCode::Euc), 9);
  EXPECT_EQ(
      Summary(planned),
      (std::vector<std::string>{
          "25|テキスト JISで 確認済 |PutFile テキスト JISで |INDEX.CGI|index.cgi",
          "31|SITE CHMOD 755 index.cgi |Quote |SITE CHMOD 755 index.cgi|SITE CHMOD 755 index.cgi",
          "27||Mkd||site",
          "14||RefreshNodeData BookedList SelectIfSelected||",
          "24|確認済 |PutDirJISで ||",
      }));
  EXPECT_EQ(planned.LogLines[0], "アップロードしない：main.o");
  ASSERT_EQ(planned.LogLines.size(), 2u);
  EXPECT_NE(planned.LogLines[1].find("😀.txt"), std::string::npos);
  // Only INDEX.CGI is counted; the folder's Mkd and PutDir are not.
  EXPECT_EQ(planned.Counted, 1);
  for (const TNewReservation& res : planned.Reservations)
    EXPECT_EQ(res.Id, 9);
  const TActRec& putDir = WorkRecord(planned.Reservations[4]);
  EXPECT_EQ(putDir.RemoteDir, "/www/site");
  EXPECT_EQ(putDir.LocalDir, (dir / "site").string());
}

TEST_F(Planning, SmallPieces) {
  // The first nine characters are read as three rwx triplets: rwxr-xr-x gives 7, 5, 5, so 755;
  // text after them is ignored, and absent characters count as no permission, so "r" gives 400.
  EXPECT_EQ(ModeNumberOfAttr("rwxr-xr-x"), 755);
  EXPECT_EQ(ModeNumberOfAttr("rw-r--r--extra"), 644);
  EXPECT_EQ(ModeNumberOfAttr("r"), 400);
  // Reads the conversion back out of a PutDir action string; one without a code gives None.
  EXPECT_EQ(UploadConversionOf("PutDirJISで "), TUpConvert::Jis);
  EXPECT_EQ(UploadConversionOf("PutDirSJISで "), TUpConvert::Sjis);
  EXPECT_EQ(UploadConversionOf("PutDir"), TUpConvert::None);
  // Keeps only the resume and update markers, resume first, and drops the others.
  EXPECT_EQ(CarriedMarkers("テキスト 更新 主接続 レジューム "), "レジューム 更新 ");
}

}  // namespace
}  // namespace kaminex::test
