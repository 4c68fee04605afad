#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/CliCommand.h"

namespace kaminex::cli {
namespace {

std::vector<CliCommand>& Commands() {
  static std::vector<CliCommand> commands;
  return commands;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: kaminex-cli COMMAND [ARGS...]\n\ncommands:\n");
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  for (const auto& c : commands)
    std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace

bool RegisterCliCommand(const CliCommand& command) {
  Commands().push_back(command);
  return true;
}

}  // namespace kaminex::cli

int main(int argc, char** argv) {
  using namespace kaminex::cli;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : Commands()) {
    if (std::strcmp(c.name, argv[1]) == 0)
      return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "kaminex-cli: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
