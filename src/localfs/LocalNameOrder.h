#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// The order in which a file manager lists names: letters without regard to case, runs of
// digits by their value ("file9" before "file10"), other characters by their code (UTF-8
// bytes compare as code points; invalid bytes by their value). Names equal in that order fall
// back to their bytes, so that two different names never compare equal.
int CompareLocalNames(std::string_view a, std::string_view b);

// The name as bytes whose plain comparison gives that order (before the fall-back to the
// name's own bytes): kept beside a name so that sorting compares bytes only.
std::string LocalNameKey(std::string_view name);
// CompareLocalNames of two names by their keys.
int CompareLocalNames(std::string_view keyA, std::string_view a, std::string_view keyB,
                      std::string_view b);

}  // namespace kaminex
