#include "ui/QtEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>

#include "platform/ScopeExit.h"

namespace kaminex::ui {
namespace {

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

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
    loop_.OnWake();
    return true;
  }
  void timerEvent(QTimerEvent* e) override { loop_.OnQtTimer(e->timerId()); }

 private:
  QtEventLoop& loop_;
};

QtEventLoop::QtEventLoop() : object_(std::make_unique<QtLoopObject>(*this)) {
  QtLoopObject* object = object_.get();
  OpenPosts([object] { object->PostWake(); });
}

QtEventLoop::~QtEventLoop() {
  // Close first: from then on no thread posts to object_, whose destruction drops the
  // wake events still queued, kills the timers and deletes the notifiers.
  ClosePosts();
  object_.reset();
}

void QtEventLoop::OnWake() {
  // Left for the next round when Quit stops the delivery; this wake event is used up.
  if (DeliverPosted([this] { return QuitPending(); }) && PostsQueued()) object_->PostWake();
}

bool QtEventLoop::QuitPending() const {
  if (runs_.empty()) return false;
  const RunFrame& run = *runs_.back();
  // Only the Run's own deliveries stop; a nested wait inside a callback goes on working.
  return run.quit && CallbackDepth() == run.callbackDepth && pumpDepth_ == run.pumpDepth;
}

void QtEventLoop::ArmTimer(TimerId id, int intervalMs) {
  if (auto it = qtTimerOf_.find(id); it != qtTimerOf_.end()) {
    object_->killTimer(it->second);
    timerOfQtId_.erase(it->second);
    qtTimerOf_.erase(it);
  }
  // Qt fires a 0 ms timer whenever the loop is idle; ours never fires then.
  if (intervalMs <= 0) return;
  if (const int qtId = object_->startTimer(intervalMs, Qt::PreciseTimer)) {
    qtTimerOf_[id] = qtId;
    timerOfQtId_[qtId] = id;
  }
}

void QtEventLoop::OnQtTimer(int qtTimerId) {
  auto q = timerOfQtId_.find(qtTimerId);
  if (q != timerOfQtId_.end()) FireTimer(q->second);  // otherwise a ProcessPending guard
}

void QtEventLoop::SetInterest(WatchId id, int fd, bool read, bool write) {
  Notifiers& n = notifiers_[id];
  const auto create = [&](QSocketNotifier::Type type, bool readSide) {
    auto* notifier = new QSocketNotifier(fd, type, object_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, object_.get(),
                     [this, id, readSide] { FireWatch(id, readSide, !readSide); });
    return notifier;
  };
  if (read && !n.read) n.read = create(QSocketNotifier::Read, true);
  if (write && !n.write) n.write = create(QSocketNotifier::Write, false);
  if (n.read) n.read->setEnabled(read);
  if (n.write) n.write->setEnabled(write);
}

void QtEventLoop::ForgetWatch(WatchId id) {
  auto it = notifiers_.find(id);
  if (it == notifiers_.end()) return;
  // deleteLater: the notifier may be the one whose signal is being delivered right now.
  for (QSocketNotifier* n : {it->second.read, it->second.write}) {
    if (!n) continue;
    n->setEnabled(false);
    n->disconnect();
    n->deleteLater();
  }
  notifiers_.erase(it);
}

void QtEventLoop::ProcessPending(int maxWaitMs) {
  ++pumpDepth_;
  const ScopeExit leave([this] { --pumpDepth_; });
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
  RunFrame frame{&loop, false, CallbackDepth(), pumpDepth_};
  runs_.push_back(&frame);
  const ScopeExit pop([this] { runs_.pop_back(); });
  loop.exec();
}

void QtEventLoop::Quit() {
  if (runs_.empty()) return;
  runs_.back()->quit = true;
  runs_.back()->loop->exit();
}

}  // namespace kaminex::ui
