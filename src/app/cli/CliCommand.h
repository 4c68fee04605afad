#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "textconv/TNameCodec.h"

namespace CLI {
class App;
}

namespace kaminex::cli {

// Runs a parsed subcommand; the result is the process exit status.
using CliRunner = std::function<int()>;

// One subcommand of kaminex-cli. setup declares its options and arguments on the subcommand
// and returns what runs once the command line has parsed.
struct CliCommand {
  const char* name;
  const char* description;
  CliRunner (*setup)(CLI::App& command);
};

// Called from a static initialiser in each command's source file.
bool RegisterCliCommand(const CliCommand& command);

// Exit status of a usage error, as CLI11's own errors get it.
inline constexpr int kUsageStatus = 2;

// Prints "kaminex-cli COMMAND: message" and where help is; returns kUsageStatus.
int UsageError(const std::string& command, const std::string& message);

// The words of --name-code: none (Shift_JIS), euc, jis, samba, utf8.
inline const std::vector<std::string>& NameCodeWords() {
  static const std::vector<std::string> words = {"none", "euc", "jis", "samba", "utf8"};
  return words;
}
inline std::optional<TNameCode> NameCodeOfWord(const std::string& word) {
  const auto& words = NameCodeWords();
  for (std::size_t i = 0; i < words.size(); ++i)
    if (word == words[i]) return NameCodeOfIndex(static_cast<int>(i));
  return std::nullopt;
}

}  // namespace kaminex::cli
