/*
 * Replaces a name's last extension while keeping a leading dot in the name: ".profile" with "txt"
 * gives ".profile.txt".
 */
#include "textconv/FileNameParts.h"

namespace kaminex {

std::string ChangeExtension(const std::string& name, const std::string& ext) {
  const bool dot = !name.empty() && name.front() == '.';
  std::string rest = dot ? name.substr(1) : name;
  if (const auto last = rest.rfind('.'); last != std::string::npos) rest.erase(last);
  if (!ext.empty()) rest += "." + ext;
  return dot ? "." + rest : rest;
}

}  // namespace kaminex
