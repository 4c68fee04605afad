/*
 * Decides whether one queued transfer goes, and with which log note, from the markers in its
 * reservation description, the sizes as text and the two dates. It also proposes free names.
 * DecideTransfer picks one rule by marker, with Resume before Confirmed before Update; when the
 * transfer goes, it appends the name, an arrow and the target folder to the note. The mirror
 * comparison also uses SizeOfText and SourceIsNewer. ProposeFreeName numbers candidates until a
 * callback reports one free, judged locally by file status and remotely by the listing.
 */
#include "transfer/OverwriteRules.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "textconv/DateText.h"
#include "textconv/LocalPath.h"
#include "transfer/TBookListItemData.h"

namespace kaminex {
namespace {

// The notes of one direction, in the order the decision uses them.
struct TNotes {
  const char* Go;
  const char* Resume;
  const char* TooSmall;
  const char* SizeUnknown;
  const char* Overwrite;
  const char* SizeSame;
  const char* SizeDiffer;
  const char* Newer;
  const char* NotNewer;
  const char* DateUnknown;
};

constexpr TNotes kDownNotes = {
    "↓ダウンロード：", "↓レジューム：", "↓×サイズが小さい：", "↓×サイズ不明：", "↓上書き：",
    "↓×サイズ一致：",  "↓サイズ比較：", "↓新しい：",          "↓×新しくない：", "↓×更新日時不明：",
};
constexpr TNotes kUpNotes = {
    "↑：",
    "↑レジューム：",
    "↑×サイズが小さい：",
    "↑×サイズ不明：",
    "↑上書き：",
    "↑×サイズ一致：",
    "↑サイズ比較：",
    "↑新しい：",
    "↑×新しくない：",
    "↑×更新日時不明：",
};
constexpr const char* kArrow = " → ";

// A date as its minute on the calendar, for comparisons at minute precision.
using TMinute = std::array<int, 5>;

// Seconds are dropped, and std::array compares field by field, so 10:05:01 and 10:05:59 of one day
// count as equal.
TMinute MinuteOf(TDateTime when) {
  int year, month, day, hour, minute, second;
  DecodeDateTime(when, year, month, day, hour, minute, second);
  return {year, month, day, hour, minute};
}

void DecideResume(const TTransferFacts& facts, const TNotes& notes, TTransferVerdict& v) {
  const bool down = facts.Direction == TTransferDirection::Download;
  const std::int64_t local = SizeOfText(facts.LocalSize);
  const std::int64_t remote = SizeOfText(facts.RemoteSize);
  // A download resumes the local file from the remote one; an upload works the other way round.
  const std::int64_t source = down ? remote : local;
  const std::int64_t target = down ? local : remote;
  v.Go = false;
  if (source >= 0 && target >= 0) {
    // Example: a download with a remote file of 1000 bytes and a local one of 400 resumes at
    // offset 400; a target of 1000 bytes or more gets the too-small note.
    if (target < source) {
      v.Go = true;
      v.Note = notes.Resume;
      v.Resume = true;
      v.ResumeOffset = target;
    } else {
      v.Note = notes.TooSmall;
    }
  } else if (!facts.TargetExists) {
    v.Go = true;
  } else {
    // Nothing to continue from that is known: a line that said "download" would be false.
    v.Note = notes.SizeUnknown + facts.LocalName;
  }
}

void DecideUpdate(const TTransferFacts& facts, const TDateRules& rules, const TNotes& notes,
                  TTransferVerdict& v) {
  // No target: the verdict stays as DecideTransfer set it.
  if (!facts.TargetExists) return;
  bool datesKnown = false;
  const bool newer = SourceIsNewer(facts, rules, &datesKnown);
  const std::string dateNote = !datesKnown ? notes.DateUnknown + facts.LocalName
                               : newer     ? std::string(notes.Newer)
                                           : notes.NotNewer + facts.LocalName;
  v.Go = newer;
  v.Note = dateNote;
  if (facts.Direction == TTransferDirection::Upload || !facts.Binary) return;
  // A binary download also goes when the sizes differ.
  const std::int64_t local = SizeOfText(facts.LocalSize);
  const std::int64_t remote = SizeOfText(facts.RemoteSize);
  // An unknown size on either side leaves the date verdict; otherwise a size difference overrides
  // it, even when the date is unknown or not newer.
  if (local < 0 || remote < 0 || local == remote) return;
  v.Go = true;
  v.Note = notes.SizeDiffer;
}

}  // namespace

TDecisionMarkers TDecisionMarkers::Of(std::string_view description) {
  TDecisionMarkers m;
  // These are plain substring searches, so one description may carry several markers.
  m.Resume = description.find(book::kResume) != std::string_view::npos;
  m.Confirmed = description.find(book::kConfirmed) != std::string_view::npos;
  m.Update = description.find(book::kUpdate) != std::string_view::npos;
  return m;
}

std::int64_t SizeOfText(std::string_view text) {
  if (text.empty() || text == UnknownSize) return -1;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects trailing characters such as 12a, values beyond int64 and negative values, all as -1.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

bool SourceIsNewer(const TTransferFacts& facts, const TDateRules& rules, bool* known) {
  const bool down = facts.Direction == TTransferDirection::Download;
  TDateTime remote = 0;
  const TDateRead local = ReadDateText(facts.LocalDate);
  const bool ok = !facts.RemoteDate.empty() && !facts.LocalDate.empty() && !local.notRead &&
                  ShiftDate(facts.RemoteDate, rules.TimeDiff, down, rules.UpdateLimit, remote);
  if (known != nullptr) *known = ok;
  if (!ok) return false;
  const TMinute r = MinuteOf(remote);
  const TMinute l = MinuteOf(local.value);
  // A download needs the remote minute to be later than the local one; an upload needs the local
  // one to be later.
  return down ? r > l : r < l;
}

TTransferVerdict DecideTransfer(const TDecisionMarkers& markers, const TTransferFacts& facts,
                                const TDateRules& rules) {
  const TNotes& notes = facts.Direction == TTransferDirection::Download ? kDownNotes : kUpNotes;
  TTransferVerdict v;
  v.Note = notes.Go;
  if (markers.Resume) {
    DecideResume(facts, notes, v);
  } else if (markers.Confirmed) {
    if (facts.TargetExists) v.Note = notes.Overwrite;
  } else if (markers.Update) {
    DecideUpdate(facts, rules, notes, v);
  }
  // Only a going verdict gets the name and target appended; a refusal keeps the note its rule set.
  if (v.Go) v.Note += facts.LocalName + kArrow + facts.TargetDir;
  return v;
}

std::string ProposeFreeName(std::string_view name,
                            const std::function<bool(const std::string&)>& taken) {
  const std::size_t dot = name.rfind('.');
  // A leading dot is part of the name: .profile becomes .profile0, while report.txt becomes
  // report0.txt and a.b.c becomes a.b0.c.
  const bool hasExt = dot != std::string_view::npos && name.front() != '.';
  const std::string_view base = hasExt ? name.substr(0, dot) : name;
  const std::string_view ext = hasExt ? name.substr(dot) : std::string_view();
  // Numbering starts at 0 and stops only at the first name the callback reports free.
  for (unsigned n = 0;; ++n) {
    std::string candidate = std::string(base) + std::to_string(n) + std::string(ext);
    if (!taken(candidate)) return candidate;
  }
}

std::string FreeLocalName(const std::string& dir, std::string_view name) {
  return ProposeFreeName(name, [&dir](const std::string& candidate) {
    // Any kind of entry counts, a link that points nowhere too. A name that cannot be
    // examined at all (an unreadable folder) is not taken, or no name ever would be free.
    std::error_code error;
    const auto type = std::filesystem::symlink_status(JoinLocalPath(dir, candidate), error).type();
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
  });
}

std::string FreeRemoteName(const TremoteFileList& listing, std::string_view name) {
  return ProposeFreeName(name, [&listing](const std::string& candidate) {
    // A candidate counts as taken when FindRemoteEntry finds it in the given listing.
    return FindRemoteEntry(listing, candidate) != nullptr;
  });
}

}  // namespace kaminex
