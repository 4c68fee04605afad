#pragma once

#include <functional>
#include <string>

#include "session/TActRec.h"

namespace kaminex {

class TActFTP;

struct TTransferDecision {
  bool Go = true;
  std::string Line;  // the decision line for the message log; "" writes none
};

// The check that runs at the type step in front of every download and upload. It may fill
// the transfer record's Resume, LocalName, RemoteName, size and date texts; for an upload it
// may point the record at a converted copy (UserFilePath keeping the user's file) and must
// add the keep word to the action string when the file sent is the user's own. When it says
// no, it has already marked the reservation; the session then discards its remaining actions.
// The check may ask the user (the overwrite dialog): it returns at once and calls decide
// later; the session waits in its record and takes the decision through the event loop, so no
// dialog ever runs a loop of its own inside the session.
class TTransferCheck {
 public:
  using TDecide = std::function<void(const TTransferDecision& decision)>;
  virtual ~TTransferCheck() = default;
  virtual void Check(TActFTP& session, TActRec& transfer, TDecide decide) = 0;
};

// The check used until the owner supplies one: every transfer goes ahead as planned, the file
// sent by an upload is the user's own, and an upload resumes behind the size the session's
// listing shows for the target.
class TAlwaysTransfer : public TTransferCheck {
 public:
  void Check(TActFTP& session, TActRec& transfer, TDecide decide) override;
};

}  // namespace kaminex
