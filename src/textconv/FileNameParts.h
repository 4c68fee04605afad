#pragma once

#include <string>

namespace kaminex {

// "拡張子変更" on either side: the name with its last extension replaced by ext ("" removes
// it); a leading dot (".profile") belongs to the name, not to an extension.
std::string ChangeExtension(const std::string& name, const std::string& ext);

}  // namespace kaminex
