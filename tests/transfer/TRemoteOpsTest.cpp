// The remote file operations as plans, without a session: which commands are enabled, what a
// command asks, which actions and listings it makes, and which names it refuses.
#include "textconv/FileNameParts.h"
#include "transfer/TRemoteOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "listing/TRemoteTree.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

// A listing's purpose in the words the tables below read.
std::string Words(const TListPurpose& p) {
  // SessionWords ends in a space: the tables read "RefreshNodeData SelectNode" with one flag and
  // "RefreshNodeData " with none. Each flag is appended with no separator, so both flags at once
  // would run together.
  std::string words = p.SessionWords();
  if (p.Select) words += "SelectNode";
  if (p.SelectIfSelected) words += "SelectIfSelected";
  return words;
}

// Builds one listed entry from its texts. By default it is a plain file of size "10" with mode
// text "-rw-r--r--" and no date. The size stays text, so cases can pass an unknown size as well.
TremoteFileData Entry(std::string_view name, int kind = rkFile, std::string_view size = "10",
                      std::string_view attr = "-rw-r--r--", std::string_view date = {}) {
  TremoteFileTexts t;
  t.Name = name;
  t.Size = size;
  t.Attr = attr;
  t.Date = date;
  return TremoteFileData(t, kind);
}

// "kind dir|words|name|new name" per action, then "listing words|dir" per refresh.
std::vector<std::string> Describe(const TRemoteOpPlan& plan) {
  std::vector<std::string> out;
  // Each action becomes "kind dir|words|name|local name", with the kind as its number. All actions
  // come first, in plan order, so the expected vectors also check the order in which the plan runs
  // them.
  for (const TRemoteAction& a : plan.Actions)
    out.push_back(std::to_string(static_cast<int>(a.Kind)) + " " + a.Params.RemoteDir + "|" +
                  a.Params.ActionText + "|" + a.Params.RemoteName + "|" + a.Params.LocalName);
  // Refreshes follow every action, in the order the plan lists them.
  for (const TRemoteRefresh& r : plan.Refresh)
    out.push_back("list " + Words(r.Purpose) + "|" + r.Dir);
  return out;
}

// kSjis is built from TNameCode::None. The tests use it only where a character must fail to map.
const TNameCodec kUtf8(TNameCode::Utf8);
const TNameCodec kSjis(TNameCode::None);
const TNameCodec kEuc(TNameCode::Euc);

TEST(RemoteOps, EnablingRules) {
  // The context's fields, in the order the failure message prints them: Available, NodeSelected,
  // NodeIsRoot, ListSelected, ListCommands. The last one is false where omitted.
  struct Case {
    TRemoteCommandContext context;
    // Delete Rename Attrib ReOpen MakeDir SpaceUsage Quote MatchTimes
    const char* expected;
  } cases[] = {
      {{true, true, false, 0}, "11011111"},   // a directory, nothing in the list
      {{true, true, false, 2}, "11111111"},   // list items too
      {{true, true, true, 0}, "00001111"},    // the root alone: no delete, rename, re-read
      {{true, true, true, 1}, "11111111"},    // the root's items
      {{false, true, false, 2}, "00000101"},  // busy or offline: only the local commands
      {{true, false, false, 0}, "00000010"},  // nothing selected: raw command only
      {{false, false, false, 0}, "00000000"},
      // The list's own commands: delete and rename need list items, never the folder shown.
      {{true, true, false, 0, true}, "00011111"},
      {{true, true, false, 1, true}, "11111111"},
      {{true, true, true, 0, true}, "00001111"},
      {{false, true, false, 1, true}, "00000101"},
  };
  for (const Case& c : cases) {
    const TRemoteCommandStates s = RemoteCommandStates(c.context);
    std::string got;
    // This order must match the column order in the comment above the cases.
    for (bool b :
         {s.Delete, s.Rename, s.Attrib, s.ReOpen, s.MakeDir, s.SpaceUsage, s.Quote, s.MatchTimes})
      got += b ? '1' : '0';
    EXPECT_EQ(got, c.expected) << c.context.Available << c.context.NodeSelected
                               << c.context.NodeIsRoot << c.context.ListSelected
                               << c.context.ListCommands;
  }
}

TEST(RemoteOps, DeleteQuestions) {
  using V = std::vector<std::string>;
  // A single directory or file is named; more than one is counted, and "と" joins the directory
  // part to the file part.
  EXPECT_EQ(DeleteQuestion({"ドキュメント"}, {"a.txt", "b.txt"}),
            "ディレクトリ ドキュメント と2個のファイルを削除します");
  EXPECT_EQ(DeleteQuestion({}, {"a.txt"}), "a.txt を削除します");
  EXPECT_EQ(DeleteQuestion({"x", "y", "z"}, {}), "3個のディレクトリを削除します");
  EXPECT_EQ(DeleteQuestion({"x", "y"}, {"f"}), "2個のディレクトリとf を削除します");
  EXPECT_EQ(DeleteQuestion(V{"d"}, V{}), "ディレクトリ d を削除します");
}

TEST(RemoteOps, DeletePlansDirectoriesFirstAndLeavesLinksAndHostileNames) {
  // Only a.txt, sub and b.txt can be deleted. The link is left out without a word, while "../etc"
  // and the name carrying a line break are refused.
  const TremoteFileList entries = {Entry("a.txt", rkFile, "5"),  Entry("sub", rkDirectory),
                                   Entry("ln", rkLink),          Entry("../etc", rkFile),
                                   Entry("b\r\nDELE x", rkFile), Entry("b.txt", rkFile, "7")};
  TRemoteOpPlan plan = PlanDeleteEntries("/pub", entries, kUtf8);
  // The directory goes first, with its own full path as the directory and an empty name; the files
  // follow in listed order. All of them share one refresh of /pub.
  EXPECT_EQ(Describe(plan), (std::vector<std::string>{
                                "0 /pub/sub|DeleDir||",
                                "0 /pub|DeleFile|a.txt|",
                                "0 /pub|DeleFile|b.txt|",
                                "list RefreshNodeData SelectNode|/pub",
                            }));
  // The listed size travels with the delete action.
  EXPECT_EQ(plan.Actions[1].Params.RemoteSize, "5");
  // The question counts only what will be deleted: 1 directory and 2 files, so the link and the
  // refused names do not count.
  EXPECT_EQ(plan.Question, "ディレクトリ sub と2個のファイルを削除します");
  EXPECT_EQ(plan.Refusals.size(), 2u);  // "../etc" and the name with a line break

  // Only a link: nothing to ask, nothing to do.
  EXPECT_TRUE(PlanDeleteEntries("/pub", {Entry("ln", rkLink)}, kUtf8).Empty());

  // The path is split: its last part is named in the question, and its parent is refreshed.
  plan = PlanDeleteDirectory("/pub/古い", kUtf8);
  EXPECT_EQ(plan.Question, "ディレクトリ 古い を削除します");
  EXPECT_EQ(Describe(plan), (std::vector<std::string>{"0 /pub/古い|DeleDir||",
                                                      "list RefreshNodeData SelectNode|/pub"}));
  // The root cannot be deleted, so the plan is empty.
  EXPECT_TRUE(PlanDeleteDirectory("/", kUtf8).Empty());
  // The parent of a top-level directory is "/", not an empty string.
  EXPECT_EQ(PlanDeleteDirectory("/top", kUtf8).Refresh[0].Dir, "/");
}

TEST(RemoteOps, NewNamesAreCheckedBeforeAnythingIsSent) {
  const TremoteFileList siblings = {Entry("a.txt"), Entry("B.txt"), Entry("dir", rkDirectory)};
  struct Case {
    const char* old;
    const char* typed;
    const TNameCodec* codec;
    bool ignoreCase;
    TNameCheck expected;
    const char* server;
  } cases[] = {
      {"a.txt", "c.txt", &kUtf8, false, TNameCheck::Ok, "c.txt"},
      {"a.txt", "a.txt", &kUtf8, false, TNameCheck::Unchanged, ""},
      {"a.txt", "", &kUtf8, false, TNameCheck::Empty, ""},
      {"a.txt", "x/y", &kUtf8, false, TNameCheck::Unsafe, ""},
      {"a.txt", "x\r\nDELE y", &kUtf8, false, TNameCheck::Unsafe, ""},
      {"a.txt", ".", &kUtf8, false, TNameCheck::DotName, ""},
      {"a.txt", "..", &kUtf8, false, TNameCheck::DotName, ""},
      {"a.txt", "dir", &kUtf8, false, TNameCheck::Exists, ""},
      {"a.txt", "b.txt", &kUtf8, false, TNameCheck::Ok, "b.txt"},  // case counts
      {"a.txt", "b.txt", &kUtf8, true, TNameCheck::Exists, ""},    // unless ignored
      {"a.txt", "A.TXT", &kUtf8, true, TNameCheck::Ok, "A.TXT"},   // its own case may change
      {"a.txt", "絵文字😀.txt", &kSjis, false, TNameCheck::Unmappable, ""},
      {"a.txt", "日本.txt", &kEuc, false, TNameCheck::Ok, "\xC6\xFC\xCB\xDC.txt"},
  };
  for (const Case& c : cases) {
    // siblings holds the server's names. The check compares the typed name against every sibling
    // except the entry being renamed.
    const TNameCheckResult r = CheckNewName(c.old, c.typed, siblings, *c.codec, c.ignoreCase);
    EXPECT_EQ(r.Check, c.expected) << c.typed;
    // A server name exists only for Ok. Unchanged is the one refusal that carries no message,
    // since nothing went wrong.
    if (c.expected == TNameCheck::Ok) {
      EXPECT_EQ(r.ServerName, c.server) << c.typed;
    } else if (c.expected != TNameCheck::Unchanged) {
      EXPECT_FALSE(r.Message.empty()) << c.typed;
    }
  }
}

// The old name is sent as listed, in server bytes. The new name is typed in display form and
// converted with the codec.
TEST(RemoteOps, RenamePlansCarryTheOldNameAsListedAndDirForDirectories) {
  const TremoteFileList siblings = {Entry("\xC6\xFC.txt"), Entry("d", rkDirectory)};
  // siblings[0] is listed in EUC bytes, and "新.txt" is converted to EUC before it is sent.
  TRemoteOpPlan plan = PlanRename("/w", siblings[0], "新.txt", siblings, kEuc, false);
  EXPECT_EQ(Describe(plan), (std::vector<std::string>{"1 /w|Ren |\xC6\xFC.txt|\xBF\xB7.txt",
                                                      "list RefreshNodeData SelectNode|/w"}));
  plan = PlanRename("/w", siblings[1], "e", siblings, kEuc, false);
  // A directory's action words carry "Dir ", as delete and chmod plans do.
  EXPECT_EQ(plan.Actions.at(0).Params.ActionText, "Ren Dir ");
  plan = PlanRename("/w", siblings[1], "d", siblings, kEuc, false);
  EXPECT_TRUE(plan.Empty());
  EXPECT_TRUE(plan.Refusals.empty());  // unchanged: nothing to say
  // Unreadable bytes show escaped; the caption left as shown renames nothing.
  const TremoteFileData odd = Entry("\xFF\xFE.txt");
  // ToDisplay escapes bytes it cannot read. Typing that caption back unchanged matches the old
  // name and plans nothing, instead of sending the escaped text.
  EXPECT_TRUE(PlanRename("/w", odd, kEuc.ToDisplay(odd.Name()), {odd}, kEuc, false).Empty());
  // An empty name is refused once and plans nothing.
  plan = PlanRename("/w", siblings[1], "", siblings, kEuc, false);
  EXPECT_TRUE(plan.Empty());
  EXPECT_EQ(plan.Refusals.size(), 1u);
}

TEST(RemoteOps, ExtensionsAndNameCase) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"archive.tar.gz", "tgz", "archive.tar.tgz"},
      {".profile", "bak", ".profile.bak"},
      {".profile", "", ".profile"},
      {"readme.txt", "", "readme"},
      {"Makefile", "mk", "Makefile.mk"},
      {"資料.テキスト", "txt", "資料.txt"},
      {"a.b.", "c", "a.b.c"},
  };
  // Only the last suffix is replaced, and an empty extension drops the suffix. A leading dot alone
  // is not a suffix, so ".profile" keeps its whole name.
  for (const Case& c : cases)
    EXPECT_EQ(ChangeExtension(c.name, c.ext), c.expected) << c.name;

  // Two entries whose new names meet: the second is refused, the first goes.
  const TremoteFileList entries = {Entry("a.txt"), Entry("a.doc"), Entry("b.gz")};
  // entries serves as both the renamed set and the siblings. a.txt and a.doc both map to a.bak, so
  // the second clash is refused.
  TRemoteOpPlan plan = PlanRenames("/d", entries, entries, kUtf8, false,
                                   [](const std::string& n) { return ChangeExtension(n, "bak"); });
  // b.gz becomes b.bak, and one refresh of /d serves both renames.
  EXPECT_EQ(Describe(plan),
            (std::vector<std::string>{"1 /d|Ren |a.txt|a.bak", "1 /d|Ren |b.gz|b.bak",
                                      "list RefreshNodeData SelectNode|/d"}));
  EXPECT_EQ(plan.Refusals.size(), 1u);
}

TEST(RemoteOps, MovesTakeOnlyEntriesThatChangePlace) {
  const TremoteFileList entries = {Entry("f.txt"), Entry("sub", rkDirectory)};
  // Each move is a rename whose new name is the destination's full path. The destination is
  // refreshed plainly; the source is refreshed so its selection is kept if it was selected.
  TRemoteOpPlan plan = PlanMove("/a", entries, "/b/c", kUtf8);
  EXPECT_EQ(Describe(plan), (std::vector<std::string>{
                                "1 /a|Ren |f.txt|/b/c/f.txt",
                                "1 /a|Ren Dir |sub|/b/c/sub",
                                "list RefreshNodeData |/b/c",
                                "list RefreshNodeData SelectIfSelected|/a",
                            }));
  // Every moved entry is counted here, the directory included.
  EXPECT_EQ(plan.Question, "2個のファイルを /b/c へ移動します");
  // "/a/" names the same directory as "/a", so nothing moves.
  EXPECT_TRUE(PlanMove("/a", entries, "/a/", kUtf8).Empty());  // where they are already
  // A directory dropped on itself or below itself stays; the file goes.
  plan = PlanMove("/a", entries, "/a/sub/deep", kUtf8);
  EXPECT_EQ(plan.Actions.size(), 1u);
  EXPECT_EQ(plan.Actions[0].Params.RemoteName, "f.txt");

  EXPECT_TRUE(PlanMoveNode("/a/sub", "/a", kUtf8).Empty());        // its parent
  EXPECT_TRUE(PlanMoveNode("/a/sub", "/a/sub", kUtf8).Empty());    // itself
  EXPECT_TRUE(PlanMoveNode("/a/sub", "/a/sub/x", kUtf8).Empty());  // inside it
  EXPECT_TRUE(PlanMoveNode("/", "/x", kUtf8).Empty());             // the root
  // A root destination gives "/sub", with no doubled slash.
  EXPECT_EQ(Describe(PlanMoveNode("/a/sub", "/", kUtf8)).at(0), "1 /a|Ren Dir |sub|/sub");
  // "/a/subway" only shares a prefix with "/a/sub"; it is not inside it, so the move goes ahead.
  EXPECT_EQ(Describe(PlanMoveNode("/a/sub", "/a/subway", kUtf8)).at(0),
            "1 /a|Ren Dir |sub|/a/subway/sub");
}

TEST(RemoteOps, MakeDirectoryConvertsAndRefuses) {
  TRemoteOpPlan plan = PlanMakeDirectory("/w", "新規", kEuc);
  // Kind 2 carries the converted name as the remote name.
  EXPECT_EQ(Describe(plan), (std::vector<std::string>{"2 /w|Mkd|\xBF\xB7\xB5\xAC|",
                                                      "list RefreshNodeData SelectNode|/w"}));
  // The empty name, a path, a dot name and a line break are each refused once.
  for (const char* bad : {"", "a/b", "..", "x\ny"}) {
    plan = PlanMakeDirectory("/w", bad, kEuc);
    EXPECT_TRUE(plan.Empty()) << bad;
    EXPECT_EQ(plan.Refusals.size(), 1u) << bad;
  }
}

TEST(RemoteOps, PermissionModes) {
  struct Case {
    const char* attr;
    int mode;
    const char* text;
  } cases[] = {
      {"-rw-r--r--", 644, "rw-r--r--"},
      {"drwxr-xr-x", 755, "rwxr-xr-x"},
      {"drwxr-sr-t", 755, "rwxr-xr-x"},
      {"----------", 0, "---------"},
      {"-rw", 600, "rw-------"},  // a short text reads as far as it goes
      {"", 0, "---------"},
  };
  for (const Case& c : cases) {
    // Modes are decimal numbers whose digits are the three permission triads. Both conversions to
    // boxes and back must give the same mode.
    EXPECT_EQ(ModeOfAttr(c.attr), c.mode) << c.attr;
    EXPECT_EQ(ModeText(BoxesOfMode(c.mode)), c.text) << c.attr;
    EXPECT_EQ(ModeOfBoxes(BoxesOfMode(c.mode)), c.mode) << c.attr;
  }
  // ModeDigits pads to three digits.
  EXPECT_EQ(ModeDigits(44), "044");
  EXPECT_EQ(ModeDigits(0), "000");
  EXPECT_EQ(ModeText(BoxesOfMode(755)), "rwxr-xr-x");

  const TremoteFileList entries = {Entry("run.cgi"), Entry("data", rkDirectory)};
  // Kind 3 puts the whole command text in the local name field. The mode is written after the
  // command and before the entry name.
  EXPECT_EQ(Describe(PlanChangeMode("/cgi", entries, 755, "SITE CHMOD", kUtf8)),
            (std::vector<std::string>{"3 /cgi|Quote |run.cgi|SITE CHMOD 755 run.cgi",
                                      "3 /cgi|Quote Dir |data|SITE CHMOD 755 data",
                                      "list RefreshNodeData SelectNode|/cgi"}));
  // An empty command falls back to "SITE CHMOD". The mode is written as 44, not padded as
  // ModeDigits would pad it.
  EXPECT_EQ(PlanChangeMode("/", entries, 44, "", kUtf8).Actions[0].Params.LocalName,
            "SITE CHMOD 44 run.cgi");
}

TEST(RemoteOps, RawCommands) {
  TRemoteOpPlan plan = PlanQuote("SITE HELP", kUtf8);
  // A raw command has kind 4, no directory and no name; only the command text is set.
  EXPECT_EQ(Describe(plan), std::vector<std::string>{"4 |Quote ||SITE HELP"});
  EXPECT_TRUE(PlanQuote("", kUtf8).Empty());
  // A line break inside the command is refused rather than sent.
  plan = PlanQuote("NOOP\r\nDELE x", kUtf8);
  EXPECT_TRUE(plan.Empty());
  EXPECT_EQ(plan.Refusals.size(), 1u);
  // The command text is converted with the session's codec.
  EXPECT_EQ(PlanQuote("SITE CHMOD 644 新", kEuc).Actions.at(0).Params.LocalName,
            "SITE CHMOD 644 \xBF\xB7");
  // A character the codec cannot map leaves the plan empty.
  EXPECT_TRUE(PlanQuote("MKD 😀", kSjis).Empty());

  std::vector<std::string> history;
  // Commands 0 to 24 are remembered, then "NOOP 10" is repeated.
  for (int i = 0; i < 25; ++i)
    RememberCommand(history, "NOOP " + std::to_string(i));
  RememberCommand(history, "NOOP 10");
  // The history is capped at kCommandHistoryLimit and keeps the newest first. The repeat moves
  // "NOOP 10" to the front, so it appears only once, and "NOOP 24" comes next.
  ASSERT_EQ(history.size(), kCommandHistoryLimit);
  EXPECT_EQ(history[0], "NOOP 10");
  EXPECT_EQ(history[1], "NOOP 24");
  EXPECT_EQ(std::count(history.begin(), history.end(), "NOOP 10"), 1);
}

TEST(RemoteOps, SpaceUsedCountsListedNodesBreadthFirst) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0KB"},          {1, "1KB"},       {1023, "1KB"},         {1536, "1KB"},
               {1048575, "1023KB"}, {3145728, "3MB"}, {5368709120, "5120MB"}};
  for (const auto& s : sizes)
    EXPECT_EQ(ShortSize(s.bytes), s.text) << s.bytes;

  TRemoteTree tree;
  tree.SetNameCodec(kUtf8);
  tree.Reset("host");
  TRemoteNode& pub = tree.EnsurePathNodes("/pub");
  TRemoteNode& deep = tree.EnsurePathNodes("/pub/never/deep");
  tree.EnsurePathNodes("/pub/b");
  // Only plain files with known sizes count for /pub: 1000 bytes. The directory's own 4096, the
  // unknown size and the link's 9 are all left out.
  tree.SetEntries(pub, {Entry("a", rkFile, "1000"), Entry("b", rkDirectory, "4096"),
                        Entry("c", rkFile, std::string(UnknownSize)), Entry("l", rkLink, "9")});
  tree.SetEntries(*tree.FindNodeByPath("/pub/b"), {Entry("x", rkFile, "3145728")});
  tree.SetEntries(deep, {Entry("y", rkFile, "2048")});
  // The listing opens with a " " line, then one line per listed node in breadth-first order.
  // /pub/never/deep still counts even though its parent is unlisted. The total is 1000 + 3145728 +
  // 2048 = 3148776, which shows as 3MB, and the last line counts the unlisted folders.
  EXPECT_EQ(SpaceUsageLines(pub, kUtf8), (std::vector<std::string>{
                                             " ",
                                             "/pub   1000 (1KB)",
                                             "/pub/b   3145728 (3MB)",
                                             "/pub/never/deep   2048 (2KB)",
                                             "合計：3148776 (3MB)",
                                             // /pub/never, whose listing the tree lacks
                                             "一覧を取得していないフォルダー1個は含みません"
                                             "（キャッシュ取得で一覧を取得できます）",
                                         }));
  // Starting at the unlisted /pub/never gives four lines.
  EXPECT_EQ(SpaceUsageLines(*tree.FindNodeByPath("/pub/never"), kUtf8).size(), 4u);
  // The root, and a listed directory entry that has no node yet.
  tree.SetEntries(deep, {Entry("y", rkFile, "2048"), Entry("z", rkDirectory, "4096")});
  // From the root, three folders are unlisted: the root itself, /pub/never and z.
  EXPECT_EQ(SpaceUsageLines(tree.Root(), kUtf8).back(),
            "一覧を取得していないフォルダー3個は含みません（キャッシュ取得で一覧を取得できます）");
  // An unlisted node with nothing below it has no line of its own: just the total of 0 and one
  // unlisted folder.
  TRemoteNode& empty = tree.EnsurePathNodes("/other");
  EXPECT_EQ(SpaceUsageLines(empty, kUtf8),
            (std::vector<std::string>{" ", "合計：0 (0KB)",
                                      "一覧を取得していないフォルダー1個は含みません"
                                      "（キャッシュ取得で一覧を取得できます）"}));
}

TEST(RemoteOps, LocalTimesFollowTheRemoteDates) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-times-" + std::to_string(::getpid()));
  // A folder named like a listed file must not be matched as that file.
  std::filesystem::create_directories(dir / "sub.txt");
  // The local name differs from the listed one only in case.
  std::ofstream(dir / "Report.TXT") << "x";
  const TremoteFileList entries = {
      Entry("report.txt", rkFile, "1", "-rw-r--r--", "2001/2/3 04:05"),
      Entry("missing.txt", rkFile, "1", "-rw-r--r--", "2001/2/3 04:05"),
      Entry("nodate.txt", rkFile, "1", "-rw-r--r--", ""),
      Entry("sub.txt", rkFile, "1", "-rw-r--r--", "2001/2/3 04:05"),  // a local folder
  };
  // With 540, the listed 04:05 shows as 19:05 on the day before.
  const auto matches = MatchLocalTimes(entries, dir.string(), kUtf8, 540);
  // An entry without a date gives no line at all. A missing file and a same-named folder each get
  // a "no matching file" line.
  ASSERT_EQ(matches.size(), 3u);
  // The match found Report.TXT for report.txt regardless of case, and the path it keeps is the
  // local file's own.
  EXPECT_EQ(matches[0].LocalPath, (dir / "Report.TXT").string());
  EXPECT_EQ(matches[0].Line, "report.txt： 2001/2/2 19:05");
  EXPECT_EQ(matches[1].Line, "missing.txt： 対応ファイルなし");
  EXPECT_EQ(matches[2].Line, "sub.txt： 対応ファイルなし");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kaminex
