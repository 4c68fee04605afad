#pragma once

#include <string>

#include "textconv/TCodeConv.h"

namespace kaminex {

// The local text code (option LocalTextCode): the converter's code kind that text-mode downloads
// are converted to when the download conversion is on. UTF-8 on Linux by default; Shift_JIS as
// the original did.
constexpr int kDefaultLocalTextCode = kcUtf8;

// kcUtf8 and kcSjis are the choices; any other stored value is none of them.
bool IsLocalTextCode(int code);

// The words that name the download conversion for a local text code (an unknown code counts as
// the default).
struct TLocalTextCodeTexts {
  std::string Name;         // "UTF-8", "SJIS"
  std::string MenuCaption;  // "ダウンロードでUTF-8に(&S)"
  std::string ButtonHint;  // "ダウンロード： テキスト転送ファイルをUTF-8に変換"
  bool operator==(const TLocalTextCodeTexts&) const = default;
};
TLocalTextCodeTexts LocalTextCodeTexts(int code);

}  // namespace kaminex
