// The servers-file reader as a C++ test uses it: parsing, skipping, and the live servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/ServerHarness.h"

namespace kaminex {
namespace {

namespace fs = std::filesystem;

fs::path TempFile(const std::string& name, const std::string& text) {
  fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::ofstream(path) << text;
  return path;
}

TEST(ServerHarnessReader, ReadsFlatPairsWithEscapes) {
  fs::path path = TempFile("kx-servers",
                           "{\n  \"vsftpd_port\": \"2121\",\n"
                           "  \"vsftpd_root\": \"/tmp/a \\\"b\\\"\\\\c\",\n"
                           "  \"vsftpd_user\": \"\"\n}\n");
  ServerHarness servers;
  ASSERT_TRUE(servers.Load(path.string()));
  EXPECT_EQ(servers.Port("vsftpd_port"), 2121);
  EXPECT_EQ(servers.Get("vsftpd_root"), "/tmp/a \"b\"\\c");
  EXPECT_TRUE(servers.Has("vsftpd_user"));
  EXPECT_EQ(servers.Port("socks_port"), 0);
  EXPECT_EQ(servers.Missing({"vsftpd_port", "vsftpd_user"}), "");
  EXPECT_NE(servers.Missing({"vsftpd_port", "socks_port"}).find("socks_port"), std::string::npos);
  fs::remove(path);
}

TEST(ServerHarnessReader, AbsentFileIsReportedNotFatal) {
  ServerHarness servers;
  EXPECT_FALSE(servers.Load("/nonexistent/servers.json"));
  EXPECT_NE(servers.Missing({"vsftpd_port"}).find("no servers file"), std::string::npos);
}

// A minimal FTP control connection: enough to log in and send commands without data.
class Control {
 public:
  explicit Control(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Control() { ::close(fd_); }

  bool connected() const { return connected_; }

  // The final reply line's code (multi-line replies end with "NNN ").
  int Reply() {
    for (;;) {
      size_t end = buffer_.find("\r\n");
      if (end == std::string::npos) {
        char chunk[512];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return -1;
        buffer_.append(chunk, static_cast<size_t>(got));
        continue;
      }
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      if (line.size() >= 4 && line[3] == ' ') return std::atoi(line.substr(0, 3).c_str());
    }
  }

  int Command(const std::string& line) {
    std::string out = line + "\r\n";
    if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
      return -1;
    return Reply();
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

TEST(ServerHarnessLive, EachFtpServerAcceptsItsUser) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port");
  for (std::string name : {"vsftpd", "pyftpd", "proftpd", "pureftpd"}) {
    SCOPED_TRACE(name);
    if (!servers.Has(name + "_port"))
      continue;  // all but pyftpd need root; the file says which servers this run has
    Control control(servers.Port(name + "_port"));
    ASSERT_TRUE(control.connected());
    EXPECT_EQ(control.Reply(), 220);
    EXPECT_EQ(control.Command("USER " + servers.Get(name + "_user")), 331);
    EXPECT_EQ(control.Command("PASS " + servers.Get(name + "_password")), 230);
    EXPECT_EQ(control.Command("PWD"), 257);
  }
}

// Fixtures a test writes into vsftpd's root as root are the server user's only after
// GiveToVsftpdUser; before, vsftpd may not delete a file in such a folder.
TEST(ServerHarnessLive, GivenFixturesCanBeDeletedByVsftpd) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_uid");
  std::string folder = "given-" + std::to_string(::getpid());
  fs::path local = fs::path(servers.Get("vsftpd_root")) / folder;
  fs::create_directory(local);
  std::ofstream(local / "file.txt") << "fixture";

  Control control(servers.Port("vsftpd_port"));
  ASSERT_EQ(control.Reply(), 220);
  ASSERT_EQ(control.Command("USER " + servers.Get("vsftpd_user")), 331);
  ASSERT_EQ(control.Command("PASS " + servers.Get("vsftpd_password")), 230);
  EXPECT_EQ(control.Command("DELE /" + folder + "/file.txt"), 550);
  ASSERT_TRUE(servers.GiveToVsftpdUser(local));
  EXPECT_EQ(control.Command("DELE /" + folder + "/file.txt"), 250);
  EXPECT_EQ(control.Command("RMD /" + folder), 250);
  EXPECT_FALSE(fs::exists(local));
  fs::remove_all(local);
}

// ProFTPD and Pure-FTPd get fixtures written as root without any help: the default ACL of
// their roots gives their users the rights an owner has.
TEST(ServerHarnessLive, FixturesCanBeDeletedByProftpdAndPureFtpd) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "proftpd_port", "pureftpd_port");
  for (std::string name : {"proftpd", "pureftpd"}) {
    SCOPED_TRACE(name);
    std::string folder = "placed-" + std::to_string(::getpid());
    fs::path local = fs::path(servers.Get(name + "_root")) / folder;
    fs::create_directories(local / "sub");
    std::ofstream(local / "sub" / "file.txt") << "fixture";

    Control control(servers.Port(name + "_port"));
    ASSERT_EQ(control.Reply(), 220);
    ASSERT_EQ(control.Command("USER " + servers.Get(name + "_user")), 331);
    ASSERT_EQ(control.Command("PASS " + servers.Get(name + "_password")), 230);
    EXPECT_EQ(control.Command("RNFR /" + folder + "/sub/file.txt"), 350);
    EXPECT_EQ(control.Command("RNTO /" + folder + "/sub/moved.txt"), 250);
    EXPECT_EQ(control.Command("DELE /" + folder + "/sub/moved.txt"), 250);
    EXPECT_EQ(control.Command("RMD /" + folder + "/sub"), 250);
    EXPECT_EQ(control.Command("RMD /" + folder), 250);
    EXPECT_FALSE(fs::exists(local));
    fs::remove_all(local);
  }
}

}  // namespace
}  // namespace kaminex
