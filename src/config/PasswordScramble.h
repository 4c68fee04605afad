#pragma once

#include <functional>
#include <string>

namespace kaminex {

// The reversible scrambling under which passwords are stored (host lines, FirePass). The
// stored form uses the printable ASCII characters except blank and comma, so it fits between
// the commas of a host line; it is twice as long as the password and differs from one save to
// the next.

// Throws EConfigError "未対応パスワードキャラクタ" for a character outside blank .. "|".
std::string ScramblePassword(const std::string& password);
// Whether every character lies in blank .. "|", so that ScramblePassword can store it.
bool CanScramble(const std::string& password);
// The same with the pseudo-random numbers (0 to 92) taken from random, for tests.
std::string ScramblePassword(const std::string& password, const std::function<int()>& random);

// A stored text that cannot have come from ScramblePassword (odd length, a character outside
// the table) gives the empty password rather than garbage.
std::string UnscramblePassword(const std::string& stored);

// The 93 characters of the table, in table order.
const std::string& ScrambleTable();

}  // namespace kaminex
