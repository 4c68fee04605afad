/*
 * Tests the Shift_JIS and UTF-8 conversions and the server-name codec built on them. The plain
 * converters return an empty optional for anything without a form, while the name forms pass bad
 * bytes through so a server name survives a round trip unchanged. Further checks cover UTF-8
 * validity, the escaping that DisplayText applies before text reaches a screen, and TNameCodec for
 * each TNameCode.
 */
#include "textconv/SjisUnicode.h"

#include <gtest/gtest.h>

#include "textconv/TNameCodec.h"

namespace kaminex {
namespace {

// Variant characters that Linux input methods type reach the bytes a Windows user's files
// carry; the way back gives CP932's own character.
TEST(SjisUnicode, TypedVariantsMeetTheirCp932Twins) {
  struct Case {
    const char* utf8;
    const char* sjis;
  } cases[] = {
      {"〜", "\x81\x60"},
      {"～", "\x81\x60"},
      {"−", "\x81\x7C"},
      {"－", "\x81\x7C"},
      {"‖", "\x81\x61"},
      {"∥", "\x81\x61"},
      {"¢", "\x81\x91"},
      {"£", "\x81\x92"},
      {"¬", "\x81\xCA"},
      {"—", "\x81\x5C"},
      {"ソ表能", "\x83\x5C\x95\x5C\x94\x5C"},
      {"ｱ", "\xB1"},
      {"Ⅰ", "\x87\x54"},
      {"ⅰ", "\xFA\x40"},
      {"髙", "\xFB\xFC"},
  };
  // Each case runs both ways: several typed variants share one byte pair, and decoding that pair
  // and encoding it again must give the same bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToSjis(c.utf8), std::optional<std::string>(c.sjis)) << c.utf8;
    ASSERT_TRUE(SjisToUtf8(c.sjis).has_value()) << c.utf8;
    EXPECT_EQ(Utf8ToSjis(*SjisToUtf8(c.sjis)), std::optional<std::string>(c.sjis)) << c.utf8;
  }
  // The way back picks one character for the shared pair, which is why the round trip above
  // compares bytes and not text.
  EXPECT_EQ(SjisToUtf8("\x81\x60"), std::optional<std::string>("～"));
}

TEST(SjisUnicode, NoStandInForWhatHasNoForm) {
  for (const char* utf8 : {"café", "표", "😀", "\xE3\x81"})
    EXPECT_FALSE(Utf8ToSjis(utf8).has_value()) << utf8;
  for (const char* sjis : {"\x81", "\x81\x20", "\x85\x40"})
    EXPECT_FALSE(SjisToUtf8(sjis).has_value());
  std::string bad;
  // The name form reports the first character it could not encode through its second argument.
  EXPECT_FALSE(Utf8ToSjisName("a😀b", &bad).has_value());
  EXPECT_EQ(bad, "😀");
}

TEST(SjisUnicode, NameFormsKeepInvalidBytes) {
  // a Shift_JIS name with a broken pair in the middle, and a lone lead byte at the end
  const std::string server = "\x93\xfa\x96\x7b\x85\x40x\x81";
  // The broken pair and the trailing lead byte come through as raw bytes, so converting back
  // restores the server name exactly.
  const std::string local = SjisToUtf8Name(server);
  EXPECT_EQ(local, "日本\x85\x40x\x81");
  EXPECT_EQ(Utf8ToSjisName(local), std::optional<std::string>(server));
}

TEST(SjisUnicode, Utf8Validity) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"abc", true},
      {"é東😀", true},
      {"\xC0\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},  // surrogate
      {"\xF4\x90\x80\x80", false},
      {"\xE3\x81", false},
      {"\x80", false},
      {"\xFF", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(SjisUnicode, DisplayEscapesWhatCouldGarbleOrSteer) {
  EXPECT_EQ(DisplayText("東京〜大阪.txt"), "東京〜大阪.txt");
  // Controls, ESC among them, become uppercase \xNN, so an escape sequence in a name cannot act on
  // the terminal.
  EXPECT_EQ(DisplayText("a\tb\x1b[2Jc"), "a\\x09b\\x1B[2Jc");
  // The length argument keeps the embedded NUL; invalid UTF-8 bytes are escaped one by one.
  EXPECT_EQ(DisplayText(std::string("\x93\xfa\0z", 4)), "\\x93\\xFA\\x00z");
  // A valid two-byte UTF-8 control is escaped by its code point, not by its bytes.
  EXPECT_EQ(DisplayText("\xC2\x9B"), "\\x9B");
}

TEST(NameCodec, ServerNamesToLocalAndBack) {
  struct Case {
    TNameCode code;
    const char* server;
    const char* local;
  } cases[] = {
      {TNameCode::None, "\x93\x8c\x8b\x9e\x81\x60.txt", "東京～.txt"},
      {TNameCode::Euc, "\xc5\xec\xb5\xfe.txt", "東京.txt"},
      {TNameCode::Jis, "\x1b$BEl5~\x1b(B.txt", "東京.txt"},
      {TNameCode::Samba, ":93:8c:8b:9e.txt", "東京.txt"},
      {TNameCode::Utf8, "東京.txt", "東京.txt"},
      {TNameCode::Utf8, "\x93\x8c", "\x93\x8c"},
      {TNameCode::None, "plain.txt", "plain.txt"},
  };
  for (const auto& c : cases) {
    const TNameCodec codec(c.code);
    EXPECT_EQ(codec.ToLocal(c.server), c.local) << c.server;
    EXPECT_EQ(codec.ToServer(c.local), std::optional<std::string>(c.server)) << c.local;
  }
  EXPECT_EQ(TNameCodec(TNameCode::None).ToServer("東京〜大阪.txt"),
            std::optional<std::string>("\x93\x8c\x8b\x9e\x81\x60\x91\xe5\x8d\xe3.txt"));
  // Samba form writes '|' as a colon and two lowercase hex digits.
  EXPECT_EQ(TNameCodec(TNameCode::Samba).ToServer("a|b"), std::optional<std::string>("a:7cb"));
  // EUC has no form for the emoji, so ToServer fails, while the Utf8 code passes it unchanged.
  EXPECT_FALSE(TNameCodec(TNameCode::Euc).ToServer("😀.bin").has_value());
  EXPECT_EQ(TNameCodec(TNameCode::Utf8).ToServer("😀.bin"), std::optional<std::string>("😀.bin"));
  EXPECT_EQ(TNameCodec(TNameCode::None).ToDisplay("\x85\x40.txt"), "\\x85@.txt");
  EXPECT_EQ(NameCodeOfIndex(9), TNameCode::None);
}

}  // namespace
}  // namespace kaminex
