/*
 * Keeps a list of subcommands that RegisterCliCommand fills, and main turns it into a CLI11 parser
 * with one subcommand each. main first copies the arguments and then overwrites passwords in the
 * process's own argument area. It then parses and calls the runner that the chosen subcommand's
 * setup returned. Every usage error, whether no command, an unknown command or a parse error, ends
 * with kUsageStatus.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommand.h"
#include "textconv/SjisUnicode.h"

namespace kaminex::cli {
namespace {

// A function-local static is built at its first use, so it exists for whichever registration comes
// first.
std::vector<CliCommand>& Commands() {
  static std::vector<CliCommand> commands;
  return commands;
}

// A password typed on the command line stays readable in ps for the whole run; overwrite it
// in the process's own argument area once the arguments are copied (as curl does).
void HidePasswords(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    // The value is a separate argument; the loop then reaches it at i + 1 as all stars.
    if (std::strcmp(arg, "--firewall-pass") == 0 && i + 1 < argc) {
      std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
      continue;
    }
    // 16 is the length of "--firewall-pass=".
    if (std::strncmp(arg, "--firewall-pass=", 16) == 0) {
      std::memset(arg + 16, '*', std::strlen(arg + 16));
      continue;
    }
    // Between the first ":" after "://" and the last "@": the password of an address.
    const char* scheme = std::strstr(arg, "://");
    if (!scheme) continue;
    char* start = const_cast<char*>(scheme) + 3;
    char* at = std::strrchr(start, '@');
    char* colon = std::strchr(start, ':');
    if (!at || !colon || colon > at) continue;
    std::memset(colon + 1, '*', static_cast<std::size_t>(at - colon - 1));
  }
}

void PrintCommands(std::FILE* out) {
  std::fprintf(out, "usage: kaminex-cli COMMAND [OPTIONS] [ARGS...]\n\ncommands:\n");
  for (const auto& c : Commands())
    std::fprintf(out, "  %-14s %s\n", c.name, c.description);
  std::fprintf(out, "\n'kaminex-cli COMMAND --help' shows the options of a command.\n");
}

}  // namespace

bool RegisterCliCommand(const CliCommand& command) {
  Commands().push_back(command);
  return true;
}

int UsageError(const std::string& command, const std::string& message) {
  const std::string who = command.empty() ? "kaminex-cli" : "kaminex-cli " + command;
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", who.c_str(),
               kaminex::DisplayText(message).c_str(), who.c_str());
  return kUsageStatus;
}

}  // namespace kaminex::cli

int main(int argc, char** argv) {
  using namespace kaminex::cli;
  // The copy is taken before HidePasswords, so the parser still sees the real passwords; args
  // points into these copies.
  std::vector<std::string> words(argv, argv + argc);
  HidePasswords(argc, argv);
  std::vector<char*> args;
  for (std::string& w : words)
    args.push_back(w.data());

  auto& commands = Commands();
  // Sorted before the subcommands are added, so both the help and PrintCommands list them by name.
  std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  CLI::App app{"kaminex-cli: the transfers, listings and conversions of Kaminex without windows",
               "kaminex-cli"};
  app.set_version_flag("--version", "kaminex-cli " KAMINEX_VERSION);
  app.require_subcommand(1, 1);
  std::map<const CLI::App*, CliRunner> runners;
  for (const auto& c : commands) {
    CLI::App* sub = app.add_subcommand(c.name, c.description);
    runners[sub] = c.setup(*sub);
  }
  if (argc < 2) {
    PrintCommands(stderr);
    return kUsageStatus;
  }
  const std::string first = words[1];
  // A leading "-" is left to CLI11, which handles --help and --version.
  if (!first.starts_with("-") &&
      std::none_of(commands.begin(), commands.end(),
                   [&](const CliCommand& c) { return first == c.name; })) {
    std::fprintf(stderr, "kaminex-cli: unknown command '%s'\n",
                 kaminex::DisplayText(first).c_str());
    PrintCommands(stderr);
    return kUsageStatus;
  }
  try {
    app.parse(argc, args.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // If a subcommand was already chosen, the message names it.
    const auto chosen = app.get_subcommands();
    if (chosen.empty()) {
      std::fprintf(stderr, "kaminex-cli: %s\n", e.what());
      PrintCommands(stderr);
      return kUsageStatus;
    }
    return UsageError(chosen.front()->get_name(), e.what());
  }
  // require_subcommand(1, 1) leaves exactly one chosen subcommand, the key its runner was stored
  // under.
  return runners.at(app.get_subcommands().front())();
}
