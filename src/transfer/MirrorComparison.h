#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "listing/TremoteFileData.h"
#include "platform/FileSystem.h"
#include "textconv/TNameCodec.h"
#include "transfer/TBookQueue.h"
#include "transfer/TransferPlanning.h"

namespace kaminex {

enum class TMirrorDirection : std::uint8_t { Down, Up };

// What one directory's comparison reads besides the two listings.
struct TMirrorRules {
  // The mode rule, the upload name case, and the options: "MirrorNotTrans", "MirrorNotDel",
  // "UpdateLimit", "Rid".
  const TTransferRules& Transfer;
  int TimeDiff = 0;          // the host's time offset, minutes
  bool CurrentOnly = false;  // no recursion, no directory transfers or deletions
  bool NoDelete = false;     // transfers only (kaminex-cli's --no-delete)
  // Milliseconds of a steady clock, for the progress lines (empty: the system's).
  std::function<std::int64_t()> Clock = {};
  // Asked between entries: true stops the comparison (it plans nothing).
  std::function<bool()> Aborted = {};
};

// A sub-directory compared next: its listing and its local folder.
struct TMirrorSubdir {
  std::string RemoteDir;
  std::string LocalDir;
  bool operator==(const TMirrorSubdir&) const = default;
};

// What one directory's comparison found: transfers, deletions, sub-directories to compare,
// and the log lines, in order.
struct TMirrorPlan {
  bool Aborted = false;
  bool Unreadable = false;                  // the local folder could not be read: nothing planned
  TremoteFileList Downloads;                // download side: the entries to fetch
  std::vector<std::string> UploadPaths;     // upload side: local paths, folders first
  std::vector<std::string> UploadDates;     // parallel: the remote entry's date ("" when new)
  std::vector<TMirrorSubdir> Subdirs;       // listings to compare next
  std::vector<std::string> LocalDeletions;  // download side: full local paths
  TremoteFileList RemoteDeletions;          // upload side: entries of the remote directory
  std::vector<std::string> LogLines;
};

// The local folder of remoteDir's listing made a copy of it. local is the folder's listing;
// a folder that does not exist yet lists nothing (error ENOENT).
TMirrorPlan CompareDownload(const TremoteFileList& entries, const std::string& remoteDir,
                            const std::string& localDir, const TLocalDirListing& local,
                            const TMirrorRules& rules, const TNameCodec& names);
// remoteDir (whose listing is entries) made a copy of the local folder.
TMirrorPlan CompareUpload(const TremoteFileList& entries, const std::string& remoteDir,
                          const std::string& localDir, const TLocalDirListing& local,
                          const TMirrorRules& rules, const TNameCodec& names);

// The deletions of a plan as reservations, in order, each with the id and the description
// ("確認済 " when they run without review).
std::vector<TNewReservation> PlanMirrorDeletions(const TMirrorPlan& plan,
                                                 const std::string& remoteDir,
                                                 const std::string& localDir, const TPlanSide& side,
                                                 const std::string& description, std::int32_t id);

}  // namespace kaminex
