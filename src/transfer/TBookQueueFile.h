#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/ThostData.h"
#include "transfer/TBookListItemData.h"

namespace kaminex {

class TBookQueue;
class TSessionHub;

// The reservations of one host as the queue file keeps them.
struct TQueueFileGroup {
  ThostData Host;
  std::vector<TBookListItemData> Items;
};

struct TQueueFileSave {
  bool Ok = true;
  std::string Error;        // "<path>: why" when !Ok
  std::size_t Saved = 0;    // reservations written
  std::size_t Skipped = 0;  // reservations whose connection row is gone (nothing to log in to)
};

struct TQueueFileLoad {
  std::vector<TQueueFileGroup> Groups;
  // One line for the message log when the file was damaged or unreadable; "" otherwise
  // (a missing file is no problem).
  std::string Message;
  std::size_t Loaded() const;
};

// The queue file keeps the reservations waiting ("予約") or unprocessed ("未処理") when the
// program closes, so that they come back in "未処理" at the next start.
//
// It sits beside the INI file and is named after it: "<folder>/<ini name without its
// extension>-queue.txt" ("Kaminex.ini" gives "Kaminex-queue.txt"), so that two INI files in
// one folder keep two queues.
//
// Text, one line per host, reservation and record, "key=value" words; values escape the bytes
// 00-20, "%", "=" and 7F as %XX so that every byte value (Shift_JIS or EUC-JP names, line
// ends in hostile names) comes back as it was. No password is written: not the host's, not a
// record's (a session asks when it needs one). Records keep no run-time state (the record's
// flags are parsed again from its action text when it enters a session).
std::string QueueFileName(const std::string& iniPath);

// The groups of the queue: every reservation of "予約", then of "未処理", under the host of
// its connection row, hosts in the order of their first reservation; equal host records share
// one group. Reservations whose row is gone are counted in skipped.
std::vector<TQueueFileGroup> QueueFileGroups(const TBookQueue& queue, const TSessionHub& hub,
                                             std::size_t* skipped = nullptr);

// The file's text for the groups (empty groups are left out).
std::string QueueFileText(const std::vector<TQueueFileGroup>& groups);

// Writes the file whole: a new file of mode 0600 beside it, synced and renamed over it, so a
// failure at any point leaves the old file. Nothing to save removes the file. I/O failures are
// reported in the result, never thrown.
TQueueFileSave SaveQueueFile(const std::string& path, const std::vector<TQueueFileGroup>& groups);
TQueueFileSave SaveQueueFile(const std::string& path, const TBookQueue& queue,
                             const TSessionHub& hub);

// Reads the text: every reservation that is whole, under its host. A damaged text gives a
// message naming the first bad line, what was wrong, and how many places and reservations
// were skipped. Any input is safe (sizes are capped).
TQueueFileLoad ParseQueueFileText(std::string_view text);
// Reads the file (at most kQueueFileLimit bytes); the message names the path.
TQueueFileLoad LoadQueueFile(const std::string& path);

inline constexpr std::size_t kQueueFileLimit = 64u << 20;
inline constexpr std::size_t kQueueFileLineLimit = 1u << 20;
inline constexpr std::size_t kQueueFileItemLimit = 100000;
inline constexpr std::size_t kQueueFileRecordLimit = 4096;   // records of one reservation
inline constexpr std::size_t kQueueFileListingLimit = 4096;  // AboveListings of one record

}  // namespace kaminex
