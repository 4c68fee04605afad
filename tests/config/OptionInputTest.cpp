// The options dialog's input rules and what its OK has to re-apply, without widgets.
#include "config/OptionInput.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "config/HostColumns.h"
#include "config/OptionChanges.h"

namespace kaminex {
namespace {

// Six in-range texts in the box order Noop, FirePort, RetryInterval, UpdateLimit,
// RemoteFilterAskLmit, DoneItemLimit, as the expectations below read them; every failing case
// starts from these so that only one box is wrong.
TOptionNumberTexts GoodNumbers() {
  return {"120", "2121", "30", "-5", "500", "50"};
}

// ReadOptionNumbers answers std::nullopt and writes all six values when every box parses and is in
// range; otherwise it answers the failing field with its message.
TEST(OptionNumbers, AllOrNothing) {
  TAppOptionsRec o;
  ASSERT_EQ(ReadOptionNumbers(GoodNumbers(), o), std::nullopt);
  EXPECT_EQ(o.Noop, 120);
  EXPECT_EQ(o.FirePort, 2121);
  EXPECT_EQ(o.RetryInterval, 30);
  EXPECT_EQ(o.UpdateLimit, -5);
  EXPECT_EQ(o.RemoteFilterAskLmit, 500);
  EXPECT_EQ(o.DoneItemLimit, 50);

  // One bad box, whichever it is, stores none of them: nothing half applied.
  struct Case {
    // Pointer to the text member the case spoils, so one table reaches every box through
    // texts.*Box.
    std::string TOptionNumberTexts::*Box;
    std::string Typed;
    TOptionField Field;
    std::string Message;
  };
  // The ranges follow the messages: Noop 3 to 9999, FirePort 1 to 65535, RetryInterval 3 to 999,
  // UpdateLimit -100 to 100, DoneItemLimit 0 to 2147483647; a value past the int range such as
  // 99999999999 counts as no integer rather than out of range, as do an empty box, a letter among
  // digits and an inner blank.
  const Case cases[] = {
      {&TOptionNumberTexts::Noop, "6O", TOptionField::Noop, "'6O' は整数ではありません"},
      {&TOptionNumberTexts::Noop, "2", TOptionField::Noop,
       "'2' は 3 から 9999 の範囲で指定してください"},
      {&TOptionNumberTexts::Noop, "", TOptionField::Noop, "'' は整数ではありません"},
      {&TOptionNumberTexts::FirePort, "65536", TOptionField::FirePort,
       "'65536' は 1 から 65535 の範囲で指定してください"},
      {&TOptionNumberTexts::RetryInterval, "1000", TOptionField::RetryInterval,
       "'1000' は 3 から 999 の範囲で指定してください"},
      {&TOptionNumberTexts::UpdateLimit, "-101", TOptionField::UpdateLimit,
       "'-101' は -100 から 100 の範囲で指定してください"},
      {&TOptionNumberTexts::RemoteFilterAskLmit, "99999999999", TOptionField::RemoteFilterAskLmit,
       "'99999999999' は整数ではありません"},
      {&TOptionNumberTexts::DoneItemLimit, "-1", TOptionField::DoneItemLimit,
       "'-1' は 0 から 2147483647 の範囲で指定してください"},
      {&TOptionNumberTexts::DoneItemLimit, "1 0", TOptionField::DoneItemLimit,
       "'1 0' は整数ではありません"},
  };
  // Comparing the record with an untouched copy shows that the five good boxes were not stored
  // either.
  for (const Case& c : cases) {
    TOptionNumberTexts texts = GoodNumbers();
    texts.*c.Box = c.Typed;
    TAppOptionsRec before;
    TAppOptionsRec after = before;
    const auto error = ReadOptionNumbers(texts, after);
    ASSERT_TRUE(error.has_value()) << c.Typed;
    EXPECT_EQ(error->Field, c.Field) << c.Typed;
    EXPECT_EQ(error->Message, c.Message);
    EXPECT_EQ(after, before) << c.Typed;
  }
  // Blanks around a number are no error.
  TOptionNumberTexts padded = GoodNumbers();
  // o still holds the first call's values, so only Noop moving from 120 to 90 shows the trimmed
  // text was read.
  padded.Noop = " 90 ";
  ASSERT_EQ(ReadOptionNumbers(padded, o), std::nullopt);
  EXPECT_EQ(o.Noop, 90);
}

// CheckOptionTexts answers std::nullopt for usable texts; SendTemp names an existing folder first
// so each later refusal comes from the one field just changed.
TEST(OptionTexts, RefusesWhatCannotWork) {
  test::TempDir dir;
  TAppOptionsRec o;
  o.SendTemp = dir.Path();
  EXPECT_EQ(CheckOptionTexts(o), std::nullopt);
  o.NoopCmd = "  ";
  EXPECT_EQ(CheckOptionTexts(o)->Field, TOptionField::NoopCmd);
  o.NoopCmd = "NOOP\r\nDELE x";  // would smuggle a second command to the server
  EXPECT_EQ(CheckOptionTexts(o)->Field, TOptionField::NoopCmd);
  o.NoopCmd = "STAT";
  o.SendTemp = dir.File("gone");
  const auto missing = CheckOptionTexts(o);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->Field, TOptionField::SendTemp);
  EXPECT_EQ(missing->Message, "テンポラリフォルダがありません： " + dir.File("gone"));
  // The path exists but is a regular file, not a folder, and is still refused.
  test::WriteBytes(dir.File("file"), "x");
  o.SendTemp = dir.File("file");
  EXPECT_EQ(CheckOptionTexts(o)->Field, TOptionField::SendTemp);
}

// Items are stored trimmed of spaces and tabs, a text that trims to nothing is Blank, and
// duplicates are found after trimming, so ' *.txt ' matches '*.txt'; neither refusal changes the
// list.
TEST(OptionLists, AddTrimsIgnoresBlanksAndRefusesDuplicates) {
  TStringList list = {"*.txt"};
  TListAddResult r = AddListItem(list, "  *.html\t");
  EXPECT_EQ(r.Result, TListAdd::Added);
  EXPECT_EQ(list, (TStringList{"*.txt", "*.html"}));
  r = AddListItem(list, "   ");
  EXPECT_EQ(r.Result, TListAdd::Blank);
  r = AddListItem(list, " *.txt ");
  EXPECT_EQ(r.Result, TListAdd::Duplicate);
  EXPECT_EQ(r.Message, "*.txt はすでに登録されています");
  EXPECT_EQ(list, (TStringList{"*.txt", "*.html"}));
  // Case matters, as the patterns' own comparison decides elsewhere.
  EXPECT_EQ(AddListItem(list, "*.TXT").Result, TListAdd::Added);
}

// Each octal digit gives three letters (7 is rwx, 5 is r-x, so 755 is rwxr-xr-x) and a nine-letter
// rwx text stays as typed; a digit 8, a wrong length or letters out of their places give
// std::nullopt.
TEST(OptionLists, AttributesInBothFormsAndNothingElse) {
  const std::pair<const char*, const char*> good[] = {{"755", "rwxr-xr-x"},
                                                      {"644", "rw-r--r--"},
                                                      {"000", "---------"},
                                                      {"rwx------", "rwx------"},
                                                      {" 600 ", "rw-------"}};
  for (const auto& [typed, stored] : good)
    EXPECT_EQ(UpAttributeText(typed), std::optional<std::string>(stored)) << typed;
  for (const char* bad : {"", "8", "758", "rwxrwxrw", "rwxrwxrwxx", "xwrxwrxwr", "abc"})
    EXPECT_EQ(UpAttributeText(bad), std::nullopt) << bad;
}

// Each item reads position,visible,width and its index is the column kind, as the traced case
// below shows; the defaults keep kinds 0 to 6 at their own positions with kind 4 unchecked.
TEST(OptionColumns, OrderAndChecksBecomeTheItems) {
  const TStringList defaults = EffectiveHostColumnProp({});
  const std::vector<TColumnChoice> shown = ColumnChoicesOf(defaults);
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[0].Kind, 0);
  EXPECT_EQ(shown[3].Kind, 3);
  EXPECT_FALSE(shown[4].Visible);
  // Unchanged rows give the items back.
  EXPECT_EQ(ColumnChoicesToItems(defaults, shown), defaults);

  // The attribute column dragged before the size and the owner column checked; the name
  // column dragged down and unchecked still comes first and shown; widths stay.
  std::vector<TColumnChoice> rows = {{3, true}, {1, true},  {0, false}, {2, true},
                                     {5, true}, {4, false}, {6, false}};
  // Kind 0 is forced to position 0 and shown, the other rows keep their order, so kinds 3, 1, 2,
  // 5, 4, 6 take positions 1 to 6: kind 1 becomes '2,1,68' with its width kept, kind 4 '5,0,50'.
  const auto items = ColumnChoicesToItems(defaults, rows);
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(*items,
            (TStringList{"0,1,123", "2,1,68", "3,1,105", "1,1,73", "5,0,50", "4,1,50", "6,0,50"}));
  // Shown kinds in position order, with the unchecked 4 and 6 left out.
  EXPECT_EQ(VisibleHostColumns(HostColumnsOf(*items)), (std::vector<int>{0, 3, 1, 2, 5}));
  // Round trip: the dialog shows what it stored.
  const std::vector<TColumnChoice> again = ColumnChoicesOf(*items);
  EXPECT_EQ(again[1].Kind, 3);
  EXPECT_EQ(again[4].Kind, 5);

  // A caption that matched nothing, a kind twice, a row missing: undetermined.
  rows[6].Kind = -1;
  EXPECT_EQ(ColumnChoicesToItems(defaults, rows), std::nullopt);
  // Kind 3 now appears twice and kind 6 not at all.
  rows[6].Kind = 3;
  EXPECT_EQ(ColumnChoicesToItems(defaults, rows), std::nullopt);
  rows.pop_back();
  EXPECT_EQ(ColumnChoicesToItems(defaults, rows), std::nullopt);
}

// Each case changes one field of a default record and expects the effects OK must re-apply;
// captureless lambdas convert to the Edit pointer, and an empty Expected means no effect.
TEST(OptionChanges, EachEditReachesItsEffect) {
  const TAppOptionsRec base;
  using Edit = void (*)(TAppOptionsRec&);
  struct Case {
    const char* What;
    Edit Change;
    TOptionChanges Expected;
  };
  const Case cases[] = {
      {"Noop", [](TAppOptionsRec& o) { o.Noop = 30; }, {.KeepAlive = true}},
      {"UseNoop", [](TAppOptionsRec& o) { o.UseNoop = true; }, {.KeepAlive = true}},
      {"NoopCmd", [](TAppOptionsRec& o) { o.NoopCmd = "STAT"; }, {.KeepAlive = true}},
      {"columns",
       [](TAppOptionsRec& o) {
         // Starting from the effective defaults leaves item 4's checked flag as the only
         // difference.
         o.lvHostColumnProp = EffectiveHostColumnProp({});
         o.lvHostColumnProp[4] = "4,1,50";
       },
       {.Columns = true, .RemoteList = true}},
      {"Disp", [](TAppOptionsRec& o) { o.Disp = true; }, {.RemoteList = true}},
      {"GatherMode", [](TAppOptionsRec& o) { o.GatherMode = 1; }, {.RemoteList = true}},
      {"ListOnTime", [](TAppOptionsRec& o) { o.ListOnTime = false; }, {.RemoteList = true}},
      {"IndexFiles", [](TAppOptionsRec& o) { o.IndexFiles = {"readme"}; }, {.RemoteList = true}},
      {"FireHost", [](TAppOptionsRec& o) { o.FireHost = "fw"; }, {.Firewall = true}},
      {"FirePass", [](TAppOptionsRec& o) { o.FirePass = "p"; }, {.Firewall = true}},
      {"FireType", [](TAppOptionsRec& o) { o.FireType = 8; }, {.Firewall = true}},
      {"MainLogToFile", [](TAppOptionsRec& o) { o.MainLogToFile = true; }, {}},
      {"Text", [](TAppOptionsRec& o) { o.Text = {"*.md"}; }, {}},
  };
  for (const Case& c : cases) {
    TAppOptionsRec after = base;
    c.Change(after);
    EXPECT_EQ(CompareOptions(base, after), c.Expected) << c.What;
  }
  // Column items that read the same (an empty list shows the defaults) are no change.
  TAppOptionsRec defaults = base;
  defaults.lvHostColumnProp = EffectiveHostColumnProp({});
  EXPECT_EQ(CompareOptions(base, defaults), TOptionChanges{});
}

}  // namespace
}  // namespace kaminex
