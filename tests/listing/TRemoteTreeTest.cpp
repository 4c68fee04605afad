/*
 * Checks the remote folder tree: finding and creating nodes by path, captions decoded from the
 * server's code, merging a listing into a node's children, hiding unlisted nodes and deleting
 * subtrees. A Recorder set as the observer counts the insert and remove notices and checks that
 * they come in matched Begin and End pairs. Each test builds its own tree with Reset and reads
 * back the raw names of the children in order.
 */
#include "listing/TRemoteTree.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

TremoteFileData Entry(std::string_view name, int kind, std::string_view linkTo = {}) {
  TremoteFileTexts t;
  t.Name = name;
  t.LinkTo = linkTo;
  return TremoteFileData(t, kind);
}

std::vector<std::string> ChildNames(const TRemoteNode& node) {
  std::vector<std::string> names;
  for (const auto& c : node.Children)
    names.push_back(c->RawName);
  return names;
}

// Records the view's notices, checking that every Begin has its End.
struct Recorder : TRemoteTreeObserver {
  // open rises on each Begin and falls on each End, so it is back at 0 only when every notice was
  // closed.
  int open = 0, inserts = 0, removes = 0;
  void BeginInsert(TRemoteNode&, int first, int last) override {
    EXPECT_LE(first, last);
    ++open;
    ++inserts;
  }
  void EndInsert() override { --open; }
  void BeginRemove(TRemoteNode&, int first, int last) override {
    EXPECT_LE(first, last);
    ++open;
    ++removes;
  }
  void EndRemove() override { --open; }
};

TEST(RemoteTree, PathsFindAndEnsureNodes) {
  TRemoteTree tree;
  Recorder rec;
  tree.SetObserver(&rec);
  tree.Reset("ftp.example.jp");
  // Empty components and the trailing slash are skipped, leaving three nodes: pub, a and c.
  TRemoteNode& c = tree.EnsurePathNodes("/pub//a/c/");
  EXPECT_EQ(TRemoteTree::NodePath(c), "/pub/a/c");
  EXPECT_EQ(TRemoteTree::Level(c), 3);
  EXPECT_EQ(&tree.EnsurePathNodes("pub/a/c"), &c);  // no second node
  EXPECT_EQ(tree.FindNodeByPath("/pub/a/c"), &c);
  EXPECT_EQ(tree.FindNodeByPath(""), &tree.Root());
  EXPECT_EQ(tree.FindNodeByPath("/"), &tree.Root());
  EXPECT_EQ(tree.FindNodeByPath("/pub/x"), nullptr);
  // Names match exactly until ignoring case is switched on.
  EXPECT_EQ(tree.FindNodeByPath("/PUB/a/c"), nullptr);
  tree.SetIgnoreCase(true);
  EXPECT_EQ(tree.FindNodeByPath("/PUB/A/c"), &c);
  // Three insert notices, one for each node made; ensuring the same path a second time sent none.
  EXPECT_EQ(rec.inserts, 3);
  EXPECT_EQ(rec.open, 0);
}

TEST(RemoteTree, CaptionsAreDisplayNamesOfTheServersCode) {
  TRemoteTree tree;
  tree.SetNameCodec(TNameCodec(TNameCode::None));  // a Shift_JIS server
  tree.Reset("h");
  // The caption is the name decoded for display, while RawName and the path keep the server's
  // bytes.
  TRemoteNode& node = tree.EnsurePathNodes("/\x93\xfa\x96\x7b");  // 日本 in Shift_JIS
  EXPECT_EQ(node.Caption, "日本");
  EXPECT_EQ(node.RawName, "\x93\xfa\x96\x7b");
  EXPECT_EQ(TRemoteTree::NodePath(node), "/\x93\xfa\x96\x7b");
}

TEST(RemoteTree, MergeKeepsListedChildrenAndAddsDirectoriesOnce) {
  TRemoteTree tree;
  tree.Reset("h");
  TRemoteNode& pub = tree.EnsurePathNodes("/pub");
  tree.EnsurePathNodes("/pub/gone");
  tree.EnsurePathNodes("/pub/b");
  tree.EnsurePathNodes("/pub/lnk");
  TremoteFileList listing = {Entry("a", rkDirectory),       Entry("file.txt", rkFile),
                             Entry("b", rkDirectory),       Entry("l", rkLink, "lnk/deeper"),
                             Entry(".hidden", rkDirectory), Entry("..", rkDirectory),
                             Entry("x/y", rkDirectory)};
  tree.SetEntries(pub, listing);
  // Of the children made earlier, gone is dropped while b and lnk stay; the merge adds no node for
  // a.
  tree.MergeListing(pub);
  EXPECT_EQ(ChildNames(pub), (std::vector<std::string>{"b", "lnk"}));
  // The two kept children form the front part.
  EXPECT_EQ(pub.FrontCount, 2u);
  EXPECT_EQ(pub.Entries, listing);  // untouched: the list points into them
  // With hiding on, .hidden is left out, and b already has a node, so it is not added twice.
  tree.AddDirNodes(pub, true);
  // ".hidden" hidden, ".." and a name with "/" never become nodes.
  EXPECT_EQ(ChildNames(pub), (std::vector<std::string>{"b", "lnk", "a"}));
  tree.AddDirNodes(pub, false);
  // Without hiding, .hidden is appended after the existing children.
  EXPECT_EQ(ChildNames(pub), (std::vector<std::string>{"b", "lnk", "a", ".hidden"}));
  EXPECT_TRUE(pub.HasButton);
}

TEST(RemoteTree, RootKeepsItsOnlyChildAndHideRemovesUnlistedLeaves) {
  TRemoteTree tree;
  tree.Reset("h");
  tree.EnsurePathNodes("/home/taro");
  TRemoteNode& root = tree.Root();
  tree.SetEntries(root, {Entry("etc", rkDirectory)});
  tree.MergeListing(root);  // the start directory's first component survives
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"home"});
  tree.AddDirNodes(root, false);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"home", "etc"}));
  // An empty listing still marks /home as listed.
  tree.SetEntries(*tree.FindNodeByPath("/home"), {});
  tree.HideUnlisted();  // taro and etc were never listed; home was
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"home"});
  EXPECT_TRUE(tree.FindNodeByPath("/home")->Children.empty());
}

TEST(RemoteTree, DeletingFreesTheSubtreeAndTheRootStays) {
  TRemoteTree tree;
  Recorder rec;
  tree.SetObserver(&rec);
  tree.Reset("h");
  tree.EnsurePathNodes("/a/b/c");
  tree.DeleteNode(*tree.FindNodeByPath("/a/b"));
  EXPECT_EQ(tree.FindNodeByPath("/a/b/c"), nullptr);
  EXPECT_NE(tree.FindNodeByPath("/a"), nullptr);
  // Deleting the root removes only its children; Nodes then holds the root alone.
  tree.DeleteNode(tree.Root());
  EXPECT_TRUE(tree.Root().Children.empty());
  EXPECT_EQ(tree.Nodes().size(), 1u);
  EXPECT_EQ(rec.open, 0);
}

}  // namespace
}  // namespace kaminex
