// The ~/.netrc file of ftp(1), curl and lftp: log-ins per machine, so that no password needs
// to be typed on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex::cli {

struct TNetrcLogin {
  std::string Login;
  std::string Password;
  bool HasPassword = false;
};

// The log-in for host from the text of a netrc file: the first "machine" entry of that host
// (names compared without case), else the "default" entry. With login given, only an entry
// of that login counts. Tokens may be written in double quotes with backslash escapes;
// "macdef" bodies (up to an empty line) and "account" are skipped.
std::optional<TNetrcLogin> FindNetrcLogin(std::string_view text, std::string_view host,
                                          const std::string* login = nullptr);

// $HOME/.netrc; "" without HOME.
std::string DefaultNetrcPath();

}  // namespace kaminex::cli
