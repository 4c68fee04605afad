/*
 * Tests for TWindowArrangement, which keeps pane visibility, tree switches and splitter positions
 * separately for each arrangement (top/bottom, left/right, right/left) and reports them as a
 * TWindowPlan. The arrangement writes into the layout and options records it is built on, so tests
 * drive it with Toggle, StorePanePositions, StoreFileAreaHeight and Choose, then read Plan() or
 * those records.
 */
#include <gtest/gtest.h>

#include "config/TWindowArrangement.h"

namespace kaminex {
namespace {

// layout and options are declared before w so they exist when w is built; the tests read both
// records afterwards to see what w stored.
struct Arrangement : ::testing::Test {
  TMainLayoutRec layout;
  TAppOptionsRec options;
  TWindowArrangement w{layout, options};
};

// Toggle never leaves both panes hidden: hiding the last visible one shows the other. With a
// single pane PaneSplit is 0 and the hidden side's tree switch is disabled.
TEST_F(Arrangement, NeverShowsNoPane) {
  w.Toggle(TPaneSwitch::Remote);  // only the local pane is left
  EXPECT_FALSE(w.Plan().RemoteVisible);
  EXPECT_EQ(w.Plan().PaneSplit, 0);
  EXPECT_FALSE(w.TreeSwitchEnabled(TPaneSwitch::RemoteTree));
  w.Toggle(TPaneSwitch::Local);  // hiding it brings the remote pane back
  EXPECT_TRUE(w.Plan().RemoteVisible);
  EXPECT_FALSE(w.Plan().LocalVisible);
  w.Toggle(TPaneSwitch::Remote);
  EXPECT_TRUE(w.Plan().LocalVisible);
  EXPECT_FALSE(w.Plan().RemoteVisible);
}

// The fixture starts in top/bottom, so the first StorePanePositions call (split 111, remote tree
// 122, local tree 133) belongs to UD and comes back when UD is chosen again.
TEST_F(Arrangement, EachArrangementKeepsItsTreesAndSplitters) {
  w.Toggle(TPaneSwitch::LocalTree);  // top/bottom without the local tree
  w.StorePanePositions(111, 122, 133);
  w.Choose(TArrangement::LR);
  EXPECT_TRUE(w.Plan().LocalTree);
  EXPECT_FALSE(w.Plan().Vertical);
  EXPECT_FALSE(w.Plan().LocalFirst);
  w.Toggle(TPaneSwitch::RemoteTree);
  w.StorePanePositions(300, 90, 80);
  w.StoreFileAreaHeight(250);
  w.Choose(TArrangement::RL);
  EXPECT_TRUE(w.Plan().LocalFirst);
  EXPECT_TRUE(w.Plan().RemoteTree);  // right/left has trees of its own
  w.Choose(TArrangement::UD);
  const TWindowPlan ud = w.Plan();
  EXPECT_TRUE(ud.Vertical);
  EXPECT_FALSE(ud.LocalTree);
  EXPECT_TRUE(ud.RemoteTree);
  EXPECT_EQ(ud.PaneSplit, 111);
  EXPECT_EQ(ud.RemoteTreeWidth, 122);
  EXPECT_EQ(ud.LocalTreeWidth, 133);
  // Nothing stored a file area height while in UD, so the plan falls back to the options value.
  EXPECT_EQ(ud.FileAreaHeight, options.ComposAlignUDFileY);
  w.Choose(TArrangement::LR);
  const TWindowPlan lr = w.Plan();
  EXPECT_FALSE(lr.RemoteTree);
  EXPECT_EQ(lr.PaneSplit, 300);
  EXPECT_EQ(lr.FileAreaHeight, 250);
  EXPECT_TRUE(layout.miWindowLR && !layout.miWindowUD && !layout.miWindowRL);
}

// With only the remote pane shown, its tree width goes to the one-pane field, and neither the
// hidden local pane nor the two-pane field takes a value.
TEST_F(Arrangement, OnePaneUsesItsOwnTreeWidthAndChoosingShowsBoth) {
  w.Toggle(TPaneSwitch::Local);
  w.StorePanePositions(0, 222, 999);
  EXPECT_EQ(options.ComposAlignHostPlHostX, 222);
  EXPECT_NE(options.ComposAlignLocalPlLocalX, 999);  // the hidden pane keeps its width
  EXPECT_NE(options.ComposAlignUDBothPlHostX, 222);
  w.Choose(TArrangement::UD);
  EXPECT_TRUE(w.Plan().RemoteVisible && w.Plan().LocalVisible);
}

}  // namespace
}  // namespace kaminex
