#include "localfs/LocalNameOrder.h"

namespace kaminex {
namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int Sign(int c) {
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::string LocalNameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 4);
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!IsDigit(c)) {
      key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++i;
      continue;
    }
    // A run of digits: "0" (which sorts against any other character as every digit does),
    // the count of its digits without leading zeros, then those digits, so that a longer
    // number sorts after a shorter one.
    std::size_t end = i;
    while (end < name.size() && IsDigit(static_cast<unsigned char>(name[end])))
      ++end;
    while (i + 1 < end && name[i] == '0')
      ++i;
    std::size_t digits = end - i;
    key += '0';
    for (; digits >= 255; digits -= 255)
      key += static_cast<char>(255);
    key += static_cast<char>(digits);
    key.append(name.substr(i, end - i));
    i = end;
  }
  return key;
}

int CompareLocalNames(std::string_view keyA, std::string_view a, std::string_view keyB,
                      std::string_view b) {
  const int c = keyA.compare(keyB);
  return c != 0 ? Sign(c) : Sign(a.compare(b));
}

int CompareLocalNames(std::string_view a, std::string_view b) {
  return CompareLocalNames(LocalNameKey(a), a, LocalNameKey(b), b);
}

}  // namespace kaminex
