#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace kaminex {

struct TDeletionResult {
  int Deleted = 0;
  std::vector<std::string> Messages;  // one a failure, for the message log
  bool Refresh = false;               // the deletion was asked with the refresh
};

// The local pane's deletion: the paths are remembered and deleted after the command that asked
// for it has returned (a posted call on the loop), into the desktop's trash or for good. A new
// request replaces one that has not run yet.
class TLocalDeleter {
 public:
  // trashDir "" is the home trash of the moment the deletion runs.
  explicit TLocalDeleter(EventLoop& loop, std::string trashDir = "");
  ~TLocalDeleter();
  TLocalDeleter(const TLocalDeleter&) = delete;
  TLocalDeleter& operator=(const TLocalDeleter&) = delete;

  void Request(std::vector<std::string> paths, bool forGood, bool refresh);
  bool Pending() const { return pending_ != nullptr; }

  // On the loop, after the deletion.
  std::function<void(const TDeletionResult& result)> OnDone;

  // The deletion itself, at once.
  static TDeletionResult Delete(const std::vector<std::string>& paths, bool forGood,
                                const std::string& trashDir);

 private:
  struct TPending {
    std::vector<std::string> Paths;
    bool ForGood = false;
    bool Refresh = false;
  };
  void Run();

  EventLoop& loop_;
  std::string trashDir_;
  std::unique_ptr<TPending> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kaminex
