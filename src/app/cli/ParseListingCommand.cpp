// kaminex-cli parse-listing: the listing parser on a saved LIST or NLST reply.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CliCommand.h"
#include "listing/ListingParser.h"
#include "textconv/DateText.h"
#include "textconv/SjisUnicode.h"

namespace kaminex::cli {
namespace {

constexpr const char* kUsage =
    "parse-listing [--name-code none|euc|jis|samba|utf8] [--today YYYY/MM/DD] FILE\n"
    "      one tab-separated line per entry: Kind, Name, Size, Date, Attr, Owner, Group, Ext,\n"
    "      LinkTo; Name converted from the name code (none: Shift_JIS) to UTF-8, every field\n"
    "      with bytes that are not UTF-8 and control characters shown as \\xNN";

struct TOptions {
  TNameCode nameCode = TNameCode::None;
  std::optional<TDateTime> today;
  std::string file;
};

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "kaminex-cli parse-listing: %s\n", message.c_str());
  if (status == 2) std::fprintf(stderr, "usage: kaminex-cli %s\n", kUsage);
  return status;
}

// Returns an exit status when the arguments are unusable.
std::optional<int> ReadOptions(const std::vector<std::string>& args, TOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--name-code" && hasValue) {
      const auto code = NameCodeOfWord(args[++i]);
      if (!code) return Fail("unknown name code '" + args[i] + "'", 2);
      options.nameCode = *code;
    } else if (a == "--today" && hasValue) {
      const TDateRead read = ReadDateText(args[++i], 2000);
      if (read.notRead) return Fail("not a date: '" + args[i] + "'", 2);
      options.today = read.value;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("unknown option '" + a + "'", 2);
    } else if (options.file.empty()) {
      options.file = a;
    } else {
      return Fail("more than one file given", 2);
    }
  }
  if (options.file.empty()) return Fail("no listing file given", 2);
  return std::nullopt;
}

TListingClock ClockOf(const TOptions& options) {
  if (!options.today) return ListingClockNow();
  int year, month, day, hour, minute, second;
  DecodeDateTime(*options.today, year, month, day, hour, minute, second);
  return TListingClock{year, YearGuessLimitFrom(*options.today)};
}

void WriteField(std::string& out, std::string_view text, bool last = false) {
  out.append(DisplayText(text));
  out.push_back(last ? '\n' : '\t');
}

int RunParseListing(const std::vector<std::string>& args) {
  TOptions options;
  if (const auto status = ReadOptions(args, options)) return *status;

  TremoteFileList entries;
  int err = 0;
  if (!ParseListingFile(options.file, ClockOf(options), entries, err)) {
    return Fail("cannot read " + options.file + ": " + std::strerror(err), 1);
  }

  const TNameCodec names(options.nameCode);
  std::string out;
  for (const auto& e : entries) {
    out.clear();
    WriteField(out, std::to_string(e.Kind));
    WriteField(out, names.ToLocal(std::string(e.Name())));
    WriteField(out, e.Size());
    WriteField(out, e.Date());
    WriteField(out, e.Attr());
    WriteField(out, e.Owner());
    WriteField(out, e.Group());
    WriteField(out, e.Ext());
    WriteField(out, e.LinkTo(), true);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      return Fail(std::string("cannot write the output: ") + std::strerror(errno), 1);
    }
  }
  if (std::fflush(stdout) != 0) {
    return Fail(std::string("cannot write the output: ") + std::strerror(errno), 1);
  }
  return 0;
}

static const bool registered = RegisterCliCommand({"parse-listing", kUsage, &RunParseListing});

}  // namespace
}  // namespace kaminex::cli
