/*
 * Takes down active dial-up connections by running nmcli twice over: once to list active
 * connections, which ActiveDialUpConnections filters by type, then once per matching name.
 * RunAndRead is the shared runner, capturing a child's standard output through a pipe.
 */
#include "platform/DialUp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/ScopeExit.h"

extern char** environ;

namespace kaminex {
namespace {

// NetworkManager's connection types that dial: mobile broadband, PPPoE, Bluetooth DUN.
constexpr std::array<std::string_view, 4> kDialUpTypes = {"gsm", "cdma", "pppoe", "bluetooth"};

// Splits one terse nmcli line at unescaped ':' and removes the escapes.
std::vector<std::string> TerseFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      // Any escaped character is kept literally: "My\:Net:gsm" yields "My:Net" and "gsm"; a
      // trailing lone backslash stays as is.
      fields.back() += line[++i];
    } else if (line[i] == ':') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

}  // namespace

bool RunAndRead(const TArgv& argv, std::string& output) {
  output.clear();
  if (argv.empty()) return false;
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the child except the write end duplicated onto its
  // standard output.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const ScopeExit freeActions([&actions] { posix_spawn_file_actions_destroy(&actions); });
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal or exiting non-zero yields false, with what it printed still left
  // in output.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ActiveDialUpConnections(const std::string& nmcliLines) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < nmcliLines.size()) {
    std::size_t end = nmcliLines.find('\n', start);
    if (end == std::string::npos) end = nmcliLines.size();
    const std::vector<std::string> fields = TerseFields(nmcliLines.substr(start, end - start));
    start = end + 1;
    // Empty lines and lines without a type are skipped; only the first two fields count, and types
    // must match exactly.
    if (fields.size() < 2 || fields[0].empty()) continue;
    for (const std::string_view type : kDialUpTypes)
      if (fields[1] == type) names.push_back(fields[0]);
  }
  return names;
}

int HangUpDialUp() {
  std::string listing;
  if (!RunAndRead({"nmcli", "-t", "-f", "NAME,TYPE", "connection", "show", "--active"}, listing))
    return 0;
  int down = 0;
  for (const std::string& name : ActiveDialUpConnections(listing)) {
    std::string ignored;
    // Each name goes as a single argument without a shell, so spaces or colons in it need no
    // quoting; only successful downs are counted.
    if (RunAndRead({"nmcli", "connection", "down", "id", name}, ignored)) ++down;
  }
  return down;
}

}  // namespace kaminex
