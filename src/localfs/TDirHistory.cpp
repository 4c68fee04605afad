/*
 * Adapts TPathHistory to remote paths. The name code set by SetNameCode drives how paths are shown
 * and, when case is ignored, how they are lowered for matching.
 */
#include "localfs/TDirHistory.h"

namespace kaminex {

TDirHistory::TDirHistory() : TPathHistory(kLimit) {}

void TDirHistory::SetNameCode(TNameCode code) {
  codec_ = TNameCodec(code);
  textCode_ = TextCodeOfNameCode(code);
  if (OnBoxChanged) OnBoxChanged();  // the items look different now
}

void TDirHistory::SetIgnoreCase(bool ignoreCase) {
  ignoreCase_ = ignoreCase;
}

std::string TDirHistory::Display(const std::string& path) const {
  return codec_.ToDisplay(path);
}

std::string TDirHistory::MatchKey(const std::string& path) const {
  return ignoreCase_ ? LowerAscii(path, textCode_) : path;
}

}  // namespace kaminex
