#pragma once

#include <string>
#include <vector>

namespace kaminex {

// A program and its arguments, started without a shell.
using TArgv = std::vector<std::string>;

// Runs argv and waits for it (standard input and error on /dev/null), its standard output in
// output; false when it could not be started or did not exit with 0.
bool RunAndRead(const TArgv& argv, std::string& output);

// The dial-up connections NetworkManager reports active, from the lines of
// "nmcli -t -f NAME,TYPE connection show --active" (names with ':' escaped as "\:").
std::vector<std::string> ActiveDialUpConnections(const std::string& nmcliLines);

// Hangs up every active dial-up connection through nmcli; silently nothing when nmcli or
// NetworkManager is not there. Returns how many it took down.
int HangUpDialUp();

}  // namespace kaminex
