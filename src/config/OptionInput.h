#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/TAppOptionsRec.h"

namespace kaminex {

// The rules of the options dialog's input, without the widgets: what its number boxes accept,
// how its lists take a new entry, and how the remote list's column choices become
// lvHostColumnProp again.

// The controls whose input can be refused when OK is pressed.
enum class TOptionField : std::uint8_t {
  Noop,
  FirePort,
  RetryInterval,
  UpdateLimit,
  RemoteFilterAskLmit,
  DoneItemLimit,
  NoopCmd,
  SendTemp,
};

struct TOptionInputError {
  TOptionField Field = TOptionField::Noop;
  std::string Message;
  bool operator==(const TOptionInputError&) const = default;
};

// The number boxes as typed.
struct TOptionNumberTexts {
  std::string Noop;
  std::string FirePort;
  std::string RetryInterval;
  std::string UpdateLimit;
  std::string RemoteFilterAskLmit;
  std::string DoneItemLimit;
};

// The allowed range of each number box.
struct TOptionRange {
  int Min = 0;
  int Max = 0;
};
TOptionRange RangeOf(TOptionField field);

// Every number box parsed and checked against its range. Either all of them are stored into
// options, or none is and the first refusal comes back ("'x' は整数ではありません", or the
// range), so a typing slip never leaves half of the options applied.
std::optional<TOptionInputError> ReadOptionNumbers(const TOptionNumberTexts& texts,
                                                   TAppOptionsRec& options);

// The texts OK must refuse: an empty keep-alive command or one with control characters (it
// goes to the server as a command line), a temporary folder that is no existing folder.
std::optional<TOptionInputError> CheckOptionTexts(const TAppOptionsRec& options);

// "追加" of a list: the trimmed text, refused when blank or already in the list.
enum class TListAdd : std::uint8_t { Added, Blank, Duplicate };
struct TListAddResult {
  TListAdd Result = TListAdd::Blank;
  std::string Text;     // trimmed
  std::string Message;  // for Duplicate: the text followed by " はすでに登録されています"
};
TListAddResult AddListItem(TStringList& list, const std::string& typed);

// An attribute for "UpAtts" as the dialog takes it: "rw-r--r--" or the octal digits "644",
// both stored in the nine-letter form. Nothing for any other text.
std::optional<std::string> UpAttributeText(const std::string& typed);
std::string BadAttributeMessage(const std::string& typed);

// One row of the column list: the column kind (-1 when its caption matched none) and its
// check mark, in the order shown.
struct TColumnChoice {
  int Kind = -1;
  bool Visible = true;
};
// The column items for the rows: positions from the order shown (the name column stays first
// and visible), widths kept from before. Nothing when the rows are not the seven kinds once
// each.
std::optional<TStringList> ColumnChoicesToItems(const TStringList& before,
                                                const std::vector<TColumnChoice>& rows);
// The kinds in the order the dialog lists them, with their visibility.
std::vector<TColumnChoice> ColumnChoicesOf(const TStringList& items);

// The eleven firewall methods of the combo box; FireType is the index plus one.
const std::array<const char*, 11>& FirewallTypeNames();

}  // namespace kaminex
