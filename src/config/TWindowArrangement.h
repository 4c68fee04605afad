#pragma once

#include "config/TAppOptionsRec.h"
#include "config/TMainLayoutRec.h"

namespace kaminex {

enum class TArrangement : std::uint8_t { UD, LR, RL };  // remote above / left of / right of local
enum class TPaneSwitch : std::uint8_t { Remote, Local, RemoteTree, LocalTree };

// What the main window shows and where its splitters stand, for the widgets to apply.
struct TWindowPlan {
  bool Vertical = true;     // the pane splitter divides top from bottom
  bool LocalFirst = false;  // the local pane comes first (right/left arrangement)
  bool RemoteVisible = true;
  bool LocalVisible = true;
  bool RemoteTree = true;
  bool LocalTree = true;
  int PaneSplit = 0;  // first pane's size; 0 when only one pane is shown
  int RemoteTreeWidth = 0;
  int LocalTreeWidth = 0;
  bool LogVisible = true;
  int FileAreaHeight = 0;
  bool MessageLogLeft = false;
  int ProtocolLogWidth = 0;
  bool operator==(const TWindowPlan&) const = default;
};

// The window menu's rules: panes and trees shown or hidden, three arrangements each with its
// own tree switches, splitter positions and column widths, and the log area. The switches live
// in the layout record, the remembered positions in the options, both kept in section Main.
class TWindowArrangement {
 public:
  TWindowArrangement(TMainLayoutRec& layout, TAppOptionsRec& options)
      : layout_(layout), options_(options) {}

  TArrangement Current() const;
  TWindowPlan Plan() const;

  // Toggles a pane or tree; hiding the last shown pane shows the other one instead.
  void Toggle(TPaneSwitch which);
  // Shows both panes with the trees remembered for the arrangement.
  void Choose(TArrangement arrangement);
  void ToggleLogArea() { layout_.miWindowLogDisp = !layout_.miWindowLogDisp; }
  void ToggleLogSides() { layout_.miWindowLogLR = !layout_.miWindowLogLR; }
  // Whether the tree switches may be used (their pane is shown).
  bool TreeSwitchEnabled(TPaneSwitch tree) const;

  // After the user moved a splitter: the positions go to the current arrangement's keys.
  void StorePanePositions(int paneSplit, int remoteTreeWidth, int localTreeWidth);
  void StoreFileAreaHeight(int height);
  void StoreProtocolLogWidth(int width) { layout_.ssPlLogSplitX = width; }

  // First start: every arrangement's splitter positions as shares of a window whose panes and
  // logs have the given size (the files get three quarters of the height, the trees about a
  // quarter of their pane).
  void FitToWindow(int width, int height);

 private:
  void RememberTrees();
  bool& RemoteTreeOf(TArrangement a);
  bool& LocalTreeOf(TArrangement a);

  TMainLayoutRec& layout_;
  TAppOptionsRec& options_;
};

}  // namespace kaminex
