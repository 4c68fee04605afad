/*
 * For each case, builds either an empty tree or one group "G" holding host "h", then replays a
 * sequence of Select calls. It sets Anonymous and SaveCache on a shown THost and compares the four
 * flags HostManagerState returns. In this table, Delete is true whenever a group or host is
 * selected, and OnlyTree always equals saveCache. HostFields stays true once a host has been
 * selected, even after the selection moves to the group or is cleared.
 */
#include "config/THostManagerState.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

// The host manager's controls for each kind of selection and each switch that governs them.
TEST(HostManagerStateTest, ControlsFollowTheSelectionAndTheShownSwitches) {
  // The two "After" picks select the host first, so the tree has a current host before the group
  // is picked or the selection is cleared.
  enum class TPick { Nothing, Group, Host, GroupAfterHost, NothingAfterHost };
  const struct {
    const char* what;
    bool emptyTree;
    TPick pick;
    bool anonymous;
    bool mailDeclined;
    bool saveCache;
    THostManagerState expected;  // HostFields, UserFields, OnlyTree, Delete
  } cases[] = {
      {"empty tree", true, TPick::Nothing, false, false, false, {false, true, false, false}},
      {"nothing picked yet", false, TPick::Nothing, false, false, true, {false, true, true, false}},
      {"a group, no host before",
       false,
       TPick::Group,
       false,
       false,
       false,
       {false, true, false, true}},
      {"a host", false, TPick::Host, false, false, true, {true, true, true, true}},
      // A group keeps the host it was on: the boxes still edit that host.
      {"a group after a host",
       false,
       TPick::GroupAfterHost,
       false,
       false,
       false,
       {true, true, false, true}},
      {"selection cleared after a host",
       false,
       TPick::NothingAfterHost,
       false,
       false,
       false,
       {true, true, false, false}},
      {"anonymous", false, TPick::Host, true, false, true, {true, false, true, true}},
      {"anonymous, no mail address given",
       false,
       TPick::Host,
       true,
       true,
       false,
       {true, true, false, true}},
      {"a declined question of an earlier anonymous",
       false,
       TPick::Host,
       false,
       true,
       false,
       {true, true, false, true}},
  };
  for (const auto& c : cases) {
    THostTree tree;
    // The empty-tree case appends no nodes, so no Select call happens and no node is current.
    if (!c.emptyTree) {
      THostNode* group = tree.AppendGroup("G");
      THost h;
      h.HostName = "h";
      THostNode* host = tree.AppendHost(h, group);
      switch (c.pick) {
        case TPick::Nothing:
          break;
        case TPick::Group:
          tree.Select(group);
          break;
        case TPick::Host:
          tree.Select(host);
          break;
        case TPick::GroupAfterHost:
          tree.Select(host);
          tree.Select(group);
          break;
        case TPick::NothingAfterHost:
          tree.Select(host);
          tree.Select(nullptr);
          break;
      }
    }
    // shown stands for the values in the host boxes; only the two switches under test are set, and
    // every other field keeps its default.
    THost shown;
    shown.Anonymous = c.anonymous;
    shown.SaveCache = c.saveCache;
    // mailDeclined decides UserFields for anonymous hosts: they are disabled only when anonymous
    // and the mail question was not declined.
    const THostManagerState s = HostManagerState(tree, shown, c.mailDeclined);
    EXPECT_EQ(s.HostFields, c.expected.HostFields) << c.what;
    EXPECT_EQ(s.UserFields, c.expected.UserFields) << c.what;
    EXPECT_EQ(s.OnlyTree, c.expected.OnlyTree) << c.what;
    EXPECT_EQ(s.Delete, c.expected.Delete) << c.what;
  }
}

}  // namespace
}  // namespace kaminex
