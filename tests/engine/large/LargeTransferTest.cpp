// Large transfers against the real servers: 100 MB files both ways, and a sparse 3 GiB file
// whose marked blocks sit on both sides of the 2 GiB line, downloaded, resumed near its end
// and uploaded again. Byte identity is checked by hash.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "engine/LiveFixture.h"

namespace kaminex::test {
namespace {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

class LargeTransfer : public LiveFixture {
 protected:
  void Start(const std::string& server, bool passive) {
    if (!UseServer(server)) GTEST_SKIP() << skipWhy;
    // Local files in memory when there is room: the slow local disk is not what is measured.
    std::error_code ec;
    if (std::filesystem::space("/dev/shm", ec).available > 8 * kGiB && !ec) {
      std::filesystem::remove_all(local);
      local = std::filesystem::path("/dev/shm") / remoteDir;
      std::filesystem::create_directories(local);
    }
    ftp.SetPassive(passive);
    LockServer();
    ftp.Timeout = 60;
    ftp.OnDisplay = [this](TCustomFtpCli*, std::string& msg) { lines.push_back(msg); };
    ftp.OnProgress = [this](TCustomFtpCli*, std::int64_t count, bool&) { lastProgress = count; };
    ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
    ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
  }
  void RoundTrip100MB() {
    WriteFile(Local("100m"), Varied(100 * 1000 * 1000, 11));
    const std::uint64_t hash = HashFile(Local("100m"));
    ASSERT_TRUE(Upload(Local("100m"), "100m")) << ftp.ErrorMessage();
    EXPECT_EQ(HashFile(Remote("100m")), hash);
    ASSERT_TRUE(Download("100m", Local("100m.back"))) << ftp.ErrorMessage();
    EXPECT_EQ(HashFile(Local("100m.back")), hash);
    EXPECT_EQ(lastProgress, 100 * 1000 * 1000);
  }
  bool Shown(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::vector<std::string> lines;
  std::int64_t lastProgress = 0;
};

TEST_F(LargeTransfer, Large100MBVsftpdPassive) {
  Start("vsftpd", true);
  RoundTrip100MB();
}

TEST_F(LargeTransfer, Large100MBVsftpdActive) {
  Start("vsftpd", false);
  RoundTrip100MB();
}

TEST_F(LargeTransfer, Large100MBPyftpdPassive) {
  Start("pyftpd", true);
  RoundTrip100MB();
}

TEST_F(LargeTransfer, Large100MBPyftpdActive) {
  Start("pyftpd", false);
  RoundTrip100MB();
}

TEST_F(LargeTransfer, Large3GiBSparseDownloadResumeAndUpload) {
  Start("vsftpd", true);
  const std::int64_t size = 3 * kGiB;
  {
    // Holes everywhere but a few marked blocks, two of them past 2 GiB.
    int fd = ::open(Remote("3g").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    const std::int64_t marks[] = {0, 2 * kGiB - 2048, 2 * kGiB + 12345, size - 4096};
    unsigned seed = 1;
    for (std::int64_t at : marks) {
      std::string block = Varied(4096, seed++);
      ASSERT_EQ(::pwrite(fd, block.data(), block.size(), at), 4096);
    }
    ::close(fd);
    harness.GiveToVsftpdUser(Remote("3g"));
  }
  const std::uint64_t hash = HashFile(Remote("3g"));

  ASSERT_TRUE(Download("3g", Local("3g"))) << ftp.ErrorMessage();
  EXPECT_EQ(ftp.ByteCount(), size);
  EXPECT_EQ(lastProgress, size);
  EXPECT_EQ(HashFile(Local("3g")), hash);

  // Cut into the last marked block and resume: REST must name the 64-bit position.
  const std::int64_t cut = size - 3000;
  ASSERT_EQ(::truncate(Local("3g").c_str(), cut), 0);
  ASSERT_TRUE(Download("3g", Local("3g"), true)) << ftp.ErrorMessage();
  EXPECT_TRUE(Shown("> REST " + std::to_string(cut)));
  EXPECT_EQ(ftp.ByteCount(), 3000);
  EXPECT_EQ(lastProgress, size);
  EXPECT_EQ(HashFile(Local("3g")), hash);

  ASSERT_TRUE(Upload(Local("3g"), "3g.up")) << ftp.ErrorMessage();
  EXPECT_EQ(HashFile(Remote("3g.up")), hash);
}

}  // namespace
}  // namespace kaminex::test
