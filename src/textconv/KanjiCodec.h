#pragma once

#include <cstddef>
#include <cstdint>

// The byte-level kernels of the kanji code converter. Each converts one piece of text (a
// string or one line) into a caller-supplied buffer and returns the number of bytes written;
// every piece starts and ends in the ASCII shift state. No kernel reads before `in` or past
// in + n, and none writes more than MaxConvertedSize(n) bytes.
namespace kaminex::kanji {

// Room any kernel (and any two-step pair of them) may need for n input bytes: a widened
// half-width mark in JIS output costs a shift (3 bytes) plus two bytes, and a piece ends with
// one more shift.
constexpr std::size_t MaxConvertedSize(std::size_t n) {
  return 5 * n + 8;
}

std::size_t SjisToJis(const std::uint8_t* in, std::size_t n, std::uint8_t* out, bool hanToZen);
std::size_t SjisToEuc(const std::uint8_t* in, std::size_t n, std::uint8_t* out, bool hanToZen);
std::size_t SjisToSamba(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::size_t EucToSjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::size_t JisToSjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::size_t SambaToSjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Full-width Shift_JIS code (lead * 256 + trail) of the half-width katakana at in[0] (A1-DF),
// taking a following voiced or semi-voiced mark when the two combine; `used` gets 1 or 2.
// The half-width middle dot widens to two ASCII blanks, returned as 0x2020.
std::uint16_t WidenKana(const std::uint8_t* in, std::size_t n, std::size_t& used);

// Number of non-ASCII characters of a line read as Shift_JIS, or -1 when it is not valid.
long IsSjisText(const std::uint8_t* p, std::size_t n);
// Number of two-byte characters of a line read as EUC-JP, or -1 when it is not valid.
long IsEucText(const std::uint8_t* p, std::size_t n);
// True when the line holds a kanji-in or half-width-katakana-in escape and an ASCII/Roman
// escape.
bool HasJisEscapes(const std::uint8_t* p, std::size_t n);

}  // namespace kaminex::kanji
