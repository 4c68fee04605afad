#pragma once

#include <optional>
#include <string>
#include <vector>

#include "textconv/TNameCodec.h"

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

// The words of --name-code: none (Shift_JIS), euc, jis, samba, utf8.
inline constexpr const char* kNameCodeWords = "none|euc|jis|samba|utf8";
inline std::optional<TNameCode> NameCodeOfWord(const std::string& word) {
  const char* words[] = {"none", "euc", "jis", "samba", "utf8"};
  for (int i = 0; i < 5; ++i)
    if (word == words[i]) return NameCodeOfIndex(i);
  return std::nullopt;
}

}  // namespace kaminex::cli
