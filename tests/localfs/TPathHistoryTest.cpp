// The rules both path histories share, driven through the remote one (TDirHistory), whose
// entries need no folders on disk. A script is a row of steps: E Enter, R Record, P GoPrevious,
// N GoNext, X Remove, M MoveToEnd, S Select; "+" or "-" is moveToEnd, then the path.
// A state reads "a b [c*] i2": the path box items (the selected one in brackets, the pending
// one marked "*") and the current index.
#include "localfs/TDirHistory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kaminex {
namespace {

void Play(TPathHistory& h, const std::string& script) {
  std::istringstream steps(script);
  std::string step;
  while (steps >> step) {
    const char op = step[0];
    const bool moveToEnd = step.size() > 1 && step[1] == '+';
    const std::string path = step.size() > 2 ? step.substr(2) : std::string();
    switch (op) {
      case 'E':
        h.Enter(path, moveToEnd);
        break;
      case 'R':
        h.Record(path, moveToEnd);
        break;
      case 'P':
        h.GoPrevious();
        break;
      case 'N':
        h.GoNext();
        break;
      case 'X':
        h.Remove(path);
        break;
      case 'M':
        h.MoveToEnd(path);
        break;
      case 'S':
        h.Select(path);
        break;
      default:
        FAIL() << "bad step " << step;
    }
  }
}

std::string State(const TPathHistory& h) {
  std::string out;
  const auto items = h.BoxItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool selected = static_cast<int>(i) == h.BoxSelected();
    out += selected ? "[" : "";
    out += items[i].Path + (items[i].IsEntry ? "" : "*");
    out += selected ? "] " : " ";
  }
  return out + "i" + std::to_string(h.Index());
}

struct TScriptCase {
  const char* what;
  const char* script;
  const char* state;
};

// The pane leaves a folder by choosing another in the path box: R+ of the folder left, then E+
// of the one reached. "previous"/"next": R- of the current folder, P/N, then E- on arrival.
const TScriptCase kScripts[] = {
    {"a fresh history has no index", "", "i-1"},
    {"the first folder is pending, one past the (no) entries", "E+a", "[a*] i0"},
    {"the folders left become entries, the current one stays pending", "E+a R+a E+b R+b E+c",
     "a b [c*] i2"},
    {"previous records the current folder and goes back one", "E+a R+a E+b R+b E+c R-c P E-b",
     "a [b] c i1"},
    {"next after previous returns to the folder left", "E+a R+a E+b R+b E+c R-c P E-b R-b N E-c",
     "a b [c] i2"},
    {"two steps back and a new folder: the walked entries stay, the new one is pending",
     "E+a R+a E+b R+b E+c R-c P E-b R-b P E-a E+d", "a b c [d*] i3"},
    {"arriving at a known folder other than by previous/next moves it to the end",
     "E+a R+a E+b R+b E+a", "b [a] i1"},
    {"arriving by previous/next selects a known folder where it stands", "E+a R+a E+b R+b E-a",
     "[a] b i0"},
    {"recording a known folder without moving changes nothing", "E+a R+a E+b R+b E+c R-a",
     "a b [c*] i2"},
    {"recording a known folder with moving makes it the newest and current",
     "E+a R+a E+b R+b E+c R+a", "b [a] c* i1"},
    {"a pending item of another folder is dropped, not given to the new entry", "E+a R+b", "b i0"},
    {"previous and next do nothing at the ends", "P N E+a P N", "[a*] i0"},
    {"removing the current entry leaves the index on the next newer one",
     "E+a R+a E+b R+b E+c R-c P E-b X-b", "a c i1"},
    {"removing an older entry keeps the index on its folder", "E+a R+a E+b R+b E+c X-a",
     "b [c*] i1"},
    {"removing what is no entry changes nothing", "E+a R+a E+b X-z", "a [b*] i1"},
    {"a click records the folder; the double click that follows removes it again",
     "E+a R+a E+b R+b E+c R+c X-c", "a b i2"},
    {"move to end and select by path", "E+a R+a E+b R+b E+c R+c M-a S-b", "[b] c a i0"},
};

TEST(TPathHistoryTest, ScriptsOfPaneEvents) {
  for (const TScriptCase& c : kScripts) {
    TDirHistory h;
    Play(h, c.script);
    EXPECT_EQ(State(h), c.state) << c.what << ": " << c.script;
  }
}

TEST(TPathHistoryTest, PreviousAndNextAreOfferedWithTheirTargetsAsHints) {
  TDirHistory h;
  Play(h, "E+/a R+/a E+/b R+/b E+/c");
  EXPECT_TRUE(h.CanGoPrevious());
  EXPECT_FALSE(h.CanGoNext());
  EXPECT_EQ(h.PreviousHint(), "/b");
  EXPECT_EQ(h.NextHint(), "");
  EXPECT_EQ(h.NextEntry(), std::nullopt);

  EXPECT_FALSE(h.Record("/c", false));  // new: reports it was no entry
  EXPECT_EQ(h.GoPrevious(), "/b");
  EXPECT_TRUE(h.CanGoNext());
  EXPECT_EQ(h.NextHint(), "/c");
  EXPECT_EQ(h.PreviousHint(), "/a");
  EXPECT_TRUE(h.Record("/b", false));  // known
  EXPECT_EQ(h.GoPrevious(), "/a");
  EXPECT_FALSE(h.CanGoPrevious());
  EXPECT_EQ(h.PreviousHint(), "");
  EXPECT_EQ(h.GoPrevious(), std::nullopt);
  EXPECT_EQ(h.GoNext(), "/b");
  EXPECT_EQ(h.GoNext(), "/c");
  EXPECT_EQ(h.GoNext(), std::nullopt);
}

TEST(TPathHistoryTest, HintsAndItemsShowTheHostsNamesWhileTheBytesStay) {
  TDirHistory h;
  h.SetNameCode(TNameCode::None);                 // a Shift_JIS server
  const std::string nihon = "/\x93\xfa\x96\x7b";  // "/日本"
  Play(h, "E+" + nihon + " R+" + nihon + " E+/pub");
  EXPECT_EQ(h.PreviousHint(), "/日本");
  EXPECT_EQ(h.BoxItems()[0].Path, nihon);
  EXPECT_EQ(h.Display(h.BoxItems()[0].Path), "/日本");
  h.SetNameCode(TNameCode::Euc);
  EXPECT_EQ(h.Display("/\xC6\xFC\xCB\xDC"), "/日本");
}

TEST(TPathHistoryTest, CaseCountsUnlessTheHostIgnoresIt) {
  const struct {
    bool ignoreCase;
    TNameCode code;
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {false, TNameCode::Utf8, "/Pub", "/pub", false},  // a Unix server: two folders
      {true, TNameCode::Utf8, "/Pub", "/pub", true},
      {true, TNameCode::Utf8, "/日本/ABC", "/日本/abc", true},
      // ア (83 41) and ヂ (83 61): the second byte of a Shift_JIS character is no letter.
      {true, TNameCode::None, "/\x83\x41", "/\x83\x61", false},
      {true, TNameCode::None, "/\x83\x41Z", "/\x83\x41z", true},
  };
  for (const auto& c : cases) {
    TDirHistory h;
    h.SetIgnoreCase(c.ignoreCase);
    h.SetNameCode(c.code);
    EXPECT_EQ(h.SamePath(c.a, c.b), c.same) << c.a << " " << c.b;
    // Recording the other spelling finds the entry exactly when they match.
    h.Record(c.a, true);
    EXPECT_EQ(h.Record(c.b, false), c.same) << c.a << " " << c.b;
    EXPECT_EQ(h.Entries().size(), c.same ? 1u : 2u);
  }
}

TEST(TPathHistoryTest, TheFiftyFirstEntryPushesOutTheOldestAndPreviousStillLeadsBack) {
  TDirHistory h;
  auto path = [](int i) { return "/d" + std::to_string(i); };
  for (int i = 1; i <= 51; ++i) {
    h.Enter(path(i), true);
    h.Record(path(i), true);
  }
  ASSERT_EQ(h.Entries().size(), TDirHistory::kLimit);
  EXPECT_EQ(h.Entries().front(), path(2));
  EXPECT_EQ(h.Entries().back(), path(51));
  EXPECT_EQ(h.BoxItems().size(), 50u);  // the oldest's item went with it

  h.Enter(path(52), true);
  h.Record(path(52), false);  // "previous" at the limit pushes out one more
  EXPECT_EQ(h.Entries().front(), path(3));
  EXPECT_EQ(h.GoPrevious(), path(51));  // not the folder the pane stands in
  EXPECT_EQ(h.NextHint(), path(52));
}

TEST(TPathHistoryTest, NewestAndRestoreRoundTrip) {
  TDirHistory h;
  Play(h, "E+/a R+/a E+/b R+/b E+/c R+/c E+/d");
  EXPECT_EQ(h.Newest(2), (std::vector<std::string>{"/c", "/b"}));
  EXPECT_EQ(h.CacheLines(), (std::vector<std::string>{"/c", "/b", "/a"}));

  // A listing cache read back: empty lines and repeats as a damaged file may hold them.
  TDirHistory restored;
  restored.Restore({"/c", "", "/b", "/a", "/b"});
  EXPECT_EQ(restored.Entries(), (std::vector<std::string>{"/a", "/b", "/c"}));
  EXPECT_EQ(restored.Index(), 2);
  EXPECT_EQ(restored.BoxSelected(), 2);
  EXPECT_EQ(restored.CacheLines(), h.CacheLines());
  restored.Enter("/x", true);
  EXPECT_EQ(restored.PreviousHint(), "/c");

  // The cache keeps at most twelve; a restore of more than the limit keeps the newest.
  std::vector<std::string> many;
  for (int i = 100; i > 0; --i)
    many.push_back("/p" + std::to_string(i));
  restored.Restore(many);
  EXPECT_EQ(restored.Entries().size(), TDirHistory::kLimit);
  EXPECT_EQ(restored.Entries().back(), "/p100");
  EXPECT_EQ(restored.CacheLines().size(), TDirHistory::kCacheLines);

  restored.Clear();
  EXPECT_TRUE(restored.BoxItems().empty());
  EXPECT_EQ(restored.Index(), -1);
}

TEST(TPathHistoryTest, TheBoxIsToldOfEveryChangeAndOnlyThen) {
  TDirHistory h;
  int told = 0;
  h.OnBoxChanged = [&] { ++told; };
  h.GoPrevious();
  h.Remove("/none");
  h.Select("/none");
  EXPECT_EQ(told, 0);
  Play(h, "E+/a R+/a E+/b R-/b P");
  EXPECT_EQ(told, 5);
  h.SetNameCode(TNameCode::Euc);  // the items look different
  EXPECT_EQ(told, 6);
}

}  // namespace
}  // namespace kaminex
