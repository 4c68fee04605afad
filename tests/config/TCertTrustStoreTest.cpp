// The trusted-certificates list on disk: private to the user, rewritten whole.
#include "config/TCertTrustStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Made 0600 whatever the umask, an older 0644 file tightened; its other lines are kept.
TEST(CertTrustStoreTest, FileIsPrivateAndKeepsItsLines) {
  test::TempDir dir;
  const std::string path = dir.File("trusted-certificates.txt");
  const std::string fp(64, 'a');
  const mode_t old = ::umask(022);
  {
    TCertTrustStore store(path);
    std::string error;
    ASSERT_TRUE(store.Remember("h:21", fp, error)) << error;
  }
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  test::WriteBytes(path, test::ReadBytes(path) + "damaged line\n");
  TCertTrustStore store(path);
  std::vector<std::string> problems;
  store.Load(problems);
  std::string error;
  ASSERT_TRUE(store.Remember("k:990", std::string(64, 'b'), error)) << error;
  ::umask(old);
  EXPECT_EQ(ModeOf(path), 0600u);
  const std::string text = test::ReadBytes(path);
  EXPECT_NE(text.find("damaged line\n"), std::string::npos);
  EXPECT_NE(text.find("k:990 "), std::string::npos);
  EXPECT_TRUE(store.Find("h:21").has_value());
}

}  // namespace
}  // namespace kaminex
