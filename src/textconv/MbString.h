#pragma once

#include <string>
#include <string_view>

#include "textconv/TNameCodec.h"

namespace kaminex {

// The code a text is written in, which decides where its characters begin and end.
enum class TTextCode {
  // Local texts (paths, settings, messages) and the local form of remote names. A valid
  // UTF-8 sequence is one character; every byte that does not start one is a character of its
  // own. No byte of a multi-byte character is ASCII, so ASCII is always a whole character.
  Utf8,
  // Remote names of a Shift_JIS server, in the server's bytes. A lead byte (81-9F, E0-FC) and
  // the byte after it are one character; a lead byte that is the last byte stands alone. The
  // second byte may be "\" or a letter (表 is 95 5C, ア 83 41) and is never a character itself.
  Sjis,
};

// The code to walk a server's names in: Shift_JIS servers (and the SAMBA form, Shift_JIS
// underneath) by Shift_JIS rules. EUC and UTF-8 names never hold an ASCII byte inside a
// character, which the UTF-8 rules keep whole, while the Shift_JIS rules could swallow an
// ASCII byte after an EUC character ending in E0-FC. JIS names are read byte for byte as ASCII.
TTextCode TextCodeOfNameCode(TNameCode code);

// Shift_JIS lead byte test; local texts are UTF-8 and use MbCharSize instead.
inline bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Bytes of the character that starts at byte i (i < s.size()); never reaches past the end.
std::size_t MbCharSize(std::string_view s, std::size_t i, TTextCode code = TTextCode::Utf8);
// The longest beginning of s of at most maxBytes bytes that ends on a character boundary, for
// values that must be cut to a byte limit without leaving half a character.
std::string_view MbFitBytes(std::string_view s, std::size_t maxBytes,
                            TTextCode code = TTextCode::Utf8);

// Only single-byte ASCII letters change; no byte of a multi-byte character does.
std::string LowerAscii(std::string_view s, TTextCode code = TTextCode::Utf8);
std::string UpperAscii(std::string_view s, TTextCode code = TTextCode::Utf8);

// Positions and counts are in characters and start at 1.
int MbLength(std::string_view s, TTextCode code = TTextCode::Utf8);
// A start below 1 counts as 1.
std::string MbCopy(std::string_view s, int start, int count, TTextCode code = TTextCode::Utf8);
std::string MbLeft(std::string_view s, int n, TTextCode code = TTextCode::Utf8);
std::string MbRight(std::string_view s, int n, TTextCode code = TTextCode::Utf8);
// Only occurrences that begin and end on character boundaries count; 0 when absent or t is "".
int MbPos(std::string_view s, std::string_view t, TTextCode code = TTextCode::Utf8);
int MbLastPos(std::string_view s, std::string_view t, TTextCode code = TTextCode::Utf8);
// Changes s and returns it; on a bad position s stays and "" is returned.
std::string MbReplace(std::string& s, int at, int count, std::string_view t,
                      TTextCode code = TTextCode::Utf8);
std::string MbDelete(std::string& s, int at, int count, TTextCode code = TTextCode::Utf8);
std::string MbInsert(std::string& s, int at, std::string_view t, TTextCode code = TTextCode::Utf8);
std::string MbCutToken(std::string& s, std::string_view delim, TTextCode code = TTextCode::Utf8);
// Byte-wise, for paths: "/" is never a byte inside a character of Shift_JIS, EUC or UTF-8.
std::string CutToken(std::string& s, std::string_view delim);
// Byte-wise: a blank is never a byte inside a character of Shift_JIS, EUC or UTF-8.
std::string CutFirstWord(std::string& s);

bool IsAllDigits(std::string_view s);
bool HasHighByte(std::string_view s);
// Byte-wise: also changes second bytes of Shift_JIS characters equal to a.
std::string ReplaceByte(std::string_view s, char a, char b);

}  // namespace kaminex
