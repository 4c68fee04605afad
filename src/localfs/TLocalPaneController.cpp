#include "localfs/TLocalPaneController.h"

#include <unistd.h>

#include "localfs/LocalFolderPath.h"
#include "platform/FileSystem.h"
#include "platform/SteadyClock.h"
#include "platform/TLocalDirReader.h"

namespace kaminex {
namespace {

// Entries read between two looks at the clock.
constexpr std::size_t kReadStep = 256;

std::string WorkingDirectory() {
  std::string buffer(4096, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

}  // namespace

TLocalPaneController::TLocalPaneController(EventLoop& loop) : loop_(loop), watcher_(loop) {
  watcher_.OnChanges = [this](const TFolderWatcher::TChanges& changes) { OnChanges(changes); };
}

TLocalPaneController::~TLocalPaneController() {
  *alive_ = false;
  StopReading();
}

void TLocalPaneController::OpenFolder(const std::string& path) {
  std::string folder = CleanLocalPath(path, WorkingDirectory());
  if (folder.empty() || !DirectoryExists(folder)) {
    folder = CleanLocalPath(defaultFolder_, "/");
    if (folder.empty() || !DirectoryExists(folder)) folder = "/";
  }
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
  return DirectoryExists(path) ? path : std::string();
}

void TLocalPaneController::Show(TLocalFolderNode& node, bool again) {
  StopReading();
  current_ = &node;
  const std::string path = TLocalFolderTree::PathOf(node);
  again_ = again && list_.Folder() == path;
  if (!again_) list_.Reset(path);
  // Watched before it is read, so that no change falls between the two.
  watcher_.Watch(path);
  reader_ = std::make_unique<TLocalDirReader>(path);
  shownOnce_ = false;
  shownAtMs_ = NowMs();
  foldersAdded_ = 0;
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
  do {
    entries.clear();
    reader_->ReadSome(kReadStep, entries);
    for (TLocalDirEntry& entry : entries) {
      found_.push_back(entry.name);
      if (entry.isDirectory) foundFolders_.push_back(entry.name);
      pending_.push_back(list_.MakeItem(std::move(entry)));
    }
  } while (!reader_->AtEnd() && NowMs() - start < kSliceMs);
  if (reader_->AtEnd()) {
    FinishReading();
    return;
  }
  if (!shownOnce_ || NowMs() - shownAtMs_ >= kShowEveryMs) ShowPending();
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, generation] {
    if (alive.lock()) ReadSlice(generation);
  });
}

void TLocalPaneController::ShowPending() {
  shownOnce_ = true;
  shownAtMs_ = NowMs();
  if (current_ && current_->Loaded)
    for (; foldersAdded_ < foundFolders_.size(); ++foldersAdded_)
      tree_.AddChild(*current_, foundFolders_[foldersAdded_]);
  if (!pending_.empty()) list_.Merge(std::move(pending_));
  pending_.clear();
}

void TLocalPaneController::FinishReading() {
  const int error = reader_->Error();
  ShowPending();
  if (again_) list_.KeepOnly(found_);
  if (current_) tree_.SetChildren(*current_, std::move(foundFolders_), current_);
  reader_.reset();
  found_.clear();
  foundFolders_.clear();
  again_ = false;
  if (OnLoaded) OnLoaded(error);
}

void TLocalPaneController::StopReading() {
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
  if (changes.Overflow) {
    Refresh();
    return;
  }
  const std::string& folder = list_.Folder();
  std::vector<TLocalItem> present;
  std::vector<std::string> gone;
  for (const std::string& name : changes.Names) {
    TLocalDirEntry entry;
    const bool exists = DescribeLocalEntry(folder, name, entry);
    if (exists && entry.isDirectory) {
      if (current_->Loaded) tree_.AddChild(*current_, name);
    } else {
      tree_.RemoveChild(*current_, name, current_);
    }
    if (!exists) {
      gone.push_back(name);
      continue;
    }
    if (Loading()) {
      found_.push_back(name);
      if (entry.isDirectory) foundFolders_.push_back(name);
    }
    present.push_back(list_.MakeItem(std::move(entry)));
  }
  list_.Remove(gone);
  list_.Merge(std::move(present));
}

void TLocalPaneController::OnFolderGone() {
  // As a file manager does: the nearest folder above that is still there.
  TLocalFolderNode* node = current_->Parent;
  while (node && node->Parent && !DirectoryExists(TLocalFolderTree::PathOf(*node)))
    node = node->Parent;
  if (!node) {
    // The root itself is the shown folder: read it again.
    Refresh();
    return;
  }
  StopReading();
  current_ = node;
  tree_.Load(*node, node);
  Show(*node, false);
}

}  // namespace kaminex
