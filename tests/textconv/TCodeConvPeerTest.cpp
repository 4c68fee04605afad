// The converter's file mode against Debian's nkf and glibc's iconv, run as child processes on a
// generated text: every JIS X 0208 character of rows 1 to 84 that Shift_JIS encodes, ASCII and
// half-width katakana, one character a line so that every difference shows which character
// it is. The differences the converter's own arithmetic makes are listed below as tables and
// checked to be exactly these.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "textconv/TCodeConv.h"

namespace kaminex {
namespace {

namespace fs = std::filesystem;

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

// Whether glibc's Shift_JIS decoder knows the character (a defined JIS X 0208 code), or its
// CP932 decoder.
bool ShiftJisEncodes(const std::string& sjis, bool cp932 = false) {
  static iconv_t jis0208 = iconv_open("UTF-8", "SHIFT_JIS");
  static iconv_t windows = iconv_open("UTF-8", "CP932");
  iconv_t cd = cp932 ? windows : jis0208;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4], out[16];
  sjis.copy(in, sjis.size());
  char* ip = in;
  char* op = out;
  std::size_t il = sjis.size(), ol = sizeof out;
  return iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0;
}

std::string SjisOfRowCell(int row, int cell) {
  const int j1 = row + 0x20, j2 = cell + 0x20;
  const int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  const int s2 = j2 + (j1 % 2 ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
  return {static_cast<char>(s1), static_cast<char>(s2)};
}

// One character (or combination) a line, Shift_JIS.
std::vector<std::string> GeneratedLines() {
  std::vector<std::string> lines;
  for (int c = 0x20; c <= 0x7E; ++c)
    lines.emplace_back(1, static_cast<char>(c));
  for (int row = 1; row <= 84; ++row)
    for (int cell = 1; cell <= 94; ++cell) {
      const std::string s = SjisOfRowCell(row, cell);
      if (ShiftJisEncodes(s)) lines.push_back(s);
    }
  for (int c = 0xA1; c <= 0xDF; ++c)
    lines.emplace_back(1, static_cast<char>(c));
  return lines;
}

// Characters outside the common set, to show what the arithmetic does with them.
std::vector<std::string> ExtensionLines() {
  return {"\x87\x40", "\x87\x9C", "\xED\x40", "\xEE\xFC", "\xFA\x40", "\xFC\x4B",
          "\xF0\x40", "\x80",     "\xA0",     "\xFD",     "\x82"};
}

class TCodeConvPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx-peer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* tool : {"nkf", "iconv"})
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
          << tool << " is needed (scripts/packages/test-conv.txt)";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static void Write(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& l : lines)
      out << l << '\n';
  }
  static std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
      lines.push_back(l);
    return lines;
  }

  // Runs the peer on input and returns its output lines.
  std::vector<std::string> Peer(const std::string& command, const std::string& input) {
    const std::string out = Path("peer.out");
    const std::string cmd = command + " < '" + input + "' > '" + out + "' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc)) << cmd;
    return ReadLines(out);
  }

  // The peer on each line alone, for input on which a peer may lose line ends.
  std::vector<std::string> PeerEachLine(const std::string& command,
                                        const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      Write(Path("one"), {line});
      const auto got = Peer(command, Path("one"));
      std::string joined;
      for (const auto& g : got)
        joined += g;
      out.push_back(joined);
    }
    return out;
  }

  std::vector<std::string> Ours(const std::string& input, std::uint8_t from, std::uint8_t to,
                                bool hanToZen = false) {
    TCodeConv conv;
    conv.SrcFile = input;
    conv.DstFile = Path("ours.out");
    conv.FromCode = from;
    conv.ToCode = to;
    conv.SetLineEnd(kcLF);
    conv.HanToZen = hanToZen;
    EXPECT_TRUE(conv.ConvertFile());
    EXPECT_EQ(conv.ToName, CodeName(to));
    return ReadLines(Path("ours.out"));
  }

  // Input line -> "ours / peer" for every line where the two differ.
  static std::map<std::string, std::string> Differences(const std::vector<std::string>& input,
                                                        const std::vector<std::string>& ours,
                                                        const std::vector<std::string>& peer) {
    std::map<std::string, std::string> diff;
    EXPECT_EQ(ours.size(), input.size());
    EXPECT_EQ(peer.size(), input.size());
    for (std::size_t i = 0; i < input.size() && i < ours.size() && i < peer.size(); ++i)
      if (ours[i] != peer[i]) diff[Hex(input[i])] = Hex(ours[i]) + " / " + Hex(peer[i]);
    return diff;
  }

  static std::string Describe(const std::map<std::string, std::string>& diff) {
    std::string s;
    for (const auto& [in, d] : diff)
      s += "  {\"" + in + "\", \"" + d + "\"},\n";
    return s;
  }

  std::string dir_;
};

using DiffTable = std::map<std::string, std::string>;

std::string HexByte(int b) {
  return Hex(std::string(1, static_cast<char>(b)));
}

const std::string kToKana = "1B 28 49 ";
const std::string kToAscii = " 1B 28 42";

// Half-width katakana in JIS: the converter writes the 8-bit Shift_JIS byte after ESC "(I";
// nkf -x writes the 7-bit form; iconv's ISO-2022-JP has no half-width katakana at all.
DiffTable KanaToJisDifferences(bool iconv) {
  DiffTable t;
  for (int b = 0xA1; b <= 0xDF; ++b)
    t[HexByte(b)] = kToKana + HexByte(b) + kToAscii + " / " +
                    (iconv ? "" : kToKana + HexByte(b - 0x80) + kToAscii);
  if (iconv) {
    // glibc's SHIFT_JIS reads 5C and 7E as YEN SIGN and OVERLINE, which go to JIS-Roman.
    t["5C"] = "5C / 1B 28 4A 5C" + kToAscii;
    t["7E"] = "7E / 1B 28 4A 7E" + kToAscii;
  }
  return t;
}

TEST_F(TCodeConvPeer, ShiftJisToEucAgreesWithNkfAndIconv) {
  const auto lines = GeneratedLines();
  ASSERT_GT(lines.size(), 7000u);
  Write(Path("sjis"), lines);
  const auto ours = Ours(Path("sjis"), kcSjis, kcEuc);
  const auto nkf = Differences(lines, ours, Peer("nkf -S -e -x", Path("sjis")));
  const auto iconv =
      Differences(lines, ours, Peer("iconv -c -f SHIFT_JIS -t EUC-JP", Path("sjis")));
  EXPECT_EQ(nkf, DiffTable{}) << Describe(nkf);
  EXPECT_EQ(iconv, DiffTable{}) << Describe(iconv);
}

TEST_F(TCodeConvPeer, EucToShiftJisAgreesWithNkfAndIconv) {
  const auto sjis = GeneratedLines();
  Write(Path("sjis"), sjis);
  const auto euc = Peer("nkf -S -e -x", Path("sjis"));
  Write(Path("euc"), euc);
  const auto ours = Ours(Path("euc"), kcEuc, kcSjis);
  EXPECT_TRUE(ours == sjis);
  const auto nkf = Differences(euc, ours, Peer("nkf -E -s -x", Path("euc")));
  const auto iconv = Differences(euc, ours, Peer("iconv -c -f EUC-JP -t SHIFT_JIS", Path("euc")));
  EXPECT_EQ(nkf, DiffTable{}) << Describe(nkf);
  EXPECT_EQ(iconv, DiffTable{}) << Describe(iconv);
}

TEST_F(TCodeConvPeer, ShiftJisToJisAgreesWithNkfAndIconv) {
  const auto lines = GeneratedLines();
  Write(Path("sjis"), lines);
  const auto ours = Ours(Path("sjis"), kcSjis, kcJis);
  const auto nkf = Differences(lines, ours, Peer("nkf -S -j -x", Path("sjis")));
  const auto iconv =
      Differences(lines, ours, Peer("iconv -c -f SHIFT_JIS -t ISO-2022-JP", Path("sjis")));
  EXPECT_EQ(nkf, KanaToJisDifferences(false)) << Describe(nkf);
  EXPECT_EQ(iconv, KanaToJisDifferences(true)) << Describe(iconv);
}

TEST_F(TCodeConvPeer, JisToShiftJisAgreesWithNkfAndIconv) {
  const auto sjis = GeneratedLines();
  Write(Path("sjis"), sjis);
  const auto jis = Peer("nkf -S -j -x", Path("sjis"));
  Write(Path("jis"), jis);
  const auto ours = Ours(Path("jis"), kcJis, kcSjis);
  const auto nkf = Differences(jis, ours, Peer("nkf -J -s -x", Path("jis")));
  const auto iconv =
      Differences(jis, ours, Peer("iconv -c -f ISO-2022-JP -t SHIFT_JIS", Path("jis")));
  EXPECT_TRUE(ours == sjis);
  EXPECT_EQ(nkf, DiffTable{}) << Describe(nkf);
  // iconv does not know ESC "(I" and passes the 7-bit katakana through as they stand.
  DiffTable iconvKana;
  for (int b = 0x21; b <= 0x5F; ++b)
    iconvKana[kToKana + HexByte(b) + kToAscii] = HexByte(b | 0x80) + " / " + kToKana + HexByte(b);
  EXPECT_EQ(iconv, iconvKana) << Describe(iconv);
}

// From Shift_JIS and from UTF-8 alike (the input's lines name the differences in Shift_JIS).
TEST_F(TCodeConvPeer, WideningAgreesWithNkf) {
  std::vector<std::string> lines;
  for (int c = 0xA1; c <= 0xDF; ++c)
    lines.emplace_back(1, static_cast<char>(c));
  for (int c = 0xB3; c <= 0xCE; ++c)
    lines.push_back(std::string(1, static_cast<char>(c)) + "\xDE");
  for (int c = 0xCA; c <= 0xCE; ++c)
    lines.push_back(std::string(1, static_cast<char>(c)) + "\xDF");
  Write(Path("kana"), lines);
  Write(Path("kana8"), Peer("iconv -f CP932 -t UTF-8", Path("kana")));
  // The widening table's own choices: the middle dot becomes two blanks, and the marks alone
  // become ” and 。 (nkf: ・ ゛ ゜); bases that do not combine keep the mark alone.
  const DiffTable eucExpected = {
      {"A5", "20 20 / A1 A6"},
      {"DE", "A1 C9 / A1 AB"},
      {"DF", "A1 A3 / A1 AC"},
      {"B4 DE", "A5 A8 A1 C9 / A5 A8 A1 AB"},
      {"B5 DE", "A5 AA A1 C9 / A5 AA A1 AB"},
      {"C5 DE", "A5 CA A1 C9 / A5 CA A1 AB"},
      {"C6 DE", "A5 CB A1 C9 / A5 CB A1 AB"},
      {"C7 DE", "A5 CC A1 C9 / A5 CC A1 AB"},
      {"C8 DE", "A5 CD A1 C9 / A5 CD A1 AB"},
      {"C9 DE", "A5 CE A1 C9 / A5 CE A1 AB"},
  };
  const std::string k = "1B 24 42 ";
  const DiffTable jisExpected = {
      {"A5", "20 20 / " + k + "21 26" + kToAscii},
      {"DE", k + "21 49" + kToAscii + " / " + k + "21 2B" + kToAscii},
      {"DF", k + "21 23" + kToAscii + " / " + k + "21 2C" + kToAscii},
      {"B4 DE", k + "25 28 21 49" + kToAscii + " / " + k + "25 28 21 2B" + kToAscii},
      {"B5 DE", k + "25 2A 21 49" + kToAscii + " / " + k + "25 2A 21 2B" + kToAscii},
      {"C5 DE", k + "25 4A 21 49" + kToAscii + " / " + k + "25 4A 21 2B" + kToAscii},
      {"C6 DE", k + "25 4B 21 49" + kToAscii + " / " + k + "25 4B 21 2B" + kToAscii},
      {"C7 DE", k + "25 4C 21 49" + kToAscii + " / " + k + "25 4C 21 2B" + kToAscii},
      {"C8 DE", k + "25 4D 21 49" + kToAscii + " / " + k + "25 4D 21 2B" + kToAscii},
      {"C9 DE", k + "25 4E 21 49" + kToAscii + " / " + k + "25 4E 21 2B" + kToAscii},
  };
  const struct {
    std::uint8_t from;
    const char* file;
    const char* nkfFrom;
  } sources[] = {{kcSjis, "kana", "-S"}, {kcUtf8, "kana8", "-W"}};
  for (const auto& source : sources) {
    const std::string nkf = std::string("nkf ") + source.nkfFrom;
    const auto euc = Differences(lines, Ours(Path(source.file), source.from, kcEuc, true),
                                 Peer(nkf + " -e", Path(source.file)));
    const auto jis = Differences(lines, Ours(Path(source.file), source.from, kcJis, true),
                                 Peer(nkf + " -j", Path(source.file)));
    EXPECT_EQ(euc, eucExpected) << source.file << "\n" << Describe(euc);
    EXPECT_EQ(jis, jisExpected) << source.file << "\n" << Describe(jis);
  }
}

TEST_F(TCodeConvPeer, ExtensionRowsAndStrayBytes) {
  const auto lines = ExtensionLines();
  Write(Path("ext"), lines);
  const auto ours = Ours(Path("ext"), kcSjis, kcEuc);
  const auto nkf = Differences(lines, ours, PeerEachLine("nkf -S -e -x", lines));
  const auto iconv =
      Differences(lines, ours, PeerEachLine("iconv -c -f SHIFT_JIS -t EUC-JP", lines));
  // The pair arithmetic maps NEC row 13 (87) and the NEC-selected IBM rows (ED, EE) to EUC
  // rows 13 and 89-92, as nkf does; nkf moves the IBM rows FA-FC to their NEC-selected
  // equivalents, where the arithmetic falls outside EUC's byte range, and drops the unused
  // leads F0-F9. A lead byte at the end of a line is dropped; A0 is taken as half-width
  // katakana.
  const DiffTable nkfExpected = {
      {"F0 40", "FF A1 / "},
      {"FA 40", "93 A1 / FC F1"},
      {"FC 4B", "97 AC / FC EE"},
  };
  // glibc's SHIFT_JIS has no extension rows: with -c it drops the lead byte and keeps the
  // trail byte.
  const DiffTable iconvExpected = {
      {"87 40", "AD A1 / "},   {"87 9C", "AD FC / "},   {"A0", "8E A0 / "},
      {"ED 40", "F9 A1 / 40"}, {"EE FC", "FC FE / "},   {"F0 40", "FF A1 / 40"},
      {"FA 40", "93 A1 / 40"}, {"FC 4B", "97 AC / 4B"},
  };
  EXPECT_EQ(nkf, nkfExpected) << Describe(nkf);
  EXPECT_EQ(iconv, iconvExpected) << Describe(iconv);
}

// UTF-8 against glibc's iconv: CP932 for Shift_JIS, EUC-JP-MS (EUC-JP read as CP932 reads it)
// and EUC-JP for EUC, ISO-2022-JP for JIS. The converter goes through CP932, so the codes
// where CP932 and JIS X 0208 name different characters (～ or 〜 for 81 60) follow CP932,
// and the characters Linux input methods type for them go to the same codes.

// Shift_JIS code, CP932's character, the character Linux input methods type for it (which is
// glibc's JIS X 0208 reading but for 81 5C and FA 55), and the JIS code (FA 55: nkf's).
struct Variant {
  const char* sjis;
  const char* cp932;
  const char* typed;
  const char* jis;
};
const Variant kVariants[] = {
    {"\x81\x60", "～", "〜", "21 41"}, {"\x81\x7C", "－", "−", "21 5D"},
    {"\x81\x61", "∥", "‖", "21 42"},   {"\x81\x91", "￠", "¢", "21 71"},
    {"\x81\x92", "￡", "£", "21 72"},  {"\x81\xCA", "￢", "¬", "22 4C"},
    {"\x81\x5C", "―", "—", "21 3D"},   {"\xFA\x55", "￤", "¦", "7C 7C"},
};

// UTF-8 of the half-width katakana that Shift_JIS writes as the byte b (U+FF61 to U+FF9F).
std::string HalfWidthKanaUtf8(int b) {
  const int c = 0xFF61 + (b - 0xA1);
  return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

TEST_F(TCodeConvPeer, ToUtf8AgreesWithIconv) {
  const auto sjis = GeneratedLines();
  Write(Path("sjis"), sjis);
  Write(Path("euc"), Peer("nkf -S -e -x", Path("sjis")));
  Write(Path("jis"), Peer("nkf -S -j -x", Path("sjis")));
  const auto utf8 = Ours(Path("sjis"), kcSjis, kcUtf8);
  const auto cp932 = Differences(sjis, utf8, Peer("iconv -f CP932 -t UTF-8", Path("sjis")));
  EXPECT_EQ(cp932, DiffTable{}) << Describe(cp932);

  // EUC and JIS reach UTF-8 through Shift_JIS: every line as from Shift_JIS.
  EXPECT_TRUE(Ours(Path("euc"), kcEuc, kcUtf8) == utf8);
  EXPECT_TRUE(Ours(Path("jis"), kcJis, kcUtf8) == utf8);
  const auto eucMs = Differences(sjis, utf8, Peer("iconv -f EUC-JP-MS -t UTF-8", Path("euc")));
  EXPECT_EQ(eucMs, DiffTable{}) << Describe(eucMs);

  DiffTable typed;
  for (const auto& v : kVariants) {
    const std::string code = v.sjis;
    if (code != "\x81\x5C" && code != "\xFA\x55")
      typed[Hex(code)] = Hex(v.cp932) + " / " + Hex(v.typed);
  }
  const auto euc = Differences(sjis, utf8, Peer("iconv -f EUC-JP -t UTF-8", Path("euc")));
  EXPECT_EQ(euc, typed) << Describe(euc);
  // ISO-2022-JP has no half-width katakana: iconv leaves ESC "(I" and the 7-bit byte (and
  // drops the final ESC "(B").
  DiffTable jisExpected = typed;
  for (int b = 0xA1; b <= 0xDF; ++b)
    jisExpected[HexByte(b)] = Hex(HalfWidthKanaUtf8(b)) + " / " + kToKana + HexByte(b - 0x80);
  const auto jis = Differences(sjis, utf8, Peer("iconv -c -f ISO-2022-JP -t UTF-8", Path("jis")));
  EXPECT_EQ(jis, jisExpected) << Describe(jis);
}

// What glibc's ISO-2022-JP cannot write: the CP932 characters where it knows the typed ones, —
// and ¦ (typed for the codes whose CP932 character it knows, and for no JIS X 0208 code), and
// half-width katakana. (The generated text has ― but not ￤.)
DiffTable Utf8ToJisDifferences() {
  DiffTable t;
  for (const auto& v : kVariants) {
    const std::string sjis = v.sjis;
    const bool typedKnown = sjis != "\x81\x5C" && sjis != "\xFA\x55";
    t[Hex(typedKnown ? v.cp932 : v.typed)] = "1B 24 42 " + std::string(v.jis) + kToAscii + " / ";
  }
  for (int b = 0xA1; b <= 0xDF; ++b)
    t[Hex(HalfWidthKanaUtf8(b))] = kToKana + HexByte(b) + kToAscii + " / ";
  return t;
}

// The generated text in UTF-8 (as iconv's CP932 reads it), the typed variants, and a character
// no Japanese code has: its line is kept unchanged, where iconv -c drops the character.
TEST_F(TCodeConvPeer, FromUtf8AgreesWithIconv) {
  const auto sjis = GeneratedLines();
  Write(Path("sjis"), sjis);
  auto lines = Peer("iconv -f CP932 -t UTF-8", Path("sjis"));
  ASSERT_EQ(lines.size(), sjis.size());
  for (const auto& v : kVariants)
    lines.push_back(v.typed);
  const std::string emoji = "a\xF0\x9F\x98\x80";
  lines.push_back(emoji);
  Write(Path("utf8"), lines);

  const auto toSjis = Ours(Path("utf8"), kcUtf8, kcSjis);
  ASSERT_EQ(toSjis.size(), lines.size());
  EXPECT_TRUE(std::vector<std::string>(toSjis.begin(), toSjis.begin() + sjis.size()) == sjis);
  for (std::size_t i = 0; i < std::size(kVariants); ++i)
    EXPECT_EQ(Hex(toSjis[sjis.size() + i]), Hex(kVariants[i].sjis)) << kVariants[i].typed;

  const std::string kanji = "1B 24 42 ";
  const struct {
    std::uint8_t to;
    const char* iconv;
    DiffTable expected;
  } cases[] = {
      // glibc's CP932 has no ¦.
      {kcSjis, "CP932", {{"C2 A6", "FA 55 / "}}},
      // ¦ (IBM's FA 55) goes to the NEC-selected row as nkf writes it; EUC-JP-MS has it
      // from JIS X 0212.
      {kcEuc, "EUC-JP-MS", {{"C2 A6", "FC FC / 8F A2 C3"}}},
      {kcJis, "ISO-2022-JP", Utf8ToJisDifferences()},
  };
  for (const auto& c : cases) {
    const auto ours = Ours(Path("utf8"), kcUtf8, c.to);
    DiffTable expected = c.expected;
    expected[Hex(emoji)] = Hex(emoji) + " / 61";
    const auto diff = Differences(
        lines, ours, Peer("iconv -c -f UTF-8 -t " + std::string(c.iconv), Path("utf8")));
    EXPECT_EQ(diff, expected) << c.iconv << "\n" << Describe(diff);
  }
}

// CP932's extension rows from UTF-8: NEC row 13 and the NEC-selected rows ED and EE go by the
// pair arithmetic, the IBM rows FA to FC by their NEC-selected twins, as nkf writes all of
// them; back to Shift_JIS they are CP932's codes. The user-defined rows have no form in EUC
// or JIS: such a line is kept as it was.
TEST_F(TCodeConvPeer, Utf8ExtensionRowsAgreeWithNkf) {
  std::vector<std::string> sjis;
  for (int lead : {0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC})
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
      if (ShiftJisEncodes(code, true)) sjis.push_back(code);
    }
  ASSERT_GT(sjis.size(), 800u);
  Write(Path("sjis"), sjis);
  auto utf8 = Peer("iconv -f CP932 -t UTF-8", Path("sjis"));
  ASSERT_EQ(utf8.size(), sjis.size());
  const std::string userDefined = "x\xEE\x80\x80";  // U+E000, CP932's F0 40
  utf8.push_back(userDefined);
  Write(Path("utf8"), utf8);

  const auto backToSjis = Differences(utf8, Ours(Path("utf8"), kcUtf8, kcSjis),
                                      Peer("iconv -c -f UTF-8 -t CP932", Path("utf8")));
  EXPECT_EQ(backToSjis, DiffTable{}) << Describe(backToSjis);
  const struct {
    std::uint8_t to;
    const char* nkf;
  } cases[] = {{kcEuc, "nkf -W -e -x"}, {kcJis, "nkf -W -j -x"}};
  for (const auto& c : cases) {
    // nkf drops the user-defined character.
    const DiffTable expected = {{Hex(userDefined), Hex(userDefined) + " / 78"}};
    const auto diff =
        Differences(utf8, Ours(Path("utf8"), kcUtf8, c.to), Peer(c.nkf, Path("utf8")));
    EXPECT_EQ(diff, expected) << c.nkf << "\n" << Describe(diff);
  }
}

}  // namespace
}  // namespace kaminex
