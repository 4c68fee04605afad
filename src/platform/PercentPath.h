#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// A path's bytes as a URI path: letters, digits, "-_.~/" as they are, every other byte as %XX.
// Serves file:// URIs and the trash's Path= lines alike, so any name survives either.
std::string PercentEncodedPath(std::string_view path);

}  // namespace kaminex
