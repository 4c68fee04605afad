#include "textconv/TNameCodec.h"

#include <cstdint>

#include "textconv/KanjiCodec.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

using Kernel = std::size_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

std::string RunKernel(Kernel kernel, std::string_view in) {
  std::string out(kanji::MaxConvertedSize(in.size()), '\0');
  const std::size_t n = kernel(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                               reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

std::size_t SjisToEucPlain(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  return kanji::SjisToEuc(in, n, out, false);
}
std::size_t SjisToJisPlain(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  return kanji::SjisToJis(in, n, out, false);
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

TNameCode NameCodeOfIndex(int index) {
  return index >= 0 && index <= 4 ? static_cast<TNameCode>(index) : TNameCode::None;
}

std::string TNameCodec::ToLocal(std::string_view serverName) const {
  switch (code_) {
    case TNameCode::Utf8:
      return std::string(serverName);
    case TNameCode::Euc:
      return SjisToUtf8Name(RunKernel(kanji::EucToSjis, serverName));
    case TNameCode::Jis:
      return SjisToUtf8Name(RunKernel(kanji::JisToSjis, serverName));
    case TNameCode::Samba:
      return SjisToUtf8Name(RunKernel(kanji::SambaToSjis, serverName));
    case TNameCode::None:
      break;
  }
  // Names in plain ASCII (most of them) need no table.
  if (IsAscii(serverName)) return std::string(serverName);
  return SjisToUtf8Name(serverName);
}

std::string TNameCodec::ToDisplay(std::string_view serverName) const {
  return DisplayText(ToLocal(serverName));
}

std::optional<std::string> TNameCodec::ToServer(std::string_view localName,
                                                std::string* unmappable) const {
  if (code_ == TNameCode::Utf8 || IsAscii(localName)) {
    // JIS and SAMBA leave ASCII as it is, except SAMBA's "|"
    if (code_ != TNameCode::Samba || localName.find('|') == std::string_view::npos)
      return std::string(localName);
  }
  auto sjis = Utf8ToSjisName(localName, unmappable);
  if (!sjis) return std::nullopt;
  switch (code_) {
    case TNameCode::Euc:
      return RunKernel(SjisToEucPlain, *sjis);
    case TNameCode::Jis:
      return RunKernel(SjisToJisPlain, *sjis);
    case TNameCode::Samba:
      return RunKernel(kanji::SjisToSamba, *sjis);
    default:
      return sjis;
  }
}

std::string UnmappableNameText(std::string_view localName, std::string_view character) {
  return "サーバーの漢字コードで表せない文字「" + DisplayText(character) +
         "」を含む名前です: " + DisplayText(localName);
}

}  // namespace kaminex
