#include "config/StatusTexts.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

const std::string kSel = "個選択(";
const std::string kKo = "個";

TEST(StatusTextsTest, FormatSize) {
  const struct {
    std::int64_t bytes;
    TSizeText want;
  } cases[] = {
      {0, {0, "KB"}},       {1, {1, "KB"}},       {1023, {1, "KB"}},
      {1500, {1, "KB"}},    {1536, {2, "KB"}},    {1048575, {1024, "KB"}},
      {1048576, {1, "MB"}}, {3145728, {3, "MB"}}, {5000000000LL, {4768, "MB"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatSize(c.bytes), c.want) << c.bytes;
}

TEST(StatusTextsTest, SummariesAndQueueCounts) {
  EXPECT_EQ(SelectionSummary(1, 1500, 12, "*"), "1" + kSel + "1KB)");
  EXPECT_EQ(SelectionSummary(1, 3 * 1048576, 12, "*"), "1" + kSel + "3MB)");
  EXPECT_EQ(SelectionSummary(0, 0, 12, "*"), "12" + kKo);
  EXPECT_EQ(SelectionSummary(0, 0, 3, "a*"), "\"a*\"3" + kKo);
  EXPECT_EQ(SelectionSummary(2, 0, 3, "a*"), "2" + kSel + "0KB)");

  const std::string yoyaku = "予約", ken = "件", mi = "未処理";
  EXPECT_EQ(QueueCountsText(0, 0), "");
  EXPECT_EQ(QueueCountsText(3, 0), yoyaku + "3" + ken);
  EXPECT_EQ(QueueCountsText(0, 5), mi + "5" + ken);
  EXPECT_EQ(QueueCountsText(3, 5), yoyaku + "3" + ken + mi + "5" + ken);
  EXPECT_EQ(QueueHintText(1, 2, 0), yoyaku + "1" + ken + " 実行済み2" + ken + " " + mi + "0" + ken);
}

TEST(StatusTextsTest, ProgressTexts) {
  const std::string send = "送信：", recv = "受信：";
  const std::string jikan = "時間", fun = "分", byo = "秒) ";
  const struct {
    int percent;
    const char* kind;
    std::int64_t seconds;
    double speed;
    std::int64_t count;
    std::string want;
  } cases[] = {
      {45, "down", 3725, 10240, 123456,
       recv + "123456(45%) (1" + jikan + "2" + fun + "5" + byo + "10.0KB/s"},
      {10, "up", 59, 1536, 100, send + "100(10%) (59" + byo + "1.5KB/s"},
      {0, "list", 0, 0, 2048, recv + "2048"},
      {99, "up", 120, 0, 7, send + "7(99%) (2" + fun + "0" + byo},
      {50, "down", 1, 512, 7, recv + "7(50%) (1" + byo + ".5KB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressText(c.percent, c.kind, c.seconds, c.speed, c.count), c.want) << c.kind;
    const std::string panel = ProgressPanelText(c.percent, c.kind, c.seconds, c.speed, c.count);
    EXPECT_EQ(panel, std::string(c.kind) + "\n" + std::to_string(c.percent) + "\n" + c.want);
    EXPECT_EQ(ProgressHintText(panel), c.want);
  }
  EXPECT_EQ(SpeedText(1024 * 12.34), "12.3");
  EXPECT_EQ(SpeedText(1024 * 12.96), "13.0");
  EXPECT_EQ(SpeedText(1024 * 0.04), ".0");
}

TEST(StatusTextsTest, PanelModelAndDrawing) {
  TAppFlagsRec flags;
  TStatusBarModel bar(flags);
  int changed = -1;
  bar.OnPanelChanged = [&](TStatusBarModel&, int i) { changed = i; };
  bar.ShowProgress(true, 30, "up", 10, 2048, 99);
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(flags.PanelTexts[4].substr(0, 6), "up\n30\n");
  const TProgressDrawing up = DescribeProgressPanel(flags.PanelTexts[4]);
  EXPECT_TRUE(up.Bar);
  EXPECT_EQ(up.BarColor, 0xFF0000u);
  EXPECT_EQ(up.Percent, 30);
  EXPECT_EQ(up.Text, ProgressHintText(flags.PanelTexts[4]));

  bar.ShowProgress(false, 0, "list", 0, 0, 10);
  EXPECT_EQ(changed, 3);
  const TProgressDrawing list = DescribeProgressPanel(flags.PanelTexts[3]);
  EXPECT_FALSE(list.Bar);
  EXPECT_EQ(list.Text, "0\n受信：10");  // everything after the first line
  EXPECT_EQ(DescribeProgressPanel(flags.PanelTexts[3]).Empty, false);
  bar.SetPanelText(3, "");
  EXPECT_TRUE(DescribeProgressPanel(flags.PanelTexts[3]).Empty);
  bar.SetPanelText(9, "ignored");

  EXPECT_EQ(StatusPanelWidths(1014), (std::array<int, 5>{245, 210, 245, 148, 148}));
  EXPECT_EQ(StatusPanelWidths(100), (std::array<int, 5>{0, 0, 0, 148, 148}));
}

}  // namespace
}  // namespace kaminex
