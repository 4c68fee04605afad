/*
 * Reads a local folder into the list and the folder tree in short slices on the event loop, and
 * keeps both up to date from the folder watcher. Show stops any reading, empties the list unless
 * the same folder is being read again, starts watching and opens a reader, then runs the first
 * slice at once. Each slice queues items in pending_ and names in found_ and foundFolders_, shows
 * the queue at paced intervals, and posts the next slice. FinishReading shows the rest, removes
 * vanished entries on a re-read and sets the tree's children. A generation number and the weak
 * alive_ pointer make any slice posted before a newer Show, or before destruction, do nothing.
 */
#include "localfs/TLocalPaneController.h"

#include <unistd.h>

#include <algorithm>

#include "localfs/LocalFolderPath.h"
#include "platform/FileSystem.h"
#include "platform/SteadyClock.h"
#include "platform/TLocalDirReader.h"

namespace kaminex {
namespace {

// Entries read between two looks at the clock.
constexpr std::size_t kReadStep = 256;

// getcwd fails with ERANGE while the buffer is too short, so the buffer doubles (4096, 8192, …)
// until the path fits; any other failure gives "/".
std::string WorkingDirectory() {
  std::string buffer(4096, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  // getcwd writes a NUL-terminated path into the larger buffer, so the string is cut at that NUL.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

}  // namespace

TLocalPaneController::TLocalPaneController(EventLoop& loop) : loop_(loop), watcher_(loop) {
  watcher_.OnChanges = [this](const TFolderWatcher::TChanges& changes) { OnChanges(changes); };
}

// Posted slices hold only a weak pointer to alive_, so they do nothing once this object and alive_
// are gone.
TLocalPaneController::~TLocalPaneController() {
  *alive_ = false;
  StopReading();
}

void TLocalPaneController::OpenFolder(const std::string& path) {
  std::string folder = CleanLocalPath(path, WorkingDirectory());
  if (folder.empty() || !DirectoryExists(folder)) {
    folder = CleanLocalPath(defaultFolder_, "/");
    if (folder.empty() || !DirectoryExists(folder)) folder.assign(1, '/');  // as the root's name
  }
  // Opening the shown folder again does not reread it; Refresh does that.
  if (current_ && TLocalFolderTree::PathOf(*current_) == folder) return;
  Show(tree_.Reach(folder), false);
}

void TLocalPaneController::ShowNode(TLocalFolderNode& node) {
  if (&node != current_) Show(node, false);
}

void TLocalPaneController::MoveUp() {
  if (CanMoveUp()) Show(*current_->Parent, false);
}

void TLocalPaneController::Refresh() {
  if (current_) Show(*current_, true);
}

void TLocalPaneController::Expand(TLocalFolderNode& node) {
  // The shown folder's subfolders come with the reading of the list.
  if (&node == current_ && Loading()) return;
  tree_.Load(node, current_);
}

std::string TLocalPaneController::CurrentFolder() const {
  if (!current_) return {};
  std::string path = TLocalFolderTree::PathOf(*current_);
  // Checked on every call, so a folder deleted since it was shown reads as "".
  return DirectoryExists(path) ? path : std::string();
}

void TLocalPaneController::Show(TLocalFolderNode& node, bool again) {
  StopReading();
  current_ = &node;
  const std::string path = TLocalFolderTree::PathOf(node);
  // again_ is only true when the list already holds this folder: Refresh of /home keeps the rows
  // and later prunes them, while showing /tmp afterwards empties the list first.
  again_ = again && list_.Folder() == path;
  if (!again_) list_.Reset(path);
  // Watched before it is read, so that no change falls between the two.
  watcher_.Watch(path);
  reader_ = std::make_unique<TLocalDirReader>(path);
  shownOnce_ = false;
  shownAtMs_ = NowMs();
  foldersAdded_ = 0;
  // The captured number lets the first slice be skipped if OnFolderShown starts another Show,
  // which raises generation_ again.
  const std::uint64_t generation = ++generation_;
  const std::weak_ptr<bool> alive = alive_;
  if (OnFolderShown) OnFolderShown(node);
  // The first slice runs at once, so that the first screen of entries is there when the
  // caller paints (unless the callback has gone elsewhere or destroyed this).
  if (alive.lock() && generation == generation_) ReadSlice(generation);
}

void TLocalPaneController::ReadSlice(std::uint64_t generation) {
  if (generation != generation_ || !reader_) return;
  const std::int64_t start = NowMs();
  std::vector<TLocalDirEntry> entries;
  std::size_t read = 0;
  do {
    entries.clear();
    // Each step asks for at most 256 entries and never more than what is left of SliceEntries for
    // this slice, so the clock is read once per 256 entries.
    read += reader_->ReadSome(std::min(kReadStep, pacing_.SliceEntries - read), entries);
    for (TLocalDirEntry& entry : entries) {
      found_.push_back(entry.name);
      if (entry.isDirectory) foundFolders_.push_back(entry.name);
      pending_.push_back(list_.MakeItem(std::move(entry)));
    }
  } while (!reader_->AtEnd() && read < pacing_.SliceEntries && NowMs() - start < pacing_.SliceMs);
  if (reader_->AtEnd()) {
    FinishReading();
    return;
  }
  // The first slice after Show always shows what it read; later slices show at most once every
  // ShowEveryMs (100 ms by default, about every twelfth 8 ms slice).
  if (!shownOnce_ || NowMs() - shownAtMs_ >= pacing_.ShowEveryMs) ShowPending();
  const std::weak_ptr<bool> alive = alive_;
  // Posting rather than looping lets other events run between slices.
  loop_.Post([this, alive, generation] {
    if (alive.lock()) ReadSlice(generation);
  });
}

void TLocalPaneController::ShowPending() {
  shownOnce_ = true;
  shownAtMs_ = NowMs();
  // Folders go into the tree only when the node's children are loaded; foldersAdded_ marks how
  // many were added, so each folder is added once.
  if (current_ && current_->Loaded)
    for (; foldersAdded_ < foundFolders_.size(); ++foldersAdded_)
      tree_.AddChild(*current_, foundFolders_[foldersAdded_]);
  if (!pending_.empty()) list_.Merge(std::move(pending_));
  // Clears the moved-from vector so the next slice starts from a known empty state.
  pending_.clear();
}

void TLocalPaneController::FinishReading() {
  // The error is taken before the reader is destroyed below.
  const int error = reader_->Error();
  ShowPending();
  // found_ now holds every name of the whole reading, including names that changes reported during
  // it, so only truly vanished entries go.
  if (again_) list_.KeepOnly(found_);
  if (current_) tree_.SetChildren(*current_, std::move(foundFolders_), current_);
  reader_.reset();
  found_.clear();
  foundFolders_.clear();
  again_ = false;
  // Called last, since the callback may start another Show.
  if (OnLoaded) OnLoaded(error);
}

void TLocalPaneController::StopReading() {
  // Raising the generation makes every slice already posted for this reading return at once.
  ++generation_;
  reader_.reset();
  pending_.clear();
  found_.clear();
  foundFolders_.clear();
  watcher_.Stop();
}

void TLocalPaneController::OnChanges(const TFolderWatcher::TChanges& changes) {
  if (!current_) return;
  if (changes.FolderGone) {
    OnFolderGone();
    return;
  }
  // An overflow means the changed names were lost, so the whole folder is read again.
  if (changes.Overflow) {
    Refresh();
    return;
  }
  std::vector<TLocalDirEntry> found;
  std::vector<std::string> gone;
  DescribeLocalEntries(list_.Folder(), {changes.Names.begin(), changes.Names.end()}, found, gone);
  // Pending items and found folders for these names are older than what was just described.
  if (Loading()) ForgetRead(changes.Names);
  for (const std::string& name : gone)
    tree_.RemoveChild(*current_, name, current_);
  std::vector<TLocalItem> present;
  present.reserve(found.size());
  for (TLocalDirEntry& entry : found) {
    // A name that is now a file drops any tree child of that name, so a folder replaced by a file
    // leaves the tree.
    if (entry.isDirectory && current_->Loaded)
      tree_.AddChild(*current_, entry.name);
    else if (!entry.isDirectory)
      tree_.RemoveChild(*current_, entry.name, current_);
    if (Loading()) {
      // Recorded so that a re-read's KeepOnly keeps these names and the tree gets these folders.
      found_.push_back(entry.name);
      if (entry.isDirectory) foundFolders_.push_back(entry.name);
    }
    present.push_back(list_.MakeItem(std::move(entry)));
  }
  list_.Remove(gone);
  list_.Merge(std::move(present));
}

// Compacts foundFolders_ in place: for {a,b,c} with foldersAdded_ 2 and names {a}, the result is
// {b,c} with foldersAdded_ 1, so the mark still points at the first folder not yet added.
void TLocalPaneController::ForgetRead(const std::set<std::string>& names) {
  // What the reading holds of these names is older than what the change tells.
  std::erase_if(pending_, [&names](const TLocalItem& item) { return names.count(item.Name) > 0; });
  const std::size_t added = foldersAdded_;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < foundFolders_.size(); ++i) {
    if (names.count(foundFolders_[i])) {
      if (i < added) --foldersAdded_;
      continue;
    }
    foundFolders_[kept++] = std::move(foundFolders_[i]);
  }
  foundFolders_.resize(kept);
}

void TLocalPaneController::OnFolderGone() {
  // As a file manager does: the nearest folder above that is still there.
  TLocalFolderNode* node = current_->Parent;
  // Walks up past missing folders but never tests the root itself, so the walk ends at the root at
  // the latest.
  while (node && node->Parent && !DirectoryExists(TLocalFolderTree::PathOf(*node)))
    node = node->Parent;
  if (!node) {
    // The root itself is the shown folder: read it again.
    Refresh();
    return;
  }
  // The nearest existing folder is loaded into the tree before it is shown.
  StopReading();
  current_ = node;
  tree_.Load(*node, node);
  Show(*node, false);
}

}  // namespace kaminex
