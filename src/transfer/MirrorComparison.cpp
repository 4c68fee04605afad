/*
 * Compares one remote directory's listing with one local folder's listing and plans what a mirror
 * run does there. CompareDownload and CompareUpload each walk the source side and decide, per
 * entry, whether to transfer, recurse or log; they also mark the matching target entries as taken.
 * PlanDeletions then turns the target entries left untaken into deletions, subject to the
 * MirrorNotDel and MirrorNotTrans patterns. PlanMirrorDeletions turns a finished plan's deletions
 * into reservations. The progress clock and the Aborted callback both come from TMirrorRules and
 * are consulted during the walk.
 */
#include "transfer/MirrorComparison.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_map>

#include "session/SessionTexts.h"
#include "textconv/DateText.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/WildMatch.h"
#include "transfer/OverwriteRules.h"
#include "transfer/TRemoteOps.h"

namespace kaminex {
namespace {

constexpr std::int64_t kProgressEveryMs = 1500;
// From this many deletion candidates on, single deletion lines give way to throttled counts and a
// final total.
constexpr std::size_t kManyDeletions = 100;
constexpr const char* kNotMirrored = "ミラーリング非対象：";
constexpr const char* kNotDeleted = "削除非対象：";
constexpr const char* kDeletion = "削除対象：";
constexpr const char* kAborting = "中断します";
constexpr const char* kKindDiffers = "ミラーリングできません（種類が違います）：";

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsDotName(std::string_view name) {
  return name == "." || name == "..";
}

// "比較：n件" and "削除：n件" at most every 1500 ms.
class TProgressLines {
 public:
  // The first line can appear only a full interval after construction, since last_ starts at the
  // construction time.
  TProgressLines(const TMirrorRules& rules, std::vector<std::string>& log)
      : clock_(rules.Clock), log_(log), last_(Now()) {}
  void Tick(const char* word, std::size_t done) {
    const std::int64_t now = Now();
    if (now - last_ < kProgressEveryMs) return;
    last_ = now;
    log_.push_back(word + std::to_string(done) + "件");
  }

 private:
  std::int64_t Now() const {
    // rules.Clock, when set, replaces the steady clock, so intervals follow the caller's time.
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Refers to the rules' function, so the TMirrorRules must outlive this object.
  const std::function<std::int64_t()>& clock_;
  std::vector<std::string>& log_;
  std::int64_t last_;
};

bool AbortRequested(const TMirrorRules& rules) {
  return rules.Aborted && rules.Aborted();
}

// What a comparison that was stopped leaves: the lines so far and "中断します", nothing planned.
TMirrorPlan AbortedPlan(TMirrorPlan& plan) {
  TMirrorPlan out;
  out.Aborted = true;
  // Only the log lines survive; transfers, deletions and sub-directories found before the stop are
  // dropped.
  out.LogLines = std::move(plan.LogLines);
  out.LogLines.emplace_back(kAborting);
  return out;
}

// The transfer decision of one existing target: the source is newer, or (binary) the sizes
// differ. note gets the line of a file that stays.
bool SourceWins(TTransferDirection direction, const TremoteFileData& remote,
                const TLocalDirEntry& local, bool text, const TMirrorRules& rules,
                const std::string& shownName, std::string& note) {
  TTransferFacts facts;
  facts.Direction = direction;
  facts.RemoteDate = std::string(remote.Date());
  // The local time stamp is written as text so that SourceIsNewer reads both sides in the same
  // form.
  facts.LocalDate = FormatDateTime("yyyy/m/d hh:nn:ss", local.modified);
  const TDateRules dates{rules.TimeDiff, rules.Transfer.Options.UpdateLimit};
  bool known = false;
  const bool newer = SourceIsNewer(facts, dates, &known);
  const std::int64_t remoteSize = SizeOfText(remote.Size());
  // An unknown or unreadable remote size reads as -1 and never counts as differing.
  const bool sizesDiffer = remoteSize >= 0 && remoteSize != local.size;
  // Sizes decide only for non-text files; a text file goes only when its source is newer.
  if (newer || (!text && sizesDiffer)) return true;
  const bool down = direction == TTransferDirection::Download;
  // known is false when a date could not be read; the note then says the date is unknown rather
  // than not newer.
  if (!known)
    note = (down ? "↓×更新日時不明：" : "↑×更新日時不明：") + shownName;
  else
    note = (down ? "↓×新しくない：" : "↑×新しくない：") + shownName;
  return false;
}

// The local folder's entries by name without regard to ASCII letter case.
class TLocalIndex {
 public:
  explicit TLocalIndex(const std::vector<TLocalDirEntry>& entries) : entries_(entries) {
    taken_.assign(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The folded map keeps every entry, so Readme.txt and README.TXT both sit under readme.txt;
      // the exact map keeps the first of a repeated name.
      byFolded_.emplace(LowerAscii(entries[i].name), i);
      byName_.emplace(entries[i].name, i);
    }
  }
  // Every entry of that name in any letter case leaves the deletion candidates.
  void TakeFolded(const std::string& name) {
    // Example: local Readme.txt and README.TXT with remote readme.txt: both are taken and neither
    // is deleted, while Exact finds neither and the file downloads as new.
    const auto [first, last] = byFolded_.equal_range(LowerAscii(name));
    for (auto it = first; it != last; ++it)
      taken_[it->second] = true;
  }
  const TLocalDirEntry* Exact(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
  }
  bool Taken(std::size_t i) const { return taken_[i]; }

 private:
  const std::vector<TLocalDirEntry>& entries_;
  std::unordered_multimap<std::string, std::size_t> byFolded_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::vector<bool> taken_;
};

// The deletion step of both directions: the name rules, the lines, and the count.
template <typename Candidate, typename NameOf, typename Take>
void PlanDeletions(const std::vector<Candidate>& candidates, const TMirrorRules& rules,
                   TMirrorPlan& plan, NameOf nameOf, Take take) {
  if (rules.NoDelete) return;
  const TAppOptionsRec& options = rules.Transfer.Options;
  TProgressLines progress(rules, plan.LogLines);
  // Counted over all candidates before the name rules drop any; with 100 candidates that are all
  // excluded, no total line follows.
  const bool many = candidates.size() >= kManyDeletions;
  std::size_t done = 0;
  for (const Candidate& candidate : candidates) {
    const auto [name, shown] = nameOf(candidate);
    // MirrorNotDel is checked first, so a name in both lists gets the not-deleted line; a
    // MirrorNotTrans name is skipped without a line.
    if (MatchAny(options.MirrorNotDel, name)) {
      plan.LogLines.push_back(kNotDeleted + DisplayText(name));
      continue;
    }
    if (MatchAny(options.MirrorNotTrans, name)) continue;
    ++done;
    if (many)
      progress.Tick("削除：", done);
    else
      plan.LogLines.push_back(kDeletion + shown);
    take(candidate);
  }
  if (many && done > 0) plan.LogLines.push_back("削除：" + std::to_string(done) + "件");
}

}  // namespace

TMirrorPlan CompareDownload(const TremoteFileList& entries, const std::string& remoteDir,
                            const std::string& localDir, const TLocalDirListing& local,
                            const TMirrorRules& rules, const TNameCodec& names) {
  TMirrorPlan plan;
  // A folder that cannot be read would look empty: nothing in it is planned or deleted.
  if (local.error != 0 && local.error != ENOENT) {
    plan.LogLines.push_back(CannotReadFolderText(localDir, local.error));
    plan.Unreadable = true;
    return plan;
  }
  const TAppOptionsRec& options = rules.Transfer.Options;
  TLocalIndex index(local.entries);
  TProgressLines progress(rules, plan.LogLines);
  std::unordered_map<std::string, bool> seen;
  std::size_t done = 0;
  for (const TremoteFileData& entry : entries) {
    // Checked before each entry; a stop returns only the log lines so far.
    if (AbortRequested(rules)) return AbortedPlan(plan);
    progress.Tick("比較：", done++);
    if (IsDotName(entry.Name())) continue;
    // The name as it will be stored locally; the checks, the duplicate test and the deletion
    // matching below all use it rather than the server's name.
    const std::string localName = DownloadLocalName(entry.Name(), rules.Transfer, names);
    if (!IsSafeLocalName(localName)) {
      plan.LogLines.push_back(sessiontext::kBadLocalName + names.ToDisplay(entry.Name()));
      continue;
    }
    // A listing that repeats a name compares it once.
    if (!seen.emplace(localName, true).second) continue;
    // Taken before any filter, so a local entry that matches a MirrorNotTrans name, or a server
    // entry that is neither file nor directory, is still not deleted.
    index.TakeFolded(localName);
    const std::string shown = DisplayText(localName);
    if (entry.Kind == rkFile) {
      if (MatchAny(options.MirrorNotTrans, localName)) {
        plan.LogLines.push_back(kNotMirrored + shown);
        continue;
      }
      const TLocalDirEntry* existing = index.Exact(localName);
      std::string note;
      // The text rule sees names.ToLocal of the server name rather than localName.
      const bool text =
          IsTextName(rules.Transfer, names.ToLocal(entry.Name()), TTransferMode::Auto);
      // A missing target, or a local folder of the same name, means a download without a date
      // check.
      if (existing == nullptr || existing->isDirectory ||
          SourceWins(TTransferDirection::Download, entry, *existing, text, rules, shown, note))
        plan.Downloads.push_back(entry);
      else
        plan.LogLines.push_back(note);
    } else if (entry.Kind == rkDirectory && !rules.CurrentOnly) {
      if (MatchAny(options.MirrorNotTrans, localName)) {
        plan.LogLines.push_back(kNotMirrored + shown);
        continue;
      }
      plan.Subdirs.push_back(
          {JoinRemotePath(remoteDir, entry.Name()), JoinLocalPath(localDir, localName)});
    }
  }
  // Folders first: a folder's deletion takes its files with it.
  std::vector<std::size_t> candidates;
  // Folders come before files among the candidates; under CurrentOnly folders are left out
  // altogether.
  for (const bool folders : {true, false}) {
    if (folders && rules.CurrentOnly) continue;
    for (std::size_t i = 0; i < local.entries.size(); ++i)
      if (!index.Taken(i) && local.entries[i].isDirectory == folders) candidates.push_back(i);
  }
  PlanDeletions(
      candidates, rules, plan,
      [&](std::size_t i) {
        const std::string path = JoinLocalPath(localDir, local.entries[i].name);
        return std::pair{local.entries[i].name, DisplayText(path)};
      },
      [&](std::size_t i) {
        plan.LocalDeletions.push_back(JoinLocalPath(localDir, local.entries[i].name));
      });
  return plan;
}

TMirrorPlan CompareUpload(const TremoteFileList& entries, const std::string& remoteDir,
                          const std::string& localDir, const TLocalDirListing& local,
                          const TMirrorRules& rules, const TNameCodec& names) {
  TMirrorPlan plan;
  // Unreadable, or gone: never a reason to delete what the server holds.
  if (local.error != 0) {
    plan.LogLines.push_back(CannotReadFolderText(localDir, local.error));
    plan.Unreadable = true;
    return plan;
  }
  const TAppOptionsRec& options = rules.Transfer.Options;
  // The remote candidates: files and directories whose names stay inside the directory.
  std::vector<const TremoteFileData*> remote;
  std::unordered_multimap<std::string, std::size_t> byName;
  for (const TremoteFileData& entry : entries) {
    if (entry.Kind != rkFile && entry.Kind != rkDirectory) continue;
    // A name that fails IsPlainEntryName never becomes a candidate, so it is neither compared nor
    // deleted; . and .. are dropped without a line.
    if (!IsPlainEntryName(entry.Name())) {
      if (!IsDotName(entry.Name()))
        plan.LogLines.push_back(sessiontext::kBadLocalName + names.ToDisplay(entry.Name()));
      continue;
    }
    byName.emplace(std::string(entry.Name()), remote.size());
    remote.push_back(&entry);
  }
  std::vector<bool> taken(remote.size(), false);
  // Every entry of the name leaves the candidates (a listing may repeat one); the first is it.
  auto takeRemote = [&](const std::string& serverName) -> const TremoteFileData* {
    // Example: candidates a.txt at indices 2 and 5 are both marked taken, and index 2 is returned.
    std::size_t first = remote.size();
    const auto [begin, end] = byName.equal_range(serverName);
    for (auto it = begin; it != end; ++it) {
      taken[it->second] = true;
      first = std::min(first, it->second);
    }
    return first < remote.size() ? remote[first] : nullptr;
  };

  std::vector<const TLocalDirEntry*> order;
  // Folders come before files, keeping listing order within each, which gives UploadPaths its
  // folders-first order.
  for (const bool folders : {true, false})
    for (const TLocalDirEntry& entry : local.entries)
      if (entry.isDirectory == folders) order.push_back(&entry);
  TProgressLines progress(rules, plan.LogLines);
  std::size_t done = 0;
  for (const TLocalDirEntry* entry : order) {
    if (AbortRequested(rules)) return AbortedPlan(plan);
    progress.Tick("比較：", done++);
    const std::string& name = entry->name;
    const std::string path = JoinLocalPath(localDir, name);
    std::string unmappable;
    const std::optional<std::string> serverName =
        names.ToServer(CasedUploadName(rules.Transfer, name), &unmappable);
    if (!serverName) {
      plan.LogLines.push_back(UnmappableNameText(name, unmappable));
      continue;
    }
    // Taken before the kind and pattern checks, so an excluded name or a folder link still keeps
    // its remote counterpart from deletion.
    const TremoteFileData* found = takeRemote(*serverName);
    const std::string shown = DisplayText(name);
    if (entry->isDirectory) {
      if (rules.CurrentOnly) continue;
      if (MatchAny(options.MirrorNotTrans, name)) {
        plan.LogLines.push_back(kNotMirrored + shown);
      } else if (entry->isSymlink) {
        // What the server holds under the link's name stays.
        plan.LogLines.push_back(FolderLinkNotSentText(path));
      } else if (found == nullptr) {
        plan.UploadPaths.push_back(path);
        // UploadDates stays parallel to UploadPaths; a new folder has no remote date.
        plan.UploadDates.emplace_back();
      } else if (found->Kind != rkDirectory) {
        plan.LogLines.push_back(kKindDiffers + shown);
      } else {
        // The remote path uses the server's spelling of the name as listed.
        plan.Subdirs.push_back({JoinRemotePath(remoteDir, found->Name()), path});
      }
      continue;
    }
    if (MatchAny(options.MirrorNotTrans, name)) {
      plan.LogLines.push_back(kNotMirrored + shown);
      continue;
    }
    if (found != nullptr && found->Kind != rkFile) {
      plan.LogLines.push_back(kKindDiffers + shown);
      continue;
    }
    std::string note;
    const bool text = IsTextName(rules.Transfer, name, TTransferMode::Auto);
    if (found == nullptr ||
        SourceWins(TTransferDirection::Upload, *found, *entry, text, rules, shown, note)) {
      plan.UploadPaths.push_back(path);
      // An upload that overwrites carries the remote date; a new file gets an empty one.
      plan.UploadDates.emplace_back(found ? std::string(found->Date()) : std::string());
    } else {
      plan.LogLines.push_back(note);
    }
  }
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < remote.size(); ++i)
    if (!taken[i] && !(rules.CurrentOnly && remote[i]->Kind == rkDirectory))
      candidates.push_back(i);
  PlanDeletions(
      candidates, rules, plan,
      [&](std::size_t i) {
        // Patterns see the local form of the server name, as on the download side; the line shows
        // the display form.
        const std::string name = names.ToLocal(remote[i]->Name());
        return std::pair{name, names.ToDisplay(remote[i]->Name())};
      },
      [&](std::size_t i) { plan.RemoteDeletions.push_back(*remote[i]); });
  return plan;
}

std::vector<TNewReservation> PlanMirrorDeletions(const TMirrorPlan& plan,
                                                 const std::string& remoteDir,
                                                 const std::string& localDir, const TPlanSide& side,
                                                 const std::string& description, std::int32_t id) {
  std::vector<TNewReservation> out;
  // Every reservation carries the caller's description and id; only the cache refresh below gets
  // its own description.
  auto add = [&](TBookKind kind, TActList records, TBookColumns columns) {
    TNewReservation r;
    r.Kind = kind;
    r.Records = std::move(records);
    r.Description = description;
    r.Columns = std::move(columns);
    r.Id = id;
    out.push_back(std::move(r));
  };
  for (const std::string& path : plan.LocalDeletions) {
    TActParams p;
    p.LocalDir = path;
    // The name column is the last path segment; a path without '/' is used whole.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    add(bkLocalDelete, PlanLocalDelete(p, side.Records),
        {DisplayText(name), "", "", DisplayText(localDir)});
  }
  for (const TremoteFileData& entry : plan.RemoteDeletions) {
    TActParams p;
    // A directory is deleted by its full remote path; a file by directory, name and listed size.
    if (entry.Kind == rkDirectory) {
      p.RemoteDir = JoinRemotePath(remoteDir, entry.Name());
      p.ActionText = "DeleDir";
      add(bkDeleteDir, PlanDelete(p, side.Records),
          {side.Names.ToDisplay(entry.Name()), "", side.Names.ToDisplay(remoteDir), ""});
    } else {
      p.RemoteDir = remoteDir;
      p.RemoteName = std::string(entry.Name());
      p.RemoteSize = std::string(entry.Size());
      p.ActionText = "DeleFile";
      add(bkDeleteFile, PlanDelete(p, side.Records),
          {side.Names.ToDisplay(entry.Name()), p.RemoteSize, side.Names.ToDisplay(remoteDir), ""});
    }
  }
  // One cache refresh follows the remote deletions as the last reservation; local deletions alone
  // add none.
  if (!plan.RemoteDeletions.empty()) {
    TActParams p;
    p.RemoteDir = remoteDir;
    p.LocalDir = localDir;
    p.ActionText = "RefreshNodeData BookedList SelectIfSelected";
    add(bkCacheRefresh, PlanList(p, true, side.Records),
        {std::string(book::kCacheRefreshCaption), "", side.Names.ToDisplay(remoteDir), ""});
    // Replaces the caller's description, so the refresh carries book::kMainWord followed by a
    // space.
    out.back().Description = std::string(book::kMainWord) + " ";
  }
  return out;
}

}  // namespace kaminex
