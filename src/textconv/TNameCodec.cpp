/*
 * Translates file names between the server's code and the local UTF-8 form, taking EUC, JIS and
 * SAMBA through Shift_JIS with ConvertKanjiString and the Shift_JIS name tables. ToServer runs
 * ToLocal's path backwards: UTF-8 to Shift_JIS, then to the server's code. ToDisplay builds on
 * ToLocal.
 */
#include "textconv/TNameCodec.h"

#include "textconv/SjisUnicode.h"
#include "textconv/TCodeConv.h"

namespace kaminex {
namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

TNameCode NameCodeOfIndex(int index) {
  // Indexes 0 to 4 match the enum one to one; an index such as 7 or -1 gives None.
  return index >= 0 && index <= 4 ? static_cast<TNameCode>(index) : TNameCode::None;
}

std::string TNameCodec::ToLocal(std::string_view serverName) const {
  switch (code_) {
    case TNameCode::Utf8:
      return std::string(serverName);
    case TNameCode::Euc:
      return SjisToUtf8Name(ConvertKanjiString(serverName, kcEuc, kcSjis, false));
    case TNameCode::Jis:
      return SjisToUtf8Name(ConvertKanjiString(serverName, kcJis, kcSjis, false));
    case TNameCode::Samba:
      return SjisToUtf8Name(ConvertKanjiString(serverName, kcSamba, kcSjis, false));
    case TNameCode::None:
      break;
  }
  // Names in plain ASCII (most of them) need no table.
  if (IsAscii(serverName)) return std::string(serverName);
  // Only None reaches here, so any byte of 0x80 or above is read as Shift_JIS.
  return SjisToUtf8Name(serverName);
}

std::string TNameCodec::ToDisplay(std::string_view serverName) const {
  return DisplayText(ToLocal(serverName));
}

std::optional<std::string> TNameCodec::ToServer(std::string_view localName,
                                                std::string* unmappable) const {
  // For Utf8 the inner test always passes, since only Samba can fail it.
  if (code_ == TNameCode::Utf8 || IsAscii(localName)) {
    // JIS and SAMBA leave ASCII as it is, except SAMBA's "|"
    if (code_ != TNameCode::Samba || localName.find('|') == std::string_view::npos)
      return std::string(localName);
  }
  auto sjis = Utf8ToSjisName(localName, unmappable);
  // Every server code here is reached from Shift_JIS, so a name without a Shift_JIS form has no
  // server form at all.
  if (!sjis) return std::nullopt;
  switch (code_) {
    case TNameCode::Euc:
      return ConvertKanjiString(*sjis, kcSjis, kcEuc, false);
    case TNameCode::Jis:
      return ConvertKanjiString(*sjis, kcSjis, kcJis, false);
    case TNameCode::Samba:
      return ConvertKanjiString(*sjis, kcSjis, kcSamba, false);
    default:
      // Only None lands here: the Shift_JIS bytes are already the server form.
      return sjis;
  }
}

std::string UnmappableNameText(std::string_view localName, std::string_view character) {
  return "サーバーの漢字コードで表せない文字「" + DisplayText(character) +
         "」を含む名前です: " + DisplayText(localName);
}

}  // namespace kaminex
