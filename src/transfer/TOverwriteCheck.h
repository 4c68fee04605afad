#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "session/TTransferCheck.h"
#include "transfer/OverwriteRules.h"
#include "transfer/TBookQueue.h"
#include "transfer/TOverwriteQuestion.h"

namespace kaminex {

// What the check reads and writes besides the session and the record.
struct TOverwriteContext {
  TBookQueue& Queue;
  const TAppFlagsRec& Flags;      // GetNotOverConf, PutNotOverConf
  const TAppOptionsRec& Options;  // UpdateLimit
  // The user's file converted into a new temporary copy in the code (kcSjis, kcEuc, kcJis);
  // its path, or "" when no copy could be made.
  std::function<std::string(const std::string& path, std::uint8_t code)> Convert;
  // A line for the message log in red (a conversion or a name that failed).
  std::function<void(const std::string& line)> LogError;
};

// The decision before every download and upload of a reservation: the target's size and date
// looked up afresh, an upload's text converted into a copy, the reservation's markers read,
// the user asked when the target exists and nothing has decided yet, the answer written back
// into the reservation (and the other waiting files of the same command), then the rules of
// OverwriteRules decide. One object serves every session; each question waits on its own.
class TOverwriteCheck : public TTransferCheck {
 public:
  explicit TOverwriteCheck(TOverwriteContext context);
  ~TOverwriteCheck() override;
  TOverwriteCheck(const TOverwriteCheck&) = delete;
  TOverwriteCheck& operator=(const TOverwriteCheck&) = delete;

  // Who asks the user; without one a question is answered "停止" (nothing is overwritten and
  // the file waits in the queue).
  void SetQuestion(TOverwriteQuestion* question) { question_ = question; }

  void Check(TActFTP& session, TActRec& transfer, TDecide decide) override;

  // Questions that wait for their answer.
  int OpenQuestions() const;

 private:
  struct TJob;
  using TJobPtr = std::shared_ptr<TJob>;

  bool Prepare(TJob& job);
  void RefreshTarget(TJob& job);
  void RefreshColumns(const TJob& job);
  bool ConvertUpload(TJob& job);
  void AddMarker(TJob& job, std::string_view marker, bool group);
  void Ask(const TJobPtr& job);
  TOverwriteQuestionData QuestionOf(const TJob& job) const;
  void Answered(const TJobPtr& job, TOverwriteAnswer answer, const std::string& name);
  bool TakeName(TJob& job, const std::string& name);
  void Finish(TJob& job);
  void Skip(TJob& job, bool putBack);

  TOverwriteContext c_;
  TOverwriteQuestion* question_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::weak_ptr<TJob>> asking_;
};

}  // namespace kaminex
