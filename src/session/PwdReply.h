#pragma once

#include <string>
#include <string_view>

#include "textconv/MbString.h"

namespace kaminex {

// The directory a PWD reply names: the text between its first two double quotes (the whole
// reply without quotes), backslashes as "/", from its first "/" on; "/" when nothing is left.
// The reply is read by the rules of the server's code: in Shift_JIS 0x5C may be the second
// byte of a character (表 is 95 5C) and is no separator there.
std::string RemoteDirOfPwdReply(std::string_view reply, TTextCode code = TTextCode::Sjis);

}  // namespace kaminex
