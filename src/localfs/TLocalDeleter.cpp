/*
 * Deletes local paths after a delay. Request stores the latest paths and posts Run onto the event
 * loop. Run takes the pending request and hands it to the static Delete, and OnDone receives the
 * result. The shared alive_ flag is cleared by the destructor, so a posted call that outlives the
 * deleter does nothing.
 */
#include "localfs/TLocalDeleter.h"

#include <cerrno>

#include "platform/FreedesktopTrash.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {

TLocalDeleter::TLocalDeleter(EventLoop& loop, std::string trashDir)
    : loop_(loop), trashDir_(std::move(trashDir)) {}

TLocalDeleter::~TLocalDeleter() {
  *alive_ = false;
}

void TLocalDeleter::Request(std::vector<std::string> paths, bool forGood, bool refresh) {
  // Only a request made while none is pending posts a call. Later ones just replace pending_, so
  // one Run handles the newest request.
  const bool posted = pending_ != nullptr;
  pending_ = std::make_unique<TPending>(TPending{std::move(paths), forGood, refresh});
  if (posted) return;
  loop_.Post([this, alive = alive_] {
    if (*alive) Run();
  });
}

void TLocalDeleter::Run() {
  const std::unique_ptr<TPending> pending = std::move(pending_);
  if (!pending) return;
  TDeletionResult result =
      Delete(pending->Paths, pending->ForGood, trashDir_.empty() ? HomeTrashDir() : trashDir_);
  result.Refresh = pending->Refresh;
  if (OnDone) OnDone(result);
}

TDeletionResult TLocalDeleter::Delete(const std::vector<std::string>& paths, bool forGood,
                                      const std::string& trashDir) {
  TDeletionResult result;
  for (const std::string& path : paths) {
    // An empty path and the root are skipped without a message and are not counted.
    if (path.empty() || path == "/") continue;
    if (forGood) {
      const int error = RemoveTree(path);
      if (error == 0)
        ++result.Deleted;
      else
        result.Messages.push_back("削除できません： " + DisplayText(path) + " (" +
                                  std::to_string(error) + ")");
      continue;
    }
    const TTrashResult trashed = MoveToTrash(path, trashDir);
    if (trashed.Error == 0)
      ++result.Deleted;
    else if (trashed.Error == EXDEV)
      result.Messages.push_back(
          "ごみ箱とは別のファイルシステムにあるため、ごみ箱に移動できません： " +
          DisplayText(path));
    else
      result.Messages.push_back("ごみ箱に移動できません： " + DisplayText(path) + " (" +
                                std::to_string(trashed.Error) + ")");
  }
  return result;
}

}  // namespace kaminex
