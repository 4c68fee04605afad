/*
 * SaveOptions writes the options, flags and main-layout records through a TIniGT, and LoadOptions
 * reads them back, answers the version number the file carries and calls an optional hook partway
 * through. The fixture gives each test a file name in a fresh temporary folder and pins the
 * environment so that values derived from it are known. The tests check a full round trip, a fresh
 * start, a version-139 file from the test data with its conversions, bytes that are no Shift_JIS,
 * the version at which each conversion stops, damaged values and the stored firewall password.
 */
#include "config/OptionsStore.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "config/EConfigError.h"
#include "config/PasswordScramble.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

using test::EnvGuard;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class OptionsTest : public ::testing::Test {
 protected:
  // The temporary folder starts empty, so a Load before any save finds no file and reads as a
  // fresh start.
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
  }
  // Answers the version read: 100 with no file or an unreadable version, kIniVersion after a save.
  int Load() { return LoadOptions(ini, options, flags, layout); }

  // Declared before the guards because members initialize in declaration order and the TMPDIR
  // guard takes this folder's path; the guards are destroyed before it.
  TempDir dir;
  // A known temporary folder and no editor to find, so that the fixes give known values.
  EnvGuard tmp{"TMPDIR", dir.Path().c_str()};
  // These give TextEditor an empty default and SendTemp the folder's path, as the fresh-start and
  // Windows tests expect.
  EnvGuard path{"PATH", "/nonexistent"};
  EnvGuard visual{"VISUAL", nullptr};
  EnvGuard editor{"EDITOR", nullptr};
  EnvGuard dataHome{"XDG_DATA_HOME", "/nonexistent"};
  EnvGuard dataDirs{"XDG_DATA_DIRS", "/nonexistent"};
  EnvGuard configHome{"XDG_CONFIG_HOME", "/nonexistent"};
  EnvGuard configDirs{"XDG_CONFIG_DIRS", "/nonexistent"};
  TIniGT ini;
  TAppOptionsRec options;
  TAppFlagsRec flags;
  TMainLayoutRec layout;
};

// Every stored value away from its default, so that a key missing from either direction of
// the walk shows up as a difference after the round trip.
void SetEveryOption(TAppOptionsRec& o, TAppFlagsRec& f, TMainLayoutRec& l, const std::string& tmp) {
  // Items with blanks around them and with double quotes must come back as typed.
  o.Text = {"*.txt", " spaced ", "\"q\""};
  o.MailAddress = "me@example.jp";
  o.TextEditor = "/usr/bin/エディタ";
  o.Bak = true;
  o.HanToZen = o.UseTempFolder = false;
  o.Rid = true;
  o.SendTemp = tmp;
  o.NotDownExt = {"*.bak", "caf\xE9*"};  // a pattern in another code, as its bytes
  o.UpAfterStamp = true;
  o.NotUpExt = {"*.o", "*.a"};
  o.NotUpConv = {"*.sjis"};
  o.UpAttExt = {"*.cgi"};
  o.UpAtts = {"755"};
  o.Noop = 120;
  o.RetryInterval = 45;
  o.UseNoop = o.ConnectStart = true;
  o.NoopCmd = "PWD";
  o.FireID = "fw";
  // Blanks, a comma and a bar inside the password, which is stored because SaveFirePass is set
  // below.
  o.FirePass = " p,a|ss ";
  o.FireHost = "proxy";
  o.FirePort = 1080;
  o.FireType = 9;
  o.SaveFirePass = true;
  o.lvHostColumnProp = {"0,1,200", "2,1,60", "1,1,105", "3,0,73", "4,1,50", "5,1,51", "6,0,52"};
  o.Disp = o.NotAutoNoCache = true;
  o.GatherDir = o.ListOnTime = o.LvHostExpCompati = o.LvHostModeIcon = false;
  o.GatherMode = 1;
  o.NoDispNotNewOnMirror = o.TimeMirror = false;
  o.SizeMirror = true;
  o.UpdateLimit = -30;
  o.MirrorNotTrans = {"CVS"};
  o.MirrorNotDel = {"*.log"};
  o.ConfliCheck = o.RfileOpenChangeName = o.RemainSubDirOnTool = true;
  o.DisconnectRasCheckOff = o.RemainSubDirOnTree = o.RfileDblClickOperation = false;
  o.RemoteFilterAskLmit = 77;
  o.DeleteQueueSameIDAtAbort = o.SubLogToMain = o.QuitConfirmation = false;
  o.MainLogToFile = o.MouseMoveFormChange = o.MouseMoveProgress = true;
  o.DoneItemLimit = 5;
  o.IndexFileOperation = 0;
  o.IndexFiles = {"index", "default"};
  o.LocalTextCode = kcSjis;
  // The thirteen alignment values get 11 to 23 in turn, so two keys swapped on either side of the
  // walk would show.
  int v = 11;
  for (int* p : {&o.ComposAlignUDBothY, &o.ComposAlignUDBothPlHostX, &o.ComposAlignUDBothPlLocalX,
                 &o.ComposAlignLRBothX, &o.ComposAlignLRBothPlHostX, &o.ComposAlignLRBothPlLocalX,
                 &o.ComposAlignRLBothX, &o.ComposAlignRLBothPlHostX, &o.ComposAlignRLBothPlLocalX,
                 &o.ComposAlignHostPlHostX, &o.ComposAlignLocalPlLocalX, &o.ComposAlignUDFileY,
                 &o.ComposAlignLRFileY})
    *p = v++;
  o.LocalTreeUD = o.LocalTreeLR = o.LocalTreeRL = false;
  o.RemoteTreeUD = o.RemoteTreeLR = o.RemoteTreeRL = false;

  f.Trace = true;
  f.lvHostSortMode = 4;
  f.RemoteFilters = {"*", "*.c", "a b"};
  f.GetNotOverConf = f.PutNotOverConf = f.GetViewNotOverConf = true;
  f.UseTempOpen = f.UseTempOkuru = f.AlsoUseMain = true;

  l.Top = 7;
  l.Left = 8;
  l.Height = 900;
  l.Width = 1200;
  l.ExploreCompatiName = true;
  l.UseSubConnect = false;
  l.miWindowRemote = l.miWindowLocal = false;
  l.miWindowUD = false;
  l.miWindowRL = true;
  l.miWindowRemoteTree = l.miWindowLocalTree = l.miWindowLogDisp = false;
  l.miWindowLogLR = true;
  l.ssFileMiscSplitX = 61;
  l.ssFileMiscSplitY = 321;
  l.ssPlLogSplitX = 301;
  l.lvLocalColumn = {1, 2, 3, 4};
  l.lvLocalColumnLR = {5, 6, 7, 8};
  l.lvHostColumnLR = {9, 10, 11, 12, 13, 14, 15};
  l.lvLocalViewStyle = 1;
  l.lvHostViewStyle = 2;
  l.lvLocalSortColIndex = 3;
  l.LocalSortArray = {-1, -1, 1, -1};
  l.RemoteSortArray = {-1, -1, -1, -1, 1, -1, -1};
  l.cbToolHeight = 44;
  l.tbarServerVisible = l.tbarModeVisible = l.tbarWindowVisible = l.tbarCommVisible = false;
  l.tbarServerTop = 1;
  l.tbarServerLeft = 2;
  l.tbarModeTop = 3;
  l.tbarModeLeft = 4;
  l.tbarWindowTop = 5;
  l.tbarWindowLeft = 6;
  l.tbarCommTop = 7;
  l.tbarCommLeft = 8;
  // Font names in other scripts and a negative colour check that text and signed numbers survive
  // the file.
  l.tvHostFont = {"ＭＳ ゴシック", 9, 0x000080, 1};
  l.lvHostFont = {"Sans", 10, 0x00FF00, 2};
  l.tvLocalFont = {"Mono", 11, -2147483640, 4};
  l.lvLocalFont = {"Serif", 12, 0, 8};
  l.sbMainFont = {"メイリオ", 13, 0x123456, 15};
  l.tlAutoTextBinary = 2;
  l.tlDownSjisDown = false;
  l.Small = l.LargeUpName = true;
}

TEST_F(OptionsTest, EveryOptionWrittenIsReadBackUnchanged) {
  TAppOptionsRec o;
  TAppFlagsRec f;
  TMainLayoutRec l;
  SetEveryOption(o, f, l, dir.Path());
  // SaveOptions writes neither field; both are cleared before comparing because the load leaves
  // them empty.
  o.MirrorDirException = {"never stored"};
  o.lvHostColumnByPosition = {"never stored"};
  SaveOptions(ini, o, f, l);

  EXPECT_EQ(Load(), kIniVersion);
  o.MirrorDirException.clear();
  o.lvHostColumnByPosition.clear();
  EXPECT_EQ(options, o);
  EXPECT_EQ(layout, l);
  // Flags are compared field by field; RemoteFilter was never set here and still loads as '*'.
  EXPECT_EQ(flags.Trace, f.Trace);
  EXPECT_EQ(flags.lvHostSortMode, f.lvHostSortMode);
  EXPECT_EQ(flags.RemoteFilters, f.RemoteFilters);
  EXPECT_EQ(flags.RemoteFilter, "*");
  EXPECT_TRUE(flags.GetNotOverConf && flags.PutNotOverConf && flags.GetViewNotOverConf &&
              flags.UseTempOpen && flags.UseTempOkuru && flags.AlsoUseMain);

  // A second save of what was read writes the very same bytes (but for the password, which
  // scrambles differently each time), and the password is not readable in the file.
  auto withoutFirePass = [](std::string bytes) {
    const std::size_t at = bytes.find("FirePass=");
    return bytes.erase(at, bytes.find('\n', at) - at);
  };
  const std::string first = ReadBytes(ini.FileName());
  SaveOptions(ini, options, flags, layout);
  EXPECT_EQ(withoutFirePass(ReadBytes(ini.FileName())), withoutFirePass(first));
  // Neither the plain password nor the unsaved key appears in the written bytes.
  EXPECT_EQ(first.find("p,a|ss"), std::string::npos);
  EXPECT_EQ(first.find("MirrorDirException"), std::string::npos);
}

// With no file LoadOptions answers 100 and still calls the hook, and the records take the defaults
// below, including the default lists.
TEST_F(OptionsTest, FreshStartGivesDefaultsAndDefaultLists) {
  bool hookRan = false;
  EXPECT_EQ(LoadOptions(ini, options, flags, layout, [&] { hookRan = true; }), 100);
  EXPECT_TRUE(hookRan);
  TAppOptionsRec want;
  want.Text = {"*.txt", "*.htm", "*.html", "*.cgi", "*.pl"};
  want.IndexFiles = {"index", "readme"};
  want.lvHostColumnProp = {"0,1,123", "1,1,68", "2,1,105", "3,1,73", "4,0,50", "5,0,50", "6,0,50"};
  want.MouseMoveProgress = true;
  want.SendTemp = dir.Path();
  want.TextEditor = "";  // nothing to be found on this PATH
  EXPECT_EQ(options, want);
  EXPECT_EQ(layout, TMainLayoutRec{});
  EXPECT_EQ(flags.RemoteFilters, std::vector<std::string>{"*"});
}

TEST_F(OptionsTest, WindowsFileLoadsWithEveryConversion) {
  ini.SetFileName(dir.File("win.ini"));
  // The test data is copied so that the later save writes only the copy.
  WriteBytes(ini.FileName(), ReadBytes(test::DataFile("Kaminex-win139.ini")));
  bool hookSawSortButNotLists = false;
  // The hook runs once Text has its three items but before NotDownExt is filled, so it is called
  // partway through the load.
  const int version = LoadOptions(ini, options, flags, layout, [&] {
    hookSawSortButNotLists = options.Text.size() == 3 && options.NotDownExt.empty();
  });
  EXPECT_EQ(version, 139);
  EXPECT_TRUE(hookSawSortButNotLists);

  EXPECT_EQ(options.MailAddress, "taro@example.jp");  // hand-edited double quotes
  EXPECT_EQ(options.FireID, "fwuser");
  EXPECT_EQ(options.FirePass, "fw pass");
  EXPECT_EQ(options.TextEditor, "");  // the Windows path is replaced; no editor here
  EXPECT_EQ(options.SendTemp, dir.Path());
  EXPECT_EQ(options.Noop, 120);  // written as 0x78
  EXPECT_EQ(options.FirePort, 8021);
  EXPECT_EQ(options.FireType, 3);
  EXPECT_FALSE(options.HanToZen);
  EXPECT_TRUE(options.Bak);
  EXPECT_EQ(options.Text, (TStringList{"*.txt", "*.", "*.htm"}));
  EXPECT_EQ(options.NotDownExt, (TStringList{"*.bak", "*.tmp"}));
  EXPECT_EQ(options.UpAttExt, TStringList{"*.cgi"});
  EXPECT_EQ(options.UpAtts, TStringList{"755"});  // not a pattern list: left alone
  EXPECT_EQ(options.IndexFiles, (TStringList{"index", "readme"}));
  EXPECT_EQ(options.MirrorNotTrans, (TStringList{"*.bak", "CVS", ".svn"}));
  EXPECT_TRUE(options.MouseMoveProgress);
  EXPECT_EQ(options.lvHostColumnProp,
            (TStringList{"0,1,123", "1,1,68", "2,1,105", "3,1,73", "4,1,50", "5,0,50", "6,0,50"}));
  EXPECT_EQ(options.UpdateLimit, 5);
  EXPECT_EQ(options.ComposAlignLRBothX, 333);
  EXPECT_FALSE(options.LocalTreeRL);

  EXPECT_EQ(flags.RemoteFilters, (TStringList{"*", "a*", "*"}));
  EXPECT_TRUE(flags.Trace);
  EXPECT_TRUE(flags.GetNotOverConf);
  EXPECT_TRUE(flags.AlsoUseMain);
  EXPECT_EQ(flags.lvHostSortMode, 2);

  EXPECT_EQ(layout.Top, 100);  // saved geometry ignored below 150
  EXPECT_EQ(layout.Left, -1);
  EXPECT_EQ(layout.Height, 553);
  EXPECT_EQ(layout.Width, 600);
  EXPECT_TRUE(layout.ExploreCompatiName);
  EXPECT_TRUE(layout.miWindowLR);
  EXPECT_FALSE(layout.miWindowUD);
  EXPECT_EQ(layout.lvLocalColumn[2], 150);
  EXPECT_EQ(layout.lvHostColumnLR[6], 77);
  EXPECT_EQ(layout.RemoteSortArray[4], 1);
  EXPECT_EQ(layout.tvHostFont, (TIniFont{"ＭＳ ゴシック", 9, -2147483640, 1}));
  EXPECT_EQ(layout.tlAutoTextBinary, 2);
  EXPECT_FALSE(layout.tlDownSjisDown);
  EXPECT_EQ(options.LocalTextCode, kcUtf8);  // not in a Windows file: the Linux default
  EXPECT_TRUE(layout.Small);
  EXPECT_EQ(ini.ReadingNote(), "");

  // Saved and read again: the current version and UTF-8 now, nothing converted twice, the host
  // lines (not the options') untouched but for their code.
  const std::string hosts = "Host.2=｢ミラー,ftp.example.jp";
  SaveOptions(ini, options, flags, layout);
  TAppOptionsRec before = options;
  TMainLayoutRec layoutBefore = layout;
  EXPECT_EQ(Load(), kIniVersion);
  EXPECT_EQ(options, before);
  EXPECT_EQ(layout, layoutBefore);
  EXPECT_EQ(flags.RemoteFilters, (TStringList{"*", "a*", "*"}));
  const std::string bytes = ReadBytes(ini.FileName());
  EXPECT_NE(bytes.find(hosts), std::string::npos);
  // The version line is rewritten with the current version and a CRLF end.
  EXPECT_NE(bytes.find("IniVersion=" + std::to_string(kIniVersion) + "\r\n"), std::string::npos);
  EXPECT_TRUE(IsValidUtf8(bytes));
  // The first LF sits right after a CR, so the saved file keeps CRLF line ends.
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
}

// A Windows file of which only a dialog's position was written back before the program ended
// (no options saved): UTF-8 by then, but still of its old version. The next start reads it as
// UTF-8, with the old version's conversions, exactly as the first.
TEST_F(OptionsTest, WindowsFileWrittenBackOnlyInPartReadsTheSameNextTime) {
  ini.SetFileName(dir.File("win.ini"));
  WriteBytes(ini.FileName(), ReadBytes(test::DataFile("Kaminex-win139.ini")));
  EXPECT_EQ(Load(), 139);
  const TAppOptionsRec first = options;
  const TMainLayoutRec firstLayout = layout;
  // Writing single keys rewrites the file, which then holds UTF-8 text yet still says version 139,
  // as the next two checks show.
  ini.WriteInteger("Goto", "Top", 5);
  ini.WriteString("Goto", "Dir", "/home/caf\xE9");  // a folder name that is no UTF-8
  const std::string bytes = ReadBytes(ini.FileName());
  EXPECT_NE(bytes.find("IniVersion=139"), std::string::npos);
  EXPECT_NE(bytes.find("tvHostFont.Name=｢ＭＳ ゴシック｣"), std::string::npos);

  // A new start: another file name, so nothing read before is remembered.
  ini.SetFileName(dir.File("next.ini"));
  WriteBytes(ini.FileName(), bytes);
  // Still version 139 with the same records: the old version's conversions are applied again, now
  // to UTF-8 text.
  EXPECT_EQ(Load(), 139);
  EXPECT_EQ(options, first);
  EXPECT_EQ(layout, firstLayout);
  // A byte that is no UTF-8 comes back as written.
  EXPECT_EQ(ini.ReadString("Goto", "Dir", ""), "/home/caf\xE9");
}

// Bytes of a Windows file that are no Shift_JIS are kept through the load, the save and the
// next load, and reported.
TEST_F(OptionsTest, BrokenShiftJisBytesAreKeptAndReported) {
  // The fourth line, MailAddress, holds a byte pair that decodes to no character; the FireHost
  // line is valid Shift_JIS.
  WriteBytes(ini.FileName(),
             "[Version]\r\nIniVersion=139\r\n[Option]\r\n"
             "MailAddress=\xA2taro\x85\x40@example.jp\xA3\r\n"          // 85 40 is no character
             "FireHost=\xA2\x83\x76\x83\x8D\x83\x4E\x83\x56\xA3\r\n");  // プロクシ
  Load();
  EXPECT_EQ(options.MailAddress, "taro\x85@@example.jp");
  EXPECT_EQ(options.FireHost, "プロクシ");
  EXPECT_NE(ini.ReadingNote().find(" 4 行目に"), std::string::npos);

  // Saved as UTF-8 and loaded again, the raw byte stays, the values match and no note is left.
  SaveOptions(ini, options, flags, layout);
  const TAppOptionsRec saved = options;
  EXPECT_EQ(Load(), kIniVersion);
  EXPECT_EQ(options.MailAddress, "taro\x85@@example.jp");
  EXPECT_EQ(options.FireHost, "プロクシ");
  EXPECT_EQ(options, saved);
  EXPECT_EQ(ini.ReadingNote(), "");
}

// Only a stored 3 gives kcSjis; every other number or text in the cases falls back to kcUtf8.
TEST_F(OptionsTest, LocalTextCodeIsOneOfTwoAndNamesTheDownloadConversion) {
  const struct {
    const char* stored;
    int code;
  } cases[] = {{"3", kcSjis}, {"11", kcUtf8}, {"4", kcUtf8}, {"0", kcUtf8}, {"x", kcUtf8}};
  for (const auto& c : cases) {
    WriteBytes(ini.FileName(),
               std::string("[Version]\r\nIniVersion=164\r\n[Option]\r\nLocalTextCode=") + c.stored +
                   "\r\n");
    Load();
    EXPECT_EQ(options.LocalTextCode, c.code) << c.stored;
  }
  // Each code gives a short name, a menu caption with its accelerator and a longer description.
  EXPECT_EQ(LocalTextCodeTexts(kcSjis),
            (TLocalTextCodeTexts{"SJIS", "ダウンロードでSJISに(&S)",
                                 "ダウンロード： テキスト転送ファイルをSJISに変換"}));
  EXPECT_EQ(LocalTextCodeTexts(kcUtf8),
            (TLocalTextCodeTexts{"UTF-8", "ダウンロードでUTF-8に(&S)",
                                 "ダウンロード： テキスト転送ファイルをUTF-8に変換"}));
}

// Each conversion belongs to the files older than its version, and only to them.
TEST_F(OptionsTest, ConversionsFollowTheVersionRead) {
  // A column is true where its conversion must apply: extensions below 140, index files below 142,
  // geometry below 150, the mirror merge below 152, the mouse-move setting below 163; each pair of
  // rows straddles one threshold.
  const struct {
    int version;
    bool extensions, indexFiles, geometry, mirrorMerge, mouseMove;
  } cases[] = {
      {139, true, true, true, true, true},      {140, false, true, true, true, true},
      {141, false, true, true, true, true},     {142, false, false, true, true, true},
      {149, false, false, true, true, true},    {150, false, false, false, true, true},
      {151, false, false, false, true, true},   {152, false, false, false, false, true},
      {162, false, false, false, false, true},  {163, false, false, false, false, false},
      {164, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The same contents each round: Text holds 'txt', Top is 5, MirrorDirException has one item
    // and MouseMoveProgress is 0, so every conversion shows as a changed value; Load must
    // overwrite the records left by the previous round.
    WriteBytes(ini.FileName(), "[Version]\r\nIniVersion=" + std::to_string(c.version) +
                                   "\r\n[Text]\r\nItems.Count=1\r\nItems.0=txt\r\n"
                                   "[Main]\r\nTop=5\r\n"
                                   "[MirrorDirException]\r\nItems.Count=1\r\nItems.0=old\r\n"
                                   "[Option]\r\nMouseMoveProgress=0\r\n");
    Load();
    // Below 140 'txt' becomes '*.txt'; below 142 IndexFiles gets default items; below 150 Top 5
    // becomes 100; below 152 the exceptions join MirrorNotTrans; below 163 MouseMoveProgress is
    // set true.
    EXPECT_EQ(options.Text.front(), c.extensions ? "*.txt" : "txt") << c.version;
    EXPECT_EQ(!options.IndexFiles.empty(), c.indexFiles) << c.version;
    EXPECT_EQ(layout.Top, c.geometry ? 100 : 5) << c.version;
    EXPECT_EQ(options.MirrorNotTrans.size(), c.mirrorMerge ? 1u : 0u) << c.version;
    EXPECT_EQ(options.MouseMoveProgress, c.mouseMove) << c.version;
  }
}

TEST_F(OptionsTest, DamagedValuesTakeSafeDefaultsAndTheRestLoads) {
  WriteBytes(ini.FileName(),
             "[Version]\r\nIniVersion=banana\r\n"
             "[Option]\r\nNoop=abc\r\nRetryInterval=1\r\nFireType=99\r\nFirePort=70000\r\n"
             "GatherMode=7\r\ntlAutoTextBinary=-1\r\nDoneItemLimit=99999999999\r\n"
             "FirePass=\xA2odd\xA3\r\nMailAddress=\xA2kept@example.jp\xA3\r\n"
             "LocalTextCode=7\r\n"
             "[Main]\r\nmiWindowUD=1\r\nmiWindowLR=1\r\nlvHostSortMode=300\r\nWidth=0x\r\n"
             "[Sub]\r\nUpdateLimit=1000\r\n"
             "[lvHostColumnProp]\r\nItems.Count=3\r\nItems.0=a\r\n"
             "[NotUpConv]\r\nItems.Count=many\r\nItems.0=\xA2*.x\xA3\r\n");
  // Every value written above is unreadable or out of range, yet the load finishes and answers 100
  // as for an unreadable version.
  EXPECT_EQ(Load(), 100);
  // Numbers that do not parse take a fixed value (Noop 60, Width 600); out-of-range ones either
  // move to their bound (RetryInterval 1 to 3, UpdateLimit 1000 to 100) or take a fixed value
  // (FirePort 70000 to 21, FireType 99 to 5, lvHostSortMode 300 to 0).
  EXPECT_EQ(options.Noop, 60);
  EXPECT_EQ(options.RetryInterval, 3);
  EXPECT_EQ(options.FireType, 5);
  EXPECT_EQ(options.FirePort, 21);
  EXPECT_EQ(options.GatherMode, 0);
  EXPECT_EQ(options.DoneItemLimit, 1000);
  // FirePass comes back empty, while MailAddress loses the bytes around it and keeps its text.
  EXPECT_EQ(options.FirePass, "");
  EXPECT_EQ(options.MailAddress, "kept@example.jp");
  EXPECT_EQ(options.LocalTextCode, kcUtf8);
  EXPECT_EQ(options.UpdateLimit, 100);
  // A column list with a wrong count and an unreadable item gives all seven defaults, and a list
  // whose count is no number loads empty.
  EXPECT_EQ(options.lvHostColumnProp.size(), 7u);
  EXPECT_TRUE(options.NotUpConv.empty());
  EXPECT_EQ(layout.tlAutoTextBinary, 0);
  // With both window layouts set, UD is kept and LR cleared.
  EXPECT_TRUE(layout.miWindowUD);
  EXPECT_FALSE(layout.miWindowLR);
  EXPECT_EQ(layout.Width, 600);
  EXPECT_EQ(flags.lvHostSortMode, 0);
}

// Without SaveFirePass the password is not stored and loads empty; with it, the file never holds
// the plain text yet loads it back.
TEST_F(OptionsTest, FirePasswordStoredOnlyWhenAskedAndNeverInClear) {
  TAppOptionsRec o;
  o.FirePass = "secret";
  SaveOptions(ini, o, flags, layout);
  Load();
  EXPECT_EQ(options.FirePass, "");

  o.SaveFirePass = true;
  SaveOptions(ini, o, flags, layout);
  EXPECT_EQ(ReadBytes(ini.FileName()).find("secret"), std::string::npos);
  Load();
  EXPECT_EQ(options.FirePass, "secret");

  // A character the scrambling cannot hold stops the save before anything is written.
  const std::string before = ReadBytes(ini.FileName());
  o.FirePass = "café";
  o.MailAddress = "changed";
  // The non-ASCII character makes SaveOptions throw EConfigError, and the file keeps its earlier
  // bytes even for the changed MailAddress.
  EXPECT_THROW(SaveOptions(ini, o, flags, layout), EConfigError);
  EXPECT_EQ(ReadBytes(ini.FileName()), before);
}

}  // namespace
}  // namespace kaminex
