// Feeds arbitrary bytes to the kanji converter's string mode and line tests. The first byte
// picks the source and target kinds and the widening; the sanitizers watch every read and
// write, and a few properties that must hold for any input are checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textconv/KanjiCodec.h"
#include "textconv/TCodeConv.h"

using namespace kaminex;

namespace {

// Every kind, plus one value beyond the known ones.
constexpr std::uint8_t kKinds = 13;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TCodeConv conv;
  conv.FromCode = static_cast<std::uint8_t>(selector % kKinds);
  conv.ToCode = static_cast<std::uint8_t>((selector / kKinds) % kKinds);
  conv.HanToZen = selector >= 144;
  conv.InText = text;
  conv.ConvertString();
  Check(conv.OutText.size() <= kanji::MaxConvertedSize(text.size()));

  // The same text through the converting pairs, both ways, with and without widening.
  static const std::uint8_t pairs[][2] = {
      {kcSjis, kcJis}, {kcSjis, kcEuc}, {kcSjis, kcSamba}, {kcEuc, kcSjis},  {kcEuc, kcJis},
      {kcJis, kcSjis}, {kcJis, kcEuc},  {kcSamba, kcSjis}, {kcSjis, kcUtf8}, {kcUtf8, kcSjis},
      {kcEuc, kcUtf8}, {kcUtf8, kcEuc}, {kcJis, kcUtf8},   {kcUtf8, kcJis}};
  for (const auto& p : pairs) {
    conv.FromCode = p[0];
    conv.ToCode = p[1];
    conv.InText = text;
    conv.ConvertString();
    Check(conv.OutText.size() <= kanji::MaxConvertedSize(text.size()));
  }

  // The SAMBA form keeps every byte of a name without ":" (a ":" is copied as it is, so a
  // name holding ":8a" already reads as the escaped byte).
  std::string name = text;
  for (char& c : name)
    if (c == ':') c = ';';
  const std::string plain = name;
  ConvText(conv, name, kcSjis, kcSamba);
  ConvText(conv, name, kcSamba, kcSjis);
  Check(name == plain);

  // Text made only of ASCII (no ESC), half-width katakana and two-byte characters of the 94
  // rows comes back unchanged from JIS and from EUC.
  std::string valid;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      valid += b == 0x1B ? 'e' : static_cast<char>(b);
    } else if (b >= 0xA0 && b <= 0xDF) {
      valid += static_cast<char>(b);
    } else if (i + 1 < text.size()) {
      const int row = b % 47;  // leads 81-9F and E0-EF
      const int lead = row < 31 ? 0x81 + row : 0xE0 + row - 31;
      int trail = 0x40 + static_cast<std::uint8_t>(text[++i]) % 188;
      if (trail >= 0x7F) ++trail;
      valid += static_cast<char>(lead);
      valid += static_cast<char>(trail);
    }
  }
  for (std::uint8_t code : {kcJis, kcEuc}) {
    std::string round = valid;
    ConvText(conv, round, kcSjis, code);
    ConvText(conv, round, code, kcSjis);
    Check(round == valid);
  }

  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  (void)kanji::IsSjisText(p, text.size());
  (void)kanji::IsEucText(p, text.size());
  (void)kanji::HasJisEscapes(p, text.size());
  return 0;
}
