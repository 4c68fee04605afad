/*
 * Checks the listing parser line by line and listing by listing against a fixed clock, so that
 * dates without a year always resolve the same way. Most tests hand one line to ParseToLines and
 * compare the entries, flattened to pipe-joined fields, with expected strings. The shape tests
 * call ParseListing directly, because its return value tells a long listing, a list of bare names
 * and an empty one apart. SplitListingLine is tested on its own, as is ListingClockNow, which
 * builds the clock the other tests fix by hand.
 */
#include "listing/ListingParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingTestUtil.h"

namespace kaminex {
namespace {

using testing::At;
using testing::ClockFor;
using testing::ParseToLines;

// A parse on 2024-06-01: dates with a time of day after 2024-06-11 00:00 are last year's.
const TListingClock kSummer = ClockFor(2024, At(2024, 6, 1));
// A parse on 2 January 2024.
const TListingClock kNewYear = ClockFor(2024, At(2024, 1, 2));

// One expected parse: a label for failure messages, one input line and the entries it must yield;
// an empty vector means the line yields no entry.
struct LineCase {
  const char* what;
  std::string line;
  std::vector<std::string> entries;  // Kind|Name|Size|Date|Attr|Owner|Group|Ext|LinkTo
};

// Every case runs against the same clock, and a failure prints the label and the raw line so the
// failing case can be found among the many in one test.
void ExpectCases(const std::vector<LineCase>& cases, const TListingClock& clock) {
  for (const auto& c : cases) {
    EXPECT_EQ(ParseToLines(c.line, clock), c.entries) << c.what << ": " << c.line;
  }
}

// Dates with a time get their year from the clock (kSummer, 2024), so "Jan 5 14:03" becomes
// "2024/1/5 14:03". A date with a year keeps a trailing blank where the time would be. For devices
// "13, 2" the 13 is dropped and 2 becomes the size.
TEST(ListingParser, UnixLines) {
  ExpectCases(
      {
          {"directory, blank in name",
           "drwxr-xr-x 2 user staff 512 Jan 5 14:03 my dir",
           {"1|my dir|512|2024/1/5 14:03|drwxr-xr-x|user|staff||"}},
          {"year form keeps the blank of the missing time",
           "-rw-r--r-- 1 user staff 1024 Dec 31 1998 a.tar.gz",
           {"0|a.tar.gz|1024|1998/12/31 |-rw-r--r--|user|staff|tar.gz|"}},
          {"symbolic link",
           "lrwxrwxrwx 1 root root 7 Jan 1 12:00 bin -> usr/bin",
           {"2|bin|7|2024/1/1 12:00|lrwxrwxrwx|root|root||usr/bin"}},
          {"device: major number dropped, minor as size",
           "crw-rw-rw- 1 root sys 13, 2 Jan 1 12:00 null",
           {"0|null|2|2024/1/1 12:00|crw-rw-rw-|root|sys||"}},
          {"device with a blank in its name",
           "brw-rw---- 1 root disk 8, 1 Jan 1 12:00 my dev",
           {"0|my dev|1|2024/1/1 12:00|brw-rw----|root|disk||"}},
          {"no group column",
           "-rw-r--r-- 1 user 100 Jan 1 12:00 f",
           {"0|f|100|2024/1/1 12:00|-rw-r--r--|user|||"}},
          {"link count run into the permissions",
           "drwxr-xr-x123 user staff 512 Jan 5 2000 d",
           {"1|d|512|2000/1/5 |drwxr-xr-x|user|staff||"}},
          {"group run into the size",
           "-rw-r--r-- 1 user staff12345 Jan 5 2000 f",
           {"0|f|12345|2000/1/5 |-rw-r--r--|user|staff||"}},
          {"numeric month",
           "-rw-r--r-- 1 u g 5 12 24 2000 f",
           {"0|f|5|2000/12/24 |-rw-r--r--|u|g||"}},
          {"a:m as a time",
           "-rw-r--r-- 1 u g 5 Jan 5 a:m f",
           {"0|f|5|2024/1/5 00:00|-rw-r--r--|u|g||"}},
          {"p:m as a time",
           "-rw-r--r-- 1 u g 5 Jan 5 p:m f",
           {"0|f|5|2024/1/5 12:00|-rw-r--r--|u|g||"}},
          {"month name in capitals",
           "-rw-r--r-- 1 u g 5 JAN 5 2000 f",
           {"0|f|5|2000/1/5 |-rw-r--r--|u|g||"}},
          {"set-id bit without execute",
           "-rwSr--r-- 1 u g 2 Jan 5 2000 f",
           {"0|f|2|2000/1/5 |-rwSr--r--|u|g||"}},
          {"size of 3 GiB kept",
           "-rw-r--r-- 1 u g 3221225472 Jan 5 2000 big.iso",
           {"0|big.iso|3221225472|2000/1/5 |-rw-r--r--|u|g|iso|"}},
          {"size beyond 64 bits emptied",
           "-rw-r--r-- 1 u g 99999999999999999999 Jan 5 2000 f",
           {"0|f||2000/1/5 |-rw-r--r--|u|g||"}},
          {"unknown month: day and year only",
           "-rw-r--r-- 1 u g 5 Foo 5 2000 f",
           {"0|f|5||-rw-r--r--|u|g||"}},
          {"dotted date",
           "-rw-r--r-- 99.12.31 23:59 grp own 1234 name.txt",
           {"0|name.txt|1234|99/12/31 23:59|-rw-r--r--|own|grp|txt|"}},
          {"permissions alone name the entry", "-rw-r--r--", {"0|-rw-r--r--|2147483647||||||"}},
          {"nine tokens at most, the ninth keeps its blanks",
           "-rw-r--r-- 1 u g 5 Jan 5 2000 one  two   three ",
           {"0|one  two   three|5|2000/1/5 |-rw-r--r--|u|g||"}},
      },
      kSummer);
}

// Only a symbolic link (attributes beginning with "l") has a target; elsewhere "->" is part
// of the name, so "rm" of a file "a -> b.txt" must not name a file "a".
TEST(ListingParser, OnlyLinksCarryTargets) {
  // The arrow is split only for attributes starting with "l". In "a->b -> c" the blanked arrow
  // wins, giving name "a->b" and target "c", while "bin->usr/bin" with no blanked arrow splits at
  // the bare one. Without attributes, "x -> y" is read as a bare name and keeps only its first
  // token "x".
  ExpectCases(
      {
          {"plain file",
           "-rw-r--r-- 1 u g 5 Jan 5 2000 a -> b.txt",
           {"0|a -> b.txt|5|2000/1/5 |-rw-r--r--|u|g|txt|"}},
          {"plain file, arrow without blanks, trailing blanks dropped",
           "-rw-r--r-- 1 u g 5 Jan 5 2000 a->  b  ",
           {"0|a->  b|5|2000/1/5 |-rw-r--r--|u|g||"}},
          {"directory",
           "drwxr-xr-x 2 u g 512 Jan 5 2000 d -> e",
           {"1|d -> e|512|2000/1/5 |drwxr-xr-x|u|g||"}},
          {"DOS line",
           "12-05-99  11:02AM   1234 a -> b.txt",
           {"0|a -> b.txt|1234|99/12/05 11:02AM||||txt|"}},
          {"link with blanks on both sides",
           "lrwxrwxrwx 1 u g 9 Jan 1 12:00 my link -> my target ",
           {"2|my link|9|2024/1/1 12:00|lrwxrwxrwx|u|g||my target"}},
          {"link whose name holds an arrow",
           "lrwxrwxrwx 1 u g 1 Jan 1 12:00 a->b -> c",
           {"2|a->b|1|2024/1/1 12:00|lrwxrwxrwx|u|g||c"}},
          {"link written without blanks",
           "lrwxrwxrwx 1 u g 7 Jan 1 12:00 bin->usr/bin",
           {"2|bin|7|2024/1/1 12:00|lrwxrwxrwx|u|g||usr/bin"}},
          {"link without a group column",
           "lrwxrwxrwx 1 root 7 Jan 1 12:00 bin -> usr/bin",
           {"2|bin|7|2024/1/1 12:00|lrwxrwxrwx|root|||usr/bin"}},
          {"bare name", "x -> y", {"0|x|2147483647||||||"}},
      },
      kSummer);
}

// ls separates the date from the name by one blank; further blanks are the name's own.
TEST(ListingParser, LeadingBlanksOfNamesKept) {
  // Exactly one blank after the time or year is taken as the separator. In "Jan  5  2000   two"
  // the three blanks before the name leave "  two". Trailing blanks are still dropped, as the link
  // target cases show.
  ExpectCases(
      {
          {"after a time",
           "-rw-r--r-- 1 u g 5 Jan 5 12:00  lead.txt",
           {"0| lead.txt|5|2024/1/5 12:00|-rw-r--r--|u|g|txt|"}},
          {"after a year, two blanks",
           "-rw-r--r-- 1 u g 5 Jan  5  2000   two",
           {"0|  two|5|2000/1/5 |-rw-r--r--|u|g||"}},
          {"no group column",
           "-rw-r--r-- 1 user 100 Jan 1 12:00  f",
           {"0| f|100|2024/1/1 12:00|-rw-r--r--|user|||"}},
          {"directory with blanks inside too",
           "drwxr-xr-x 2 u g 512 Jan 5 2000  my dir",
           {"1| my dir|512|2000/1/5 |drwxr-xr-x|u|g||"}},
          {"link",
           "lrwxrwxrwx 1 u g 7 Jan 1 12:00  bin -> usr/bin",
           {"2| bin|7|2024/1/1 12:00|lrwxrwxrwx|u|g||usr/bin"}},
          {"a:m time",
           "-rw-r--r-- 1 u g 5 Jan 5 a:m  f",
           {"0| f|5|2024/1/5 00:00|-rw-r--r--|u|g||"}},
          {"one blank is the separator only",
           "-rw-r--r-- 1 u g 5 Jan 5 2000 f",
           {"0|f|5|2000/1/5 |-rw-r--r--|u|g||"}},
      },
      kSummer);
}

// Inside a long listing a line that fits no style is no entry: "DELE y" after a name with a
// line break would otherwise be a file "DELE" that a tree deletion removes. A listing of
// names alone keeps its names.
TEST(ListingParser, StrayLinesOfALongListingGiveNoEntry) {
  // One whole listing, the shape ParseListing must return for it, and every entry it must yield.
  struct ShapeCase {
    const char* what;
    std::string listing;
    TListingShape shape;
    std::vector<std::string> entries;
  };
  // A well-formed long line, appended so the listing is read as Long and stray lines around it are
  // dropped.
  const std::string f = "-rw-r--r-- 1 u g 5 Jan 5 2000 f\r\n";
  // Once any line parses in a long style, lines fitting no style are dropped, even a later "total
  // 5". A listing of "total 8" and "." is still Long with no entries, so the shape follows the
  // lines' style and not the surviving entries. Only when no line parses in a long style are the
  // first fields kept as names, as with VMS.
  const std::vector<ShapeCase> cases = {
      {"command text after a name with a line break",
       "-rw-r--r-- 1 u g 5 Jan 5 2000 x\r\nDELE y\r\n" + f,
       TListingShape::Long,
       {"0|x|5|2000/1/5 |-rw-r--r--|u|g||", "0|f|5|2000/1/5 |-rw-r--r--|u|g||"}},
      {"stray line first, total line later",
       "hello\r\n" + f + "total 5\r\n",
       TListingShape::Long,
       {"0|f|5|2000/1/5 |-rw-r--r--|u|g||"}},
      {"DOS listing",
       "12-05-99  11:02AM    1234 a.txt\r\nstray\r\n",
       TListingShape::Long,
       {"0|a.txt|1234|99/12/05 11:02AM||||txt|"}},
      {"only . and .. in long form",
       "total 8\r\ndrwxr-xr-x 2 u g 512 Jan 5 2000 .\r\n",
       TListingShape::Long,
       {}},
      {"names",
       "a.txt\r\nb\r\n",
       TListingShape::NameOnly,
       {"0|a.txt|2147483647|||||txt|", "0|b|2147483647||||||"}},
      {"names with . and .. (NLST -a)",
       ".\r\n..\r\nsub\r\n",
       TListingShape::NameOnly,
       {"0|sub|2147483647||||||"}},
      {"an empty folder listed by NLST -a", ".\r\n..\r\n", TListingShape::NameOnly, {}},
      {"VMS: no style reads it, first fields as names",
       "FOO.TXT;1  2  1-JAN-2000 12:00:00 [G,ME] (RWED)\r\nBAR.C;2  1  1-JAN-2000 12:00:00\r\n",
       TListingShape::NameOnly,
       {"0|FOO.TXT;1|2147483647|||||TXT;1|", "0|BAR.C;2|2147483647|||||C;2|"}},
      {"empty", "", TListingShape::Empty, {}},
      {"header and blank lines", "total 0\r\n   \r\n\r\n", TListingShape::Empty, {}},
  };
  // A fresh list per case, so entries cannot leak from one case into the next.
  for (const auto& c : cases) {
    TremoteFileList entries;
    EXPECT_EQ(ParseListing(c.listing, kSummer, entries), c.shape) << c.what;
    EXPECT_EQ(testing::Describe(entries), c.entries) << c.what;
  }
}

// DOS dates stay as written, "yy/mm/dd" plus the AM/PM time, with the year not widened, and
// "<DIR>" is kept as the size text. The extension is everything after the first dot: "FOO.TXT;1"
// gives "TXT;1" and ".profile" gives "profile". Only blanks split tokens, so a tab stays inside
// "a\tb".
TEST(ListingParser, OtherStyles) {
  ExpectCases(
      {
          {"DOS directory",
           "01-23-00  03:15PM       <DIR>          docs",
           {"1|docs|<DIR>|00/01/23 03:15PM|||||"}},
          {"DOS name with blanks",
           "12-05-99  11:02AM                 1234 read me.txt",
           {"0|read me.txt|1234|99/12/05 11:02AM||||txt|"}},
          {"DOS four-digit year stays in its century",
           "01-23-2000  03:15PM           1234 report.txt",
           {"0|report.txt|1234|2000/01/23 03:15PM||||txt|"}},
          {"OS/2 directory",
           "     0           DIR   05-12-97   16:44  PSFONTS",
           {"1|PSFONTS|0|97/05/12 16:44|DIR||||"}},
          {"OS/2 name with blanks",
           "     0           DIR   05-12-97   16:44  MY  FONTS ",
           {"1|MY  FONTS|0|97/05/12 16:44|DIR||||"}},
          {"OS/2 file",
           "  1234      A   05-12-97   16:44  README.TXT",
           {"0|README.TXT|1234|97/05/12 16:44|A|||TXT|"}},
          {"six fields with type code",
           "user 1234 97/12/01 10:20:30 *FILE readme",
           {"0|readme|1234|97/12/01 10:20:30|*FILE|user|||"}},
          {"six fields, directory",
           "user 0 97/12/01 10:20:30 *Dir docs",
           {"1|docs|0|97/12/01 10:20:30|*Dir|user|||"}},
          {"six fields, size not a number",
           "user abc 97/12/01 10:20:30 *FILE f",
           {"0|f||97/12/01 10:20:30|*FILE|user|||"}},
          {"seven fields, name first",
           "readme.txt 1234 Jan 5 2000 10:20 -rwa",
           {"0|readme.txt|1234|2000/1/5 10:20|-rwa|||txt|"}},
          {"seven fields, name first, directory",
           "docs 0 Feb 9 2001 10:20 drwa",
           {"1|docs|0|2001/2/9 10:20|drwa||||"}},
          {"seven fields, attributes first",
           "drwx owner 512 1 group 99.12.05 docs",
           {"1|docs|512|99/12/05 |drwx|owner|group||"}},
          {"four fields, ISO date",
           "2000/01/23 10:20:30 1234 file.bin",
           {"0|file.bin|1234|2000/01/23 10:20:30||||bin|"}},
          {"VMS line: first field as name",
           "FOO.TXT;1            2   1-JAN-2000 12:00:00 [GROUP,ME] (RWED,RWED,RE,)",
           {"0|FOO.TXT;1|2147483647|||||TXT;1|"}},
          {"bare name", "a.txt", {"0|a.txt|2147483647|||||txt|"}},
          {"tab is part of a token", "a\tb c", {"0|a\tb|2147483647||||||"}},
          {"hidden file's extension", ".profile", {"0|.profile|2147483647|||||profile|"}},
      },
      kSummer);
}

// ".", "..", "/", "./" and "../" give no entry. Only one trailing slash is removed, so "name//"
// becomes "name/".
TEST(ListingParser, NamesThatAreDroppedOrTrimmed) {
  ExpectCases(
      {
          {"dot", "drwxr-xr-x 2 u g 512 Jan 5 2000 .", {}},
          {"dot dot", "drwxr-xr-x 2 u g 512 Jan 5 2000 ..", {}},
          {"slash", "/", {}},
          {"dot with slash", "drwxr-xr-x 2 u g 512 Jan 5 2000 ./", {}},
          {"dot dot with slash", "../", {}},
          {"one trailing slash removed",
           "drwxr-xr-x 2 u g 512 Jan 5 2000 dir/",
           {"1|dir|512|2000/1/5 |drwxr-xr-x|u|g||"}},
          {"only one of two", "name//", {"0|name/|2147483647||||||"}},
          {"blank line", "    ", {}},
          {"empty", "", {}},
      },
      kSummer);
}

// kSummer parses on 2024-06-01 with the limit ten days later, at 2024-06-11 00:00. "Jun 10 23:59"
// stays in 2024, and "Jun 11 00:01" falls after the limit and moves to 2023. A moved date comes
// back with a zero-padded month and day ("2023/06/11"), while an unmoved one keeps the unpadded
// form.
TEST(ListingParser, YearGuessMovesLateDatesBack) {
  ExpectCases(
      {
          {"just before the limit",
           "-rw-r--r-- 1 u g 1 Jun 10 23:59 a",
           {"0|a|1|2024/6/10 23:59|-rw-r--r--|u|g||"}},
          {"just after the limit",
           "-rw-r--r-- 1 u g 1 Jun 11 00:01 a",
           {"0|a|1|2023/06/11 00:01|-rw-r--r--|u|g||"}},
          {"a year given is never moved",
           "-rw-r--r-- 1 u g 1 Dec 24 2024 a",
           {"0|a|1|2024/12/24 |-rw-r--r--|u|g||"}},
      },
      kSummer);
  // kNewYear parses on 2024-01-02, so "Dec 31 10:00" moves back to 2023. "Feb 29 12:00" is after
  // the limit too; moved into 2023, a year with no 29 February, it yields an empty date rather
  // than a wrong day.
  ExpectCases(
      {
          {"last December seen in January",
           "-rw-r--r-- 1 u g 1 Dec 31 10:00 a",
           {"0|a|1|2023/12/31 10:00|-rw-r--r--|u|g||"}},
          {"this January",
           "-rw-r--r-- 1 u g 1 Jan 2 09:00 a",
           {"0|a|1|2024/1/2 09:00|-rw-r--r--|u|g||"}},
          {"29 February moved into a year without it",
           "-rw-r--r-- 1 u g 1 Feb 29 12:00 a",
           {"0|a|1||-rw-r--r--|u|g||"}},
          {"invalid day stays empty",
           "-rw-r--r-- 1 u g 1 Feb 30 12:00 a",
           {"0|a|1||-rw-r--r--|u|g||"}},
      },
      kNewYear);
}

// The Japanese date words and a name, in one kanji code.
struct JapaneseCode {
  // The label of a kanji code, then the byte form in that code of each date word and of a sample
  // name.
  const char* code;
  std::string month, year, day, hour, minute, name;
};

// Each row spells the same words in a different code. The JIS row carries escape bytes around
// every word, so the parser must match those escapes as part of the word.
const JapaneseCode kJapaneseCodes[] = {
    {"Shift_JIS", "\x8C\x8E", "\x94\x4E", "\x93\xFA", "\x8E\x9E", "\x95\xAA", "\x96\xBC\x91\x4F"},
    {"EUC-JP", "\xB7\xEE", "\xC7\xAF", "\xC6\xFC", "\xBB\xFE", "\xCA\xAC", "\xCC\xBE\xC1\xB0"},
    {"JIS", "\x1B$B7n\x1B(B", "\x1B$BG/\x1B(B", "\x1B$BF|\x1B(B", "\x1B$B;~\x1B(B",
     "\x1B$BJ,\x1B(B", "\x1B$BL>A0\x1B(B"},
    {"UTF-8", "月", "年", "日", "時", "分", "名前"},
};

// Every date form must parse the same in each code as it does with English month names. Under
// kSummer, a 1/3 14:05 date stays in 2024 and a 12/3 14:05 date moves to 2023. A month word with
// no day word after it is not a date, so "x 1<month> y" reads as the bare name "x".
TEST(ListingParser, JapaneseDateWordsInEveryCode) {
  for (const auto& j : kJapaneseCodes) {
    SCOPED_TRACE(j.code);
    // Built to read like "Jan 3 14:05" once the words are stripped: month 1, day 3, hour 14,
    // minute 05.
    const std::string time = "1" + j.month + " 3" + j.day + " 14" + j.hour + "05" + j.minute;
    ExpectCases(
        {
            {"time of day",
             "-rw-r--r-- 1 user staff 100 " + time + " " + j.name + " 2",
             {"0|" + j.name + " 2|100|2024/1/3 14:05|-rw-r--r--|user|staff||"}},
            {"no group: the name starts at the threshold",
             "-rw-r--r-- 1 user 100 " + time + " my  file",
             {"0|my  file|100|2024/1/3 14:05|-rw-r--r--|user|||"}},
            {"leading blank of the name kept",
             "-rw-r--r-- 1 user staff 100 " + time + "  " + j.name,
             {"0| " + j.name + "|100|2024/1/3 14:05|-rw-r--r--|user|staff||"}},
            {"leading blank after a year kept",
             "-rw-r--r-- 1 u g 1 12" + j.month + " 3" + j.day + " 1999" + j.year + "  x",
             {"0| x|1|1999/12/3 |-rw-r--r--|u|g||"}},
            {"year",
             "-rw-r--r-- 1 user staff 100 12" + j.month + " 3" + j.day + " 1999" + j.year + " " +
                 j.name,
             {"0|" + j.name + "|100|1999/12/3 |-rw-r--r--|user|staff||"}},
            {"late date moved back",
             "-rw-r--r-- 1 u g 1 12" + j.month + " 3" + j.day + " 14" + j.hour + "05" + j.minute +
                 " f",
             {"0|f|1|2023/12/03 14:05|-rw-r--r--|u|g||"}},
            {"month word without a day is left alone",
             "x 1" + j.month + " y",
             {"0|x|2147483647||||||"}},
        },
        kSummer);
  }
}

// SplitListingLine rewrites date words in the line in place, so "12", "3" and "14:05" come out as
// plain tokens. It does so only when they come in month, day, year-or-time order within the first
// six words. It returns at most nine tokens, the ninth running to the end of the line with its
// inner blanks and without its trailing ones.
TEST(ListingParser, SplitReplacesDateWords) {
  struct SplitCase {
    std::string line, rewritten;
    std::vector<std::string> tokens;
  };
  const std::string sjisTime =
      "12\x8C\x8E 3\x93\xFA 14\x8E\x9E"
      "05\x95\xAA";
  const std::vector<SplitCase> cases = {
      {sjisTime, "12   3   14:05  ", {"12", "3", "14:05"}},
      {"12\x8C\x8E 3\x93\xFA 1999\x94\x4E", "12   3   1999  ", {"12", "3", "1999"}},
      // The name after the year is one token, blanks and all.
      {"a 12\x8C\x8E 3\x93\xFA 1999\x94\x4E x  y ",
       "a 12   3   1999   x  y ",
       {"a", "12", "3", "1999", "x  y"}},
      // 月 only in the seventh word: not examined.
      {"1 2 3 4 5 6 12\x8C\x8E 3\x93\xFA",
       "1 2 3 4 5 6 12\x8C\x8E 3\x93\xFA",
       {"1", "2", "3", "4", "5", "6", "12\x8C\x8E", "3\x93\xFA"}},
      // Day before month: no condition holds.
      {"3\x93\xFA 12\x8C\x8E", "3\x93\xFA 12\x8C\x8E", {"3\x93\xFA", "12\x8C\x8E"}},
      {"1 2 3 4 5 6 7 8 nine  and   more ",
       "1 2 3 4 5 6 7 8 nine  and   more ",
       {"1", "2", "3", "4", "5", "6", "7", "8", "nine  and   more"}},
      {"", "", {}},
      {"     ", "     ", {}},
  };
  // The token list starts with "stale" to show that a split discards what it held, even for an
  // empty or blank line.
  for (const auto& c : cases) {
    std::string line = c.line;
    std::vector<std::string_view> tokens = {"stale"};
    SplitListingLine(line, tokens);
    EXPECT_EQ(line, c.rewritten) << c.line;
    EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.end()), c.tokens) << c.line;
  }
}

// Only the first line is checked for a header. It is dropped when it begins with "total" in any
// case, "DISK$" as in the upper-case sample, "Directory" in any case, or one of the Japanese total
// words in any of the codes. "tota", lower-case "disk$user" and a single kanji stay as entries.
TEST(ListingParser, HeaderLineOnlyFirst) {
  struct HeaderCase {
    std::string first;
    bool dropped;
  };
  const std::vector<HeaderCase> cases = {
      {"total 12", true},
      {"Total 12", true},
      {"TOTAL", true},
      {"tota", false},
      {"DISK$USER:[ME]", true},
      {"disk$user", false},
      {"Directory /pub", true},
      {"DIRECTORY x", true},
      {"\x91\x8D\x90\x94 12", true},  // 総数 in Shift_JIS
      {"\x8D\x87\x8C\x76 12", true},  // 合計 in Shift_JIS
      {"\xB9\xE7\xB7\xD7 12", true},  // 合計 in EUC-JP
      {"\xC1\xED 12", true},          // 総 in EUC-JP
      {"\x1B$B9g7W\x1B(B 12", true},  // 合計 in JIS
      {"\x1B$BAm\x1B(B 12", true},    // 総 in JIS
      {"合計 12", true},
      {"総数 12", true},
      {"\x8D\x87 12", false},  // 合 alone
  };
  // A second line "b" follows each header candidate, so the count shows whether the first line was
  // dropped and the last entry is always "b".
  for (const auto& c : cases) {
    const std::string listing = c.first + "\r\nb\r\n";
    TremoteFileList entries;
    ParseListing(listing, kSummer, entries);
    ASSERT_FALSE(entries.empty()) << c.first;
    EXPECT_EQ(entries.size(), c.dropped ? 1u : 2u) << c.first;
    EXPECT_EQ(entries.back().Name(), "b");
  }
  // A total line after the first is an entry like any other line.
  EXPECT_EQ(ParseToLines("a\ntotal 5\n", kSummer),
            (std::vector<std::string>{"0|a|2147483647||||||", "0|total|2147483647||||||"}));
}

// CR LF, a lone CR and a lone LF each end a line, and the last line needs no line end. A CR CR LF
// is two ends around an empty line, and empty lines give nothing.
TEST(ListingParser, LineEndsAndOrder) {
  EXPECT_EQ(ParseToLines("a\r\nb\rc\nd", kSummer),
            (std::vector<std::string>{"0|a|2147483647||||||", "0|b|2147483647||||||",
                                      "0|c|2147483647||||||", "0|d|2147483647||||||"}));
  // Empty lines between entries give nothing; a CR CR LF is two line ends.
  EXPECT_EQ(ParseToLines("\n\na\r\r\nb\n\n", kSummer),
            (std::vector<std::string>{"0|a|2147483647||||||", "0|b|2147483647||||||"}));
}

// The clock is bracketed by two readings of the current time. YearGuessLimit must lie between
// "before + 10" and "after + 10", which on kSummer's reckoning is ten days ahead. CurrentYear is
// compared with the year decoded from the first reading.
TEST(ListingParser, ClockOfAParseNow) {
  // The limit follows the moment of the parse, not the program's start.
  const TDateTime before = NowDateTime();
  const TListingClock clock = ListingClockNow();
  const TDateTime after = NowDateTime();
  EXPECT_GE(clock.YearGuessLimit, before + 10);
  EXPECT_LE(clock.YearGuessLimit, after + 10);
  int year, month, day, hour, minute, second;
  DecodeDateTime(before, year, month, day, hour, minute, second);
  EXPECT_EQ(clock.CurrentYear, year);
}

// ParseListing empties the list before filling it, so a shorter listing leaves no old entries
// behind and an empty one leaves none at all.
TEST(ListingParser, NewParseReplacesOldEntries) {
  TremoteFileList entries;
  ParseListing("a\nb\n", kSummer, entries);
  ASSERT_EQ(entries.size(), 2u);
  ParseListing("c\n", kSummer, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name(), "c");
  ParseListing("", kSummer, entries);
  EXPECT_TRUE(entries.empty());
}

// NUL bytes stay inside names, and a final line without a line end still gives an entry ("d\0"). A
// 10 MiB name is kept whole. Parses that yield no entry must leave the list with no capacity. Date
// words and device sizes cut off at the line's end must give at most one entry.
TEST(ListingParser, HostileBytesKeepEveryByteInBounds) {
  // NUL bytes are ordinary bytes; they neither end the line nor the listing.
  const std::string withNul("a\0b c\nd\0", 8);
  TremoteFileList entries;
  ParseListing(withNul, kSummer, entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name(), std::string_view("a\0b", 3));
  EXPECT_EQ(entries[1].Name(), std::string_view("d\0", 2));

  // A 10 MB line: one token of it becomes the name, nothing is cut.
  const std::string longName(10 * 1024 * 1024, 'x');
  ParseListing("-rw-r--r-- 1 u g 5 Jan 5 2000 " + longName + "\n", kSummer, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name().size(), longName.size());

  // Blanks only, and a listing of line ends only.
  ParseListing(std::string(1 << 20, ' '), kSummer, entries);
  EXPECT_TRUE(entries.empty());
  ParseListing(std::string(1 << 20, '\n'), kSummer, entries);
  EXPECT_TRUE(entries.empty());
  // Capacity 0 after the line-ends-only parse: any memory reserved while reading a megabyte of
  // empty lines must be released, not kept in the list.
  EXPECT_EQ(entries.capacity(), 0u) << "memory reserved for lines that gave no entry was kept";

  // Date words cut off at the end of the line, and escape bytes without their words.
  for (const std::string& line :
       {std::string("1\x8C\x8E 3\x93"), std::string("1\x1B$B7n\x1B( 3\x1B$BF|"),
        std::string("\x1B$B7n\x1B(B 1\x1B$BF|\x1B(B 1\x1B$B;~\x1B(B"),
        std::string("crw 1 u g 1, ")}) {
    ParseListing(line, kSummer, entries);
    EXPECT_LE(entries.size(), 1u);
  }
}

}  // namespace
}  // namespace kaminex
