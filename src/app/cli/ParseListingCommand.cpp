// kaminex-cli parse-listing: the listing parser on a saved LIST or NLST reply.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommand.h"
#include "listing/ListingParser.h"
#include "textconv/DateText.h"
#include "textconv/SjisUnicode.h"

namespace kaminex::cli {
namespace {

// nameCode starts as "none" (Shift_JIS). An empty today means the current date is used.
struct TOptions {
  std::string nameCode = "none";
  std::string today;
  std::string file;
};

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "kaminex-cli parse-listing: %s\n", message.c_str());
  return status;
}

// Only the year of the decoded date is kept, together with the year-guess limit taken from the
// same day.
TListingClock ClockOf(TDateTime today) {
  int year, month, day, hour, minute, second;
  DecodeDateTime(today, year, month, day, hour, minute, second);
  return TListingClock{year, YearGuessLimitFrom(today)};
}

// DisplayText escapes bytes before the field is written. Each field is followed by a tab, and the
// last one by a newline.
void WriteField(std::string& out, std::string_view text, bool last = false) {
  out.append(DisplayText(text));
  out.push_back(last ? '\n' : '\t');
}

int RunParseListing(const TOptions& options) {
  // The clock starts at the current date. A date given with --today replaces it, and an unreadable
  // date is a usage error.
  TListingClock clock = ListingClockNow();
  if (!options.today.empty()) {
    const TDateRead read = ReadDateText(options.today, 2000);
    if (read.notRead) return UsageError("parse-listing", "not a date: '" + options.today + "'");
    clock = ClockOf(read.value);
  }
  TremoteFileList entries;
  int err = 0;
  if (!ParseListingFile(options.file, clock, entries, err)) {
    return Fail("cannot read " + options.file + ": " + std::strerror(err), 1);
  }

  // IsMember already restricts the word. The None fallback only covers a word with no code.
  const TNameCodec names(NameCodeOfWord(options.nameCode).value_or(TNameCode::None));
  std::string out;
  for (const auto& e : entries) {
    out.clear();
    // Kind is written as its number.
    WriteField(out, std::to_string(e.Kind));
    WriteField(out, names.ToLocal(std::string(e.Name())));
    WriteField(out, e.Size());
    WriteField(out, e.Date());
    WriteField(out, e.Attr());
    WriteField(out, e.Owner());
    WriteField(out, e.Group());
    WriteField(out, e.Ext());
    WriteField(out, e.LinkTo(), true);
    // Each line is written as soon as it is built. A short write stops the run with status 1.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      return Fail(std::string("cannot write the output: ") + std::strerror(errno), 1);
    }
  }
  // The final flush catches a write error that was still held in stdout's buffer.
  if (std::fflush(stdout) != 0) {
    return Fail(std::string("cannot write the output: ") + std::strerror(errno), 1);
  }
  return 0;
}

// Options go into a shared TOptions that the returned runner captures. That keeps the parsed
// values alive until RunParseListing runs.
CliRunner SetupParseListing(CLI::App& command) {
  auto options = std::make_shared<TOptions>();
  command
      .add_option("--name-code", options->nameCode,
                  "the names' code: none (Shift_JIS), euc, jis, samba, utf8")
      ->check(CLI::IsMember(NameCodeWords()));
  command.add_option("--today", options->today,
                     "YYYY/MM/DD: the day the listing was taken (dates without a year)");
  command.add_option("FILE", options->file, "a saved LIST or NLST reply")->required();
  command.footer(
      "One tab-separated line per entry: Kind, Name, Size, Date, Attr, Owner, Group, Ext,\n"
      "LinkTo; Name converted from the name code to UTF-8, every field with bytes that are\n"
      "not UTF-8 and control characters shown as \\xNN.");
  return [options] { return RunParseListing(*options); };
}

const bool registered = RegisterCliCommand(
    {"parse-listing", "the listing parser on a saved directory listing", &SetupParseListing});

}  // namespace
}  // namespace kaminex::cli
