// Writing a file back to the disk while it is written: which ranges are started and waited
// for, and what that leaves in the page cache of a real file.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/LocalFile.h"
#include "platform/TWriteBehind.h"
#include "support/PageState.h"

namespace kaminex {
namespace {

constexpr std::int64_t MiB = 1 << 20;

struct Write {
  std::int64_t offset, length;
};
using Range = TWriteBehind::Range;
struct Issued {
  std::size_t afterWrite;  // index of the write after which the step comes
  Range start, wait;
};

struct BookkeepingCase {
  const char* name;
  std::vector<Write> writes;  // with a window of 4 MiB
  std::vector<Issued> steps;  // every write not listed here issues nothing
};

class Bookkeeping : public ::testing::TestWithParam<BookkeepingCase> {};

TEST_P(Bookkeeping, StartsEachWindowOnceAndWaitsForTheOneTwoBefore) {
  const BookkeepingCase& c = GetParam();
  TWriteBehind behind(4 * MiB);
  std::vector<Issued> got;
  for (std::size_t i = 0; i < c.writes.size(); ++i) {
    const TWriteBehind::Step step = behind.Wrote(c.writes[i].offset, c.writes[i].length);
    if (step.start.length != 0 || step.wait.length != 0) got.push_back({i, step.start, step.wait});
  }
  ASSERT_EQ(got.size(), c.steps.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].afterWrite, c.steps[i].afterWrite);
    EXPECT_EQ(got[i].start.offset, c.steps[i].start.offset);
    EXPECT_EQ(got[i].start.length, c.steps[i].start.length);
    EXPECT_EQ(got[i].wait.offset, c.steps[i].wait.offset);
    EXPECT_EQ(got[i].wait.length, c.steps[i].wait.length);
  }
}

std::vector<Write> InOrder(std::int64_t from, std::int64_t piece, int count) {
  std::vector<Write> writes;
  for (int i = 0; i < count; ++i)
    writes.push_back({from + i * piece, piece});
  return writes;
}

std::vector<Write> Joined(std::vector<Write> a, const std::vector<Write>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bookkeeping,
    ::testing::Values(
        // Nothing until a whole window is written; the tail is left to the final sync.
        BookkeepingCase{"ShortOfAWindow", InOrder(0, MiB, 3), {}},
        BookkeepingCase{"WholeWindows",
                        InOrder(0, MiB, 17),
                        {{3, {0, 4 * MiB}, {}},
                         {7, {4 * MiB, 4 * MiB}, {}},
                         {11, {8 * MiB, 4 * MiB}, {0, 4 * MiB}},
                         {15, {12 * MiB, 4 * MiB}, {4 * MiB, 4 * MiB}}}},
        // Pieces that do not add up to the window: a range ends where the write did.
        BookkeepingCase{"UnevenPieces",
                        InOrder(0, 3 * MiB, 6),
                        {{1, {0, 6 * MiB}, {}},
                         {3, {6 * MiB, 6 * MiB}, {}},
                         {5, {12 * MiB, 6 * MiB}, {0, 6 * MiB}}}},
        BookkeepingCase{"OneWriteOfSeveralWindows",
                        {{0, 10 * MiB}, {10 * MiB, 10 * MiB}, {20 * MiB, 10 * MiB}},
                        {{0, {0, 10 * MiB}, {}},
                         {1, {10 * MiB, 10 * MiB}, {}},
                         {2, {20 * MiB, 10 * MiB}, {0, 10 * MiB}}}},
        // A write elsewhere (after a seek) counts from there; nothing from before the jump is
        // waited for, nor started again.
        BookkeepingCase{"JumpAhead",
                        Joined(InOrder(0, 2 * MiB, 4), InOrder(100 * MiB, 2 * MiB, 6)),
                        {{1, {0, 4 * MiB}, {}},
                         {3, {4 * MiB, 4 * MiB}, {}},
                         {5, {100 * MiB, 4 * MiB}, {}},
                         {7, {104 * MiB, 4 * MiB}, {}},
                         {9, {108 * MiB, 4 * MiB}, {100 * MiB, 4 * MiB}}}},
        BookkeepingCase{
            "JumpBack",
            Joined(InOrder(0, 2 * MiB, 5), InOrder(MiB, 2 * MiB, 2)),
            {{1, {0, 4 * MiB}, {}}, {3, {4 * MiB, 4 * MiB}, {}}, {6, {MiB, 4 * MiB}, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- on a real file ----

class WriteBehindFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Beside the build rather than in /tmp, which may be a tmpfs with nothing to write back.
    std::string pattern = (std::filesystem::current_path() / "kx-wb-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

// 64 MiB in windows of 8: when the last window is started, every one but the last two has been
// waited for, so at least the first 40 MiB are on the disk before any sync.
TEST_F(WriteBehindFile, EarlierWindowsReachTheDiskWhileWriting) {
  const std::int64_t size = 64 * MiB, settled = 40 * MiB;
  int err = 0;
  auto plain = TLocalFile::Create(dir_ + "/plain", 0x40, err);
  ASSERT_NE(plain, nullptr);
  auto behind = TLocalFile::Create(dir_ + "/behind", 0x40, err);
  ASSERT_NE(behind, nullptr);
  behind->StartWriteBehind();
  const std::string piece(MiB, 'x');
  for (std::int64_t at = 0; at < size; at += MiB) {
    ASSERT_EQ(plain->Write(piece.data(), piece.size()), MiB);
    ASSERT_EQ(behind->Write(piece.data(), piece.size()), MiB) << behind->LastError();
  }
  // Without write-behind the data waits in the cache (unless the kernel is already writing
  // back everything, or the pages cannot be seen): then there is nothing to compare with.
  const std::int64_t plainUnwritten = test::UnwrittenBytes(dir_ + "/plain", 0, settled);
  if (plainUnwritten <= 0) GTEST_SKIP() << "dirty pages cannot be told apart here";
  EXPECT_EQ(test::UnwrittenBytes(dir_ + "/behind", 0, settled), 0);
  EXPECT_TRUE(behind->Flush());
  EXPECT_TRUE(plain->Flush());
}

// A device cannot be written back by range: the writes go on as without it.
TEST_F(WriteBehindFile, WhereItCannotBeDoneTheWritesGoOn) {
  int err = 0;
  auto file = TLocalFile::Create("/dev/null", 0x40, err);
  ASSERT_NE(file, nullptr) << err;
  file->StartWriteBehind();
  // A device keeps no position, so each write must fill a window by itself.
  const std::string piece(TWriteBehind::kDefaultWindow, 'x');
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(file->Write(piece.data(), piece.size()), static_cast<std::int64_t>(piece.size()))
        << file->LastError();
  EXPECT_TRUE(file->Flush());
}

}  // namespace
}  // namespace kaminex
