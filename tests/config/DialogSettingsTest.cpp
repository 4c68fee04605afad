/*
 * Tests the loaders and savers for dialog and sub-window settings in the INI file: defaults for
 * missing keys, round trips, the exact section and key names on disk, fallbacks for damaged
 * values, and the host column list helpers. Each fixture test works on its own file in a fresh
 * temporary folder, with no default folder searched.
 */
#include "config/DialogSettings.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "config/TAppOptionsRec.h"

namespace kaminex {
namespace {

using test::TempDir;

class DialogSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
  }
  TempDir dir;
  TIniGT ini;
};

TEST_F(DialogSettingsTest, DefaultsWhenMissingAndRoundTrip) {
  // With no file yet, every loader returns its defaults; here the go-to position is Top 100, Left
  // -1.
  EXPECT_EQ(LoadDialogPos(ini, "Goto"), (TDialogPosRec{100, -1}));
  const TSubWindowRec sub = LoadSubWindow(ini);
  EXPECT_EQ(sub.Pos, (TDialogPosRec{110, 10}));
  EXPECT_EQ(sub.lvSubColumn[5], 60);
  EXPECT_TRUE(sub.Visible);
  EXPECT_TRUE(LoadQuickDialog(ini).UsePasv);  // quick connect starts passive

  TSubWindowRec s;
  s.Pos = {1, 2};
  s.Width = 3;
  s.Height = 4;
  s.ssLvSubLogSubSplitY = 5;
  s.lvSubColumn = {6, 7, 8, 9, 10, 11};
  s.OpenByDblClick = true;
  s.Visible = false;
  SaveSubWindow(ini, s);
  EXPECT_EQ(LoadSubWindow(ini), s);
  // Only the visibility is rewritten, so it overrides the false just saved while the other fields
  // stay.
  SaveSubVisible(ini, true);
  EXPECT_TRUE(LoadSubWindow(ini).Visible);

  const TQuickDialogRec q{{5, 6}, true, true, 3};
  SaveQuickDialog(ini, q);
  EXPECT_EQ(LoadQuickDialog(ini), q);
  const TOptionDialogRec o{{7, 8}, 4, 2};
  SaveOptionDialog(ini, o);
  EXPECT_EQ(LoadOptionDialog(ini), o);
  TCodeDialogRec c{{9, 10}, 1, 2, 3, 1, 1, true, "/bin/sh"};
  SaveCodeDialog(ini, c);
  EXPECT_EQ(LoadCodeDialog(ini), c);
}

// Every key under the name the file uses: a key misspelt in the walk still round-trips, but
// neither finds the value a file written earlier holds nor writes it where that file has it.
TEST_F(DialogSettingsTest, KeysAreTheFileNamesBothWays) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {
      {"Option", "Top", "11"},        {"Option", "Left", "12"},
      {"Option", "ActivePage", "3"},  {"Option", "FontItemIndex", "2"},
      {"Quick", "Top", "21"},         {"Quick", "Left", "22"},
      {"Quick", "UseProx", "1"},      {"Quick", "UsePasv", "0"},  // passive is the default
      {"Quick", "AfterQueue", "4"},   {"Quick", "TlsMode", "2"},
      {"Code", "Top", "31"},          {"Code", "Left", "32"},
      {"Code", "SCode", "1"},         {"Code", "OCode", "2"},
      {"Code", "LineConde", "3"},     {"Code", "OutName", "1"},
      {"Code", "OutLct", "1"},        {"Code", "AutoOpen", "1"},
      {"Code", "Viewer", "/bin/sh"},  {"Sub", "Top", "41"},
      {"Sub", "Left", "42"},          {"Sub", "Width", "600"},
      {"Sub", "Height", "400"},       {"Sub", "ssLvSubLogSubSplitY", "90"},
      {"Sub", "lvSubColumn0", "50"},  {"Sub", "lvSubColumn1", "51"},
      {"Sub", "lvSubColumn2", "52"},  {"Sub", "lvSubColumn3", "53"},
      {"Sub", "lvSubColumn4", "54"},  {"Sub", "lvSubColumn5", "55"},
      {"Sub", "OpenByDblClick", "1"}, {"Sub", "Visible", "0"},
  };
  std::string file, section;
  for (const auto& k : keys) {
    // The keys are grouped by section, so a header is written only when the section changes; the
    // assignment inside the expression records the new section.
    if (k.section != section) file += "[" + (section = k.section) + "]\r\n";
    file += std::string(k.key) + "=" + k.value + "\r\n";
  }
  test::WriteBytes(ini.FileName(), file);
  const TOptionDialogRec o{{11, 12}, 3, 2};
  // The fields follow the key order: UseProx true, UsePasv false, AfterQueue 4, TlsMode 2.
  const TQuickDialogRec q{{21, 22}, true, false, 4, 2};
  const TCodeDialogRec c{{31, 32}, 1, 2, 3, 1, 1, true, "/bin/sh"};
  const TSubWindowRec sub{{41, 42}, 600, 400, 90, {50, 51, 52, 53, 54, 55}, true, false};
  EXPECT_EQ(LoadOptionDialog(ini), o);
  EXPECT_EQ(LoadQuickDialog(ini), q);
  EXPECT_EQ(LoadCodeDialog(ini), c);
  EXPECT_EQ(LoadSubWindow(ini), sub);

  // The file is emptied first, so any key found afterwards was written by the savers; a missing
  // key reads as "(missing)" and fails.
  test::WriteBytes(ini.FileName(), "");
  SaveOptionDialog(ini, o);
  SaveQuickDialog(ini, q);
  SaveCodeDialog(ini, c);
  SaveSubWindow(ini, sub);
  for (const auto& k : keys)
    EXPECT_EQ(ini.ReadString(k.section, k.key, "(missing)"), k.value) << k.section << " " << k.key;
}

TEST_F(DialogSettingsTest, DamagedChoicesFallBack) {
  test::WriteBytes(ini.FileName(),
                   "[Quick]\r\nTop=x\r\nAfterQueue=abc\r\n[Code]\r\nViewer=\xA2"
                   "C:\\WINDOWS\\notepad.exe\xA3\r\n");
  // Values that are not numbers fall back: AfterQueue to 0 and Top to its default of 100.
  EXPECT_EQ(LoadQuickDialog(ini).AfterQueue, 0);
  EXPECT_EQ(LoadQuickDialog(ini).Pos.Top, 100);
  test::WriteBytes(ini.FileName(), "[Quick]\r\nAfterQueue=7\r\n");
  // A number outside the accepted range also falls back to 0, while the key test keeps the value
  // 4.
  EXPECT_EQ(LoadQuickDialog(ini).AfterQueue, 0);
  EXPECT_NE(LoadCodeDialog(ini).Viewer, "C:\\WINDOWS\\notepad.exe");
}

TEST(HostColumnPropTest, FirstPositionZeroItemMovesToFront) {
  const struct {
    TStringList in, want;
  } cases[] = {
      {{"1,1,68", "0,1,123", "2,1,105"}, {"0,1,123", "1,1,68", "2,1,105"}},
      {{"0,1,123", "1,1,68"}, {"0,1,123", "1,1,68"}},
      // Only one item moves, the first found from index 1 on.
      {{"2,1,1", "1,1,2", "0,1,3", "0,1,4"}, {"0,1,3", "2,1,1", "1,1,2", "0,1,4"}},
      {{"", "1"}, {"", "1"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    TStringList items = c.in;
    // The first item from index 1 on whose leading field is 0 moves to the front, and the others
    // keep their order; a first item that already has 0 is left where it is.
    MoveFirstColumnToFront(items);
    EXPECT_EQ(items, c.want);
  }
  // A list shorter than seven items is filled out to seven, and an empty list gives the defaults,
  // which start with 0,1,123.
  EXPECT_EQ(EffectiveHostColumnProp({"0,1,1"}).size(), 7u);
  EXPECT_EQ(EffectiveHostColumnProp({}).front(), "0,1,123");
}

}  // namespace
}  // namespace kaminex
