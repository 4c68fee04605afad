#pragma once

#include <string>

namespace kaminex {

// "時差の計算(&T)...": compares a remote file's listed date with the local file of the same
// name (letters without regard to case) in the current local folder. The text is the
// information box's message: a reason when it cannot compute, else four lines each ending in
// CR LF (remote date, local date, the computed minutes, the current setting). Changes nothing.
struct TTimeDiffResult {
  bool computed = false;
  int minutes = 0;  // remote minus local, whole days and seconds dropped
  std::string text;
};
// remoteName is the entry's local form (TNameCodec::ToLocal), as the local file would be named.
TTimeDiffResult ComputeTimeDiff(const std::string& remoteName, bool isFile,
                                const std::string& dateText, const std::string& localFolder,
                                int currentTimeDiff);

}  // namespace kaminex
