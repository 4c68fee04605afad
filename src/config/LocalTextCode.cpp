/*
 * Checks a stored local text code and builds its name, menu caption and hint; any code but kcSjis
 * reads as UTF-8.
 */
#include "config/LocalTextCode.h"

namespace kaminex {

bool IsLocalTextCode(int code) {
  return code == kcUtf8 || code == kcSjis;
}

TLocalTextCodeTexts LocalTextCodeTexts(int code) {
  const std::string name = code == kcSjis ? "SJIS" : "UTF-8";
  return {name, "ダウンロードで" + name + "に(&S)",
          "ダウンロード： テキスト転送ファイルを" + name + "に変換"};
}

}  // namespace kaminex
