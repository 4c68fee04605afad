#pragma once

#include <string>
#include <vector>

namespace kaminex {

// Starts a program on its own, detached from ours: program (searched in PATH when it holds
// no "/") with the arguments exactly as given, bytes unchanged, never through a shell; in
// folder when it is not "". Returns 0 once the program runs, or the errno of why it could
// not be started (ENOENT for a program that is not there).
int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder = "");

}  // namespace kaminex
