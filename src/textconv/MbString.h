#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// Shift_JIS character routines. A lead byte (81-9F, E0-FC) and its follower form one
// character; a lead byte that is the last byte is a character by itself. Positions and counts
// are in characters and start at 1.

inline bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

int MbLength(std::string_view s);
// A start below 1 counts as 1.
std::string MbCopy(std::string_view s, int start, int count);
std::string MbLeft(std::string_view s, int n);
std::string MbRight(std::string_view s, int n);
// Only occurrences that begin and end on character boundaries count; 0 when absent or t is "".
int MbPos(std::string_view s, std::string_view t);
int MbLastPos(std::string_view s, std::string_view t);
// Changes s and returns it; on a bad position s stays and "" is returned.
std::string MbReplace(std::string& s, int at, int count, std::string_view t);
std::string MbDelete(std::string& s, int at, int count);
std::string MbInsert(std::string& s, int at, std::string_view t);
std::string MbCutToken(std::string& s, std::string_view delim);
// Byte-wise, for paths: "/" is never the second byte of a character in the server codes.
std::string CutToken(std::string& s, std::string_view delim);
std::string CutFirstWord(std::string& s);

bool IsAllDigits(std::string_view s);
bool HasHighByte(std::string_view s);
// Byte-wise: also changes second bytes of two-byte characters equal to a.
std::string ReplaceByte(std::string_view s, char a, char b);

}  // namespace kaminex
