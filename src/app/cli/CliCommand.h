#pragma once

#include <string>
#include <vector>

namespace kaminex::cli {

// One subcommand of kaminex-cli. args holds the words after the subcommand's name; the
// result is the process exit status.
struct CliCommand {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& args);
};

// Called from a static initialiser in each command's source file.
bool RegisterCliCommand(const CliCommand& command);

}  // namespace kaminex::cli
