#pragma once

#include <stdexcept>
#include <string>

namespace kaminex {

// A configuration call that cannot complete: the INI file cannot be written, or a password
// holds a character the stored form cannot encode. what() is the message the user sees; the
// call stops where it failed.
class EConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kaminex
