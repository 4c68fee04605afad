#include "config/TLogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

using test::ReadBytes;
using test::TempDir;

const std::string kBlank = "　";

class LogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(logs.CreateLogFiles(dir.Path())); }
  // The one line a pane got from one call, or "(none)".
  static std::string Only(const TLogPane& pane) {
    return pane.Lines().empty() ? "(none)" : pane.Lines().back().Text;
  }

  TempDir dir;
  TAppOptionsRec options;
  TAppFlagsRec flags;
  TLogs logs{options, flags};
};

TEST_F(LogsTest, ProtocolLineRule) {
  const struct {
    std::string in;
    bool trace;
    std::string shown;
    unsigned color;
  } cases[] = {
      {"> PASS secret\r\n", false, "PASS", clLogBlack},
      {"> pAsS x", false, "PASS", clLogBlack},
      {"> USER taro\r\n", false, "USER taro", clLogBlack},
      {"< 220 ready\n", false, "> 220 ready", clLogBlack},
      {"220 ready", false, "220 ready", clLogBlack},
      {"! step 3", true, "step 3", clLogGreen},
      {"! step 3", false, "(none)", clLogBlack},
      {">", false, ">", clLogBlack},
      // Two characters go, never half of one.
      {"!日本語", true, "本語", clLogGreen},
      {">あいう", false, "いう", clLogBlack},
      // Bytes that are no UTF-8 (a name in the server's code) show escaped.
      {"< 150 caf\xE9.txt", false, "> 150 caf\\xE9.txt", clLogBlack},
      {"!\xE9x", true, "x", clLogGreen},
      {"\r\n", false, "(none)", clLogBlack},
      {"", false, "(none)", clLogBlack},
  };
  for (const auto& c : cases) {
    TLogPane pane("p");
    flags.Trace = c.trace;
    logs.AddProtocolLine(c.in, clLogBlack, &pane);
    EXPECT_EQ(Only(pane), c.shown) << c.in;
    if (!pane.Lines().empty()) {
      EXPECT_EQ(pane.Lines().back().Color, c.color) << c.in;
    }
  }
  logs.AddProtocolLine("x", clLogBlack, nullptr);
}

TEST_F(LogsTest, MessageLineRule) {
  const struct {
    std::string in;
    unsigned color;
    std::string shown;
  } cases[] = {
      {"abc\r\n", clLogBlack, ">abc" + kBlank},
      {"abc\n", clLogBlack, ">abc" + kBlank},  // a bare LF loses no letter
      {"plain", clLogBlack, "plain" + kBlank},
      {"226 done", clLogRed, "(none)"},  // a positive reply is no error
      {"550 failed", clLogRed, "550 failed" + kBlank},
      {"226 done", clLogBlack, "226 done" + kBlank},
      {"EAccessViolation", clLogRed, "(none)"},
      {"", clLogBlack, kBlank},
      {"完了\r\n", clLogBlack, ">完了" + kBlank},
      {"\x8A\xAE\x97\xB9", clLogBlack, "\\x8A\\xAE\\x97\\xB9" + kBlank},  // Shift_JIS bytes
  };
  for (const auto& c : cases) {
    TLogPane pane("p");
    logs.AddMessageLine(c.in, c.color, &pane);
    EXPECT_EQ(Only(pane), c.shown) << c.in;
  }
}

TEST_F(LogsTest, SubConnectionLinesAndTheLogFiles) {
  options.MainLogToFile = true;
  options.SubLogToMain = true;

  logs.MainStatusLine("> PASS pw");
  logs.SubStatusLine("< 230 ログイン");
  logs.MainMessage("完了\r\n");
  logs.SubMessage("sub says");

  ASSERT_EQ(logs.reStatus.Lines().size(), 2u);
  EXPECT_EQ(logs.reStatus.Lines()[1], (TLogLine{"> 230 ログイン", clLogBlue}));
  EXPECT_EQ(logs.reStatusSub.Lines().size(), 2u);
  EXPECT_EQ(logs.reStatusSub.Lines()[0].Color, clLogBlack);
  EXPECT_EQ(logs.reStatusSub.Lines()[1], (TLogLine{"sub says" + kBlank, clLogBlue}));
  EXPECT_EQ(logs.reLog.Lines().back(), (TLogLine{"sub says" + kBlank, clLogBlue}));

  // Protocol lines once (from reStatus only), sub messages twice, CR LF, UTF-8.
  EXPECT_EQ(ReadBytes(dir.File("ftplog.txt")), "PASS\r\n> 230 ログイン\r\n");
  EXPECT_EQ(ReadBytes(dir.File("msglog.txt")),
            ">完了" + kBlank + "\r\nsub says" + kBlank + "\r\nsub says" + kBlank + "\r\n");

  // Without SubLogToMain the sub lines stay in the queue window; without MainLogToFile
  // nothing more is written.
  options.SubLogToMain = false;
  options.MainLogToFile = false;
  logs.SubMessage("quiet");
  logs.SubStatusLine("quiet");
  EXPECT_EQ(logs.reLog.Lines().size(), 2u);
  EXPECT_EQ(logs.reStatus.Lines().size(), 2u);
  EXPECT_EQ(ReadBytes(dir.File("msglog.txt")).find("quiet"), std::string::npos);

  // A new start empties both files.
  ASSERT_TRUE(logs.CreateLogFiles(dir.Path()));
  EXPECT_EQ(ReadBytes(dir.File("ftplog.txt")), "");
  EXPECT_EQ(ReadBytes(dir.File("msglog.txt")), "");
}

TEST_F(LogsTest, AFailingPaneIsEmptiedAndTheProgramGoesOn) {
  int cleared = 0;
  logs.reLog.OnCleared = [&](TLogPane&) { ++cleared; };
  logs.reLog.OnLineAdded = [](TLogPane& p, const TLogLine&) {
    if (p.Lines().size() > 2) throw std::length_error("full");
  };
  for (const char* t : {"1", "2", "3", "4"})
    logs.MainMessage(t);
  EXPECT_EQ(cleared, 1);
  ASSERT_EQ(logs.reLog.Lines().size(), 1u);
  EXPECT_EQ(logs.reLog.Lines()[0].Text, "4" + kBlank);

  // A log file that cannot be written empties the pane the line went to, and only that pane.
  options.MainLogToFile = true;
  logs.MainStatusLine("before");
  std::filesystem::remove(dir.File("ftplog.txt"));
  std::filesystem::create_directory(dir.File("ftplog.txt"));
  logs.MainStatusLine("after");
  EXPECT_TRUE(logs.reStatus.Lines().empty());
  EXPECT_EQ(logs.reLog.Lines().size(), 1u);
  logs.MainMessage("still logging");
  EXPECT_EQ(logs.reLog.Lines().size(), 2u);
}

}  // namespace
}  // namespace kaminex
