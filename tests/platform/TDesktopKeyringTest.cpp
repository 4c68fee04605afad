// The desktop keyring for real. Under tests/platform/keyring_test.sh (KAMINEX_KEYRING_TEST set,
// gnome-keyring-daemon on a private session bus) the calls go to it; in an ordinary run only
// the absence of a session bus is checked, so that a developer's own keyring is never touched.
#include "platform/TDesktopKeyring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace kaminex {
namespace {

using R = TSecretStore::TResult;

bool KeyringRuns() {
  return std::getenv("KAMINEX_KEYRING_TEST") != nullptr;
}

TSecretStore::TAttributes Item(const std::string& entry) {
  return {{"application", "kaminex-test"},
          {"profile", "/tmp/kx-" + std::to_string(::getpid())},
          {"entry", entry}};
}

TSecretStore::TAttributes AllItems() {
  TSecretStore::TAttributes all = Item("");
  all.erase("entry");
  return all;
}

TEST(DesktopKeyring, NoSessionBusMeansNoKeyring) {
  if (KeyringRuns()) GTEST_SKIP() << "a keyring runs";
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string address = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kaminex-bus", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenDesktopKeyringService(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  if (saved)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Stored, replaced, read back, found only by its own attributes, and removed unless kept.
TEST(DesktopKeyring, StoresReadsAndRemoves) {
  if (!KeyringRuns()) GTEST_SKIP() << "no test keyring (see keyring_test.sh)";
  auto keyring = OpenDesktopKeyringService();
  ASSERT_NE(keyring, nullptr);
  std::string error, secret;
  ASSERT_EQ(keyring->Store(Item("a"), "Kaminex test a", "first", error), R::Ok) << error;
  ASSERT_EQ(keyring->Store(Item("a"), "Kaminex test a", "p@ss wörd,2", error), R::Ok) << error;
  ASSERT_EQ(keyring->Store(Item("b"), "Kaminex test b", "bee", error), R::Ok) << error;
  ASSERT_EQ(keyring->Lookup(Item("a"), secret, error), R::Ok) << error;
  EXPECT_EQ(secret, "p@ss wörd,2");
  EXPECT_EQ(keyring->Lookup(Item("c"), secret, error), R::NotFound);

  ASSERT_EQ(keyring->RemoveOthers(AllItems(), "entry", {"b"}, error), R::Ok) << error;
  EXPECT_EQ(keyring->Lookup(Item("a"), secret, error), R::NotFound);
  ASSERT_EQ(keyring->Lookup(Item("b"), secret, error), R::Ok) << error;
  EXPECT_EQ(secret, "bee");
  ASSERT_EQ(keyring->RemoveOthers(AllItems(), "entry", {}, error), R::Ok) << error;
  EXPECT_EQ(keyring->Lookup(Item("b"), secret, error), R::NotFound);
}

// A locked keyring answers Locked at once: no unlock prompt is opened and waited for, and
// nothing is changed. It locks the test keyring for good, so the script runs it last.
TEST(DesktopKeyring, LockedKeyringAnswersWithoutPrompting) {
  if (!std::getenv("KAMINEX_KEYRING_LOCK_TEST")) GTEST_SKIP() << "run last by keyring_test.sh";
  auto keyring = OpenDesktopKeyringService();
  ASSERT_NE(keyring, nullptr);
  std::string error, secret;
  ASSERT_EQ(keyring->Store(Item("kept"), "Kaminex test", "kept", error), R::Ok) << error;
  ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                        "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                        "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"),
            0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyring->Lookup(Item("kept"), secret, error), R::Locked) << error;
  EXPECT_EQ(keyring->Store(Item("new"), "Kaminex test", "x", error), R::Locked) << error;
  EXPECT_EQ(keyring->RemoveOthers(AllItems(), "entry", {}, error), R::Locked);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Still there, still locked: nothing was deleted or replaced.
  EXPECT_EQ(keyring->Lookup(Item("kept"), secret, error), R::Locked);
}

}  // namespace
}  // namespace kaminex
