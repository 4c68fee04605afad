// The decision before a transfer, as a table: markers x sizes x dates x text/binary x direction
// -> go, the note, the resume offset; and the free names that "変更" proposes.
#include "transfer/OverwriteRules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "config/ConfigTestUtil.h"

namespace kaminex::test {
namespace {

using D = TTransferDirection;

// One row of the decision table: what the transfer faces, and the verdict the row expects. Sizes
// and dates are the texts a listing or the file system would give, and an empty text means the
// value is absent.
struct TRuleCase {
  const char* what;  // the fault the row catches
  D direction;
  // Space-separated marker words, each with its trailing blank, read by TDecisionMarkers::Of. An
  // empty text sets none, and "確認済 レジューム " sets both; the row "resume beats confirmed" shows
  // resume taking precedence.
  const char* markers;
  bool binary;
  // Whether the target is already there: the local file for a download, the remote file for an
  // upload. When it is false, every row with any marker set expects the plain transfer note.
  bool exists;
  // Both size texts go in as given. Per the rows and SizeOfText, "" and "2147483647" count as an
  // unknown size.
  const char* localSize;
  const char* remoteSize;
  // Local dates carry seconds and remote ones stop at the minute, but only minutes are compared.
  // With a limit of 1, local 11:58:30 against remote 12:00 is two minutes and counts as newer,
  // while 11:59:30 is one minute and does not.
  const char* localDate;
  const char* remoteDate;
  // A minute offset taken off the remote date before comparing. For example, remote 12:30 with 60
  // becomes 11:30, which is older than local 12:00; with -60, remote 11:30 becomes 12:30, which is
  // newer.
  int timeDiff;
  // The difference in minutes must exceed this limit to count as newer, so a limit of 10 swallows
  // a five-minute gap.
  int updateLimit;
  // The expected Go and the expected Note, compared as whole text. A skipped resume row expects
  // only the prefix up to "：".
  bool go;
  const char* note;
  // The expected resume offset: the local size when resuming a download, the remote size when
  // resuming an upload, and 0 everywhere else.
  std::int64_t offset;
};

// Download of a.txt into /l, upload of u.txt into /pub.
const TRuleCase kCases[] = {
    // ---- download ----
    {"nothing decided, no file: plain download", D::Download, "", true, false, "", "300", "",
     "2024/05/10 12:00", 0, 1, true, "↓ダウンロード：a.txt → /l", 0},
    {"confirmed onto a file: overwrite note", D::Download, "確認済 ", true, true, "100", "300", "",
     "", 0, 1, true, "↓上書き：a.txt → /l", 0},
    {"confirmed, no file: no overwrite note", D::Download, "確認済 ", true, false, "", "300", "",
     "", 0, 1, true, "↓ダウンロード：a.txt → /l", 0},
    {"resume behind a smaller file", D::Download, "レジューム ", true, true, "100", "300", "", "",
     0, 1, true, "↓レジューム：a.txt → /l", 100},
    {"resume onto an equal file skips", D::Download, "レジューム ", true, true, "300", "300", "",
     "", 0, 1, false, "↓×サイズが小さい：", 0},
    {"resume onto a larger file skips", D::Download, "レジューム ", true, true, "400", "300", "",
     "", 0, 1, false, "↓×サイズが小さい：", 0},
    {"resume beats confirmed", D::Download, "確認済 レジューム ", true, true, "300", "300", "", "",
     0, 1, false, "↓×サイズが小さい：", 0},
    {"resume, remote size unknown, file there: skipped, said so", D::Download, "レジューム ", true,
     true, "100", "", "", "", 0, 1, false, "↓×サイズ不明：a.txt", 0},
    {"resume, the listing's unknown size is no size", D::Download, "レジューム ", true, true, "100",
     "2147483647", "", "", 0, 1, false, "↓×サイズ不明：a.txt", 0},
    {"resume, no file: whole download", D::Download, "レジューム ", true, false, "", "", "", "", 0,
     1, true, "↓ダウンロード：a.txt → /l", 0},
    {"update, no file: download", D::Download, "更新 ", false, false, "", "300", "",
     "2024/05/10 12:00", 0, 1, true, "↓ダウンロード：a.txt → /l", 0},
    {"update text, remote newer past the limit", D::Download, "更新 ", false, true, "100", "300",
     "2024/5/10 11:58:30", "2024/05/10 12:00", 0, 1, true, "↓新しい：a.txt → /l", 0},
    {"update text, within the limit is not newer", D::Download, "更新 ", false, true, "100", "300",
     "2024/5/10 11:59:30", "2024/05/10 12:00", 0, 1, false, "↓×新しくない：a.txt", 0},
    {"update text, the same minute is not newer (seconds do not count)", D::Download, "更新 ",
     false, true, "100", "300", "2024/5/10 11:59:10", "2024/05/10 12:00:50", 0, 1, false,
     "↓×新しくない：a.txt", 0},
    {"update text, the host's offset makes it older", D::Download, "更新 ", false, true, "100",
     "300", "2024/5/10 12:00:00", "2024/05/10 12:30", 60, 1, false, "↓×新しくない：a.txt", 0},
    {"update text, a negative offset makes it newer", D::Download, "更新 ", false, true, "100",
     "300", "2024/5/10 12:00:00", "2024/05/10 11:30", -60, 1, true, "↓新しい：a.txt → /l", 0},
    {"update text, a wide limit swallows five minutes", D::Download, "更新 ", false, true, "100",
     "300", "2024/5/10 12:00:00", "2024/05/10 12:05", 0, 10, false, "↓×新しくない：a.txt", 0},
    {"update binary, other size goes though not newer", D::Download, "更新 ", true, true, "100",
     "300", "2024/5/10 12:00:00", "2024/05/10 11:00", 0, 1, true, "↓サイズ比較：a.txt → /l", 0},
    {"update binary, same size and not newer skips", D::Download, "更新 ", true, true, "300", "300",
     "2024/5/10 12:00:00", "2024/05/10 11:00", 0, 1, false, "↓×新しくない：a.txt", 0},
    {"update binary, an unknown remote size differs from nothing", D::Download, "更新 ", true, true,
     "300", "", "2024/5/10 12:00:00", "2024/05/10 11:00", 0, 1, false, "↓×新しくない：a.txt", 0},
    {"update binary, same size but newer goes", D::Download, "更新 ", true, true, "300", "300",
     "2024/5/10 12:00:00", "2024/05/10 13:00", 0, 1, true, "↓新しい：a.txt → /l", 0},
    {"update text ignores a different size", D::Download, "更新 ", false, true, "100", "300",
     "2024/5/10 12:00:00", "2024/05/10 11:00", 0, 1, false, "↓×新しくない：a.txt", 0},
    {"update text, an unreadable remote date is unknown", D::Download, "更新 ", false, true, "100",
     "300", "2024/5/10 12:00:00", "yesterday", 0, 1, false, "↓×更新日時不明：a.txt", 0},
    {"update text, no remote date", D::Download, "更新 ", false, true, "100", "300",
     "2024/5/10 12:00:00", "", 0, 1, false, "↓×更新日時不明：a.txt", 0},
    {"update binary, no date but other size goes", D::Download, "更新 ", true, true, "100", "300",
     "2024/5/10 12:00:00", "", 0, 1, true, "↓サイズ比較：a.txt → /l", 0},
    // ---- upload ----
    {"upload, no remote file", D::Upload, "", true, false, "300", "", "2024/5/10 12:00:00", "", 0,
     1, true, "↑：u.txt → /pub", 0},
    {"upload confirmed onto a remote file", D::Upload, "確認済 ", true, true, "300", "100",
     "2024/5/10 12:00:00", "", 0, 1, true, "↑上書き：u.txt → /pub", 0},
    {"upload resumes behind the smaller remote file", D::Upload, "レジューム ", true, true, "300",
     "100", "", "", 0, 1, true, "↑レジューム：u.txt → /pub", 100},
    {"upload resume onto an equal remote file skips", D::Upload, "レジューム ", true, true, "300",
     "300", "", "", 0, 1, false, "↑×サイズが小さい：", 0},
    {"upload resume, remote size unknown", D::Upload, "レジューム ", true, true, "300", "", "", "",
     0, 1, false, "↑×サイズ不明：u.txt", 0},
    {"upload resume, no remote file", D::Upload, "レジューム ", true, false, "300", "", "", "", 0,
     1, true, "↑：u.txt → /pub", 0},
    {"upload update, local newer past the limit", D::Upload, "更新 ", false, true, "300", "300",
     "2024/5/10 12:02:00", "2024/05/10 12:00", 0, 1, true, "↑新しい：u.txt → /pub", 0},
    {"upload update, within the limit", D::Upload, "更新 ", false, true, "300", "300",
     "2024/5/10 12:01:40", "2024/05/10 12:00", 0, 1, false, "↑×新しくない：u.txt", 0},
    {"upload update, the host's offset", D::Upload, "更新 ", false, true, "300", "300",
     "2024/5/10 12:02:00", "2024/05/10 13:00", 60, 1, true, "↑新しい：u.txt → /pub", 0},
    {"upload update compares dates only, not sizes", D::Upload, "更新 ", true, true, "300", "100",
     "2024/5/10 11:00:00", "2024/05/10 12:00", 0, 1, false, "↑×新しくない：u.txt", 0},
    {"upload update, remote date unknown", D::Upload, "更新 ", false, true, "300", "300",
     "2024/5/10 12:02:00", "", 0, 1, false, "↑×更新日時不明：u.txt", 0},
    {"upload update, no remote file", D::Upload, "更新 ", false, false, "300", "", "", "", 0, 1,
     true, "↑：u.txt → /pub", 0},
};

// Builds the facts from each row in turn. The name and target folder are fixed per direction, so
// every note names a.txt → /l or u.txt → /pub.
TEST(OverwriteRules, DecisionTable) {
  for (const TRuleCase& c : kCases) {
    TTransferFacts facts;
    facts.Direction = c.direction;
    facts.Binary = c.binary;
    facts.TargetExists = c.exists;
    facts.LocalSize = c.localSize;
    facts.RemoteSize = c.remoteSize;
    facts.LocalDate = c.localDate;
    facts.RemoteDate = c.remoteDate;
    facts.LocalName = c.direction == D::Download ? "a.txt" : "u.txt";
    facts.TargetDir = c.direction == D::Download ? "/l" : "/pub";
    // The offset and the limit reach DecideTransfer only through TDateRules, and the markers only
    // through their parsed form.
    const TTransferVerdict v = DecideTransfer(TDecisionMarkers::Of(c.markers), facts,
                                              TDateRules{c.timeDiff, c.updateLimit});
    EXPECT_EQ(v.Go, c.go) << c.what;
    EXPECT_EQ(v.Note, c.note) << c.what;
    EXPECT_EQ(v.ResumeOffset, c.offset) << c.what;
    // Resume must be set exactly when the note says レジューム. Rows skipped under the resume marker,
    // whose notes read "サイズが小さい" or "サイズ不明", therefore expect Resume false.
    EXPECT_EQ(v.Resume, std::string(c.note).find("レジューム") != std::string::npos) << c.what;
  }
}

// A marker counts only as the exact word followed by its blank. "更新日" is not 更新, "レジュームX" is not
// レジューム, and words such as テキスト or バイナリ set nothing.
TEST(OverwriteRules, MarkersAreWordsWithTheirBlank) {
  const TDecisionMarkers none = TDecisionMarkers::Of("テキスト 更新日 レジュームX");
  EXPECT_FALSE(none.Any());
  const TDecisionMarkers all = TDecisionMarkers::Of("バイナリ 確認済 更新 レジューム ");
  EXPECT_TRUE(all.Resume && all.Confirmed && all.Update);
}

// Only plain digits parse, and into 64 bits, as 5000000000 shows. A suffix, a sign, a leading
// blank, an empty text or 2147483647 all give -1.
TEST(OverwriteRules, SizeTexts) {
  EXPECT_EQ(SizeOfText("0"), 0);
  EXPECT_EQ(SizeOfText("5000000000"), 5000000000);
  for (const char* unknown : {"", "2147483647", "12k", "-3", " 4"})
    EXPECT_EQ(SizeOfText(unknown), -1) << unknown;
}

// ---- free names ----

TEST(OverwriteRules, FreeNameProposals) {
  // Each case gives a name, the set of names already taken, and the name expected back.
  struct {
    const char* name;
    std::set<std::string> taken;
    const char* proposed;
  } const cases[] = {
      {"report.txt", {}, "report0.txt"},
      {"report.txt", {"report0.txt"}, "report1.txt"},
      {"report.txt", {"report0.txt", "report1.txt", "report2.txt"}, "report3.txt"},
      {"archive.tar.gz", {}, "archive.tar0.gz"},  // split at the last "."
      {"README", {"README0"}, "README1"},         // no "."
      {".bashrc", {}, ".bashrc0"},                // a leading "." is no extension
      {"日本語.txt", {}, "日本語0.txt"},
      {"x.", {}, "x0."},
  };
  // The predicate reports a name as taken by looking it up in the set. The counter starts at 0 and
  // goes just before the last "." unless that dot leads the name; "archive.tar.gz" with nothing
  // taken gives "archive.tar0.gz".
  for (const auto& c : cases) {
    EXPECT_EQ(ProposeFreeName(c.name, [&c](const std::string& n) { return c.taken.count(n) != 0; }),
              c.proposed)
        << c.name;
  }
}

// Fills the first names from report.txt through report2.txt with a file, a directory and a link,
// so the proposal must pass over all three kinds.
TEST(OverwriteRules, FreeLocalNameSkipsEveryKindOfEntry) {
  TempDir dir;
  WriteBytes(dir.File("report.txt"), "x");
  WriteBytes(dir.File("report0.txt"), "x");
  // A directory under the candidate name counts as taken just like a file.
  std::filesystem::create_directory(dir.File("report1.txt"));
  // A link that points nowhere still holds its name.
  ASSERT_EQ(::symlink("/nonexistent/kx", dir.File("report2.txt").c_str()), 0);
  // report.txt, report0.txt, report1.txt and report2.txt are all held, so the first free counter
  // is 3.
  EXPECT_EQ(FreeLocalName(dir.Path(), "report.txt"), "report3.txt");
}

// The listing holds names in the server's code, and the proposal is built and compared in those
// same bytes without conversion.
TEST(OverwriteRules, FreeRemoteNameLooksAtTheListingInTheServersCode) {
  TremoteFileList listing;
  for (const char* name : {"report.txt", "report0.txt",
                           "\xc6\xfc"
                           "0.txt"}) {  // EUC "日0.txt"
    TremoteFileTexts texts;
    texts.Name = name;
    listing.emplace_back(texts);
  }
  // report0.txt is in the listing, so the counter moves on to 1.
  EXPECT_EQ(FreeRemoteName(listing, "report.txt"), "report1.txt");
  // The EUC name "\xc6\xfc" + "0.txt" is taken, so the proposal for "\xc6\xfc.txt" moves to
  // counter 1, again in EUC bytes.
  EXPECT_EQ(FreeRemoteName(listing, "\xc6\xfc.txt"),
            "\xc6\xfc"
            "1.txt");
  // A name missing from the listing still starts at 0, and with no "." the counter goes at the
  // end.
  EXPECT_EQ(FreeRemoteName(listing, "other"), "other0");
}

}  // namespace
}  // namespace kaminex::test
