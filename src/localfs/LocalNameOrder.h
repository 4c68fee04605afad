#pragma once

#include <string_view>

namespace kaminex {

// The order in which a file manager lists names: letters without regard to case, runs of
// digits by their value ("file9" before "file10"), other characters by their code (UTF-8
// bytes compare as code points; invalid bytes by their value). Names equal in that order fall
// back to their bytes, so that two different names never compare equal.
int CompareLocalNames(std::string_view a, std::string_view b);

}  // namespace kaminex
