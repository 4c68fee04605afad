/*
 * Turns the window menu's switches, kept in the layout record, and the remembered splitter
 * positions, kept in the options, into a plan for the widgets, and writes moved splitters back.
 * Current derives the arrangement from the LR and RL flags alone. Toggle and Choose each end with
 * RememberTrees, which copies the tree switches into the current arrangement's option pair, so
 * that choosing that arrangement again restores them. Plan and the Store methods read and write
 * the same keys for a given arrangement and pane count.
 */
#include "config/TWindowArrangement.h"

namespace kaminex {

TArrangement TWindowArrangement::Current() const {
  // LR is checked before RL, and UD is what remains, so the UD flag itself is never read here.
  if (layout_.miWindowLR) return TArrangement::LR;
  if (layout_.miWindowRL) return TArrangement::RL;
  return TArrangement::UD;
}

// Returns a reference, so the same switch serves both reading, in Choose, and assigning, in
// RememberTrees.
bool& TWindowArrangement::RemoteTreeOf(TArrangement a) {
  switch (a) {
    case TArrangement::LR:
      return options_.RemoteTreeLR;
    case TArrangement::RL:
      return options_.RemoteTreeRL;
    case TArrangement::UD:
      break;
  }
  return options_.RemoteTreeUD;
}

bool& TWindowArrangement::LocalTreeOf(TArrangement a) {
  switch (a) {
    case TArrangement::LR:
      return options_.LocalTreeLR;
    case TArrangement::RL:
      return options_.LocalTreeRL;
    case TArrangement::UD:
      break;
  }
  return options_.LocalTreeUD;
}

void TWindowArrangement::RememberTrees() {
  RemoteTreeOf(Current()) = layout_.miWindowRemoteTree;
  LocalTreeOf(Current()) = layout_.miWindowLocalTree;
}

TWindowPlan TWindowArrangement::Plan() const {
  TWindowPlan plan;
  const TArrangement a = Current();
  plan.Vertical = a == TArrangement::UD;
  plan.LocalFirst = a == TArrangement::RL;
  plan.RemoteVisible = layout_.miWindowRemote;
  plan.LocalVisible = layout_.miWindowLocal;
  plan.RemoteTree = layout_.miWindowRemoteTree;
  plan.LocalTree = layout_.miWindowLocalTree;
  // With one pane shown, PaneSplit stays 0 and the tree widths come from the single-pane keys,
  // which all three arrangements share.
  if (plan.RemoteVisible && plan.LocalVisible) {
    switch (a) {
      case TArrangement::UD:
        plan.PaneSplit = options_.ComposAlignUDBothY;
        plan.RemoteTreeWidth = options_.ComposAlignUDBothPlHostX;
        plan.LocalTreeWidth = options_.ComposAlignUDBothPlLocalX;
        break;
      case TArrangement::LR:
        plan.PaneSplit = options_.ComposAlignLRBothX;
        plan.RemoteTreeWidth = options_.ComposAlignLRBothPlHostX;
        plan.LocalTreeWidth = options_.ComposAlignLRBothPlLocalX;
        break;
      case TArrangement::RL:
        plan.PaneSplit = options_.ComposAlignRLBothX;
        plan.RemoteTreeWidth = options_.ComposAlignRLBothPlHostX;
        plan.LocalTreeWidth = options_.ComposAlignRLBothPlLocalX;
        break;
    }
  } else {
    plan.RemoteTreeWidth = options_.ComposAlignHostPlHostX;
    plan.LocalTreeWidth = options_.ComposAlignLocalPlLocalX;
  }
  plan.LogVisible = layout_.miWindowLogDisp;
  // LR and RL share one file-area height; UD has its own.
  plan.FileAreaHeight =
      a == TArrangement::UD ? options_.ComposAlignUDFileY : options_.ComposAlignLRFileY;
  plan.MessageLogLeft = layout_.miWindowLogLR;
  plan.ProtocolLogWidth = layout_.ssPlLogSplitX;
  return plan;
}

void TWindowArrangement::Toggle(TPaneSwitch which) {
  switch (which) {
    case TPaneSwitch::Remote:
      layout_.miWindowRemote = !layout_.miWindowRemote;
      // Hiding the last shown pane shows the other: with Local hidden, Toggle(Remote) leaves
      // Remote hidden and Local shown.
      if (!layout_.miWindowRemote && !layout_.miWindowLocal) layout_.miWindowLocal = true;
      break;
    case TPaneSwitch::Local:
      layout_.miWindowLocal = !layout_.miWindowLocal;
      if (!layout_.miWindowRemote && !layout_.miWindowLocal) layout_.miWindowRemote = true;
      break;
    case TPaneSwitch::RemoteTree:
      layout_.miWindowRemoteTree = !layout_.miWindowRemoteTree;
      break;
    case TPaneSwitch::LocalTree:
      layout_.miWindowLocalTree = !layout_.miWindowLocalTree;
      break;
  }
  // Runs for pane switches too, where it rewrites the stored tree switches unchanged.
  RememberTrees();
}

void TWindowArrangement::Choose(TArrangement arrangement) {
  layout_.miWindowUD = arrangement == TArrangement::UD;
  layout_.miWindowLR = arrangement == TArrangement::LR;
  layout_.miWindowRL = arrangement == TArrangement::RL;
  layout_.miWindowRemote = true;
  layout_.miWindowLocal = true;
  // The trees come from the new arrangement's options, read after the flags above have made it
  // current.
  layout_.miWindowRemoteTree = RemoteTreeOf(arrangement);
  layout_.miWindowLocalTree = LocalTreeOf(arrangement);
  RememberTrees();
}

bool TWindowArrangement::TreeSwitchEnabled(TPaneSwitch tree) const {
  // Any switch other than RemoteTree is answered for the local pane.
  return tree == TPaneSwitch::RemoteTree ? layout_.miWindowRemote : layout_.miWindowLocal;
}

void TWindowArrangement::StorePanePositions(int paneSplit, int remoteTreeWidth,
                                            int localTreeWidth) {
  if (layout_.miWindowRemote && layout_.miWindowLocal) {
    switch (Current()) {
      case TArrangement::UD:
        options_.ComposAlignUDBothY = paneSplit;
        options_.ComposAlignUDBothPlHostX = remoteTreeWidth;
        options_.ComposAlignUDBothPlLocalX = localTreeWidth;
        return;
      case TArrangement::LR:
        options_.ComposAlignLRBothX = paneSplit;
        options_.ComposAlignLRBothPlHostX = remoteTreeWidth;
        options_.ComposAlignLRBothPlLocalX = localTreeWidth;
        return;
      case TArrangement::RL:
        options_.ComposAlignRLBothX = paneSplit;
        options_.ComposAlignRLBothPlHostX = remoteTreeWidth;
        options_.ComposAlignRLBothPlLocalX = localTreeWidth;
        return;
    }
  }
  // One pane: paneSplit is dropped and only the shown pane's tree width is kept.
  if (layout_.miWindowRemote) options_.ComposAlignHostPlHostX = remoteTreeWidth;
  if (layout_.miWindowLocal) options_.ComposAlignLocalPlLocalX = localTreeWidth;
}

void TWindowArrangement::FitToWindow(int width, int height) {
  // Integer shares: width 800 and height 600 give files 450, UD pane split 225, side-by-side split
  // 400, wide trees 200, narrow trees 133 and a protocol log width of 400.
  const int files = height * 3 / 4;
  const int half = width / 2;
  options_.ComposAlignUDFileY = files;
  options_.ComposAlignLRFileY = files;
  options_.ComposAlignUDBothY = files / 2;
  options_.ComposAlignLRBothX = half;
  options_.ComposAlignRLBothX = half;
  const int wideTree = width / 4;
  const int narrowTree = half / 3;
  options_.ComposAlignUDBothPlHostX = wideTree;
  options_.ComposAlignUDBothPlLocalX = wideTree;
  options_.ComposAlignHostPlHostX = wideTree;
  options_.ComposAlignLocalPlLocalX = wideTree;
  options_.ComposAlignLRBothPlHostX = narrowTree;
  options_.ComposAlignLRBothPlLocalX = narrowTree;
  options_.ComposAlignRLBothPlHostX = narrowTree;
  options_.ComposAlignRLBothPlLocalX = narrowTree;
  layout_.ssPlLogSplitX = half;
}

// Goes to the key Plan reads for the current arrangement.
void TWindowArrangement::StoreFileAreaHeight(int height) {
  (Current() == TArrangement::UD ? options_.ComposAlignUDFileY : options_.ComposAlignLRFileY) =
      height;
}

}  // namespace kaminex
