#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "config/TAppOptionsRec.h"
#include "config/TLogs.h"
#include "config/ThostData.h"
#include "transfer/MirrorComparison.h"
#include "transfer/TBookQueue.h"
#include "transfer/TSessionHub.h"
#include "transfer/TTransferPlanner.h"

namespace kaminex {

struct TMirrorContext {
  const TAppOptionsRec& Options;  // MirrorNotTrans, MirrorNotDel, UpdateLimit
  TLogs& Logs;
  TSessionHub& Sessions;
  TBookQueue& Queue;
  TTransferPlanner& Planner;
};

// How a mirror run ended its comparisons.
enum class TMirrorEnd : std::uint8_t {
  Compared,  // every directory compared; the reservations wait for review or run
  Aborted,   // 中断 during the comparisons: what was planned before waits for review
};

// Mirroring as a peer of the queue: a start lists the remote directory on the main session;
// each listing that comes back is compared with its local folder, plans transfers and
// deletions as reservations of one id, and lists its sub-directories in turn. When the last
// listing is compared, the reservations wait for review or run at once. The window and
// kaminex-cli run the same object.
class TMirror {
 public:
  explicit TMirror(const TMirrorContext& context);
  ~TMirror();
  TMirror(const TMirror&) = delete;
  TMirror& operator=(const TMirror&) = delete;

  // "カレントディレクトリのみ" and "予約確認": set from the host at each connect, and by the
  // user.
  bool CurrentOnly = false;
  bool Confirm = false;
  void SetFromHost(const ThostData& host);
  // Plans without touching the local disk (kaminex-cli's --dry-run): no folder is made.
  bool DryRun = false;
  // Transfers only, nothing deleted on either side (kaminex-cli's --no-delete).
  bool NoDelete = false;
  // Directories left out since the last start because their listing or folder could not be
  // read.
  int Problems() const { return problems_; }

  // Starts comparing remoteDir with localDir. false (with a message-log line) when refused: no
  // directory or folder, offline, the main session busy, or this direction comparing already.
  bool Start(TMirrorDirection direction, const std::string& remoteDir, const std::string& localDir);
  // The main session runs or holds actions: a start now is refused.
  bool MainHasWork() const;
  bool Comparing(TMirrorDirection direction) const { return Run(direction).Pending > 0; }
  // 中断: the comparisons still to come plan nothing.
  void Abort();

  // After the last comparison of a run (the go button and the queue's run are done already).
  std::function<void(TMirrorDirection, TMirrorEnd)> OnFinished;
  // The reservation window brought forward for review.
  std::function<void()> ShowQueue;

 private:
  struct TRun {
    int Pending = 0;
    std::int32_t Id = 0;
    int Next = 0;          // where the next directory's transfers go in "予約"
    bool Confirm = false;  // as the toggle stood at the start
    bool Aborted = false;
    bool AbortLogged = false;
  };
  TRun& Run(TMirrorDirection d) { return runs_[static_cast<std::size_t>(d)]; }
  const TRun& Run(TMirrorDirection d) const { return runs_[static_cast<std::size_t>(d)]; }

  void Handle(const TSessionEvent& event);
  void Compare(TMirrorDirection direction, const TSessionEvent& event);
  void ListNext(TMirrorDirection direction, const std::string& remoteDir,
                const std::string& localDir, bool currentOnly);
  void PlanTransfers(TMirrorDirection direction, const TMirrorPlan& plan,
                     const std::string& remoteDir, const std::string& localDir);
  void DirectoryDone(TMirrorDirection direction);
  std::string Marker(const TRun& run) const;

  TMirrorContext c_;
  std::array<TRun, 2> runs_{};
  int problems_ = 0;
  TSubscription sessionEvents_;
};

}  // namespace kaminex
