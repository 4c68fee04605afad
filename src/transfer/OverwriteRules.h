#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "listing/TremoteFileData.h"

namespace kaminex {

enum class TTransferDirection : std::uint8_t { Download, Upload };

// The decision markers of a reservation's description, read once.
struct TDecisionMarkers {
  bool Resume = false;
  bool Confirmed = false;
  bool Update = false;

  static TDecisionMarkers Of(std::string_view description);
  bool Any() const { return Resume || Confirmed || Update; }
};

// What the decision before a transfer looks at. Sizes and dates are texts, "" when unknown;
// the remote date is the server's own (the host's time offset not yet taken off).
struct TTransferFacts {
  TTransferDirection Direction = TTransferDirection::Download;
  bool Binary = true;
  bool TargetExists = false;  // download: the local file; upload: the remote entry
  std::string LocalSize, RemoteSize;
  std::string LocalDate, RemoteDate;
  std::string LocalName;  // named in the note (display text)
  std::string TargetDir;  // where the file goes, named in the note (display text)
};

// The host's time offset and "UpdateLimit", both in minutes.
struct TDateRules {
  int TimeDiff = 0;
  int UpdateLimit = 1;
};

struct TTransferVerdict {
  bool Go = true;
  std::string Note;               // the one line for the message log
  std::int64_t ResumeOffset = 0;  // > 0: continue behind that many bytes of the target
  bool Resume = false;            // the transfer continues the target (offset may be 0)
};

// The decision for one transfer whose question, if any, has been answered: the markers, the
// sizes and dates (at minute precision, with the time offset and the update limit), text or
// binary.
TTransferVerdict DecideTransfer(const TDecisionMarkers& markers, const TTransferFacts& facts,
                                const TDateRules& rules);

// The source is newer by the update rule, at minute precision: download, the remote date less
// the offset and the limit is later than the local date; upload, the remote date less the
// offset plus the limit is earlier than the local date. *known is false (and the answer false)
// when either date is missing or does not parse.
bool SourceIsNewer(const TTransferFacts& facts, const TDateRules& rules, bool* known);

// A size text as a number; -1 when it is empty, not a number, or the listing's unknown size.
std::int64_t SizeOfText(std::string_view text);

// "変更": the first of base + "0" + ext, base + "1" + ext, ... that taken refuses. The name
// splits at its last "."; a name without "." or beginning with "." has no extension.
std::string ProposeFreeName(std::string_view name,
                            const std::function<bool(const std::string&)>& taken);
// No file or folder of that name in the local folder.
std::string FreeLocalName(const std::string& dir, std::string_view name);
// No entry of that name (server form) in the listing.
std::string FreeRemoteName(const TremoteFileList& listing, std::string_view name);

}  // namespace kaminex
