/*
 * Turns an MLSD reply into remote entries. ParseMlsd cuts the reply at CR and LF and hands each
 * non-empty line to ParseMlsdLine. ParseMlsdLine splits the facts from the name at the first
 * blank, keeps the facts it knows and writes them into the entry in the forms a LIST line gives: a
 * symbolic mode, a local time text and a digits-only size. ParseMlsdFile reads a whole file as
 * bytes and passes it on. The result counts the entries kept and the lines that named nothing; a
 * named line that is refused adds to neither count.
 */
#include "listing/MlsdParser.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

namespace kaminex {
namespace {

// unix.mode ("0644", "755") written as a LIST line writes it ("-rw-r--r--"), so that the
// attribute column and the permission dialog read every listing alike; anything else stays.
std::string SymbolicMode(const std::string& mode, int kind) {
  // pyftpdlib writes Python's "0o644"; others "0644", "644" or the whole st_mode.
  std::string digits = mode;
  // Only the two-character prefix goes: "0o644" becomes "644", while "0644" keeps its zero, which
  // the octal read ignores.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'o' || digits[1] == 'O'))
    digits.erase(0, 2);
  // Up to seven octal digits are taken, enough for a whole st_mode such as "100644"; anything
  // longer or not octal is returned as given.
  if (digits.empty() || digits.size() > 7 ||
      digits.find_first_not_of("01234567") != std::string::npos)
    return mode;
  // The mask keeps the permission, set-id and sticky bits and drops the file type bits, so
  // "100644" gives 0644.
  const unsigned bits = static_cast<unsigned>(std::stoul(digits, nullptr, 8)) & 07777u;
  std::string text(1, kind == rkDirectory ? 'd' : kind == rkLink ? 'l' : '-');
  const char* const letters = "rwxrwxrwx";
  // Position i tests bit 8-i, so i = 0 is 0400 (owner read) and i = 8 is 01 (others execute); 0644
  // gives "rw-r--r--".
  for (int i = 0; i < 9; ++i)
    text += (bits & (1u << (8 - i))) ? letters[i] : '-';
  // Indexes 3, 6 and 9 are the execute letters after the kind letter. A special bit shows lower
  // case over a set execute bit and upper case over a clear one, so 04755 gives "-rwsr-xr-x".
  if (bits & 04000) text[3] = text[3] == 'x' ? 's' : 'S';
  if (bits & 02000) text[6] = text[6] == 'x' ? 's' : 'S';
  if (bits & 01000) text[9] = text[9] == 'x' ? 't' : 'T';
  return text;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "YYYYMMDDHHMMSS[.sss]" in UTC as local "yyyy/mm/dd hh:nn:ss"; "" when it is no such time.
std::string LocalTimeText(std::string_view utc) {
  // Digits after a dot (fractions of a second) are checked but dropped.
  const std::size_t dot = utc.find('.');
  const std::string_view whole = utc.substr(0, dot);
  if (whole.size() != 14 || !AllDigits(whole)) return "";
  if (dot != std::string_view::npos && !AllDigits(utc.substr(dot + 1))) return "";
  auto number = [&](std::size_t at, std::size_t n) {
    return std::stoi(std::string(whole.substr(at, n)));
  };
  std::tm parts{};
  parts.tm_year = number(0, 4) - 1900;
  parts.tm_mon = number(4, 2) - 1;
  parts.tm_mday = number(6, 2);
  parts.tm_hour = number(8, 2);
  parts.tm_min = number(10, 2);
  parts.tm_sec = number(12, 2);
  // A second of 60 is let through for a leap second; no field can be negative because every
  // character was a digit.
  if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 ||
      parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60)
    return "";
  // timegm normalises its argument in place, so the asked fields are kept to compare against.
  const std::tm asked = parts;
  const std::time_t t = timegm(&parts);
  // timegm moves an impossible date (30 February) on; such a time is none.
  if (parts.tm_mday != asked.tm_mday || parts.tm_mon != asked.tm_mon) return "";
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

// named tells the caller whether the line had a name at all, which ParseMlsd uses to tell a
// skipped line from a refused one.
bool ParseMlsdLine(std::string_view line, TremoteFileData& entry, bool& named) {
  named = false;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  // The facts end at the first "; "; a line of a name alone starts with the blank.
  const std::size_t gap = line.find(' ');
  if (gap == std::string_view::npos) return false;
  const std::string_view facts = line.substr(0, gap);
  const std::string_view name = line.substr(gap + 1);
  if (name.empty()) return false;
  named = true;
  // The line is named but refused, so it counts neither as an entry nor as skipped.
  if (name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;

  std::string type, size, modify, mode, owner, group, linkTo;
  std::size_t pos = 0;
  while (pos < facts.size()) {
    std::size_t end = facts.find(';', pos);
    if (end == std::string_view::npos) end = facts.size();
    const std::string_view fact = facts.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = fact.find('=');
    if (eq == std::string_view::npos) continue;
    // Keys are compared in lower case, so "UNIX.mode" and "Type" match; values keep their case.
    const std::string key = Lower(fact.substr(0, eq));
    const std::string_view value = fact.substr(eq + 1);
    if (key == "type") {
      type = std::string(value);
    } else if (key == "size") {
      size = std::string(value);
    } else if (key == "modify") {
      modify = std::string(value);
    } else if (key == "unix.mode") {
      mode = std::string(value);
    } else if (key == "unix.ownername" || (key == "unix.owner" && owner.empty()) ||
               (key == "unix.uid" && owner.empty())) {
      owner = std::string(value);
    } else if (key == "unix.groupname" || (key == "unix.group" && group.empty()) ||
               (key == "unix.gid" && group.empty())) {
      group = std::string(value);
    }
  }
  const std::string kind = Lower(type);
  if (kind == "cdir" || kind == "pdir") return false;
  // The entry is reset only once the line is known to be kept, so a refused line leaves the
  // caller's entry untouched.
  entry = TremoteFileData();
  entry.SetName(name);
  if (kind == "dir") {
    entry.Kind = rkDirectory;
  } else if (kind.rfind("os.unix=slink", 0) == 0 || kind == "os.unix=symlink") {
    entry.Kind = rkLink;
    const std::size_t colon = type.find(':');
    if (colon != std::string::npos) linkTo = type.substr(colon + 1);
  }
  // A size that is no number is no size, as in a LIST line; an exact one stays exact.
  if (!size.empty()) entry.SetSize(AllDigits(size) && size.size() <= 19 ? size : "");
  // An unreadable modify value gives an empty date.
  if (!modify.empty()) entry.SetDate(LocalTimeText(modify));
  entry.SetAttr(SymbolicMode(mode, entry.Kind));
  entry.SetOwner(owner);
  entry.SetGroup(group);
  entry.SetLinkTo(linkTo);
  // The extension is everything after the first dot: "a.tar.gz" gives "tar.gz".
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) entry.SetExt(name.substr(dot + 1));
  return true;
}

TMlsdResult ParseMlsd(std::string_view listing, TremoteFileList& entries) {
  TMlsdResult result;
  FreeRemoteEntries(entries);
  std::size_t pos = 0;
  while (pos < listing.size()) {
    // A CR LF pair leaves an empty piece between its two bytes, which the next check skips.
    std::size_t end = listing.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = listing.size();
    const std::string_view line = listing.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    TremoteFileData entry;
    bool named = false;
    if (ParseMlsdLine(line, entry, named)) {
      entries.push_back(std::move(entry));
      ++result.Entries;
    } else if (!named) {
      ++result.Skipped;
    }
  }
  return result;
}

bool ParseMlsdFile(const std::string& path, TremoteFileList& entries, TMlsdResult& result) {
  FreeRemoteEntries(entries);
  // Binary mode keeps the CR bytes, so line ends are cut the same way as for reply data.
  std::ifstream in(path, std::ios::binary);
  // entries has already been emptied; result is left untouched on failure.
  if (!in) return false;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  result = ParseMlsd(text, entries);
  return true;
}

}  // namespace kaminex
