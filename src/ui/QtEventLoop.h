#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/EventLoopBase.h"

class QEventLoop;
class QSocketNotifier;

namespace kaminex::ui {

class QtLoopObject;

// EventLoop inside Qt's loop, so the core keeps running while Qt runs the windows and
// modal dialogs: Qt timers for timers, socket notifiers for descriptors, and one posted Qt
// event per closure posted. Needs a QCoreApplication and lives on its thread. After Quit,
// posted closures wait as documented, but a timer or descriptor that Qt has already found
// ready in the same iteration may still be delivered before Run returns.
class QtEventLoop : public EventLoopBase {
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  void ProcessPending(int maxWaitMs) override;
  void Run() override;
  void Quit() override;

 private:
  friend class QtLoopObject;

  struct Notifiers {
    QSocketNotifier* read = nullptr;  // children of object_
    QSocketNotifier* write = nullptr;
  };
  struct RunFrame {
    QEventLoop* loop = nullptr;
    bool quit = false;
    int callbackDepth = 0;  // the depths at which the Run's own deliveries happen
    int pumpDepth = 0;
  };

  void ArmTimer(TimerId id, int intervalMs) override;
  void SetInterest(WatchId id, int fd, bool read, bool write) override;
  void ForgetWatch(WatchId id) override;

  void OnWake();
  void OnQtTimer(int qtTimerId);
  bool QuitPending() const;

  std::unique_ptr<QtLoopObject> object_;
  std::map<TimerId, int> qtTimerOf_;  // running Qt timers only
  std::map<int, TimerId> timerOfQtId_;
  std::map<WatchId, Notifiers> notifiers_;
  std::vector<RunFrame*> runs_;  // innermost last
  int pumpDepth_ = 0;            // ProcessPending calls on the stack
};

}  // namespace kaminex::ui
