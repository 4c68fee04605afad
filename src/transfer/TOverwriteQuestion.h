#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "transfer/OverwriteRules.h"

namespace kaminex {

// The answers of the overwrite question, by the numbers the dialog leaves.
enum class TOverwriteAnswer : std::uint8_t {
  Yes = 0,        // このファイル: overwrite
  No = 1,         // このファイル: skip
  Update = 2,     // このファイル: only when newer or different
  YesAll = 3,     // 以降すべて: overwrite
  NoAll = 4,      // 以降すべて: skip
  UpdateAll = 5,  // 以降すべて: only when newer or different
  Resume = 6,     // このファイル: continue the target
  Stop = 7,       // back into the queue, the queue stops
};

// What the question shows. Names and folders are texts for the screen (UTF-8; a server name
// in the host's code is shown converted); the remote date is already in local time.
struct TOverwriteQuestionData {
  TTransferDirection Direction = TTransferDirection::Download;
  std::string HostAddress;
  std::string RemoteDir, RemoteName;
  std::string LocalDir, LocalName;
  std::string RemoteSize, RemoteDate;  // "" when unknown
  std::string LocalSize, LocalDate;
  bool ResumeEnabled = false;  // both sizes known and the target smaller
  bool UpdateEnabled = false;  // both dates known
  // "変更" on the editable name (the local one of a download, the remote one of an upload):
  // the first free name after the one given.
  std::function<std::string(const std::string& name)> FreeName;
};

// The answer and the editable name as it stands when the question closes.
using TOverwriteReply = std::function<void(TOverwriteAnswer answer, const std::string& name)>;

// Whoever can ask the user: the window. It opens the question and returns at once; the reply
// comes later, exactly once, from the event loop.
class TOverwriteQuestion {
 public:
  virtual ~TOverwriteQuestion() = default;
  virtual void Ask(const TOverwriteQuestionData& question, TOverwriteReply reply) = 0;
  // After "停止": the reservation window comes to the front, where the file waits again.
  virtual void ShowQueue() = 0;
};

}  // namespace kaminex
