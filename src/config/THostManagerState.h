#pragma once

#include "config/THost.h"
#include "config/THostTree.h"

namespace kaminex {

// Which controls of the host manager can be used, from its tree and the settings it shows.
struct THostManagerState {
  bool HostFields = false;  // "登録名(&H)" and "アドレス(&A)": there is a current host
  bool UserFields = false;  // "ユーザー名(&U)" and "パスワード(&P)": not anonymous
  bool OnlyTree = false;  // "ツリー構造のみ" and its brackets: while "キャッシュ保存" is set
  bool Delete = false;  // "削除": a node is selected
  bool operator==(const THostManagerState&) const = default;
};

// shown: the settings as the controls show them now (not yet stored into the current host).
// mailDeclined: "anonymous" was switched on and the question for a mail address was answered
// with nothing, which leaves the user and password boxes usable.
THostManagerState HostManagerState(const THostTree& tree, const THost& shown, bool mailDeclined);

}  // namespace kaminex
