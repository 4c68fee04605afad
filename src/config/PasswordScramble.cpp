/*
 * Scrambles each password character into a pair of table characters: a random table position r,
 * then r plus the character's offset from blank, wrapped at 93. The pairs are then emitted from
 * both ends in turn. UnscramblePassword undoes both steps through a reverse index of the table.
 */
#include "config/PasswordScramble.h"

#include <array>
#include <random>

#include "config/EConfigError.h"

namespace kaminex {
namespace {

constexpr int kTableSize = 93;
// Every character from "!" to "~" except the comma, once each.
const std::string kTable =
    "|!}F~?B{LkQRxXJ(6j8]zZ\\b)&;Evd+aM#I0\"YiDN3_2'tr-[^f>OAnhm9pU1HTKW7.clyug@e:*%PqV=<$/`"
    "SoCs54wG";

const char* const kUnsupportedChar = "未対応パスワードキャラクタ";

// Maps each character to its table position, or -1 for characters outside the table; it is built
// once, on first use.
const std::array<int, 256>& TableIndex() {
  static const std::array<int, 256> index = [] {
    std::array<int, 256> idx;
    idx.fill(-1);
    for (int i = 0; i < kTableSize; ++i)
      idx[static_cast<unsigned char>(kTable[i])] = i;
    return idx;
  }();
  return index;
}

int DefaultRandom() {
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, kTableSize - 1)(engine);
}

}  // namespace

const std::string& ScrambleTable() {
  return kTable;
}

bool CanScramble(const std::string& password) {
  for (char c : password) {
    const int d = static_cast<unsigned char>(c) - 32;
    if (d < 0 || d >= kTableSize) return false;
  }
  return true;
}

std::string ScramblePassword(const std::string& password) {
  return ScramblePassword(password, DefaultRandom);
}

std::string ScramblePassword(const std::string& password, const std::function<int()>& random) {
  std::string pairs;
  pairs.reserve(password.size() * 2);
  for (char c : password) {
    const int d = static_cast<unsigned char>(c) - 32;
    if (d < 0 || d >= kTableSize) throw EConfigError(kUnsupportedChar);
    // Folds any int the random source returns into 0..92, e.g. -5 gives 88.
    const int r = ((random() % kTableSize) + kTableSize) % kTableSize;
    // Example: "A" has d = 33; with r = 70, e = 103 - 93 = 10, so the pair is table positions 70
    // and 10.
    int e = r + d;
    if (e >= kTableSize) e -= kTableSize;
    pairs.push_back(kTable[r]);
    pairs.push_back(kTable[e]);
  }
  // Emitted from both ends in turn: first, last, second, last but one, ...
  std::string out;
  out.reserve(pairs.size());
  std::size_t front = 0;
  std::size_t back = pairs.size();
  while (front < back) {
    out.push_back(pairs[front++]);
    if (front < back) out.push_back(pairs[--back]);
  }
  return out;
}

std::string UnscramblePassword(const std::string& stored) {
  // Each password character gives two stored ones, so an odd length cannot be decoded.
  if (stored.empty() || stored.size() % 2 != 0) return {};
  const auto& index = TableIndex();
  for (char c : stored)
    if (index[static_cast<unsigned char>(c)] < 0) return {};
  // Undo the two-ended emission: each later pair goes in just behind the pairs' first halves.
  std::string pairs = stored.substr(0, 2);
  std::size_t at = 1;
  // For two pairs ab, cd stored as "adbc": start with "ad", insert "bc" at 1, giving "abcd".
  for (std::size_t i = 2; i < stored.size(); i += 2, ++at)
    pairs.insert(at, stored, i, 2);
  std::string password;
  password.reserve(pairs.size() / 2);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const int p = index[static_cast<unsigned char>(pairs[i])];
    const int q = index[static_cast<unsigned char>(pairs[i + 1])];
    // Subtracts back to the offset, kept in 0..92: positions 70 and 10 give (10 - 70) mod 93 = 33,
    // which is "A".
    password.push_back(static_cast<char>(32 + ((q - p) % kTableSize + kTableSize) % kTableSize));
  }
  return password;
}

}  // namespace kaminex
