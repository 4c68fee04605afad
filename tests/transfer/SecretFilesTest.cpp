// No password in clear text on disk: after a quick connection with a password in its address
// and a registered host that keeps its password, and the program's close, no file of the
// program's folder holds either password, and the files that may hold one are private. With
// KAMINEX_KEYRING_TEST set (a real keyring runs, tests/platform/keyring_test.sh) the INI file
// holds no password at all, not even scrambled, and the next start reads it back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/HostStorage.h"
#include "config/QuickConnect.h"
#include "platform/PollEventLoop.h"
#include "platform/TDesktopKeyring.h"
#include "support/HarnessHosts.h"
#include "transfer/TBookQueueFile.h"
#include "transfer/TMainController.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SecretFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kx-secrets-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    withKeyring = std::getenv("KAMINEX_KEYRING_TEST") != nullptr;
  }
  void TearDown() override { fs::remove_all(dir); }
  // The program's keyring, as main() gives it: the desktop's under the keyring script, else
  // none at all (a developer's own keyring is never touched by the ordinary run).
  void ChooseKeyring(TMainController& c) {
    std::unique_ptr<TSecretStore> keyring;
    if (withKeyring) {
      keyring = OpenDesktopKeyringService();
      ASSERT_NE(keyring, nullptr) << "the keyring script started no keyring";
    }
    c.UseKeyring(std::move(keyring));
  }

  fs::path dir;
  bool withKeyring = false;
};

TEST_F(SecretFiles, NoPasswordInAnyFileAfterAQuickConnection) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port");
  const std::string user = servers.Get("pyftpd_user");
  const std::string password = servers.Get("pyftpd_password");
  const std::string registeredPassword = "registered-" + password;
  const std::string address =
      "ftp://" + user + ":" + password + "@127.0.0.1:" + servers.Get("pyftpd_port") + "/";
  PollEventLoop loop;
  {
    TMainController c(loop, 20);
    ChooseKeyring(c);
    c.Start({}, dir.string());
    // A host the host manager registered with its password kept.
    THost registered = HarnessRegisteredHost(servers, "pyftpd", "登録済み");
    registered.Pass = registeredPassword;
    registered.SavePass = true;
    c.App.Hosts.AppendHost(registered);
    // Quick connect: the address into the history, the connection with the cache kept.
    std::vector<std::string> history = LoadQuickHistory(c.App.Ini);
    AddQuickHistory(history, address);
    SaveQuickHistory(c.App.Ini, history);
    ThostData host;
    FillQuickHostData(host, ParseQuickAddress(address, "", ""), "21", false, true, 0);
    host.SaveCache = true;
    c.RequestConnection(host);
    ASSERT_TRUE(RunLoopUntil(
        loop,
        [&] {
          return !c.RemotePane.SelectedPath().empty() &&
                 c.Sessions.State(TSessionRole::Main) == ssIdle;
        },
        15000));
    c.Disconnect();
    RunLoopUntil(
        loop, [&] { return c.Sessions.State(TSessionRole::Main) == ssDisconnected; }, 3000);
    c.Shutdown();
    loop.ProcessPending(50);
  }

  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string bytes = ReadAll(entry.path());
    EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(registeredPassword), std::string::npos) << entry.path();
  }
  EXPECT_GE(files, 3);  // the INI file, the logs, the listing cache at least
  const fs::path ini = dir / "Kaminex.ini";
  ASSERT_TRUE(fs::exists(ini));
  EXPECT_EQ(ModeOf(ini), 0600u);
  const fs::path queue = QueueFileName(ini.string());
  if (fs::exists(queue)) {
    EXPECT_EQ(ModeOf(queue), 0600u);
  }
  EXPECT_NE(ReadAll(ini).find("ftp://" + user + "@127.0.0.1"), std::string::npos);

  // What the host line holds, and what the next start makes of it.
  TIniGT raw;
  raw.SetDefaultDir(TDefaultDir::ddNone);
  raw.SetFileName(ini.string());
  THostTree stored;
  LoadHostTree(raw, stored);
  ASSERT_EQ(stored.Nodes().size(), 1u);
  if (withKeyring) {
    EXPECT_EQ(stored.Nodes()[0]->Host.Pass, "");  // not even scrambled
    EXPECT_FALSE(stored.Nodes()[0]->Host.KeyringEntry.empty());
  } else {
    EXPECT_EQ(stored.Nodes()[0]->Host.Pass, registeredPassword);  // scrambled
  }
  TMainController next(loop, 20);
  ChooseKeyring(next);
  next.Start({}, dir.string());
  ASSERT_EQ(next.App.Hosts.Nodes().size(), 1u);
  EXPECT_EQ(next.App.Hosts.Nodes()[0]->Host.Pass, registeredPassword);
  next.Shutdown();
}

}  // namespace
}  // namespace kaminex::test
