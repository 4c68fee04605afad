// The local pane's history rules against a pane that opens folders as the real one does: a
// folder that does not exist opens the default folder, and a folder shown already reports no
// arrival.
#include "localfs/TLocalHistoryNavigator.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kaminex {
namespace {

class TFakePane {
 public:
  explicit TFakePane(TLocalHistoryNavigator*& nav) : nav_(nav) {}
  void Open(const std::string& folder) {
    const std::string target = existing.count(folder) ? folder : kDefault;
    if (target == shown) return;
    shown = target;
    nav_->Arrived(target);
  }
  static constexpr const char* kDefault = "/tmp";
  std::string shown;
  std::set<std::string> existing = {kDefault, "/a", "/a/sub", "/b", "/c", "/x"};

 private:
  TLocalHistoryNavigator*& nav_;
};

// The history's path box as text: entries in order, the pending item in brackets, the
// selected item marked with "*".
std::string Box(const TFolderHistory& h) {
  std::string out;
  const auto items = h.BoxItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!out.empty()) out += " ";
    const std::string item = items[i].IsEntry ? items[i].Path : "(" + items[i].Path + ")";
    out += (static_cast<int>(i) == h.BoxSelected() ? "*" : "") + item;
  }
  return out;
}

// Each case runs a script of the user's and the file system's doings:
//   go P      the tree, the list or a typed path opens P (not through the history)
//   click     a single click in the list       dbl   a double click into the subfolder "sub"
//   prev/next the history buttons              pick P  the path box entry P is chosen
//   rm P      the folder P is deleted          known P  P is an entry from an earlier run
TEST(LocalHistoryNavigatorTest, ScriptsGiveTheirEntriesAndButtons) {
  const struct {
    const char* what;
    const char* script;
    const char* box;    // the path box after the script
    const char* shown;  // the folder the pane shows
    TLocalHistoryNavigator::TButtons buttons;
  } cases[] = {
      {"a click records the folder shown",
       "go /a click go /b",
       "/a *(/b)",
       "/b",
       {true, false, "/a", ""}},
      // Every folder left is an entry, however it was left.
      {"a double click into a subfolder records the folder left, once",
       "go /a click dbl",
       "/a *(/a/sub)",
       "/a/sub",
       {true, false, "/a", ""}},
      {"a typed or tree arrival records the folder left",
       "go /a go /b",
       "/a *(/b)",
       "/b",
       {true, false, "/a", ""}},
      {"a click on a known folder is no entry of its own",
       "known /a go /a click dbl",
       "/a *(/a/sub)",
       "/a/sub",
       {true, false, "/a", ""}},
      {"previous records where it leaves and selects without moving",
       "go /a click go /b prev",
       "*/a /b",
       "/a",
       {false, true, "", "/b"}},
      {"next comes back", "go /a click go /b prev next", "/a */b", "/b", {true, false, "/a", ""}},
      {"opening a known folder moves it to the end",
       "go /a click go /b prev go /c go /a",
       "/b /c */a",
       "/a",
       {true, false, "/c", ""}},
      {"a chosen entry moves to the end",
       "known /a known /b go /c pick /a",
       "/b /c */a",
       "/a",
       {true, false, "/c", ""}},
      {"a chosen entry whose folder is gone goes",
       "known /a known /b go /c rm /a pick /a",
       "/b /c *(/tmp)",
       "/tmp",
       {true, false, "/c", ""}},
      // The folder shown already: no arrival, and no later arrival is taken for the choice.
      {"choosing the folder shown changes nothing, then or later",
       "known /a known /b go /b pick /b go /c",
       "/a /b *(/c)",
       "/c",
       {true, false, "/b", ""}},
      // "previous" to a folder that is gone lands on the default folder shown already; the
      // next arrival is the user's own and moves its entry to the end.
      {"a step that opened nothing leaves no mark",
       "known /x known /a go /tmp rm /a prev go /x",
       "/a /tmp */x",
       "/x",
       {true, false, "/tmp", ""}},
      {"a shown folder that is gone is not recorded by a step",
       "known /a go /b rm /b prev",
       "*/a",
       "/a",
       {false, false, "", ""}},
      {"nowhere to go: the folder is recorded all the same", "go /a prev next", "*/a", "/a", {}},
  };
  for (const auto& c : cases) {
    TFolderHistory history;
    TLocalHistoryNavigator* nav = nullptr;
    TFakePane pane(nav);
    TLocalHistoryNavigator navigator(history, [&](const std::string& f) { pane.Open(f); });
    nav = &navigator;
    std::istringstream words(c.script);
    for (std::string word; words >> word;) {
      std::string arg;
      if (word == "go" || word == "pick" || word == "rm" || word == "known") words >> arg;
      if (word == "go") {
        pane.Open(arg);
      } else if (word == "click") {
        navigator.Clicked(pane.existing.count(pane.shown) ? pane.shown : "");
      } else if (word == "dbl") {
        pane.Open(pane.shown + "/sub");
        navigator.DoubleClicked();
      } else if (word == "prev" || word == "next") {
        navigator.Step(word == "next", pane.existing.count(pane.shown) ? pane.shown : "");
      } else if (word == "pick") {
        navigator.Choose(arg);
      } else if (word == "rm") {
        pane.existing.erase(arg);
      } else if (word == "known") {
        history.Record(arg, true);
      } else {
        FAIL() << "script word " << word;
      }
    }
    EXPECT_EQ(Box(history), c.box) << c.what;
    EXPECT_EQ(pane.shown, c.shown) << c.what;
    const TLocalHistoryNavigator::TButtons b = navigator.Buttons();
    EXPECT_EQ(b.Previous, c.buttons.Previous) << c.what;
    EXPECT_EQ(b.Next, c.buttons.Next) << c.what;
    EXPECT_EQ(b.PreviousHint, c.buttons.PreviousHint) << c.what;
    EXPECT_EQ(b.NextHint, c.buttons.NextHint) << c.what;
  }
}

}  // namespace
}  // namespace kaminex
