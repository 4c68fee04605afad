#pragma once

#include <cstdint>
#include <string>

namespace kaminex {

// Code kinds of the converter (bytes in the design, stored in options and host records).
enum : std::uint8_t {
  kcAuto = 0,
  kcAscii = 1,
  kcJis = 2,
  kcSjis = 3,
  kcEuc = 4,
  kcSamba = 5,
  kcLineEndOnly = 6,
  kcCR = 7,
  kcLF = 8,
  kcCRLF = 9,
  kcBinary = 10,
};

// The kanji code converter: string mode (ConvertString) and file mode (ConvertFile).
// This header is the interface other parts rely on; the file-mode members are added with
// the file conversion.
class TCodeConv {
 public:
  std::uint8_t FromCode = kcSjis;
  std::uint8_t ToCode = kcSjis;
  std::string InText;
  std::string OutText;
  bool HanToZen = false;

  // OutText = InText converted from FromCode to ToCode; no detection in string mode.
  void ConvertString();
};

// String mode on the given converter with HanToZen off; replaces text.
void ConvText(TCodeConv& conv, std::string& text, std::uint8_t from, std::uint8_t to);
std::string CodeName(int kind);
// Host setting index (NameCode, FileCode) to code kind.
std::uint8_t CodeKindOfIndex(int index);

}  // namespace kaminex
