#include "config/THostManagerState.h"

namespace kaminex {

THostManagerState HostManagerState(const THostTree& tree, const THost& shown, bool mailDeclined) {
  THostManagerState state;
  // A selected group leaves the current host on show, and the boxes edit that host.
  state.HostFields = tree.Current() != nullptr;
  state.UserFields = !shown.Anonymous || mailDeclined;
  state.OnlyTree = shown.SaveCache;
  state.Delete = tree.Selected() != nullptr;
  return state;
}

}  // namespace kaminex
