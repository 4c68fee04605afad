#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"

class QEventLoop;
class QSocketNotifier;

namespace kaminex {
class HostLookupTable;
class PostQueue;
}  // namespace kaminex

namespace kaminex::ui {

class QtLoopObject;

// EventLoop inside Qt's loop, so the core keeps running while Qt runs the windows and
// modal dialogs: Qt timers for timers, socket notifiers for descriptors, and one posted Qt
// event per closure posted. Needs a QCoreApplication and lives on its thread. After Quit,
// posted closures wait as documented, but a timer or descriptor that Qt has already found
// ready in the same iteration may still be delivered before Run returns.
class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;
  QtEventLoop(const QtEventLoop&) = delete;
  QtEventLoop& operator=(const QtEventLoop&) = delete;

  void Post(Closure fn) override;

  TimerId AddTimer(int intervalMs, Closure onTick) override;
  void SetTimerInterval(TimerId id, int intervalMs) override;
  void EnableTimer(TimerId id, bool enabled) override;
  bool TimerEnabled(TimerId id) const override;
  void RemoveTimer(TimerId id) override;

  WatchId WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) override;
  void UpdateWatch(WatchId id, bool wantRead, bool wantWrite) override;
  void RemoveWatch(WatchId id) override;

  LookupId LookupHost(const std::string& host, LookupCallback cb) override;
  void CancelLookup(LookupId id) override;

  void ProcessPending(int maxWaitMs) override;
  void Run() override;
  void Quit() override;

 private:
  friend class QtLoopObject;

  struct Timer {
    int intervalMs = 0;
    bool enabled = false;
    bool running = false;
    int qtTimerId = 0;  // 0 while no Qt timer runs
    std::shared_ptr<Closure> onTick;
  };
  struct Watch {
    int fd = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool running = false;
    QSocketNotifier* readNotifier = nullptr;  // children of object_
    QSocketNotifier* writeNotifier = nullptr;
    std::shared_ptr<FdCallback> cb;
  };
  struct RunFrame {
    QEventLoop* loop = nullptr;
    bool quit = false;
    int callbackDepth = 0;  // the depths at which the Run's own deliveries happen
    int pumpDepth = 0;
  };

  void DeliverPosted();
  void OnQtTimer(int qtTimerId);
  void OnNotifier(WatchId id, bool readSide);
  void ArmTimer(TimerId id, Timer& t);
  void ApplyInterest(WatchId id, Watch& w);
  bool QuitPending() const;

  std::unique_ptr<QtLoopObject> object_;
  std::shared_ptr<PostQueue> posted_;
  std::map<TimerId, Timer> timers_;
  std::map<int, TimerId> timerOfQtId_;
  std::map<WatchId, Watch> watches_;
  std::unique_ptr<HostLookupTable> lookups_;
  std::vector<RunFrame*> runs_;  // innermost last
  int callbackDepth_ = 0;        // our callbacks on the stack
  int pumpDepth_ = 0;            // ProcessPending calls on the stack
  std::uint64_t nextId_ = 1;
};

}  // namespace kaminex::ui
