#pragma once

#include <cstdint>
#include <string>

#include "session/TIds.h"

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
  // The owner's request the records serve and the reservation they belong to ("none" when
  // the owner keeps none); the planners copy both onto every record, and every completion
  // event reports them back.
  TRequestId Request;
  TReservationId Reservation;

  static TActParams Of(const TActRec& rec);
};

}  // namespace kaminex
