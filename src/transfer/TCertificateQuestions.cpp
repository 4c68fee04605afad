#include "transfer/TCertificateQuestions.h"

#include <utility>
#include <vector>

namespace kaminex {

void TCertificateQuestions::Ask(TQuestion q, TAnswerFn answer) {
  if (closed_) return answer(TAnswer::Cancel);
  items_.push_back({std::move(q), std::move(answer)});
  ShowNext();
}

void TCertificateQuestions::Tell(TQuestion q) {
  if (closed_) return;
  q.Changed = true;
  items_.push_back({std::move(q), nullptr});
  ShowNext();
}

void TCertificateQuestions::ShowNext() {
  if (showing_ || items_.empty()) return;
  showing_ = true;
  if (OnShow) OnShow(items_.front().Question);
}

// The replies run after the queue is in order again: one may well ask the next question.
void TCertificateQuestions::Answer(TAnswer answer) {
  if (!showing_ || items_.empty()) return;
  TItem done = std::move(items_.front());
  items_.pop_front();
  showing_ = false;
  std::vector<TAnswerFn> replies;
  if (done.Reply) replies.push_back(std::move(done.Reply));
  if (!done.Question.Changed) {
    // The same certificate of the same server waiting: the user has just decided about it.
    // Stored once is enough.
    const TAnswer same = answer == TAnswer::Always ? TAnswer::Once : answer;
    std::vector<TAnswerFn> followers;
    for (auto it = items_.begin(); it != items_.end();) {
      if (!it->Question.Changed && it->Question.HostPort == done.Question.HostPort &&
          it->Question.Peer.Fingerprint == done.Question.Peer.Fingerprint) {
        followers.push_back(std::move(it->Reply));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
    ShowNext();
    if (!replies.empty()) replies.front()(answer);
    for (TAnswerFn& reply : followers)
      reply(same);
    return;
  }
  ShowNext();
}

void TCertificateQuestions::CancelAll() {
  closed_ = true;
  std::deque<TItem> items = std::move(items_);
  items_.clear();
  showing_ = false;
  for (TItem& item : items)
    if (item.Reply) item.Reply(TAnswer::Cancel);
}

}  // namespace kaminex
