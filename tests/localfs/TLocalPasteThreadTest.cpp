/*
 * Runs TLocalPasteThread copies and moves to their end on a PollEventLoop and checks the files
 * left on disk. Run builds a paste and installs optional seams. It answers every OnAsk question
 * with one fixed answer while recording the question's target path, then starts the paste and
 * pumps the loop until OnFinished hands back the report. The report's Pasted, Failures, Stopped
 * and Cancelled fields are compared with the trees afterwards. Seams let tests delete sources in
 * the middle of a paste or make writes fail. Tests that need a small tmpfs run only as root.
 */
#include "localfs/TLocalPasteThread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "localfs/LocalFsTestUtil.h"
#include "platform/PollEventLoop.h"
#include "support/TestFiles.h"

namespace kaminex {
namespace {

using test::Exists;
using test::IsLink;
using test::LinkTarget;
using test::ReadFile;
using test::TempDir;
using test::TreeNames;
using test::Varied;
using test::WriteFile;

const std::string kBadUtf8 = "\xff\xfe名.txt";

class Paste : public ::testing::Test {
 protected:
  // Runs one paste to its end; answers questions with answer.
  TPasteReport Run(const std::vector<std::string>& sources, const std::string& target, bool move,
                   TPasteAnswer answer = TPasteAnswer::Skip, TLocalPasteThread::TSeams seams = {}) {
    // A fresh paste is built for each call, while questions_ collects across calls until a test
    // clears it.
    auto paste = std::make_unique<TLocalPasteThread>(loop_, sources, target, move);
    paste->SetSeams(std::move(seams));
    TPasteReport report;
    bool finished = false;
    // reply is called at once, inside the OnAsk call, with the same answer for every question.
    paste->OnAsk = [&](const TPasteQuestion& q, std::function<void(TPasteAnswer)> reply) {
      questions_.push_back(q.Target);
      reply(answer);
    };
    paste->OnFinished = [&](const TPasteReport& r) {
      report = r;
      finished = true;
    };
    paste->Start();
    // The paste is destroyed when Run returns, after OnFinished has handed over the report.
    EXPECT_TRUE(test::RunLoopUntil(loop_, [&] { return finished; }));
    return report;
  }

  // src/資料: a tree with Japanese names, a link, a dangling link and a name of invalid bytes.
  std::string MakeTree(const std::string& in) {
    const std::string top = in + "/資料";
    ::mkdir(in.c_str(), 0755);
    ::mkdir(top.c_str(), 0755);
    ::mkdir((top + "/サブ").c_str(), 0750);
    WriteFile(top + "/報告書.txt", "日本語の本文\n");
    // 3 << 20 bytes, which is 3 MiB, of varied content.
    WriteFile(top + "/サブ/データ.bin", Varied(3 << 20));
    WriteFile(top + "/" + kBadUtf8, "bytes");
    ::symlink("報告書.txt", (top + "/リンク").c_str());
    ::symlink("../nowhere", (top + "/切れたリンク").c_str());
    ::symlink("..", (top + "/サブ/上へ").c_str());  // followed, it would be a loop
    return top;
  }

  void ExpectTreeCopy(const std::string& copy) {
    EXPECT_EQ(ReadFile(copy + "/報告書.txt"), "日本語の本文\n");
    EXPECT_EQ(ReadFile(copy + "/サブ/データ.bin"), Varied(3 << 20));
    EXPECT_EQ(ReadFile(copy + "/" + kBadUtf8), "bytes");
    // Links come out as links with their targets unchanged, including the dangling one and the one
    // to the parent.
    EXPECT_TRUE(IsLink(copy + "/リンク"));
    EXPECT_EQ(LinkTarget(copy + "/リンク"), "報告書.txt");
    EXPECT_EQ(LinkTarget(copy + "/切れたリンク"), "../nowhere");
    EXPECT_EQ(LinkTarget(copy + "/サブ/上へ"), "..");
    struct stat st;
    ASSERT_EQ(::stat((copy + "/サブ").c_str(), &st), 0);
    // Only the permission bits are compared, against the 0750 set on the source.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
  }

  static bool NoPartFiles(const std::string& folder) {
    // Any entry under folder whose name contains .kmxpart- makes this false.
    for (const std::string& name : TreeNames(folder))
      if (name.find(".kmxpart-") != std::string::npos) return false;
    return true;
  }

  PollEventLoop loop_;
  TempDir dir_;
  std::vector<std::string> questions_;
};

TEST_F(Paste, CopiesAndMovesTreesWithJapaneseNamesLinksAndInvalidBytes) {
  const std::string top = MakeTree(dir_.File("src"));
  const std::string dst = dir_.File("貼り付け先");
  ::mkdir(dst.c_str(), 0755);
  const std::vector<std::string> before = TreeNames(top);

  TPasteReport copied = Run({top}, dst, false);
  EXPECT_TRUE(copied.Failures.empty()) << copied.Failures[0].Message;
  // Pasted lists top-level names only, not the files inside them.
  EXPECT_EQ(copied.Pasted, std::vector<std::string>{"資料"});
  ExpectTreeCopy(dst + "/資料");
  EXPECT_EQ(TreeNames(top), before);  // a copy leaves its source
  EXPECT_TRUE(NoPartFiles(dst));

  const std::string dst2 = dir_.File("移動先");
  ::mkdir(dst2.c_str(), 0755);
  TPasteReport moved = Run({top}, dst2, true);
  EXPECT_TRUE(moved.Failures.empty());
  ExpectTreeCopy(dst2 + "/資料");
  // After a move, the source tree is gone.
  EXPECT_FALSE(Exists(top));
}

TEST_F(Paste, IntoItsOwnFolderACopyGetsACopyNameAndAMoveChangesNothing) {
  const std::string a = dir_.File("a.txt");
  const std::string d = dir_.File("d");
  WriteFile(a, "A");
  ::mkdir(d.c_str(), 0755);
  WriteFile(d + "/in", "I");

  // A file copied into its own folder keeps its stem, gets the copy suffix, then its extension; a
  // folder gets the suffix with no extension.
  EXPECT_EQ(Run({a, d}, dir_.Path(), false).Pasted,
            (std::vector<std::string>{"a - コピー.txt", "d - コピー"}));
  // Because the first copy's name is taken, the next copy gets the numbered form (2).
  EXPECT_EQ(Run({a}, dir_.Path(), false).Pasted, std::vector<std::string>{"a - コピー (2).txt"});
  EXPECT_EQ(ReadFile(dir_.File("a - コピー (2).txt")), "A");
  EXPECT_EQ(ReadFile(dir_.File("d - コピー/in")), "I");

  const std::vector<std::string> before = TreeNames(dir_.Path());
  const TPasteReport moved = Run({a, d}, dir_.Path(), true);
  EXPECT_TRUE(moved.Failures.empty());
  // Moving into the same folder leaves every name as it was and asks no question.
  EXPECT_EQ(TreeNames(dir_.Path()), before);
  EXPECT_TRUE(questions_.empty());
}

TEST_F(Paste, ExistingNamesFollowTheAnswerAndNeverLoseTheOldFile) {
  struct Case {
    TPasteAnswer answer;
    bool move;
    const char* expected;  // what dst/f holds afterwards
    bool secondPasted;     // g, after f, is pasted
  };
  // Only dst/f clashes; whether g exists shows whether the paste went on after the answer.
  const Case cases[] = {
      {TPasteAnswer::Overwrite, false, "new", true},
      {TPasteAnswer::Skip, false, "old", true},
      {TPasteAnswer::Cancel, false, "old", false},
      {TPasteAnswer::OverwriteAll, true, "new", true},
      {TPasteAnswer::SkipAll, true, "old", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string src = dir.File("src"), dst = dir.File("dst");
    ::mkdir(src.c_str(), 0755);
    ::mkdir(dst.c_str(), 0755);
    WriteFile(src + "/f", "new");
    WriteFile(src + "/g", "g");
    WriteFile(dst + "/f", "old");
    questions_.clear();
    const TPasteReport r = Run({src + "/f", src + "/g"}, dst, c.move, c.answer);
    SCOPED_TRACE(int(c.answer));
    // Exactly one question is asked, for dst/f, whatever the answer.
    EXPECT_EQ(questions_, std::vector<std::string>{dst + "/f"});
    EXPECT_EQ(ReadFile(dst + "/f"), c.expected);
    EXPECT_EQ(Exists(dst + "/g"), c.secondPasted);
    EXPECT_EQ(r.Cancelled, c.answer == TPasteAnswer::Cancel);
    // A moved file leaves its source only when it went to the target.
    if (c.move) {
      // Under a move, f stays in src only when the old dst/f was kept.
      EXPECT_EQ(Exists(src + "/f"), std::string(c.expected) == "old");
    }
    EXPECT_TRUE(NoPartFiles(dst));
  }
}

TEST_F(Paste, AFolderOntoAFileOrAFileOntoAFolderIsRefusedAndBothStay) {
  const std::string src = dir_.File("src"), dst = dir_.File("dst");
  ::mkdir(src.c_str(), 0755);
  ::mkdir(dst.c_str(), 0755);
  ::mkdir((src + "/x").c_str(), 0755);
  WriteFile(src + "/x/in", "in");
  WriteFile(src + "/y", "file y");
  WriteFile(dst + "/x", "file x");
  ::mkdir((dst + "/y").c_str(), 0755);
  WriteFile(dst + "/y/keep", "keep");

  const TPasteReport r = Run({src + "/x", src + "/y"}, dst, true);
  // Both clashes fail, neither is pasted, and the move takes nothing from the source.
  ASSERT_EQ(r.Failures.size(), 2u);
  EXPECT_TRUE(r.Pasted.empty());
  EXPECT_EQ(ReadFile(dst + "/x"), "file x");
  EXPECT_EQ(ReadFile(dst + "/y/keep"), "keep");
  EXPECT_EQ(ReadFile(src + "/x/in"), "in");
  EXPECT_EQ(ReadFile(src + "/y"), "file y");
}

TEST_F(Paste, AFolderIntoItselfIsRefused) {
  const std::string d = dir_.File("d");
  ::mkdir(d.c_str(), 0755);
  ::mkdir((d + "/sub").c_str(), 0755);
  for (bool move : {false, true}) {
    // d into its own subfolder fails once for a copy and once for a move, and adds nothing.
    const TPasteReport r = Run({d}, d + "/sub", move);
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_EQ(TreeNames(d), std::vector<std::string>{"sub"});
  }
}

TEST_F(Paste, ASourceThatVanishesMidPasteIsReportedAndTheRestIsPasted) {
  const std::string src = dir_.File("src"), dst = dir_.File("dst");
  ::mkdir(src.c_str(), 0755);
  ::mkdir(dst.c_str(), 0755);
  for (const char* name : {"1", "2", "3"})
    WriteFile(src + "/" + name, name);
  ::mkdir((src + "/tree").c_str(), 0755);
  WriteFile(src + "/tree/a", "a");
  WriteFile(src + "/tree/b", "b");
  TLocalPasteThread::TSeams seams;
  // Each time the first file of a pair is handled, the second goes.
  seams.BeforeItem = [&](const std::string& source) {
    if (source == src + "/1") ::unlink((src + "/2").c_str());
    // tree/b goes while tree is being pasted, so this failure happens inside a folder.
    if (source == src + "/tree/a") ::unlink((src + "/tree/b").c_str());
  };
  const TPasteReport r =
      Run({src + "/1", src + "/2", src + "/3", src + "/tree"}, dst, false, {}, seams);
  ASSERT_EQ(r.Failures.size(), 2u);
  EXPECT_EQ(r.Failures[0].Path, src + "/2");
  EXPECT_EQ(r.Failures[0].Error, ENOENT);
  EXPECT_EQ(r.Failures[1].Path, src + "/tree/b");
  // tree counts as pasted although one of its files was missing; a missing source is a failure,
  // not a stop.
  EXPECT_EQ(r.Pasted, (std::vector<std::string>{"1", "3", "tree"}));
  EXPECT_EQ(TreeNames(dst), (std::vector<std::string>{"1", "3", "tree", "tree/a"}));
  EXPECT_FALSE(r.Stopped);
}

TEST_F(Paste, AWriteFailureStopsThePasteAndLeavesNothingUnderTheFinalNames) {
  const std::string src = dir_.File("src"), dst = dir_.File("dst");
  ::mkdir(src.c_str(), 0755);
  ::mkdir(dst.c_str(), 0755);
  WriteFile(src + "/small", "small");
  ::mkdir((src + "/tree").c_str(), 0755);
  WriteFile(src + "/tree/a", "a");
  WriteFile(src + "/tree/big", Varied(5 << 20));
  WriteFile(src + "/z", "z");
  WriteFile(dst + "/tree-other", "keep");
  std::int64_t written = 0;
  TLocalPasteThread::TSeams seams;
  // The disk fills up in the middle of the big file.
  seams.Write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    // Writes pass through until their total would exceed 3 << 20 bytes, then fail with ENOSPC.
    // small and tree/a fit, and tree/big, at 5 MiB, fails partway through.
    if (written + std::int64_t(size) > (3 << 20)) {
      errno = ENOSPC;
      return -1;
    }
    written += std::int64_t(size);
    return ::write(fd, data, size);
  };
  const TPasteReport r = Run({src + "/small", src + "/tree", src + "/z"}, dst, false, {}, seams);
  EXPECT_TRUE(r.Stopped);
  ASSERT_EQ(r.Failures.size(), 1u);
  EXPECT_EQ(r.Failures[0].Error, ENOSPC);
  // The failure stops the paste: z is not tried, and only small is reported.
  EXPECT_EQ(r.Pasted, std::vector<std::string>{"small"});
  // The folder being built went with its files; z was not started.
  EXPECT_EQ(TreeNames(dst), (std::vector<std::string>{"small", "tree-other"}));
  // The source of the failed file is untouched.
  EXPECT_EQ(ReadFile(src + "/tree/big"), Varied(5 << 20));
}

TEST_F(Paste, AFullDiskAndAReadOnlyTargetOfARealFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // A 256 KiB tmpfs holds fits and after, but not huge at 1 MiB.
  test::SmallTmpfs small(dir_.File("small"), "size=256k");
  if (!small.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string src = dir_.File("src");
  ::mkdir(src.c_str(), 0755);
  WriteFile(src + "/fits", "fits");
  WriteFile(src + "/huge", Varied(1 << 20));
  WriteFile(src + "/after", "after");

  // A move onto another file system copies; the source that did not fit stays.
  const TPasteReport full = Run({src + "/fits", src + "/huge", src + "/after"}, small.Path(), true);
  EXPECT_TRUE(full.Stopped);
  ASSERT_EQ(full.Failures.size(), 1u);
  EXPECT_EQ(full.Failures[0].Error, ENOSPC);
  EXPECT_EQ(TreeNames(small.Path()), std::vector<std::string>{"fits"});
  // fits was moved across file systems, so its source is gone.
  EXPECT_FALSE(Exists(src + "/fits"));
  EXPECT_EQ(ReadFile(src + "/huge"), Varied(1 << 20));
  // after comes behind the failure, so it was never tried and stays.
  EXPECT_EQ(ReadFile(src + "/after"), "after");

  ASSERT_TRUE(small.MakeReadOnly());
  const TPasteReport ro = Run({src + "/after"}, small.Path(), true);
  EXPECT_TRUE(ro.Stopped);
  ASSERT_EQ(ro.Failures.size(), 1u);
  // A read-only target stops the paste with EROFS, and the source stays.
  EXPECT_EQ(ro.Failures[0].Error, EROFS);
  EXPECT_EQ(ReadFile(src + "/after"), "after");
}

TEST_F(Paste, AMoveAcrossFileSystemsTakesTheSourceOnlyAfterAFullCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::SmallTmpfs other(dir_.File("other"), "size=16m");
  if (!other.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string top = MakeTree(dir_.File("src"));
  const TPasteReport r = Run({top}, other.Path(), true);
  EXPECT_TRUE(r.Failures.empty());
  ExpectTreeCopy(other.Path() + "/資料");
  // The tree arrives whole, links and modes included, and the source is gone.
  EXPECT_FALSE(Exists(top));
}

TEST_F(Paste, DestroyingWhileAQuestionWaitsEndsTheWorker) {
  const std::string src = dir_.File("f"), dst = dir_.File("dst");
  ::mkdir(dst.c_str(), 0755);
  WriteFile(src, "new");
  WriteFile(dst + "/f", "old");
  auto paste = std::make_unique<TLocalPasteThread>(loop_, std::vector<std::string>{src}, dst, true);
  bool asked = false;
  // OnAsk never calls reply, so the worker waits on its question.
  paste->OnAsk = [&](const TPasteQuestion&, std::function<void(TPasteAnswer)>) { asked = true; };
  // Any OnFinished call after the paste was destroyed fails the test.
  paste->OnFinished = [](const TPasteReport&) { FAIL() << "told after its end"; };
  paste->Start();
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return asked; }));
  paste.reset();  // joins: the worker gives up the waiting question
  // Runs anything the worker may still have posted, so a late OnFinished would be caught.
  loop_.ProcessPending(0);
  EXPECT_EQ(ReadFile(dst + "/f"), "old");
  // Neither file changed, so the unanswered clash wrote nothing.
  EXPECT_EQ(ReadFile(src), "new");
}

}  // namespace
}  // namespace kaminex
