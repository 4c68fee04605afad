#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// The directory a PWD reply names: the text between its first two double quotes (the whole
// reply without quotes), backslashes as "/", from its first "/" on; "/" when nothing is left.
std::string RemoteDirOfPwdReply(std::string_view reply);

}  // namespace kaminex
