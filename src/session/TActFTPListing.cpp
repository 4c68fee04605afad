// Listings: answered by the owner, reused, given up or fetched; tree deletion and re-opening
// follow from a finished listing.
#include <algorithm>
#include <chrono>

#include "engine/TFtpClient.h"
#include "listing/ListingParser.h"
#include "listing/MlsdParser.h"
#include "platform/FileSystem.h"
#include "platform/SteadyClock.h"
#include "session/SessionTexts.h"
#include "session/TActFTP.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TNameCodec.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

// A listed name that names an entry of the listed directory and nothing else.
bool IsChildName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string ChildPath(const std::string& dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

std::string DefaultTempDir() {
  return "/tmp";
}

// How deep a tree deletion goes below the folder it began with.
constexpr int kMaxDeletionDepth = 256;
// The error a stopped tree deletion reports for its folder.
constexpr int kDeletionStopped = 550;
const char* const kDeletionLoop =
    "削除を中止しました。フォルダーが親フォルダーと同じ内容を表示しています (リンクのループ): ";
const char* const kDeletionLoopAbove =
    "削除を中止しました。フォルダーが上位のフォルダーと同じ内容を表示しています (リンクのループ): ";
const char* const kDeletionTooDeep =
    "削除を中止しました。フォルダーの階層が深すぎます (256 階層): ";

// A fingerprint of a listing: its entries' kinds, names, sizes, dates and attributes.
std::uint64_t ListingSignature(const TremoteFileList& listing) {
  std::uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](std::string_view text) {
    for (unsigned char c : text)
      h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;  // field separator
  };
  for (const TremoteFileData& e : listing) {
    mix(std::to_string(e.Kind));
    mix(e.Name());
    mix(e.Size());
    mix(e.Date());
    mix(e.Attr());
  }
  return h;
}

// The listing options without "L" (follow links): "-alL" becomes "-al", "-L" goes.
std::string WithoutFollowingLinks(const std::string& options) {
  std::string out;
  std::size_t pos = 0;
  while (pos < options.size()) {
    const std::size_t end = std::min(options.find(' ', pos), options.size());
    std::string word = options.substr(pos, end - pos);
    if (word.size() > 1 && word[0] == '-' && word[1] != '-')
      word.erase(std::remove(word.begin() + 1, word.end(), 'L'), word.end());
    if (!word.empty() && word != "-") out += (out.empty() ? "" : " ") + word;
    pos = end + 1;
  }
  return out;
}

// What follows NLST: the host's listing options. A deletion must see links as links: through
// a followed link it would enter, and empty, a folder outside the tree.
std::string NlstArgument(const TActRec& rec, const std::string& listOption) {
  return rec.Flags.IsDeletion() ? WithoutFollowingLinks(listOption) : listOption;
}

// A permanent refusal of NLST in the folder just entered: its options (pyftpdlib takes them
// for a path, Pure-FTPd refuses them now and then), or no names to give.
bool IsRefusal(int error) {
  return error >= 500 && error <= 599;
}

// The message-log line of a connection that turns to LIST; refusal is the reply code, or 0
// when the server answered with names alone.
std::string ListInsteadLine(const std::string& argument, int refusal) {
  const std::string command = DisplayText(argument.empty() ? "NLST" : "NLST " + argument);
  const std::string what = refusal != 0 ? " は拒否されました (" + std::to_string(refusal) + ")"
                                        : " は名前だけを返しました";
  return command + what + "。この接続では LIST で一覧を取ります";
}

}  // namespace

void TActFTP::ExecuteList(const TActRecPtr& rec) {
  bool skip = false;
  if (OnBeforeAction) OnBeforeAction(this, *rec, skip);
  if (PositionOf(rec) < 0) return;
  if (skip) {
    if (CachedListing != &Listing) {
      FreeRemoteEntries(Listing);
      if (CachedListing) CopyRemoteEntries(*CachedListing, Listing);
    }
    ListingDir = rec->RemoteDir;
    return ListingDone(rec, 0, TListEnd::NotFetched);
  }
  if (NormalizeRemotePath(ListingDir) == NormalizeRemotePath(rec->RemoteDir) &&
      !ListingDir.empty() && !rec->Has(TActWord::RefreshNodeData))
    return ListingDone(rec, 0, TListEnd::Unchanged);
  // The old entries go, so they must no longer pass for any directory's listing.
  FreeRemoteEntries(Listing);
  ListingDir.clear();
  if ((!engine_->Connected() && rec->Has(TActWord::Mirror)) || !Online) {
    rec->ActionText += sessiontext::kGaveUp;
    rec->Flags.Set(TActWord::GaveUp);
    ListingDir = rec->RemoteDir;
    return ListingDone(rec, 0, TListEnd::NotFetched);
  }
  // A listing always positions itself; its steps stay in its own job, so a failing CWD ends
  // this listing and nothing queued behind it for other jobs.
  TActParams params = TActParams::Of(*rec);
  params.Binary = false;
  params.Reservation = {};
  const TPlanContext ctx = PlanContext();
  TActList steps = PlanCwd(params, false, ctx);
  AppendActions(steps, PlanType(params, ctx));
  for (const TActRecPtr& step : steps)
    step->JobId = rec->JobId;
  rec->Kind = akListFetch;
  rec->Running = 0;
  Enqueue(steps, PositionOf(rec));
  RunNext();
}

void TActFTP::ExecuteListFetch(const TActRecPtr& rec) {
  if (ListingFile.empty())
    ListingFile = UniqueTempName((TempDir.empty() ? DefaultTempDir() : TempDir) + "/tmpflist", "");
  TFtpClient& e = *engine_;
  e.SetLocalFileName(ListingFile);
  e.SetPassive(Passive());
  e.SetBinary(false);
  ExpectedSize = kUnknownTransferSize;
  TransferStartTick = NowMs();
  TransferStartBytes = 0;
  Expect(TDoneHandler::Listing, rec);
  // A server that offers machine listings gives exact sizes, kinds and times to the second.
  listingByMlsd_ =
      settings_.LearnFeatures && settings_.UseMlsd && !mlsdRefused_ && e.Features().Has("MLST");
  if (listingByMlsd_) {
    e.SetHostFileName("");
    StartRequest(&TCustomFtpCli::StartPortMlsd);
  } else if (useList_) {
    e.SetHostFileName("");
    StartRequest(&TCustomFtpCli::StartPortList);
  } else {
    e.SetHostFileName(NlstArgument(*rec, settings_.ListOption));
    StartRequest(&TCustomFtpCli::StartPortNlst);
  }
}

void TActFTP::ListingDone(const TActRecPtr& rec, int error, TListEnd end) {
  TListingShape shape = TListingShape::Empty;
  const bool mlsd = listingByMlsd_ && end == TListEnd::Fetched;
  listingByMlsd_ = false;
  if (mlsd && error != 0 && IsRefusal(error)) {
    // Offered but refused (or not for this folder): LIST for the rest of the connection.
    mlsdRefused_ = true;
    FreeRemoteEntries(Listing);
    LogLine("MLSD は拒否されました (" + std::to_string(error) +
            ")。この接続では LIST で一覧を取ります");
    return ExecuteListFetch(rec);
  }
  if (end == TListEnd::Fetched && error == 0 && mlsd) {
    TMlsdResult result;
    ParseMlsdFile(ListingFile, Listing, result);
    if (result.Skipped > 0)
      LogLine("MLSD の " + std::to_string(result.Skipped) + " 行は名前がないため読み飛ばしました");
    shape = TListingShape::Long;
  } else if (end == TListEnd::Fetched && error == 0) {
    int err = 0;
    // An unreadable listing file reads as an empty listing.
    ParseListingFile(ListingFile, ListingClockNow(), Listing, err, &shape);
  }
  // Names alone lose sizes, dates, folders and links, and a refused NLST lists nothing; the
  // server would answer every NLST of this connection so, and LIST gives the long form on
  // every server that does. Fetched once more, with LIST from now on.
  const bool namesOnly = error == 0 && shape == TListingShape::NameOnly;
  if (end == TListEnd::Fetched && !mlsd && !useList_ && (namesOnly || IsRefusal(error))) {
    useList_ = true;
    FreeRemoteEntries(Listing);
    if (OnLogLine) {
      std::string line =
          ListInsteadLine(NlstArgument(*rec, settings_.ListOption), namesOnly ? 0 : error);
      OnLogLine(this, line);
    }
    return ExecuteListFetch(rec);
  }
  if (DropJobOf(rec, error)) return FinishRecord(rec);
  SetRemoteDir(rec->RemoteDir);
  done_.RemoteDate = rec->RemoteDate;
  if (end == TListEnd::Fetched) ListingDir = done_.RemoteDir;
  if (rec->Has(TActWord::DeleDir) && !QueueTreeDeletion(rec)) return FinishRecord(rec);
  if (rec->Has(TActWord::ReOpen)) QueueSubdirectoryListings(*rec);
  SetRemoteDir(rec->RemoteDir);
  done_.ActionText = rec->ActionText;
  done_.RemoteDate = rec->RemoteDate;
  done_.RemoteName = rec->RemoteName;
  done_.LocalName = rec->LocalName;
  done_.LocalDir = rec->LocalDir;
  ReportIds(*rec);
  CachedListing = &Listing;
  if (OnListDone) OnListDone(this, 0, end == TListEnd::NotFetched);
  FinishRecord(rec);
}

// Files first, then each subdirectory (whose own listing recurses), then a listing of the
// parent and the RMD: all right behind the head, so the tree goes depth first. A server whose
// listings follow a link back up (or that shows the same folder at every level) would keep
// the deletion going forever: a folder that lists exactly like its parent or another folder
// above it, or one too deep, stops the whole deletion with a message.
bool TActFTP::QueueTreeDeletion(const TActRecPtr& head) {
  const TActRec& rec = *head;
  const std::string dir = NormalizeRemotePath(rec.RemoteDir);
  const std::uint64_t signature = ListingSignature(Listing);
  const bool hasFolder = std::any_of(Listing.begin(), Listing.end(), [](const auto& e) {
    return e.Kind == rkDirectory && IsChildName(e.Name());
  });
  const std::int32_t deletion = rec.TreeDeletion != 0 ? rec.TreeDeletion : rec.JobId;
  const std::vector<std::uint64_t>& above = rec.AboveListings;
  const char* stop = nullptr;
  if (hasFolder && !above.empty() && signature == above.back())
    stop = kDeletionLoop;
  else if (hasFolder && std::find(above.begin(), above.end(), signature) != above.end())
    stop = kDeletionLoopAbove;  // a link back up more than one level
  else if (rec.TreeDepth >= kMaxDeletionDepth && hasFolder)
    stop = kDeletionTooDeep;
  if (stop) {
    const TNameCodec names(NameCodeOfIndex(nameCode_));
    if (OnLogLine) {
      std::string line = stop + names.ToDisplay(dir);
      OnLogLine(this, line);
    }
    DropJobOf(head, kDeletionStopped);
    // The folders above queued jobs of their own: other subfolders, and the listings and RMDs
    // that end each level.
    const int at = PositionOf(head);
    if (at >= 0 && deletion != 0)
      Queue.erase(
          std::remove_if(Queue.begin() + at + 1, Queue.end(),
                         [deletion](const TActRecPtr& r) { return r->TreeDeletion == deletion; }),
          Queue.end());
    done_.RemoteDir = RemoteDirPart(dir);
    done_.RemoteName = RemoteNamePart(dir);
    ReportIds(rec);
    if (OnDeleteDone) OnDeleteDone(this, kDeletionStopped);
    return false;
  }
  // The steps serve the request of the folder's listing; the reservation stays with that
  // listing, which the owner sees finish.
  const TPlanContext ctx = PlanContext();
  TActList built;
  for (const TremoteFileData& entry : Listing) {
    // Links are removed as links; following one could delete what it points to.
    if (entry.Kind == rkDirectory || !IsChildName(entry.Name())) continue;
    TActParams file;
    file.RemoteDir = dir;
    file.RemoteName = std::string(entry.Name());
    file.ActionText = "DeleFile";
    file.Request = rec.Request;
    AppendActions(built, PlanDelete(file, ctx));
  }
  for (const TremoteFileData& entry : Listing) {
    if (entry.Kind != rkDirectory || !IsChildName(entry.Name())) continue;
    TActParams folder;
    folder.RemoteDir = ChildPath(dir, entry.Name());
    folder.ActionText = "DeleDir";
    folder.Request = rec.Request;
    const TActList listing = PlanDelete(folder, ctx);
    listing.back()->TreeDepth = rec.TreeDepth + 1;
    listing.back()->AboveListings = above;
    listing.back()->AboveListings.push_back(signature);
    AppendActions(built, listing);
  }
  // The root itself cannot be removed.
  if (dir != "/") {
    TActParams parent;
    parent.RemoteDir = RemoteDirPart(dir);
    parent.ActionText = "DeleRmd";
    parent.Request = rec.Request;
    AppendActions(built, PlanList(parent, false, ctx));
    const TActRecPtr rmd = NewAction(akRmd, ctx);
    rmd->RemoteDir = parent.RemoteDir;
    rmd->RemoteName = RemoteNamePart(dir);
    rmd->ActionText = parent.ActionText;
    rmd->Request = rec.Request;
    built.push_back(rmd);
  }
  for (const TActRecPtr& queued : built)
    queued->TreeDeletion = deletion;
  InsertBehind(rec, built);
  return true;
}

void TActFTP::QueueSubdirectoryListings(const TActRec& rec) {
  const std::string dir = NormalizeRemotePath(rec.RemoteDir);
  const TPlanContext ctx = PlanContext();
  TActList built;
  for (const TremoteFileData& entry : Listing) {
    if (entry.Kind != rkDirectory || !IsChildName(entry.Name())) continue;
    TActParams folder;
    folder.RemoteDir = ChildPath(dir, entry.Name());
    folder.ActionText = "ReOpen NoNeedMove";
    folder.Request = rec.Request;
    AppendActions(built, PlanList(folder, true, ctx));
  }
  if (built.empty()) return;
  // New jobs: a session that has gone offline meanwhile logs in again first.
  Connect();
  Enqueue(built);
}

void TActFTP::InsertBehind(const TActRec& rec, const TActList& records) {
  std::size_t at = 0;
  while (at < Queue.size() && Queue[at].get() != &rec)
    ++at;
  Enqueue(records, at < Queue.size() ? static_cast<int>(at) + 1 : 0);
}

}  // namespace kaminex
