#pragma once

#include "config/DialogSettings.h"

class QWidget;

namespace kaminex::ui {

// Puts a top-level dialog at its stored position (a left of -1 centres it horizontally), kept
// inside the screen that holds that point now, or the primary screen when none does: a position
// saved on a monitor that is gone must not hide the dialog. Call once the dialog has its size.
void PlaceDialog(QWidget* dialog, const TDialogPosRec& pos);
// The dialog's position as it is stored.
TDialogPosRec DialogPosOf(const QWidget* dialog);

}  // namespace kaminex::ui
