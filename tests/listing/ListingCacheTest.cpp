/*
 * Tests for the listing cache: how a user and host become a file name, the exact text written for
 * a tree, round trips through a file and through text, and reading damaged, oversized or hostile
 * input. They also cover finding the start node and marking one directory's listing stale. The
 * helpers work together: Entry builds entries with fixed field values, BuildTree builds one tree
 * holding every case, EntryLines and Lines give the matching CRLF text, and Dump turns a tree into
 * lines such as "/pub eb 2" so that whole trees compare in one assertion.
 */
#include "listing/ListingCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "listing/ListingTestUtil.h"
#include "support/TestFiles.h"

namespace kaminex {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using testing::Describe;

// Shift_JIS 日本語, EUC-JP 資料: names as the servers send them.
const std::string kSjisName = "\x93\xfa\x96\x7b\x8c\xea";
const std::string kEucName = "\xbb\xf1\xce\xc1";

// Size, date, group and attribute are fixed, and only the attribute depends on the kind. Ext is
// everything after the first dot, so "readme.txt" gives "txt" and "a.b.c" would give "b.c"; a name
// with no dot keeps Ext empty, and EntryLines must be told the same ext.
TremoteFileData Entry(std::string_view name, int kind, std::string_view linkTo = {},
                      std::string_view owner = "taro") {
  TremoteFileTexts t;
  t.Name = name;
  t.Size = "1024";
  t.Date = "2024/01/02 03:04";
  t.Attr = kind == rkDirectory ? "drwxr-xr-x" : "-rw-r--r--";
  t.Owner = owner;
  t.Group = "users";
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) t.Ext = name.substr(dot + 1);
  t.LinkTo = linkTo;
  return TremoteFileData(t, kind);
}

// Each line, the last one included, ends in CRLF; an empty list gives an empty string.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Every node: path, expanded, expand button, listing (entry count or "-"), then its entries.
std::vector<std::string> Dump(const TRemoteTree& tree) {
  // A node line is path, " e" or " -" for expanded, "b " or "- " for the expand button, then the
  // entry count or "-" if never listed. Each entry follows on its own line, indented by two
  // spaces.
  std::vector<std::string> out;
  for (const TRemoteNode* node : tree.Nodes()) {
    out.push_back(TRemoteTree::NodePath(*node) + (node->Expanded ? " e" : " -") +
                  (node->HasButton ? "b " : "- ") +
                  (node->Listed ? std::to_string(node->Entries.size()) : "-"));
    for (const auto& e : node->Entries)
      out.push_back("  " + Describe(e));
  }
  return out;
}

// The tree of the round trips: names in two servers' codes, a link, a never-listed node, an
// empty listing, expanded and collapsed parts.
void BuildTree(TRemoteTree& tree) {
  // The result has 5 nodes (/, /pub, /pub/<euc>, /<sjis>, /<sjis>/never) and 4+2+0+2 = 8 entries,
  // the counts the round-trip test expects.
  tree.Reset("ftp.example.jp");
  TRemoteNode& root = tree.Root();
  tree.SetEntries(root, {Entry("pub", rkDirectory), Entry(kSjisName, rkDirectory),
                         Entry("readme.txt", rkFile), Entry("lnk", rkLink, "../pub/x y")});
  tree.SetExpanded(root, true);
  TRemoteNode& pub = tree.AddChild(root, "pub");
  tree.SetExpanded(pub, true);
  // The length 8 is given explicitly, so the name keeps its NUL byte and "byte" after it.
  tree.SetEntries(pub, {Entry(kEucName, rkDirectory), Entry(std::string("nul\0byte", 8), rkFile)});
  tree.SetEntries(tree.AddChild(pub, kEucName), {});  // listed, empty
  TRemoteNode& sjis = tree.AddChild(root, kSjisName);
  tree.SetEntries(sjis, {Entry("a->b", rkLink), Entry("c", rkLink, "/abs/d")});
  tree.AddChild(sjis, "never");  // collapsed parent: not visible
}

// Each case checks that '/' and NUL in either part are written as %2F and %00, so no user or host
// can reach outside "/p". A ':' is dropped from the user ("ftp:x" gives "ftpx") but kept in the
// host ("h:21"). Even ".." for both gives the single file "..@...cch".
TEST(ListingCacheFileName, UserAndHostStayOneFileInTheProgramDirectory) {
  struct Case {
    std::string user, host, expected;
  } cases[] = {
      {"ftp:x", "h", "/p/ftpx@h.cch"},
      {"anonymous", "ftp.example.jp", "/p/anonymous@ftp.example.jp.cch"},
      {"../../etc/x", "h", "/p/..%2F..%2Fetc%2Fx@h.cch"},
      {"u", "../../../tmp/evil", "/p/u@..%2F..%2F..%2Ftmp%2Fevil.cch"},
      {std::string("a\0b", 3), "h:21", "/p/a%00b@h:21.cch"},
      {"..", "..", "/p/..@...cch"},
  };
  for (const Case& c : cases) {
    const std::string name = CacheFileName("/p", c.user, c.host);
    EXPECT_EQ(name, c.expected) << c.user;
    EXPECT_EQ(std::filesystem::path(name).parent_path(), "/p") << c.user;
  }
  // The older file name differs only in its extension.
  EXPECT_EQ(OlderCacheFileName("/p/ftpx@h.cch"), "/p/ftpx@h.txt");
}

// The 8 lines of an entry made by Entry().
std::string EntryLines(std::string_view nameLine, int kind, std::string_view ext = "") {
  // The eight lines in the order the cache writes them: name, size, date, attribute, owner, group,
  // ext, kind, with the values Entry() fills in.
  return Lines({nameLine, "1024", "2024/01/02 03:04",
                kind == rkDirectory ? "drwxr-xr-x" : "-rw-r--r--", "taro", "users", ext,
                std::to_string(kind)});
}

TEST(ListingCache, WritesTheFormatLineForLine) {
  TRemoteTree tree;
  BuildTree(tree);
  // A version line "151" comes first, then the history count and its lines: the empty history item
  // is left out, so the count is 2. Each node then writes its path, an "expanded,button" state
  // line and its entry count (-1 when never listed), followed by eight lines per entry. A link's
  // name line is "name -> target", so "a->b" with no target becomes "a->b -> ".
  EXPECT_EQ(ListingCacheText(tree, {"/pub", "", "/"}, false),
            Lines({"151", "2", "/pub", "/"}) +                          //
                Lines({"/", "1,1", "4"}) +                              //
                EntryLines("pub", rkDirectory) +                        //
                EntryLines(kSjisName, rkDirectory) +                    //
                EntryLines("readme.txt", rkFile, "txt") +               //
                EntryLines("lnk -> ../pub/x y", rkLink) +               //
                Lines({"/pub", "1,1", "2"}) +                           //
                EntryLines(kEucName, rkDirectory) +                     //
                EntryLines(std::string_view("nul\0byte", 8), rkFile) +  //
                Lines({"/pub/" + kEucName, "0,1", "0"}) +               //
                Lines({"/" + kSjisName, "0,1", "2"}) +                  //
                EntryLines("a->b -> ", rkLink) +     // the name's own arrow is not split
                EntryLines("c -> /abs/d", rkLink) +  //
                Lines({"/" + kSjisName + "/never", "0,0", "-1"}));
  // With the last argument true, no history and no entries are written, and every node's count is
  // -1 whatever it held.
  EXPECT_EQ(ListingCacheText(tree, {}, true),
            Lines({"151", "0", "/", "1,1", "-1", "/pub", "1,1", "-1", "/pub/" + kEucName, "0,1",
                   "-1", "/" + kSjisName, "0,1", "-1", "/" + kSjisName + "/never", "0,0", "-1"}));
}

TEST(ListingCache, RoundTripThroughTheFileKeepsTreeListingsStateAndHistory) {
  TempDir dir;
  const std::string file = CacheFileName(dir.Path(), "ftp:x", "h");
  TRemoteTree tree;
  BuildTree(tree);
  std::vector<std::string> history;
  // Of these 14 items, the load below gives back 12: the empty one at index 3 is gone, and so is
  // the last, "/dir13".
  for (int i = 0; i < 14; ++i)
    history.push_back(i == 3 ? "" : "/dir" + std::to_string(i));
  ASSERT_TRUE(SaveListingCache(file, tree, history, {}).Ok);
  EXPECT_EQ(std::filesystem::path(file).filename(), "ftpx@h.cch");
  // Written in one piece: nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);

  TRemoteTree loaded;
  // HostCaption becomes the root's caption. HostDir "pub" is taken relative to HomeDir "/", so the
  // start node is /pub.
  const TCacheLoadResult r =
      LoadListingCache(file, loaded, {.HostCaption = "h", .HostDir = "pub", .HomeDir = "/"});
  EXPECT_TRUE(r.Read);
  EXPECT_EQ(r.Message, "");
  EXPECT_EQ(r.History,
            (std::vector<std::string>{"/dir0", "/dir1", "/dir2", "/dir4", "/dir5", "/dir6", "/dir7",
                                      "/dir8", "/dir9", "/dir10", "/dir11", "/dir12"}));
  EXPECT_EQ(loaded.Root().Caption, "h");
  EXPECT_EQ(r.Nodes, 5u);
  EXPECT_EQ(r.Entries, 8u);
  EXPECT_EQ(r.StartNode, loaded.FindNodeByPath("/pub"));
  // Expand buttons: the never-listed leaf and nodes with subdirectories; not the empty one.
  EXPECT_EQ(Dump(loaded)[0], "/ eb 4");
  // The same tree, but for the button of the empty listing (every added node got one).
  std::vector<std::string> expected = Dump(tree);
  const std::string emptyDir = "/pub/" + kEucName;
  // std::replace swaps the whole Dump line for the empty listing, which is the only line that
  // differs.
  std::replace(expected.begin(), expected.end(), emptyDir + " -b 0", emptyDir + " -- 0");
  const std::vector<std::string> got = Dump(loaded);
  EXPECT_EQ(got, expected);
  // The name's own arrow and the link target come back apart, although both were written on one
  // name line.
  EXPECT_EQ(loaded.FindNodeByPath("/" + kSjisName)->Entries[0].Name(), "a->b");
  EXPECT_EQ(loaded.FindNodeByPath("/" + kSjisName)->Entries[1].LinkTo(), "/abs/d");
  EXPECT_EQ(loaded.FindNodeByPath("/pub")->Caption, "pub");

  // The same file read again gives the same tree (the listings compared field by field).
  TRemoteTree again;
  // The second round trip starts from the loaded tree, not from the built one, so anything lost on
  // the first load would show up here as well.
  LoadListingCacheText(ListingCacheText(loaded, r.History, false), again, {.HostCaption = "h"});
  EXPECT_EQ(Dump(again), got);
  // Dump shows entries only through Describe; comparing the Entries vectors for every path of the
  // original tree checks each field.
  for (const TRemoteNode* node : tree.Nodes()) {
    const std::string path = TRemoteTree::NodePath(*node);
    EXPECT_EQ(loaded.FindNodeByPath(path)->Entries, node->Entries) << path;
    EXPECT_EQ(again.FindNodeByPath(path)->Entries, node->Entries) << path;
  }
}

TEST(ListingCache, CaptionsComeFromTheTreesNameCodec) {
  TRemoteTree tree;
  // Captions are made by the tree's codec from the raw name bytes, so the same path line yields a
  // readable caption only under the matching codec.
  tree.SetNameCodec(TNameCodec(TNameCode::Euc));
  LoadListingCacheText(Lines({"151", "0", "/", "0,1", "-1", "/" + kEucName, "0,1", "-1"}), tree,
                       {.HostCaption = "h"});
  EXPECT_EQ(tree.FindNodeByPath("/" + kEucName)->Caption, "資料");
}

TEST(ListingCache, OnlyTreeKeepsNodesAndGivesEveryLeafAButton) {
  TRemoteTree tree;
  BuildTree(tree);
  const std::string full = ListingCacheText(tree, {}, false);
  TRemoteTree loaded;
  // OnlyTree keeps every node and its expanded state ("/ eb", "/pub eb") but drops all listings.
  // Every node is shown as never listed ("-") and gets a button, because unlisted nodes may still
  // hold children.
  const TCacheLoadResult r = LoadListingCacheText(full, loaded, {.OnlyTree = true});
  EXPECT_EQ(r.Entries, 0u);
  EXPECT_EQ(Dump(loaded),
            (std::vector<std::string>{"/ eb -", "/pub eb -", "/pub/" + kEucName + " -b -",
                                      "/" + kSjisName + " -b -", "/" + kSjisName + "/never -b -"}));
  EXPECT_EQ(r.StartNode, nullptr);  // nothing listed to show
}

// Each bad part is dropped in the writer rather than written broken. A node name with a line break
// is dropped along with its child "below"; ".." is dropped, and so are the 70000-character node
// and entry names. The link whose own name holds " -> " drops only its listing, and so does the
// owner holding CRLF. The history count is written as 1, the number of lines actually written.
TEST(ListingCache, WhatCannotBeALineIsLeftOutAndCountsStayTrue) {
  TRemoteTree tree;
  tree.Reset("h");
  TRemoteNode& root = tree.Root();
  tree.SetEntries(root, {Entry("ok", rkFile)});
  TRemoteNode& bad = tree.AddChild(root, "line\nbreak");
  tree.AddChild(bad, "below");
  tree.AddChild(root, "..");
  tree.SetEntries(tree.AddChild(root, "crowner"), {Entry("f", rkFile, {}, "own\r\ner")});
  tree.SetEntries(tree.AddChild(root, "arrow"), {Entry("x -> y", rkLink, "z")});
  tree.SetEntries(tree.AddChild(root, "long"), {Entry(std::string(70000, 'n'), rkFile)});
  tree.AddChild(root, std::string(70000, 'd'));
  const std::vector<std::string> history = {"/a\nb", std::string(70000, '/'), "/ok"};
  const std::string text = ListingCacheText(tree, history, false);
  EXPECT_EQ(text, Lines({"151",        "1",    "/ok",  //
                         "/",          "0,1",  "1",    //
                         "ok",         "1024", "2024/01/02 03:04",
                         "-rw-r--r--", "taro", "users",
                         "",
                         "0",  //
                         "/crowner",   "0,0",  "-1",
                         "/arrow",     "0,0",  "-1",
                         "/long",      "0,0",  "-1"}));
}

TEST(ListingCache, DeepTreesAreCutAtTheDepthLimitOnBothSides) {
  TRemoteTree tree;
  tree.Reset("h");
  std::string path;
  // The path is kCacheDepthLimit + 5 components deep, but only the root plus kCacheDepthLimit
  // levels come back.
  for (int i = 0; i < kCacheDepthLimit + 5; ++i)
    path += "/d";
  tree.EnsurePathNodes(path);
  TRemoteTree loaded;
  LoadListingCacheText(ListingCacheText(tree, {}, false), loaded, {});
  EXPECT_EQ(loaded.Nodes().size(), static_cast<std::size_t>(kCacheDepthLimit) + 1);
}

TEST(ListingCache, SaveCacheOffRemovesTheFileAndFailuresLeaveNoStaleCache) {
  TempDir dir;
  const std::string file = dir.File("u@h.cch");
  TRemoteTree tree;
  BuildTree(tree);
  ASSERT_TRUE(SaveListingCache(file, tree, {}, {}).Ok);
  // With SaveCache false, an existing file is removed. The next call has nothing to remove and
  // still reports success.
  ASSERT_TRUE(SaveListingCache(file, tree, {}, {.SaveCache = false}).Ok);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(SaveListingCache(file, tree, {}, {.SaveCache = false}).Ok);  // nothing to remove

  // A folder that does not exist makes the save fail, and the message names the file.
  const TCacheResult missing = SaveListingCache(dir.File("no/such.cch"), tree, {}, {});
  EXPECT_FALSE(missing.Ok);
  EXPECT_NE(missing.Message.find("no/such.cch"), std::string::npos);

  // The folder is made read-only (0500) so that the save fails, then made writable again before
  // any check runs. This is skipped when running as root, because root can write anyway.
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_TRUE(SaveListingCache(file, tree, {}, {}).Ok);
    ::chmod(dir.Path().c_str(), 0500);
    const TCacheResult denied = SaveListingCache(file, tree, {}, {});
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_FALSE(denied.Ok);
    EXPECT_NE(denied.Message, "");
  }
}

TEST(ListingCache, OlderFormsTheTxtFileAndAFileWithoutHistory) {
  TempDir dir;
  const std::string file = CacheFileName(dir.Path(), "ftp:x", "h");
  // Version 150: the node blocks follow the version line directly.
  WriteBytes(OlderCacheFileName(file), Lines({"150", "/", "1,1", "1", "a b", "10", "2001/02/03",
                                              "lrwxrwxrwx", "o", "g", "", "2", "/x", "0,1", "-1"}));
  WriteBytes(file, Lines({"151", "0", "/", "0,1", "-1", "/old", "0,1", "-1"}));
  TRemoteTree tree;
  const TCacheLoadResult r = LoadListingCache(file, tree, {.HostCaption = "h"});
  EXPECT_TRUE(r.Read);
  EXPECT_TRUE(r.History.empty());
  EXPECT_FALSE(std::filesystem::exists(OlderCacheFileName(file)));
  EXPECT_EQ(Dump(tree), (std::vector<std::string>{
                            "/ eb 1", "  2|a b|10|2001/02/03|lrwxrwxrwx|o|g||", "/x -b -"}));
  EXPECT_NE(ReadBytes(file).find("/x"), std::string::npos);  // the .txt took the .cch's place

  // Without SaveCache the .txt still moves into place, but nothing is read.
  WriteBytes(OlderCacheFileName(file), Lines({"151", "0", "/", "0,1", "-1"}));
  // Even when nothing is read, the tree is reset and left holding only its root.
  const TCacheLoadResult off = LoadListingCache(file, tree, {.SaveCache = false});
  EXPECT_FALSE(off.Read);
  EXPECT_EQ(tree.Nodes().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(OlderCacheFileName(file)));
  EXPECT_TRUE(std::filesystem::exists(file));

  // A cache file that is simply absent is not an error: nothing is read and no message is given.
  const TCacheLoadResult none = LoadListingCache(dir.File("none.cch"), tree, {});
  EXPECT_FALSE(none.Read);
  EXPECT_EQ(none.Message, "");
}

TEST(ListingCache, NameLinesOfLinks) {
  // Name line, Kind line -> the entry read (Kind|Name|...|LinkTo).
  struct Case {
    std::string nameLine, kind, expected;
  } cases[] = {
      {"a -> b", "0", "0|a -> b|1||||||"},              // not a link: the whole line is the name
      {"a -> b", "2", "2|a|1||||||b"},                  //
      {"a->b -> c -> d", "2", "2|a->b|1||||||c -> d"},  // split at the first " -> "
      {" a  ->  b ", "2", "2| a |1|||||| b "},          // exact as written
      {"a->b", "2", "2|a|1||||||b"},                    // an older file's bare arrow: trimmed
      {"a  ->b", "2", "2|a|1||||||b"},                  //
      {"lnk", "2", "2|lnk|1||||||"},                    //
      {"x", "7", "0|x|1||||||"},                        // kinds beyond 0..2 are files
      {"x", "-1", "0|x|1||||||"},                       //
      {"x", "dir", "0|x|1||||||"},                      //
      {"x", " 1 ", "1|x|1||||||"},                      //
  };
  for (const Case& c : cases) {
    TRemoteTree tree;
    LoadListingCacheText(
        Lines({"151", "0", "/", "0,1", "1", c.nameLine, "1", "", "", "", "", "", c.kind}), tree,
        {});
    ASSERT_EQ(tree.Root().Entries.size(), 1u) << c.nameLine;
    std::string got = Describe(tree.Root().Entries[0]);
    EXPECT_EQ(got, c.expected) << c.nameLine;
  }
}

// A damaged or hostile file loads what it can: the tree it gives and whether a message says so.
TEST(ListingCache, DamagedAndHostileFilesLoadWhatTheyCan) {
  // Each case gives the Dump lines expected and whether a message is expected. Every case must
  // still report Read, because loading never gives up on the whole file. For example, "/a/.."
  // normalizes to "/", a path already read, so that block and its entry are skipped. A CR inside
  // the owner drops the root's listing, and the node "/a\rb" is dropped too.
  const std::string entry = "f\r\n1\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> tree;
    bool message;
  } cases[] = {
      {"empty file", "", {"/ -b -"}, false},
      {"LF line ends",
       "151\n0\n/\n0,1\n1\nf\n1\n\n\n\n\n\n0\n",
       {"/ -b 1", "  0|f|1||||||"},
       false},
      {"version not a number", Lines({"abc", "0", "/", "0,1", "-1"}), {"/ -b -"}, true},
      {"history count absurd", Lines({"151", "2000000000", "/", "0,1", "-1"}), {"/ -b -"}, true},
      {"history count negative", Lines({"151", "-1", "/", "0,1", "-1"}), {"/ -b -"}, true},
      {"cut inside the history", Lines({"151", "3", "/a"}), {"/ -b -"}, true},
      {"cut after a path", Lines({"151", "0", "/", "0,1", "0", "/a"}), {"/ -b 0", "/a -b -"}, true},
      {"cut inside an entry: that listing is not kept",
       Lines({"151", "0", "/", "0,1", "0", "/a", "0,1", "2"}) + entry + "g\r\n1\r\n",
       {"/ eb 0", "/a -b -"},
       true},
      {"absurd entry count: read as lines arrive",
       Lines({"151", "0", "/", "0,1", "2000000000"}) + entry + entry,
       {"/ -b -"},
       true},
      {"count not a number stops reading",
       Lines({"151", "0", "/", "0,1", "-1", "/a", "0,1", "many", "/b", "0,1", "-1"}),
       {"/ eb -", "/a -b -"},
       true},
      {"count below -1",
       Lines({"151", "0", "/", "0,1", "-7", "/b", "0,1", "-1"}),
       {"/ -b -"},
       true},
      {"path line not a path stops reading",
       Lines({"151", "0", "/", "0,1", "-1", "a", "0,1", "-1", "/b", "0,1", "-1"}),
       {"/ -b -"},
       true},
      {"dot-dot and dot components stay inside the root",
       Lines({"151", "0", "/../../etc", "0,1", "-1", "/a/./b//c/", "1,1", "-1", "/a/b/..", "0,1",
              "-1"}),
       {"/ eb -", "/etc -b -", "/a eb -", "/a/b eb -", "/a/b/c eb -"},
       false},
      {"a second block for a path is passed over",
       Lines({"151", "0", "/", "0,1", "0", "/a", "0,1", "-1", "/a/..", "1,1", "1"}) + entry +
           Lines({"/a", "1,1", "-1"}),
       {"/ eb 0", "/a -b -"},
       true},
      {"missing parents are made",
       Lines({"151", "0", "/x/y", "1,1", "-1"}),
       {"/ eb -", "/x eb -", "/x/y eb -"},
       false},
      {"entries named \"\", \".\" or \"..\" are passed over",
       Lines({"151", "0", "/", "0,1", "4"}) + entry + Lines({"..", "", "", "", "", "", "", "1"}) +
           Lines({".", "", "", "", "", "", "", "1"}) + Lines({"", "", "", "", "", "", "", "0"}),
       {"/ -b 1", "  0|f|1||||||"},
       false},
      {"a CR inside a line: that listing, that node are passed over",
       Lines({"151", "0", "/", "0,1", "1", "f", "1", "", "", "o\rx", "", "", "0", "/a\rb", "0,1",
              "-1", "/c", "0,1", "-1"}),
       {"/ eb -", "/c -b -"},
       true},
      {"binary garbage", test::Varied(5000), {"/ -b -"}, true},
      {"state line short or odd",
       Lines({"151", "0", "/", "", "-1", "/a", "x", "-1"}),
       {"/ -b -", "/a -b -"},
       false},
  };
  // (A node marked visible expands its ancestors: the root shows "e" then.)
  for (const Case& c : cases) {
    // Each case starts from a fresh tree, so nothing carries over from the previous one.
    TRemoteTree tree;
    const TCacheLoadResult r = LoadListingCacheText(c.text, tree, {.HostCaption = "h"});
    EXPECT_EQ(Dump(tree), c.tree) << c.what;
    EXPECT_EQ(!r.Message.empty(), c.message) << c.what << ": " << r.Message;
    EXPECT_TRUE(r.Read) << c.what;
  }
}

TEST(ListingCache, MessageNamesTheFirstDamagedLine) {
  TRemoteTree tree;
  // A missing file gives no message.
  const TCacheLoadResult r = LoadListingCache("/nonexistent/x.cch", tree, {});
  EXPECT_EQ(r.Message, "");
  TempDir dir;
  const std::string file = dir.File("u@h.cch");
  WriteBytes(file, Lines({"151", "0", "/", "0,1", "many"}));
  EXPECT_EQ(LoadListingCache(file, tree, {}).Message,
            "キャッシュファイル " + file +
                " の 5 行目: エントリ数が数字ではありません。"
                "読めた所までを使います");
}

TEST(ListingCache, HugeLinesAreSkippedWithoutHoldingThem) {
  TempDir dir;
  const std::string file = dir.File("u@h.cch");
  const std::string huge(10 * 1024 * 1024, 'x');
  const std::string entry = "f\r\n1\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";
  // There are four huge lines: a history item, a path, and the names of /a's and /b's first
  // entries. The history item is dropped. The huge path's block is skipped along with its entry,
  // and /a and /b lose their listings but keep their nodes; /a's block uses bare LF line ends. /c
  // is read intact and has no button, having no subdirectory. The message reports the first long
  // line and "3" other places.
  WriteBytes(file, Lines({"151", "1", "/" + huge, "/", "0,1", "1"}) + entry +  //
                       Lines({"/" + huge, "1,1", "1"}) + entry +               // path too long
                       Lines({"/a", "0,1", "2", huge}) + std::string(7, '\n') + entry +
                       Lines({"/b", "0,1", "1"}) + huge + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n" +
                       Lines({"/c", "0,1", "1"}) + entry);
  TRemoteTree tree;
  const TCacheLoadResult r = LoadListingCache(file, tree, {});
  EXPECT_TRUE(r.History.empty());
  EXPECT_EQ(Dump(tree), (std::vector<std::string>{"/ eb 1", "  0|f|1||||||", "/a -b -", "/b -b -",
                                                  "/c -- 1", "  0|f|1||||||"}));
  EXPECT_NE(r.Message.find("行が長すぎます"), std::string::npos);
  EXPECT_NE(r.Message.find("ほか 3 か所"), std::string::npos);
}

TEST(ListingCache, HostileFilesCannotMultiplyNodesOrHangTheReader) {
  // Each line names a 500-deep path under a new top directory: far more nodes than any file
  // of this size can describe.
  std::string text = Lines({"151", "0"});
  std::string deep;
  for (int i = 0; i < 500; ++i)
    deep += "/a";
  for (int i = 0; i < 200; ++i)
    text += Lines({"/t" + std::to_string(i) + deep, "0,0", "-1"});
  TRemoteTree tree;
  const TCacheLoadResult r = LoadListingCacheText(text, tree, {});
  EXPECT_LE(tree.Nodes().size(), text.size() / 8 + 1);
  EXPECT_GT(tree.Nodes().size(), 500u);  // the first paths were taken
  EXPECT_NE(r.Message.find("ノードが多すぎます"), std::string::npos);

  // A device is never read as a cache: it would never end.
  TempDir dir;
  const std::string file = dir.File("u@h.cch");
  // The cache name is a symlink to /dev/zero. It is refused with a message, and the tree is left
  // with only its root.
  ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
  const TCacheLoadResult device = LoadListingCache(file, tree, {});
  EXPECT_NE(device.Message, "");
  EXPECT_EQ(tree.Nodes().size(), 1u);
}

TEST(ListingCache, StartNodeFollowsHostDirAndHome) {
  // Only /home/taro and /home/taro/pub are listed; /home exists as a node but was never listed.
  TRemoteTree tree;
  tree.Reset("h");
  TRemoteNode& pub = tree.EnsurePathNodes("/home/taro/pub");
  tree.SetEntries(pub, {});
  TRemoteNode& taro = *tree.FindNodeByPath("/home/taro");
  tree.SetEntries(taro, {});
  struct Case {
    std::string hostDir, home;
    std::string dir;
    TRemoteNode* node;
  } cases[] = {
      {"", "/home/taro", "/home/taro", &taro},
      {"pub", "/home/taro", "/home/taro/pub", &pub},
      {"../taro/pub", "/home/taro", "/home/taro/pub", &pub},
      {"/home/taro/pub", "/elsewhere", "/home/taro/pub", &pub},
      {"/home", "/home/taro", "/home", nullptr},  // never listed
      {"/nowhere", "", "/nowhere", nullptr},
  };
  // An empty HostDir gives the home directory. A relative one is joined to home and normalized, so
  // "../taro/pub" gives /home/taro/pub, while an absolute one ignores home. The node is null when
  // the directory has no node or was never listed.
  for (const Case& c : cases) {
    EXPECT_EQ(CacheStartDir(c.hostDir, c.home), c.dir) << c.hostDir;
    EXPECT_EQ(CacheStartNode(tree, c.hostDir, c.home), c.node) << c.hostDir;
  }
  // A trailing slash is accepted. The result points at the node's own Entries, and it is null for
  // an unlisted or absent directory.
  EXPECT_EQ(ListingFromTree(tree, "/home/taro/"), &taro.Entries);
  EXPECT_EQ(ListingFromTree(tree, "/home"), nullptr);
  EXPECT_EQ(ListingFromTree(tree, "/none"), nullptr);
}

TEST(ListingCacheStale, ThreeEntriesGoAndTheDirectoryIsListedAgain) {
  TempDir dir;
  const std::string file = dir.File("u@h.cch");
  TRemoteTree tree;
  tree.Reset("h");
  tree.SetExpanded(tree.Root(), true);
  tree.SetEntries(tree.Root(), {Entry("pub", rkDirectory)});
  // An owner line that reads like the path must not be taken for the node.
  tree.SetEntries(tree.AddChild(tree.Root(), "pub"),
                  {Entry("a", rkFile), Entry("b", rkFile, {}, "/pub"), Entry("c", rkFile)});
  tree.SetEntries(tree.EnsurePathNodes("/pub/sub"), {Entry("d", rkFile)});
  // /pub lies between the root block and /pub/sub in the file, and its second entry's owner line
  // reads "/pub".
  ASSERT_TRUE(SaveListingCache(file, tree, {"/pub"}, {}).Ok);
  const std::string before = ReadBytes(file);

  ASSERT_TRUE(MarkCacheStale(file, "/pub/").Ok);
  const std::string after = ReadBytes(file);
  const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  // 24 lines fewer is three entries of eight lines each; the count line stays, rewritten as "-1".
  EXPECT_EQ(lines(before) - lines(after), 24);
  EXPECT_NE(after.find(Lines({"/pub", "0,1", "-1", "/pub/sub"})), std::string::npos);
  // Everything before the /pub block is byte-for-byte what it was.
  EXPECT_EQ(after.substr(0, before.find("/pub\r\n0,1")),
            before.substr(0, before.find("/pub\r\n0,1")));

  TRemoteTree loaded;
  const TCacheLoadResult r = LoadListingCache(file, loaded, {});
  EXPECT_EQ(r.Message, "");
  EXPECT_EQ(r.History, std::vector<std::string>{"/pub"});
  EXPECT_EQ(ListingFromTree(loaded, "/pub"), nullptr);
  // /pub keeps its button because it still has the child node "sub".
  EXPECT_TRUE(loaded.FindNodeByPath("/pub")->HasButton);
  ASSERT_NE(ListingFromTree(loaded, "/pub/sub"), nullptr);

  // Nothing is written when there is nothing to mark.
  for (std::string_view path : {"/pub", "/nowhere", "/pub/sub/x"}) {
    const std::string now = ReadBytes(file);
    EXPECT_TRUE(MarkCacheStale(file, path).Ok);
    EXPECT_EQ(ReadBytes(file), now) << path;
  }
  // Marking a missing file succeeds and does not create it.
  EXPECT_TRUE(MarkCacheStale(dir.File("none.cch"), "/pub").Ok);
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.cch")));
}

TEST(ListingCacheStale, MarksInOddFiles) {
  const std::string entry = "f\r\n1\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";
  struct Case {
    const char* what;
    std::string text, path;
    // nullopt means the text is returned with nothing marked.
    std::optional<std::string> expected;
  } cases[] = {
      {"root", Lines({"151", "0", "/", "0,1", "1"}) + entry, "/",
       Lines({"151", "0", "/", "0,1", "-1"})},
      {"empty listing", Lines({"151", "0", "/", "0,1", "0", "/a", "0,1", "-1"}), "",
       Lines({"151", "0", "/", "0,1", "-1", "/a", "0,1", "-1"})},
      {"older version", Lines({"150", "/a", "0,1", "1"}) + entry, "/a",
       Lines({"150", "/a", "0,1", "-1"})},
      {"cut short: the rest goes", Lines({"151", "0", "/a", "0,1", "3"}) + entry, "/a",
       Lines({"151", "0", "/a", "0,1", "-1"})},
      {"LF lines", "151\n0\n/a\n0,1\n1\n" + std::string("f\n1\n\n\n\n\n\n0\n") + "/b\n0,1\n-1\n",
       "/a", "151\n0\n/a\n0,1\n-1\r\n/b\n0,1\n-1\n"},
      {"damaged before the path", Lines({"151", "0", "/", "0,1", "x", "/a", "0,1", "1"}) + entry,
       "/a", std::nullopt},
      {"history count absurd", Lines({"151", "99", "/a", "0,1", "1"}) + entry, "/a", std::nullopt},
      {"absurd count before the path",
       Lines({"151", "0", "/", "0,1", "9223372036854775807"}) + entry, "/a", std::nullopt},
      {"absurd count of the path", Lines({"151", "0", "/a", "0,1", "9223372036854775807"}) + entry,
       "/a", Lines({"151", "0", "/a", "0,1", "-1"})},
      {"garbage", test::Varied(3000), "/a", std::nullopt},
  };
  // An empty path marks the root. Only the rewritten count line gets CRLF, while the lines around
  // it keep their LF. Damage before the path is reached gives nullopt, but a huge or cut-short
  // count on the path's own block is simply replaced by "-1" and the rest is dropped.
  for (const Case& c : cases)
    EXPECT_EQ(MarkCacheStaleText(c.text, c.path), c.expected) << c.what;
}

}  // namespace
}  // namespace kaminex
