#include "localfs/LocalNameOrder.h"

namespace kaminex {
namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

unsigned char Folded(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Compares the digit runs at a[i] and b[j] by value and moves past them; 0 when equal.
int CompareNumbers(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
  while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1]))
    ++i;
  while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1]))
    ++j;
  std::size_t ea = i, eb = j;
  while (ea < a.size() && IsDigit(a[ea]))
    ++ea;
  while (eb < b.size() && IsDigit(b[eb]))
    ++eb;
  if (ea - i != eb - j) return ea - i < eb - j ? -1 : 1;
  for (; i < ea; ++i, ++j)
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
  return 0;
}

}  // namespace

int CompareLocalNames(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (IsDigit(ca) && IsDigit(cb)) {
      if (const int c = CompareNumbers(a, i, b, j); c != 0) return c;
      continue;
    }
    if (Folded(ca) != Folded(cb)) return Folded(ca) < Folded(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace kaminex
