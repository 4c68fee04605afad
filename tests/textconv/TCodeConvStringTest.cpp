// String mode of the kanji code converter.
#include <gtest/gtest.h>

#include <string>

#include "textconv/SjisUnicode.h"
#include "textconv/TCodeConv.h"

namespace kaminex {
namespace {

// Each call builds a fresh TCodeConv, so no case inherits codes, widening or text from an earlier
// one; the result is whatever ConvertString leaves in OutText.
std::string Convert(const std::string& in, std::uint8_t from, std::uint8_t to,
                    bool hanToZen = false) {
  TCodeConv conv;
  conv.FromCode = from;
  conv.ToCode = to;
  conv.HanToZen = hanToZen;
  conv.InText = in;
  conv.ConvertString();
  return conv.OutText;
}

// Spaced upper-case byte pairs, e.g. "\x82\xA0" gives "82 A0", so a failed comparison prints bytes
// instead of raw Shift_JIS; an empty string gives an empty string.
std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A character the table cannot map is reported as a test failure, and value_or returns an empty
// string so the comparison that follows fails visibly instead of throwing.
std::string Sjis(const char* utf8) {
  auto s = Utf8ToSjis(utf8);
  EXPECT_TRUE(s.has_value()) << utf8;
  return s.value_or("");
}

// ESC "$B" selects JIS X 0208, ESC "(B" ASCII and ESC "(I" half-width katakana; the JIS
// expectations below are built from these three.
const std::string kEsc = "\x1B";
const std::string kToKanji = kEsc + "$B";
const std::string kToAscii = kEsc + "(B";
const std::string kToKana = kEsc + "(I";

// One table row: a label printed on failure, the input bytes, the source and target kinds, whether
// half-width katakana is widened, and the exact expected bytes.
struct Case {
  const char* what;
  std::string in;
  std::uint8_t from;
  std::uint8_t to;
  bool hanToZen;
  std::string out;
};

// Worked example for the first rows: Shift_JIS 82 A0 has lead 82, giving row byte 23 or 24, and
// trail A0 (9F or above) picks the even one, 24, with cell byte A0 - 7E = 22; JIS writes 24 22
// inside the escapes, and EUC adds 80 to both bytes to give A4 A2.
TEST(TCodeConvString, ConvertsByTable) {
  const Case cases[] = {
      {"sjis a to jis", "\x82\xA0", kcSjis, kcJis, false, kToKanji + "\x24\x22" + kToAscii},
      {"sjis a to euc", "\x82\xA0", kcSjis, kcEuc, false, "\xA4\xA2"},
      {"sjis a to samba", "\x82\xA0", kcSjis, kcSamba, false, ":82:a0"},
      {"ascii only to jis has no escape", "abc def", kcSjis, kcJis, false, "abc def"},
      {"mixed to jis shifts back and forth",
       "a\x82\xA0"
       "b",
       kcSjis, kcJis, false, "a" + kToKanji + "\x24\x22" + kToAscii + "b"},
      {"kana unwidened to jis", "\xB6\xDE", kcSjis, kcJis, false, kToKana + "\xB6\xDE" + kToAscii},
      {"kana unwidened to euc", "\xB6\xDE", kcSjis, kcEuc, false, "\x8E\xB6\x8E\xDE"},
      {"ga widened to jis", "\xB6\xDE", kcSjis, kcJis, true, kToKanji + "\x25\x2C" + kToAscii},
      {"ga widened to euc", "\xB6\xDE", kcSjis, kcEuc, true, "\xA5\xAC"},
      {"ka then lone semi-voiced mark", "\xB6\xDF", kcSjis, kcEuc, true, "\xA5\xAB\xA1\xA3"},
      {"vu", "\xB3\xDE", kcSjis, kcEuc, true, "\xA5\xF4"},
      {"pa", "\xCA\xDF", kcSjis, kcEuc, true, "\xA5\xD1"},
      // The widened middle dot is two ASCII blanks: in JIS they must be in the ASCII state.
      {"middle dot widened in jis", "\x82\xA0\xA5\x82\xA0", kcSjis, kcJis, true,
       kToKanji + "\x24\x22" + kToAscii + "  " + kToKanji + "\x24\x22" + kToAscii},
      {"middle dot widened in euc", "\xA5", kcSjis, kcEuc, true, "  "},
      // A0 has no full-width form; it stays a half-width byte.
      {"A0 with widening to jis", "\xA0", kcSjis, kcJis, true, kToKana + "\xA0" + kToAscii},
      {"A0 with widening to euc", "\xA0", kcSjis, kcEuc, true, "\x8E\xA0"},
      {"lead byte at the end to euc is dropped", "a\x82", kcSjis, kcEuc, false, "a"},
      {"lead byte at the end to jis", "a\x82", kcSjis, kcJis, false, "a" + kToKanji + kToAscii},
      {"bar and high bytes to samba", "a|b:\xAB", kcSjis, kcSamba, false, "a:7cb::ab"},
      {"samba to sjis", ":8a:41x", kcSamba, kcSjis, false, "\x8A\x41x"},
      {"samba upper-case digits", ":8A:4F", kcSamba, kcSjis, false, "\x8A\x4F"},
      {"samba non-hex and cut-off", ":8g:4", kcSamba, kcSjis, false, ":8g:4"},
      {"samba colon at the end", "ab:", kcSamba, kcSjis, false, "ab:"},
      {"euc to sjis", "x\xA4\xA2y", kcEuc, kcSjis, false, "x\x82\xA0y"},
      {"euc kana", "\x8E\xB1", kcEuc, kcSjis, false, "\xB1"},
      {"euc lone last byte dropped", "a\xA4", kcEuc, kcSjis, false, "a"},
      {"euc 8F taken as pairs", "\x8F\xA1\xA1", kcEuc, kcSjis, false, "\x78\x40"},
      {"jis to sjis", "a" + kToKanji + "\x24\x22" + kToAscii + "b", kcJis, kcSjis, false,
       "a\x82\xA0"
       "b"},
      {"jis old kanji escape and roman", kEsc + "$@\x24\x22" + kEsc + "(Jz", kcJis, kcSjis, false,
       "\x82\xA0z"},
      {"jis kana, 7-bit and 8-bit", kToKana + "\x31\xB1\x60" + kToAscii + "\x31", kcJis, kcSjis,
       false, "\xB1\xB1\x60\x31"},
      {"jis stray escape dropped", kEsc + "xa", kcJis, kcSjis, false, "xa"},
      {"jis cut-off escape ends", "ab" + kEsc + "$", kcJis, kcSjis, false, "ab"},
      {"jis cut-off escape ends 2", "ab" + kEsc, kcJis, kcSjis, false, "ab"},
      {"jis lone kanji byte at the end", kToKanji + "\x24\x22\x24", kcJis, kcSjis, false,
       "\x82\xA0"},
      // The odd byte must not swallow the ESC, or "(B" would turn into text.
      {"jis lone kanji byte before escape", kToKanji + "\x24" + kToAscii + "z", kcJis, kcSjis,
       false, "z"},
      {"euc to jis", "\xA4\xA2", kcEuc, kcJis, false, kToKanji + "\x24\x22" + kToAscii},
      {"jis to euc", kToKanji + "\x24\x22" + kToAscii, kcJis, kcEuc, false, "\xA4\xA2"},
      {"euc kana to jis widened", "\x8E\xB6\x8E\xDE", kcEuc, kcJis, true,
       kToKanji + "\x25\x2C" + kToAscii},
      {"auto source is a copy", "\x82\xA0", kcAuto, kcEuc, false, "\x82\xA0"},
      {"line-end-only target is a copy", "\x82\xA0", kcSjis, kcLineEndOnly, false, "\x82\xA0"},
      {"same code is a copy", "\x82\xA0", kcEuc, kcEuc, false, "\x82\xA0"},
      {"unlisted pair is a copy", ":82", kcSamba, kcEuc, false, ":82"},
      {"ascii kind is a copy", "\x82\xA0", kcAscii, kcEuc, false, "\x82\xA0"},
      {"empty", "", kcSjis, kcJis, false, ""},
      // UTF-8, through the CP932 table
      {"sjis a to utf8", "x\x82\xA0", kcSjis, kcUtf8, false, "xあ"},
      {"euc a to utf8", "\xA4\xA2", kcEuc, kcUtf8, false, "あ"},
      {"jis a to utf8", kToKanji + "\x24\x22" + kToAscii, kcJis, kcUtf8, false, "あ"},
      {"jis 7-bit kana to utf8", kToKana + "\x31" + kToAscii, kcJis, kcUtf8, false, "ｱ"},
      {"samba to utf8", ":82:a0|", kcSamba, kcUtf8, false, "あ|"},
      {"utf8 a to sjis", "xあ", kcUtf8, kcSjis, false, "x\x82\xA0"},
      {"utf8 a to euc", "あ", kcUtf8, kcEuc, false, "\xA4\xA2"},
      {"utf8 a to jis", "aあ", kcUtf8, kcJis, false, "a" + kToKanji + "\x24\x22" + kToAscii},
      {"utf8 to samba", "あ|", kcUtf8, kcSamba, false, ":82:a0:7c"},
      {"cp932 and typed wave dash", "～〜", kcUtf8, kcSjis, false, "\x81\x60\x81\x60"},
      {"typed minus to euc", "−", kcUtf8, kcEuc, false, "\xA1\xDD"},
      {"sjis wave dash reads as cp932", "\x81\x60", kcSjis, kcUtf8, false, "～"},
      {"half-width kana to utf8 stay half-width", "\xB6\xDE", kcSjis, kcUtf8, true, "ｶﾞ"},
      {"utf8 kana widened to euc", "ｶﾞ", kcUtf8, kcEuc, true, "\xA5\xAC"},
      {"utf8 kana widened to jis", "ｶﾞ", kcUtf8, kcJis, true, kToKanji + "\x25\x2C" + kToAscii},
      {"utf8 kana unwidened to euc", "ｶﾞ", kcUtf8, kcEuc, false, "\x8E\xB6\x8E\xDE"},
      {"utf8 kana to sjis not widened", "ｶﾞ", kcUtf8, kcSjis, true, "\xB6\xDE"},
      {"ibm kanji to sjis keeps cp932's code", "髙", kcUtf8, kcSjis, false, "\xFB\xFC"},
      {"ibm kanji to euc by its nec-selected twin", "髙", kcUtf8, kcEuc, false, "\xFC\xE2"},
      {"nec row 13 to euc", "①", kcUtf8, kcEuc, false, "\xAD\xA1"},
      // No form in the target: the string is left as it was.
      {"emoji to sjis", "aあ😀", kcUtf8, kcSjis, false, "aあ😀"},
      {"emoji to jis", "😀", kcUtf8, kcJis, false, "😀"},
      {"user-defined area to sjis", "\xEE\x80\x80", kcUtf8, kcSjis, false, "\xF0\x40"},
      {"user-defined area to euc", "a\xEE\x80\x80", kcUtf8, kcEuc, false, "a\xEE\x80\x80"},
      // Bytes that form no character are kept both ways, so that they can come back.
      {"invalid utf8 byte to sjis",
       "a\xFF\xE3\x81"
       "b",
       kcUtf8, kcSjis, false,
       "a\xFF\xE3\x81"
       "b"},
      {"stray sjis bytes to utf8", "\x80\xA0\xFD\x82\xA0\x82", kcSjis, kcUtf8, false,
       "\x80\xA0\xFDあ\x82"},
      {"stray high byte to euc leaves the string", "a\xFF\xFE", kcUtf8, kcEuc, false, "a\xFF\xFE"},
      {"utf8 same code", "あ\xFF", kcUtf8, kcUtf8, false, "あ\xFF"},
      {"utf8 to line ends only", "あ", kcUtf8, kcLineEndOnly, false, "あ"},
      {"ascii kind to utf8 is a copy", "\x82\xA0", kcAscii, kcUtf8, false, "\x82\xA0"},
  };
  // Comparing the Hex forms makes a mismatch show readable bytes, and c.what names the failing
  // row.
  for (const auto& c : cases)
    EXPECT_EQ(Hex(Convert(c.in, c.from, c.to, c.hanToZen)), Hex(c.out)) << c.what;
}

// Where two byte strings first differ, for short failure messages.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // Counts the common prefix; "equal" only when both strings end there together, so a string that
  // is a prefix of the other still reports a difference.
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  if (i == a.size() && i == b.size()) return "equal";
  // substr clamps at the end, so the shorter side may show fewer than four bytes or none.
  return "differ at " + std::to_string(i) + ": " + Hex(a.substr(i, 4)) + " / " +
         Hex(b.substr(i, 4));
}

// Every two-byte Shift_JIS code of the 94 JIS rows (leads up to EF) comes back from EUC and
// from JIS as it went in: the pair arithmetic in both directions.
TEST(TCodeConvString, EveryPairRoundTrips) {
  // Every lead 81-9F and E0-EF with every trail 40-FC except 7F: 47 leads times 188 trails, 8836
  // pairs, including codes no character set defines, since only the arithmetic is under test here.
  std::string all;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      all += static_cast<char>(lead);
      all += static_cast<char>(trail);
    }
  }
  // The first two checks use the test's concatenation of all pairs; a single shifted byte would
  // show as the first difference.
  EXPECT_EQ(FirstDifference(Convert(Convert(all, kcSjis, kcEuc), kcEuc, kcSjis), all), "equal");
  EXPECT_EQ(FirstDifference(Convert(Convert(all, kcSjis, kcJis), kcJis, kcSjis), all), "equal");
  const std::string euc = Convert(all, kcSjis, kcEuc);
  // EUC to JIS and back is checked from the EUC form, as its own pair of directions, without
  // Shift_JIS in between.
  EXPECT_EQ(FirstDifference(Convert(Convert(euc, kcEuc, kcJis), kcJis, kcEuc), euc), "equal");
  // Bytes A1-DF are converted without widening, so each must come back as the same single byte.
  std::string kana;
  for (int b = 0xA1; b <= 0xDF; ++b)
    kana += static_cast<char>(b);
  EXPECT_EQ(Convert(Convert(kana, kcSjis, kcEuc), kcEuc, kcSjis), kana);
  EXPECT_EQ(Convert(Convert(kana, kcSjis, kcJis), kcJis, kcSjis), kana);
  // Every JIS X 0208 character, through UTF-8 (CP932's NEC rows, 87 and ED-EE, repeat some of
  // them and come back as their CP932 codes).
  std::string defined;
  // Only codes that SjisToUtf8 knows are kept, and leads 87 and ED and above are skipped, because
  // those rows repeat characters and would return under a different code.
  for (std::size_t i = 0; i < all.size(); i += 2) {
    const auto lead = static_cast<unsigned char>(all[i]);
    if (lead != 0x87 && lead < 0xED && SjisToUtf8(all.substr(i, 2))) defined += all.substr(i, 2);
  }
  ASSERT_EQ(defined.size(), 2 * 6879u);  // all of JIS X 0208
  // The EUC form of the defined set is the input of the next two checks.
  const std::string definedEuc = Convert(defined, kcSjis, kcEuc);
  EXPECT_EQ(FirstDifference(Convert(Convert(defined, kcSjis, kcUtf8), kcUtf8, kcSjis), defined),
            "equal");
  EXPECT_EQ(FirstDifference(Convert(Convert(definedEuc, kcEuc, kcUtf8), kcUtf8, kcEuc), definedEuc),
            "equal");
  // EUC to UTF-8 to JIS must give the same bytes as Shift_JIS straight to JIS.
  EXPECT_EQ(FirstDifference(Convert(Convert(definedEuc, kcEuc, kcUtf8), kcUtf8, kcJis),
                            Convert(defined, kcSjis, kcJis)),
            "equal");
  // Half-width katakana without widening must survive the trip through UTF-8.
  EXPECT_EQ(Convert(Convert(kana, kcSjis, kcUtf8), kcUtf8, kcSjis), kana);
  // All 256 byte values, including ':' itself and control bytes, must read back from the Samba
  // form; for example the table shows ':' followed by AB written as "::ab".
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    bytes += static_cast<char>(b);
  EXPECT_EQ(FirstDifference(Convert(Convert(bytes, kcSjis, kcSamba), kcSamba, kcSjis), bytes),
            "equal");
}

// The widening table against the system's own Shift_JIS forms of the full-width kana.
TEST(TCodeConvString, WidensEveryHalfWidthKana) {
  // Expected order: A1-A4 are 。「」、, A5 is two blanks, A6-DD are the 56 kana ヲ to ン, and DE and DF
  // are ” and 。.
  const std::string expected =
      Sjis("。「」、") + "  " +
      Sjis(
          "ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナ"
          "ニヌネノハヒフヘホマミムメモヤユヨラリルレロワン”。");
  std::string got;
  // Each byte is widened alone, so a following mark can never combine with it; reading back
  // through EUC yields the system's Shift_JIS form.
  for (int b = 0xA1; b <= 0xDF; ++b)
    got +=
        Convert(Convert(std::string(1, static_cast<char>(b)), kcSjis, kcEuc, true), kcEuc, kcSjis);
  EXPECT_EQ(Hex(got), Hex(expected));

  // 26 combinations: ヴ from B3 DE, 15 bases B6-C4 with DE, and the five bases CA-CE with DE and
  // again with DF.
  const std::string voiced = Sjis("ヴガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ");
  std::string in;
  in += "\xB3\xDE";
  for (int b = 0xB6; b <= 0xC4; ++b)
    in += std::string(1, static_cast<char>(b)) + "\xDE";
  for (int b = 0xCA; b <= 0xCE; ++b)
    in += std::string(1, static_cast<char>(b)) + "\xDE";
  for (int b = 0xCA; b <= 0xCE; ++b)
    in += std::string(1, static_cast<char>(b)) + "\xDF";
  // This check goes through JIS, while the single bytes above go through EUC.
  EXPECT_EQ(Hex(Convert(Convert(in, kcSjis, kcJis, true), kcJis, kcSjis)), Hex(voiced));
  // A mark that cannot combine stands alone.
  EXPECT_EQ(Hex(Convert(Convert("\xB1\xDE\xDF", kcSjis, kcEuc, true), kcEuc, kcSjis)),
            Hex(Sjis("ア”。")));
}

// Names are converted without widening and without touching the converter, whose members may
// belong to a file conversion at that moment.
TEST(TCodeConvString, ConvTextLeavesTheConverterAlone) {
  // Every member is set to a value unlike those of the ConvText calls, so a write into any of them
  // would show in the checks below.
  TCodeConv conv;
  conv.HanToZen = true;
  conv.FromCode = kcJis;
  conv.ToCode = kcSamba;
  conv.InText = "in";
  conv.OutText = "out";
  std::string text = "\xB6\xDE";
  // ConvText converts the string in place with the codes it is given, not FromCode and ToCode, and
  // does not widen although HanToZen is true.
  ConvText(conv, text, kcSjis, kcEuc);
  EXPECT_EQ(Hex(text), "8E B6 8E DE");
  // From EUC to UTF-8 the kana stay half-width too.
  ConvText(conv, text, kcEuc, kcUtf8);
  EXPECT_EQ(text, "ｶﾞ");
  EXPECT_TRUE(conv.HanToZen);
  EXPECT_EQ(conv.FromCode, kcJis);
  EXPECT_EQ(conv.ToCode, kcSamba);
  EXPECT_EQ(conv.InText, "in");
  EXPECT_EQ(conv.OutText, "out");
  // ConvertKanjiString does widen when asked: B6 DE becomes the single character A5 AC.
  EXPECT_EQ(ConvertKanjiString("\xB6\xDE", kcSjis, kcEuc, true), "\xA5\xAC");
}

TEST(TCodeConvString, NamesAndHostIndexes) {
  // The names are exact strings; any change to them breaks these checks.
  EXPECT_EQ(CodeName(kcAuto), "自動判別");
  EXPECT_EQ(CodeName(kcSjis), "S-JIS");
  EXPECT_EQ(CodeName(kcEuc), "EUC");
  EXPECT_EQ(CodeName(kcLineEndOnly), "改行コード");
  EXPECT_EQ(CodeName(kcCRLF), "CRLF");
  EXPECT_EQ(CodeName(kcBinary), "バイナリ");
  EXPECT_EQ(CodeName(kcUtf8), "UTF-8");
  EXPECT_EQ(kcUtf8, 11);
  // Kinds past kcUtf8 and negative kinds have an empty name rather than an error.
  EXPECT_EQ(CodeName(12), "");
  EXPECT_EQ(CodeName(-1), "");

  // Host indexes 1-4 map to EUC, JIS, Samba and UTF-8.
  const std::pair<int, std::uint8_t> indexes[] = {
      {1, kcEuc}, {2, kcJis}, {3, kcSamba}, {4, kcUtf8}};
  for (auto [index, kind] : indexes)
    EXPECT_EQ(CodeKindOfIndex(index), kind) << index;
  // Index 0 and unknown indexes mean no conversion in either direction.
  for (int index : {0, 5, -1, 99}) {
    // A fresh converter for each index.
    TCodeConv conv;
    // A Shift_JIS character plus ':' and '|', which the Samba form escapes, so an unintended Samba
    // conversion in either direction would alter the name.
    std::string name = "\x82\xA0:41|";
    ConvText(conv, name, CodeKindOfIndex(index), kcSjis);
    ConvText(conv, name, kcSjis, CodeKindOfIndex(index));
    EXPECT_EQ(name, "\x82\xA0:41|") << index;
  }
}

}  // namespace
}  // namespace kaminex
