#pragma once

#include <QFont>
#include <array>

#include "config/TMainLayoutRec.h"

class QWidget;

namespace kaminex::ui {

// The fonts of the remote tree, the remote list, the local tree, the local list and the status
// bar (in the order of the options dialog's font chooser), kept in the layout by their INI
// names. A view over the window's widgets; it owns nothing.
class TPaneFonts {
 public:
  static constexpr std::size_t kPaneCount = 5;
  TPaneFonts(TMainLayoutRec& layout, const std::array<QWidget*, kPaneCount>& panes);

  // At start-up: each font the file names, when this machine has that family (Windows face
  // names such as "ＭＳ ゴシック" usually are not, and the widget keeps its own).
  void ApplyStored();
  QFont Current(int pane) const;
  // Shown at once and kept for the file (colour aside, which the widgets do not take).
  void Apply(int pane, const QFont& font);

 private:
  TIniFont& Stored(std::size_t pane);

  TMainLayoutRec& layout_;
  std::array<QWidget*, kPaneCount> panes_;
};

}  // namespace kaminex::ui
