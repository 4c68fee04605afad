/*
 * Tests TLocalFile's share modes, large offsets and error reporting on a real file. Each test gets
 * a fresh temporary directory holding "file" with the eight bytes "contents", which Contents reads
 * back whole. A share mode is a 16-bit value named by the constants below, and access is Read,
 * Write or ReadWrite. An open refused for sharing yields an empty result and sets err to
 * kShareViolation. Pairs of opens are checked within one process and across a fork, and every lock
 * must end when its holder closes or exits.
 */
#include "platform/LocalFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kaminex {
namespace {

constexpr std::uint16_t kCompat = 0x00, kExclusive = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30,
                        kDenyNone = 0x40;
// The short aliases keep each row of the case table on one line.
constexpr auto R = TFileAccess::Read;
constexpr auto W = TFileAccess::Write;
constexpr auto RW = TFileAccess::ReadWrite;

class LocalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-lf-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/file";
    // The eight starting bytes let tests see whether an open kept the file or truncated it.
    std::ofstream(path_, std::ios::binary) << "contents";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::string path_;
};

// The second open is admitted only when neither open's share mode denies what the other does.
TEST_F(LocalFileTest, ShareModesDecideWhetherASecondOpenIsAdmitted) {
  const struct {
    TFileAccess firstAccess;
    std::uint16_t firstShare;
    TFileAccess secondAccess;
    std::uint16_t secondShare;
    bool admitted;
  } cases[] = {
      {R, kExclusive, R, kDenyNone, false},
      {W, kExclusive, R, kDenyNone, false},  // locks held through a write-only descriptor
      {R, kDenyNone, R, kExclusive, false},  // exclusive sees an earlier reader
      {R, kDenyWrite, R, kDenyWrite, true},  // readers share
      {R, kDenyWrite, W, kDenyNone, false},
      {R, kDenyWrite, RW, kCompat, false},
      {W, kDenyWrite, R, kDenyNone, true},
      {W, kDenyWrite, R, kDenyWrite, false},  // would deny the writer already there
      {W, kDenyRead, R, kDenyNone, false},
      {W, kDenyRead, W, kDenyNone, true},
      {W, kDenyNone, R, kDenyWrite, false},
      {RW, kDenyNone, RW, kDenyNone, true},
      {R, kCompat, W, kCompat, true},
      {R, 0x50, R, kDenyNone, false},  // unknown flags count as exclusive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first share " << c.firstShare << ", second share "
                                      << c.secondShare << ", case " << (&c - cases));
    int err = 0;
    auto first = TLocalFile::Open(path_, c.firstAccess, c.firstShare, err);
    ASSERT_TRUE(first) << err;
    // err is reused here: after a refusal it must hold kShareViolation and not some other error.
    auto second = TLocalFile::Open(path_, c.secondAccess, c.secondShare, err);
    EXPECT_EQ(static_cast<bool>(second), c.admitted);
    if (!c.admitted) {
      EXPECT_EQ(err, kShareViolation);
    }
    // Both opens are closed before the reopen below, so nothing holds the file when it runs.
    second.reset();
    first.reset();
    // Closing releases everything: the same second open is now admitted.
    EXPECT_TRUE(TLocalFile::Open(path_, c.secondAccess, c.secondShare, err)) << err;
  }
}

TEST_F(LocalFileTest, CreateOverAFileHeldByAnotherOpenLeavesItsDataAlone) {
  int err = 0;
  auto holder = TLocalFile::Open(path_, R, kDenyWrite, err);
  ASSERT_TRUE(holder);
  // Neither Create is admitted while the kDenyWrite reader is open, and neither may truncate, so
  // the eight bytes stay.
  EXPECT_FALSE(TLocalFile::Create(path_, kExclusive, err));
  EXPECT_EQ(err, kShareViolation);
  EXPECT_FALSE(TLocalFile::Create(path_, kDenyNone, err));
  EXPECT_EQ(Contents(), "contents");
  holder.reset();

  // Once the holder is gone, Create succeeds and truncates the existing file to zero bytes.
  auto created = TLocalFile::Create(path_, kExclusive, err);
  ASSERT_TRUE(created) << err;
  EXPECT_EQ(created->Size(), 0);
  EXPECT_EQ(Contents(), "");
}

// Two processes: a child holds the file with a share mode while the parent tries its opens.
TEST_F(LocalFileTest, ShareModesHoldBetweenProcesses) {
  for (const std::uint16_t childShare : {kExclusive, kDenyWrite}) {
    SCOPED_TRACE(childShare);
    // ready carries '1' once the child holds the file; the child's read on release returns only
    // when the parent closes its write end.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit instead of returning, so it never goes back into the test
    // framework, runs further tests or removes the directory.
    if (child == 0) {
      ::close(release[1]);  // so that the parent's close is seen as the end
      int err = 0;
      auto held = TLocalFile::Open(path_, R, childShare, err);
      const char ok = held ? '1' : '0';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    char ok = 0;
    // The read blocks until the child has tried its open.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    int err = 0;
    // A writer is refused under both child modes, since each denies writing.
    EXPECT_FALSE(TLocalFile::Open(path_, W, kDenyNone, err));
    EXPECT_EQ(err, kShareViolation);
    // A second kDenyWrite reader is admitted only when the child allows reading, which kDenyWrite
    // does and kExclusive does not.
    EXPECT_EQ(static_cast<bool>(TLocalFile::Open(path_, R, kDenyWrite, err)),
              childShare == kDenyWrite);
    ::close(release[1]);
    int status = 0;
    // Waiting makes sure the child has exited, so the next open tests that its lock went with it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The lock went with the process.
    EXPECT_TRUE(TLocalFile::Open(path_, W, kExclusive, err)) << err;
    // release[1] was closed above; the other three ends are closed here so descriptors do not pile
    // up across iterations.
    for (int fd : {ready[0], ready[1], release[0]})
      ::close(fd);
  }
}

TEST_F(LocalFileTest, SeeksAndWritesPastFourGibibytesOnASparseFile) {
  // 5 GiB plus 3 is 5368709123, beyond any 32-bit offset, so Seek, Size and Write must carry
  // 64-bit values.
  const std::int64_t far = (5LL << 30) + 3;
  int err = 0;
  {
    auto file = TLocalFile::Create(path_, kExclusive, err);
    ASSERT_TRUE(file) << err;
    // Seeking past the end and then writing leaves a hole, and Size becomes far + 3, which is
    // 5368709126.
    ASSERT_EQ(file->Seek(far, SEEK_SET), far);
    ASSERT_EQ(file->Write("xyz", 3), 3);
    EXPECT_EQ(file->Size(), far + 3);
    EXPECT_TRUE(file->Flush());
  }
  auto file = TLocalFile::Open(path_, R, kDenyWrite, err);
  ASSERT_TRUE(file) << err;
  EXPECT_EQ(file->Size(), far + 3);
  // Seeking -3 from the end lands on far, where "xyz" begins.
  EXPECT_EQ(file->Seek(-3, SEEK_END), far);
  char buf[8] = {};
  EXPECT_EQ(file->Read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "xyz");
  // At the end of the file Read returns 0, not -1.
  EXPECT_EQ(file->Read(buf, sizeof buf), 0);
  // A negative absolute offset fails with -1, and LastError then gives EINVAL.
  EXPECT_EQ(file->Seek(-1, SEEK_SET), -1);
  EXPECT_EQ(file->LastError(), EINVAL);
}

TEST_F(LocalFileTest, ResumedWriteKeepsTheHeadAndAppendsAtTheOffset) {
  int err = 0;
  auto file = TLocalFile::Open(path_, W, kDenyWrite, err);
  ASSERT_TRUE(file) << err;
  // A write-access open keeps the file: "cont" stays, and six bytes at offset 4 replace "ents" and
  // extend the file to ten bytes.
  ASSERT_EQ(file->Seek(4, SEEK_SET), 4);
  ASSERT_EQ(file->Write("ENTS++", 6), 6);
  file.reset();
  EXPECT_EQ(Contents(), "contENTS++");
}

TEST_F(LocalFileTest, FailuresCarryTheirErrorNumber) {
  int err = 0;
  // /dev/full admits the open but fails every write with ENOSPC, showing that Write returns -1 and
  // keeps errno for LastError.
  auto full = TLocalFile::Open("/dev/full", W, kDenyNone, err);
  ASSERT_TRUE(full) << err;
  EXPECT_EQ(full->Write("x", 1), -1);
  EXPECT_EQ(full->LastError(), ENOSPC);

  EXPECT_FALSE(TLocalFile::Open(dir_ + "/missing", R, kDenyNone, err));
  EXPECT_EQ(err, ENOENT);
  // Opening a directory fails with EISDIR instead of yielding an object.
  EXPECT_FALSE(TLocalFile::Open(dir_, R, kDenyNone, err));
  EXPECT_EQ(err, EISDIR);
  EXPECT_FALSE(TLocalFile::Create(dir_ + "/missing/x", kDenyNone, err));
  EXPECT_EQ(err, ENOENT);

  // A pipe with nobody at the other end would block a plain open or read for ever.
  const std::string fifo = dir_ + "/fifo";
  // Open must report EINVAL for the fifo, while Create need only fail with some error.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(TLocalFile::Open(fifo, R, kDenyNone, err));
  EXPECT_EQ(err, EINVAL);
  EXPECT_FALSE(TLocalFile::Create(fifo, kDenyNone, err));
  EXPECT_NE(err, 0);
}

}  // namespace
}  // namespace kaminex
