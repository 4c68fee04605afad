#pragma once

#include <string>

namespace kaminex {

// base + lowest free number from 0 + ext; the file is created empty. "" when it cannot be
// created (folder missing or not writable). Names taken by directories are skipped. The file is
// readable by its owner only.
std::string UniqueTempName(const std::string& base, const std::string& ext);

}  // namespace kaminex
