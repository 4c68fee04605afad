// libFuzzer target: any bytes as a listing, and as one line for the tokenizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "listing/ListingParser.h"
#include "textconv/DateText.h"

namespace {

// Built once, on first use, from the fixed moment 2024-01-02 12:00 rather than the real clock, so
// a crashing input reproduces whatever day it is run again; the year-guess limit is derived from
// that same moment.
const kaminex::TListingClock& Clock() {
  static const kaminex::TListingClock clock = [] {
    kaminex::TDateTime now = 0;
    kaminex::TryEncodeDateTime(2024, 1, 2, 12, 0, 0, now);
    return kaminex::TListingClock{2024, kaminex::YearGuessLimitFrom(now)};
  }();
  return clock;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kaminex;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  TremoteFileList entries;
  // Whatever the bytes hold, each entry must come out with a usable name and a known kind; a name
  // can never be longer than the whole input.
  ParseListing(bytes, Clock(), entries);
  for (const auto& e : entries) {
    const std::string_view name = e.Name();
    Check(!name.empty() && name != "." && name != ".." && name != "/");
    Check(name.size() <= size);
    Check(e.Kind >= rkFile && e.Kind <= rkLink);
    // A date, when there is one, is one the date rule accepts.
    Check(e.Date().empty() || IsDateText(e.Date(), Clock().CurrentYear));
  }
  TremoteFileList copy;
  Check(CopyRemoteEntries(entries, copy) == entries.size());
  Check(copy == entries);

  // The tokenizer is given a std::string copy, so the check below can prove that every token is a
  // view into that copy's own buffer and none points past its end.
  std::string line(bytes);
  std::vector<std::string_view> tokens;
  SplitListingLine(line, tokens);
  // However many fields the line has, the tokenizer returns at most nine tokens.
  Check(tokens.size() <= 9);
  for (const auto& t : tokens) {
    Check(t.data() >= line.data() && t.data() + t.size() <= line.data() + line.size());
  }
  return 0;
}
