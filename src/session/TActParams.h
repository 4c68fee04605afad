#pragma once

#include <cstdint>
#include <string>

namespace kaminex {

struct TActRec;

// What a builder turns into action records, and what a completion event reports back: the
// directory, the action string and the names, sizes and dates of one file or directory.
struct TActParams {
  std::string RemoteDir;
  std::string ActionText;
  std::string RemoteName, LocalName, LocalDir;
  std::string RemoteSize, LocalSize, RemoteDate, LocalDate;  // "" = unknown
  std::string ProposedName;
  std::int64_t Resume = 0;
  bool Binary = false;

  static TActParams Of(const TActRec& rec);
};

}  // namespace kaminex
