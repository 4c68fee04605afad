// The registered hosts' passwords between the INI file and a keyring: moved into the keyring
// when one works, kept scrambled when none does, never lost when it is locked or refuses.
#include "config/THostPasswords.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "config/HostStorage.h"
#include "config/PasswordScramble.h"
#include "support/MemoryKeyring.h"

namespace kaminex {
namespace {

using R = TSecretStore::TResult;

class HostPasswordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
  }
  // A tree of one group and two hosts, the second without a saved password.
  static THostTree Tree() {
    THostTree tree;
    THostNode* group = tree.AppendGroup("仕事");
    THost a;
    a.HostName = "A";
    a.Host = "a.example.jp";
    a.User = "taro";
    a.Pass = "s3cret-A";
    a.SavePass = true;
    tree.AppendHost(a, group);
    THost b = a;
    b.HostName = "B";
    b.Pass = "typed-B";
    b.SavePass = false;
    tree.AppendHost(b, group);
    return tree;
  }
  // Saves as the program does at shutdown, and reads back as at the next start.
  std::vector<std::string> Save(THostTree& tree, TSecretStore* keyring) {
    std::vector<std::string> notes;
    THostPasswords(keyring, ini.FileName()).Save(tree, notes);
    SaveHostTree(ini, tree);
    return notes;
  }
  THostTree Load(TSecretStore* keyring, std::vector<std::string>* notes = nullptr) {
    THostTree tree;
    LoadHostTree(ini, tree);
    std::vector<std::string> local;
    THostPasswords(keyring, ini.FileName()).Load(tree, notes ? *notes : local);
    return tree;
  }
  static const THost& HostA(const THostTree& tree) { return tree.Nodes()[1]->Host; }
  std::string File() const { return test::ReadBytes(ini.FileName()); }

  test::TempDir dir;
  TIniGT ini;
  test::MemoryKeyring keyring;
};

// With a keyring the INI file keeps neither the password nor its scrambled form; an old file's
// scrambled password moves there on the next save and comes back at the next start.
TEST_F(HostPasswordsTest, PasswordsMoveIntoTheKeyring) {
  THostTree tree = Tree();
  EXPECT_TRUE(Save(tree, nullptr).empty());  // an older run without a keyring
  THostTree old;
  LoadHostTree(ini, old);
  ASSERT_EQ(HostA(old).Pass, "s3cret-A");  // scrambled in the file
  ASSERT_EQ(HostA(old).KeyringEntry, "");

  THostTree loaded = Load(&keyring);
  EXPECT_EQ(HostA(loaded).Pass, "s3cret-A");
  EXPECT_TRUE(Save(loaded, &keyring).empty());
  ASSERT_EQ(keyring.items.size(), 1u);
  EXPECT_EQ(keyring.items[0].secret, "s3cret-A");
  EXPECT_EQ(keyring.items[0].attributes.at("profile"), ini.FileName());
  EXPECT_EQ(File().find("s3cret"), std::string::npos);
  // The host line's password field is empty; the key of the item follows the 31 fields.
  THostTree raw;
  LoadHostTree(ini, raw);
  EXPECT_EQ(HostA(raw).Pass, "");
  EXPECT_EQ(HostA(raw).KeyringEntry, keyring.items[0].attributes.at("entry"));

  THostTree again = Load(&keyring);
  EXPECT_EQ(HostA(again).Pass, "s3cret-A");
  EXPECT_EQ(again.Nodes()[2]->Host.Pass, "");  // B never kept one
  // Saving again reuses the item; a host that stops keeping its password loses it.
  EXPECT_TRUE(Save(again, &keyring).empty());
  EXPECT_EQ(keyring.items.size(), 1u);
  again.Nodes()[1]->Host.SavePass = false;
  Save(again, &keyring);
  EXPECT_TRUE(keyring.items.empty());
}

// A keyring that is locked (or refuses, or is gone) at start: the message says so, the item
// stays, and a save meanwhile keeps it rather than an empty password.
TEST_F(HostPasswordsTest, UnreadablePasswordsAreKeptUntilTheKeyringAnswers) {
  THostTree tree = Tree();
  Save(tree, &keyring);
  ASSERT_EQ(keyring.items.size(), 1u);
  struct Case {
    R answer;
    bool withKeyring;
    const char* says;
  } cases[] = {{R::Locked, true, "ロック"},
               {R::Failed, true, "拒否"},
               {R::Unavailable, true, "応答しません"},
               {R::Ok, false, "キーリングがないため"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    keyring.failWith = c.answer;
    TSecretStore* store = c.withKeyring ? &keyring : nullptr;
    std::vector<std::string> notes;
    THostTree loaded = Load(store, &notes);
    EXPECT_EQ(HostA(loaded).Pass, "");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(c.says), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("A (taro@a.example.jp)"), std::string::npos) << notes[0];
    Save(loaded, store);
    keyring.failWith = R::Ok;
    ASSERT_EQ(keyring.items.size(), 1u);
    EXPECT_EQ(HostA(Load(&keyring)).Pass, "s3cret-A");
  }
}

// A keyring that refuses to store: the message says so and the password is kept scrambled in
// the INI file, where the next start finds it without any keyring.
TEST_F(HostPasswordsTest, RefusedStoreKeepsTheScrambledForm) {
  THostTree tree = Tree();
  for (R answer : {R::Locked, R::Failed}) {
    keyring.failWith = answer;
    const std::vector<std::string> notes = Save(tree, &keyring);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("スクランブル"), std::string::npos) << notes[0];
    EXPECT_EQ(keyring.calls, 1);  // the first refusal ends the asking
    keyring.calls = 0;
    EXPECT_EQ(HostA(Load(nullptr)).Pass, "s3cret-A");
  }
}

// An item a refused save still needs is never cleaned away: only a save where every store
// worked removes the items of deleted hosts.
TEST_F(HostPasswordsTest, DeletedHostsLoseTheirItemsOnlyAfterAFullSave) {
  THostTree tree = Tree();
  tree.Nodes()[2]->Host.SavePass = true;
  Save(tree, &keyring);
  ASSERT_EQ(keyring.items.size(), 2u);
  THostTree loaded = Load(&keyring);
  loaded.Delete(loaded.Nodes()[2]);
  Save(loaded, &keyring);
  ASSERT_EQ(keyring.items.size(), 1u);
  EXPECT_EQ(keyring.items[0].secret, "s3cret-A");
}

}  // namespace
}  // namespace kaminex
