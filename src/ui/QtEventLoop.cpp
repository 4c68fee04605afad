#include "ui/QtEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <utility>

#include "platform/HostLookupTable.h"
#include "platform/PostQueue.h"

namespace kaminex::ui {
namespace {

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace

// Receives the wake events and the Qt timers of one QtEventLoop; parent of its notifiers.
class QtLoopObject : public QObject {
 public:
  explicit QtLoopObject(QtEventLoop& loop) : loop_(loop) {}

  // Thread-safe, as QCoreApplication::postEvent is.
  void PostWake() { QCoreApplication::postEvent(this, new QEvent(WakeEventType())); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != WakeEventType()) return QObject::event(e);
    loop_.DeliverPosted();
    return true;
  }
  void timerEvent(QTimerEvent* e) override { loop_.OnQtTimer(e->timerId()); }

 private:
  QtEventLoop& loop_;
};

QtEventLoop::QtEventLoop() : object_(std::make_unique<QtLoopObject>(*this)) {
  QtLoopObject* object = object_.get();
  posted_ = std::make_shared<PostQueue>([object] { object->PostWake(); });
  lookups_ = std::make_unique<HostLookupTable>(posted_);
}

QtEventLoop::~QtEventLoop() {
  // Close first: from then on no thread posts to object_, whose destruction drops the
  // wake events still queued, kills the timers and deletes the notifiers.
  posted_->Close();
  object_.reset();
}

void QtEventLoop::Post(Closure fn) {
  posted_->Push(std::move(fn));
}

void QtEventLoop::DeliverPosted() {
  const auto mark = posted_->Mark();
  Closure fn;
  for (;;) {
    if (QuitPending()) {
      // Left for the next round; this wake event is used up.
      if (!posted_->Empty()) object_->PostWake();
      return;
    }
    if (!posted_->PopBefore(mark, fn)) return;
    const Closure run = std::exchange(fn, nullptr);
    ++callbackDepth_;
    ScopeExit leave([this] { --callbackDepth_; });
    if (run) run();
  }
}

bool QtEventLoop::QuitPending() const {
  if (runs_.empty()) return false;
  const RunFrame& run = *runs_.back();
  // Only the Run's own deliveries stop; a nested wait inside a callback goes on working.
  return run.quit && callbackDepth_ == run.callbackDepth && pumpDepth_ == run.pumpDepth;
}

EventLoop::TimerId QtEventLoop::AddTimer(int intervalMs, Closure onTick) {
  const TimerId id = nextId_++;
  Timer& t = timers_[id];
  t.intervalMs = intervalMs;
  t.onTick = std::make_shared<Closure>(std::move(onTick));
  return id;
}

void QtEventLoop::SetTimerInterval(TimerId id, int intervalMs) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.intervalMs == intervalMs) return;
  it->second.intervalMs = intervalMs;
  ArmTimer(id, it->second);
}

void QtEventLoop::EnableTimer(TimerId id, bool enabled) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.enabled == enabled) return;
  it->second.enabled = enabled;
  ArmTimer(id, it->second);
}

bool QtEventLoop::TimerEnabled(TimerId id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.enabled;
}

void QtEventLoop::RemoveTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.enabled = false;
  ArmTimer(id, it->second);
  timers_.erase(it);
}

void QtEventLoop::ArmTimer(TimerId id, Timer& t) {
  if (t.qtTimerId) {
    object_->killTimer(t.qtTimerId);
    timerOfQtId_.erase(t.qtTimerId);
    t.qtTimerId = 0;
  }
  // Qt fires a 0 ms timer whenever the loop is idle; ours never fires then.
  if (!t.enabled || t.intervalMs <= 0) return;
  t.qtTimerId = object_->startTimer(t.intervalMs, Qt::PreciseTimer);
  if (t.qtTimerId) timerOfQtId_[t.qtTimerId] = id;
}

void QtEventLoop::OnQtTimer(int qtTimerId) {
  auto q = timerOfQtId_.find(qtTimerId);
  if (q == timerOfQtId_.end()) return;  // a ProcessPending guard
  const TimerId id = q->second;
  Timer& t = timers_.at(id);
  if (t.running) return;
  const std::shared_ptr<Closure> onTick = t.onTick;
  t.running = true;
  ++callbackDepth_;
  ScopeExit leave([this, id] {
    --callbackDepth_;
    if (auto it = timers_.find(id); it != timers_.end()) it->second.running = false;
  });
  if (*onTick) (*onTick)();
}

EventLoop::WatchId QtEventLoop::WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) {
  const WatchId id = nextId_++;
  Watch& w = watches_[id];
  w.fd = fd;
  w.wantRead = wantRead;
  w.wantWrite = wantWrite;
  w.cb = std::make_shared<FdCallback>(std::move(cb));
  ApplyInterest(id, w);
  return id;
}

void QtEventLoop::UpdateWatch(WatchId id, bool wantRead, bool wantWrite) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  it->second.wantRead = wantRead;
  it->second.wantWrite = wantWrite;
  ApplyInterest(id, it->second);
}

void QtEventLoop::RemoveWatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  // deleteLater: the notifier may be the one whose signal is being delivered right now.
  for (QSocketNotifier* n : {it->second.readNotifier, it->second.writeNotifier}) {
    if (!n) continue;
    n->setEnabled(false);
    n->disconnect();
    n->deleteLater();
  }
  watches_.erase(it);
}

void QtEventLoop::ApplyInterest(WatchId id, Watch& w) {
  // A running watch is switched off: its descriptor is still ready, and a nested wait
  // would otherwise spin on it.
  const bool read = w.wantRead && !w.running;
  const bool write = w.wantWrite && !w.running;
  const auto create = [&](QSocketNotifier::Type type, bool readSide) {
    auto* n = new QSocketNotifier(w.fd, type, object_.get());
    QObject::connect(n, &QSocketNotifier::activated, object_.get(),
                     [this, id, readSide] { OnNotifier(id, readSide); });
    return n;
  };
  if (read && !w.readNotifier) w.readNotifier = create(QSocketNotifier::Read, true);
  if (write && !w.writeNotifier) w.writeNotifier = create(QSocketNotifier::Write, false);
  if (w.readNotifier) w.readNotifier->setEnabled(read);
  if (w.writeNotifier) w.writeNotifier->setEnabled(write);
}

void QtEventLoop::OnNotifier(WatchId id, bool readSide) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  Watch& w = it->second;
  if (w.running || !(readSide ? w.wantRead : w.wantWrite)) return;
  const std::shared_ptr<FdCallback> cb = w.cb;
  const int fd = w.fd;
  w.running = true;
  ApplyInterest(id, w);
  ++callbackDepth_;
  ScopeExit leave([this, id] {
    --callbackDepth_;
    if (auto again = watches_.find(id); again != watches_.end()) {
      again->second.running = false;
      ApplyInterest(id, again->second);
    }
  });
  if (*cb) (*cb)(fd, readSide, !readSide);
}

EventLoop::LookupId QtEventLoop::LookupHost(const std::string& host, LookupCallback cb) {
  const LookupId id = nextId_++;
  lookups_->Start(id, host, std::move(cb));
  return id;
}

void QtEventLoop::CancelLookup(LookupId id) {
  lookups_->Cancel(id);
}

void QtEventLoop::ProcessPending(int maxWaitMs) {
  ++pumpDepth_;
  ScopeExit leave([this] { --pumpDepth_; });
  if (maxWaitMs <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // The guard timer is an event too, so the wait ends by maxWaitMs at the latest.
  const int guard = object_->startTimer(maxWaitMs, Qt::PreciseTimer);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (guard) object_->killTimer(guard);
}

void QtEventLoop::Run() {
  QEventLoop loop;
  RunFrame frame{&loop, false, callbackDepth_, pumpDepth_};
  runs_.push_back(&frame);
  ScopeExit pop([this] { runs_.pop_back(); });
  loop.exec();
}

void QtEventLoop::Quit() {
  if (runs_.empty()) return;
  runs_.back()->quit = true;
  runs_.back()->loop->exit();
}

}  // namespace kaminex::ui
