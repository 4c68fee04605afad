#include "config/THostTree.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

const std::string kNew = "新規";

// The tree as text: captions in absolute order, children in brackets.
std::string Shape(const THostTree::Children& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += " ";
    out += n->Caption();
    if (n->IsGroup) out += "[" + Shape(n->Children) + "]";
  }
  return out;
}

THost Named(const std::string& name) {
  THost h;
  h.HostName = name;
  h.Host = name + ".example.jp";
  return h;
}

class HostTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = tree.AppendGroup("G");
    a = tree.AppendHost(Named("a"), g);
    sub = tree.AppendGroup("S", g);
    b = tree.AppendHost(Named("b"), sub);
    c = tree.AppendHost(Named("c"));
  }
  static void SetUpInto(THostTree& t) {
    THostNode* group = t.AppendGroup("G");
    t.AppendHost(Named("a"), group);
    t.AppendHost(Named("b"), t.AppendGroup("S", group));
    t.AppendHost(Named("c"));
  }
  THostTree tree;
  THostNode *g, *a, *sub, *b, *c;
};

TEST_F(HostTreeTest, AbsoluteOrderIsDepthFirst) {
  EXPECT_EQ(Shape(tree.Roots()), "G[a S[b]] c");
  EXPECT_EQ(tree.AbsoluteIndex(b), 3);
  EXPECT_EQ(tree.NodeAt(4), c);
  EXPECT_EQ(tree.NodeAt(5), nullptr);
  EXPECT_EQ(tree.AppendHost(Named("x"), a), nullptr);  // hosts are leaves
}

TEST_F(HostTreeTest, NewHostTakesShownSettingsAndIsPlacedBySelection) {
  tree.Select(a);
  a->Host.User = "taro";
  THost shown = Named("shown");
  shown.Port = "2121";
  shown.Pass = "secret";
  shown.User = "ignored";
  shown.HostDir = "/pub";
  shown.LocalDir = "/home/taro";
  shown.Anonymous = shown.SavePass = shown.FireWall = shown.Pasv = shown.OnlyTree = true;
  shown.NotSubDir = shown.NotFullPath = shown.SavePosition = shown.SaveLocalPosition = true;
  shown.TimeDiff = -540;
  shown.NameCode = 3;
  shown.FileCode = 2;
  shown.AfterQueue = 3;
  shown.AttribCmd = "SITE X";

  THostNode* n = tree.AddNewHost(shown);
  EXPECT_EQ(Shape(tree.Roots()), "G[a S[b] " + kNew + "] c");  // last sibling of a
  EXPECT_EQ(tree.Selected(), n);
  EXPECT_EQ(tree.Current(), n);
  THost want = shown;
  want.HostName = kNew;
  want.User = "taro";  // from the host that was current
  want.Pass = "";
  want.Port = "21";
  want.AttribCmd = "SITE CHMOD";
  want.ListOption = "-alL";
  want.AfterQueue = 0;
  want.UseList = want.SaveCache = want.MirrorConfirm = want.KeepTimeStamp = true;
  EXPECT_EQ(n->Host, want);

  tree.Select(sub);
  tree.AddNewGroup();
  EXPECT_EQ(Shape(tree.Roots()), "G[a S[b " + kNew + "[]] " + kNew + "] c");
  tree.Select(nullptr);
  tree.AddNewHost(THost{});
  EXPECT_EQ(Shape(tree.Roots()), "G[a S[b " + kNew + "[]] " + kNew + "] c " + kNew);
}

TEST_F(HostTreeTest, DeleteTakesTheSubtreeAndMovesTheSelection) {
  tree.Select(b);
  tree.Select(sub);  // a group selected: b stays current
  EXPECT_EQ(tree.Current(), b);
  tree.Delete(sub);
  EXPECT_EQ(Shape(tree.Roots()), "G[a] c");
  // The selection fell on a (the previous sibling), a host, which becomes current.
  EXPECT_EQ(tree.Selected(), a);
  EXPECT_EQ(tree.Current(), a);

  tree.Select(a);
  tree.Delete(a);  // falls on the parent group: the first host of the tree instead
  EXPECT_EQ(tree.Selected(), c);
  EXPECT_EQ(tree.Current(), c);

  tree.Delete(c);  // only a group is left
  EXPECT_EQ(tree.Current(), nullptr);
  EXPECT_EQ(tree.Selected(), g);
  tree.Delete(g);
  EXPECT_TRUE(tree.Empty());
  EXPECT_EQ(tree.Selected(), nullptr);
}

TEST_F(HostTreeTest, DeleteOutsideTheSelectionKeepsIt) {
  tree.Select(c);
  tree.Delete(g);
  EXPECT_EQ(tree.Selected(), c);
  EXPECT_EQ(Shape(tree.Roots()), "c");
}

TEST_F(HostTreeTest, DragRules) {
  sub->Expanded = true;
  EXPECT_TRUE(tree.Move(sub, c));  // onto a host: before it
  EXPECT_EQ(Shape(tree.Roots()), "G[a] S[b] c");
  EXPECT_TRUE(sub->Expanded);
  EXPECT_TRUE(tree.Move(c, g));  // onto a group: first child
  EXPECT_EQ(Shape(tree.Roots()), "G[c a] S[b]");
  EXPECT_TRUE(tree.Move(a, nullptr));  // onto nothing: last top-level node
  EXPECT_EQ(Shape(tree.Roots()), "G[c] S[b] a");
  EXPECT_TRUE(tree.Move(g, b));
  EXPECT_EQ(Shape(tree.Roots()), "S[G[c] b] a");
  // Never into itself or below itself: that would cut the subtree off the tree.
  EXPECT_FALSE(tree.Move(sub, sub));
  EXPECT_FALSE(tree.Move(sub, g));
  EXPECT_FALSE(tree.Move(sub, c));
  EXPECT_EQ(Shape(tree.Roots()), "S[G[c] b] a");
}

// A view announces a move or an insertion before the tree makes it; a place that disagrees with
// the change would leave the view showing another tree than the one stored.
TEST_F(HostTreeTest, PlacesAnnounceWhereMovesAndNewNodesGo) {
  using P = THostTree::TPlace;
  const struct {
    THostNode *node, *target;
    std::optional<P> place;
  } cases[] = {
      {sub, c, P{nullptr, 1}},  // before a host, counted before the move
      {c, g, P{g, 0}},          // first child of a group
      {a, nullptr, P{nullptr, 2}},
      {a, b, P{sub, 0}},
      {g, c, P{nullptr, 1}},  // the node's own old row still counts
      {sub, sub, std::nullopt},
      {g, b, std::nullopt},
  };
  for (const auto& k : cases)
    EXPECT_EQ(tree.MovePlace(k.node, k.target), k.place) << k.node->Caption();

  // Every drag in the tree lands where its place said.
  const auto nodes = tree.Nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (std::size_t j = 0; j <= nodes.size(); ++j) {
      THostTree copy;
      SetUpInto(copy);
      const auto all = copy.Nodes();
      THostNode* node = all[i];
      THostNode* target = j < all.size() ? all[j] : nullptr;
      const auto place = copy.MovePlace(node, target);
      const auto& before = node->Parent ? node->Parent->Children : copy.Roots();
      std::size_t oldRow = 0;
      while (before[oldRow].get() != node)
        ++oldRow;
      const THostNode* oldParent = node->Parent;
      ASSERT_EQ(copy.Move(node, target), place.has_value());
      if (!place) continue;
      const std::size_t expected =
          oldParent == place->Parent && oldRow < place->Index ? place->Index - 1 : place->Index;
      const auto& after = place->Parent ? place->Parent->Children : copy.Roots();
      ASSERT_LT(expected, after.size());
      EXPECT_EQ(after[expected].get(), node) << i << " onto " << j;
    }
  }

  EXPECT_EQ(tree.NewNodePlace(), (P{nullptr, 2}));
  tree.Select(g);
  EXPECT_EQ(tree.NewNodePlace(), (P{g, 2}));
  tree.Select(b);
  EXPECT_EQ(tree.NewNodePlace(), (P{sub, 1}));
  EXPECT_EQ(tree.AddNewGroup()->Parent, sub);
  EXPECT_EQ(Shape(tree.Roots()), "G[a S[b 新規[]]] c");
}

TEST_F(HostTreeTest, MenusListHostsBeforeGroups) {
  const auto top = THostTree::MenuOrder(tree.Roots());
  EXPECT_EQ(top, (std::vector<THostNode*>{c, g}));
  EXPECT_EQ(THostTree::MenuOrder(g->Children), (std::vector<THostNode*>{a, sub}));
}

TEST_F(HostTreeTest, RenameKeepsCommasOutOfCaptions) {
  const struct {
    std::string typed, caption;
  } cases[] = {
      {"a,bソ", "a，bソ"},
      {"日本,語,", "日本，語，"},
      // A byte that would lead a Shift_JIS character does not hide the comma after it.
      {"caf\xE9,x", "caf\xE9，x"},
      {"\x83,", "\x83，"},
  };
  for (const auto& c : cases) {
    tree.Rename(g, c.typed);
    EXPECT_EQ(g->Caption(), c.caption) << c.typed;
  }
}

}  // namespace
}  // namespace kaminex
