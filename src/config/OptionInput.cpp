/*
 * Checks the options dialog's input apart from its widgets. Number boxes are trimmed, parsed and
 * range-checked into a copy of the options that replaces the original only when all pass; text
 * fields, list additions and upload attributes get checks of their own; and the remote list's
 * column rows convert to and from lvHostColumnProp through HostColumnsOf and HostColumnItems.
 */
#include "config/OptionInput.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "config/HostColumns.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

// Blanks and control characters at either end, as the dialog's trimming takes them.
std::string Trim(const std::string& s) {
  // Any byte up to the space counts as blank, so control characters are trimmed too; bytes of
  // multibyte text lie above it and stay.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  auto first = std::find_if_not(s.begin(), s.end(), blank);
  auto last = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

std::optional<int> ParseInt(const std::string& text) {
  const std::string t = Trim(text);
  int v = 0;
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  // from_chars takes a minus sign but no plus, so a leading plus is skipped here and "+12" reads
  // 12; trailing characters or an overflow give nothing.
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, ec] = std::from_chars(begin, end, v);
  if (t.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return v;
}

std::optional<TOptionInputError> ReadOne(TOptionField field, const std::string& text, int& out) {
  const std::optional<int> v = ParseInt(text);
  // The message quotes the text as typed, blanks included.
  if (!v) return TOptionInputError{field, "'" + text + "' は整数ではありません"};
  const TOptionRange r = RangeOf(field);
  if (*v < r.Min || *v > r.Max)
    return TOptionInputError{field, "'" + text + "' は " + std::to_string(r.Min) + " から " +
                                        std::to_string(r.Max) + " の範囲で指定してください"};
  out = *v;
  return std::nullopt;
}

}  // namespace

TOptionRange RangeOf(TOptionField field) {
  switch (field) {
    case TOptionField::Noop:
      return {3, 9999};
    case TOptionField::FirePort:
      return {1, 65535};
    case TOptionField::RetryInterval:
      return {3, 999};
    case TOptionField::UpdateLimit:
      return {-100, 100};
    case TOptionField::RemoteFilterAskLmit:
    case TOptionField::DoneItemLimit:
      return {0, INT_MAX};
    case TOptionField::NoopCmd:
    case TOptionField::SendTemp:
      break;
  }
  // The text fields have no number range; they fall through to {0, 0} and are checked by
  // CheckOptionTexts instead.
  return {};
}

std::optional<TOptionInputError> ReadOptionNumbers(const TOptionNumberTexts& texts,
                                                   TAppOptionsRec& options) {
  // Values go into a copy first; the caller's options change only after every box has passed.
  TAppOptionsRec o = options;
  const std::pair<TOptionField, std::pair<const std::string*, int*>> boxes[] = {
      {TOptionField::Noop, {&texts.Noop, &o.Noop}},
      {TOptionField::FirePort, {&texts.FirePort, &o.FirePort}},
      {TOptionField::RetryInterval, {&texts.RetryInterval, &o.RetryInterval}},
      {TOptionField::UpdateLimit, {&texts.UpdateLimit, &o.UpdateLimit}},
      {TOptionField::RemoteFilterAskLmit, {&texts.RemoteFilterAskLmit, &o.RemoteFilterAskLmit}},
      {TOptionField::DoneItemLimit, {&texts.DoneItemLimit, &o.DoneItemLimit}},
  };
  // Boxes are checked in the array's order, so with several bad boxes the error names the
  // earliest, e.g. Noop before FirePort.
  for (const auto& [field, box] : boxes)
    if (auto error = ReadOne(field, *box.first, *box.second)) return error;
  options = std::move(o);
  return std::nullopt;
}

std::optional<TOptionInputError> CheckOptionTexts(const TAppOptionsRec& options) {
  const std::string cmd = Trim(options.NoopCmd);
  // Control characters are looked for in the untrimmed command, so "NOOP\n" is refused although
  // trimming would drop the newline.
  const bool control = std::any_of(options.NoopCmd.begin(), options.NoopCmd.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < ' '; });
  if (cmd.empty() || control)
    return TOptionInputError{TOptionField::NoopCmd, "切断防止に発行するコマンドを入力してください"};
  if (options.SendTemp.empty() || !DirectoryExists(options.SendTemp))
    return TOptionInputError{TOptionField::SendTemp,
                             "テンポラリフォルダがありません： " + options.SendTemp};
  return std::nullopt;
}

TListAddResult AddListItem(TStringList& list, const std::string& typed) {
  TListAddResult r;
  r.Text = Trim(typed);
  // A blank entry leaves the list untouched and returns Blank with no message.
  if (r.Text.empty()) return r;
  // Duplicates are found by exact comparison of the trimmed text, case included.
  if (std::find(list.begin(), list.end(), r.Text) != list.end()) {
    r.Result = TListAdd::Duplicate;
    r.Message = r.Text + " はすでに登録されています";
    return r;
  }
  list.push_back(r.Text);
  r.Result = TListAdd::Added;
  return r;
}

std::optional<std::string> UpAttributeText(const std::string& typed) {
  static constexpr char kLetters[] = "rwxrwxrwx";
  const std::string t = Trim(typed);
  if (t.size() == 3 &&
      std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '7'; })) {
    std::string attr(9, '-');
    for (std::size_t i = 0; i < 9; ++i)
      if ((t[i / 3] - '0') & (4 >> (i % 3))) attr[i] = kLetters[i];
    return attr;
  }
  if (t.size() != 9) return std::nullopt;
  for (std::size_t i = 0; i < 9; ++i)
    if (t[i] != '-' && t[i] != kLetters[i]) return std::nullopt;
  return t;
}

std::string BadAttributeMessage(const std::string& typed) {
  return "'" + typed + "' は属性ではありません (644 か rw-r--r-- の形で入力してください)";
}

std::vector<TColumnChoice> ColumnChoicesOf(const TStringList& items) {
  std::array<THostColumn, 7> columns = HostColumnsOf(items);
  std::stable_sort(columns.begin(), columns.end(), [](const THostColumn& a, const THostColumn& b) {
    // The name column (kind 0) comes first, the rest by stored position; stable_sort keeps the
    // array order on equal positions.
    if ((a.Kind == 0) != (b.Kind == 0)) return a.Kind == 0;
    return a.Position < b.Position;
  });
  std::vector<TColumnChoice> rows;
  for (const THostColumn& c : columns)
    rows.push_back({c.Kind, c.Visible});
  return rows;
}

std::optional<TStringList> ColumnChoicesToItems(const TStringList& before,
                                                const std::vector<TColumnChoice>& rows) {
  std::array<THostColumn, 7> columns = HostColumnsOf(before);
  // Seven rows, each kind within 0..6 and none twice, can only be every kind once.
  if (rows.size() != columns.size()) return std::nullopt;
  std::array<bool, 7> seen{};
  for (const TColumnChoice& row : rows) {
    if (row.Kind < 0 || row.Kind >= 7 || seen[static_cast<std::size_t>(row.Kind)])
      return std::nullopt;
    seen[static_cast<std::size_t>(row.Kind)] = true;
  }
  // The name column is always the first one shown; the others follow in the order given.
  int position = 1;
  for (const TColumnChoice& row : rows) {
    THostColumn& c = columns[static_cast<std::size_t>(row.Kind)];
    // Example: rows of kinds 3, 0, 5, ... give kind 0 position 0, kind 3 position 1 and kind 5
    // position 2; widths stay as read from before.
    c.Position = row.Kind == 0 ? 0 : position++;
    c.Visible = row.Kind == 0 || row.Visible;
  }
  return HostColumnItems(columns);
}

const std::array<const char*, 11>& FirewallTypeNames() {
  static const std::array<const char*, 11> names = {
      "USER FU@RH → PASS FP → RU,RP",
      "USER FU → PASS FP → OPEN RH → RU,RP",
      "USER FU → PASS FP → open RH → RU,RP",
      "USER FU → PASS FP → SITE RH → RU,RP",
      "USER FU → PASS FP → USER RU@RH → RP",
      "USER RU@RH → RP",
      "OPEN RH → RU,RP",
      "SOCKS4",
      "SOCKS4A",
      "SOCKS5認証なし",
      "SOCKS5認証あり",
  };
  return names;
}

}  // namespace kaminex
