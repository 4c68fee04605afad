#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// Remote paths, separator "/", handled byte by byte in the server's code.
std::string NormalizeRemotePath(std::string_view p);
std::string RemoteNamePart(std::string_view p);
std::string RemoteDirPart(std::string_view p);
std::string JoinRemotePath(std::string_view base, std::string_view rel);

}  // namespace kaminex
