#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/TremoteFileData.h"
#include "platform/DateTime.h"

namespace kaminex {

// The moments a parse depends on, passed in so that a parse is reproducible.
struct TListingClock {
  int CurrentYear = 0;           // four digits; the year of a date given with a time of day
  TDateTime YearGuessLimit = 0;  // such a date later than this is taken as last year's
};

// The limit for a parse at the moment now: now plus 10 days. (A limit fixed when the program
// starts would move this year's recent dates back a year once the program had run ten days.)
inline TDateTime YearGuessLimitFrom(TDateTime now) {
  return now + 10;
}
// The clock of a parse now.
TListingClock ListingClockNow();

// What a listing turned out to be. A server may answer a request for a long listing with
// names only (NLST ignores its options on many servers); the session learns it from this.
enum class TListingShape : std::uint8_t {
  Empty,     // no line that could name an entry
  NameOnly,  // every such line a bare name: no size, date or attributes read from any
  Long,      // at least one line read in a style with more than a name
};

// Turns a listing (LIST or NLST reply data, in the server's code, lines ended by CR LF, LF or
// CR) into entries; entries is emptied first. Nothing in the bytes is an error. In a long
// listing a line that fits no style is no entry (a name with a line break, or a server's
// stray text); in a listing of names only, each line's first word is the name.
TListingShape ParseListing(std::string_view listing, const TListingClock& clock,
                           TremoteFileList& entries);

// Reads the listing file and parses it. False when the file cannot be read: entries is then
// empty, err holds the errno value and the shape is Empty.
bool ParseListingFile(const std::string& localPath, const TListingClock& clock,
                      TremoteFileList& entries, int& err, TListingShape* shape = nullptr);

// The tokenizer of a listing line: replaces Japanese date words in line (so line may change)
// and fills tokens with views into line; at most 9 tokens, the last of which may hold blanks.
void SplitListingLine(std::string& line, std::vector<std::string_view>& tokens);

}  // namespace kaminex
