#pragma once

#include <string>

#include "session/TActParams.h"
#include "session/TActRec.h"
#include "session/TJobIds.h"

namespace kaminex {

struct TSessionSettings;

// What the planners read besides their parameters. Needs no session: an owner plans with the
// settings of the host the records are meant for.
struct TPlanContext {
  TJobIds& Jobs;  // a planner that starts a job takes its number here
  // Position by a checked PWD and single steps instead of one CWD with the full path.
  bool NotFullPath = false;
  // Where a plan whose parameters name no directory is positioned ("" = unknown).
  std::string CurrentDir;

  static TPlanContext Of(TJobIds& jobs, const TSessionSettings& settings,
                         std::string currentDir = {});
};

// Planners: the parameters of one file or directory turned into action records, in the order
// they run. Every record carries the parameters' request and reservation ids; a planner that
// starts a job (newJob, and every one that positions first) gives its records a new job
// number. Nothing is queued: the owner hands the records to a session (TActFTP::Enqueue) or
// keeps them in a reservation.

// One record of this kind in the current job, with nothing else filled in.
TActRecPtr NewAction(TActKind kind, const TPlanContext& ctx);
// CWD to the directory (a checked PWD with NotFullPath); carries the action string.
TActList PlanCwd(const TActParams& p, bool newJob, const TPlanContext& ctx);
// TYPE I when p.Binary, else TYPE A.
TActList PlanType(const TActParams& p, const TPlanContext& ctx);
// "GetFile": position, type, RETR. "GetDir": a listing the owner turns into a download.
TActList PlanGet(const TActParams& p, const TPlanContext& ctx);
// "PutFile": a fresh listing of the target (for the existence check), type, STOR.
// "PutDir": a listing of the remote directory.
TActList PlanPut(const TActParams& p, const TPlanContext& ctx);
// "DeleFile": position, DELE. "DeleDir": a listing that deletes the tree when it finishes.
TActList PlanDelete(const TActParams& p, const TPlanContext& ctx);
TActList PlanMkd(const TActParams& p, const TPlanContext& ctx);
// RNFR RemoteName, RNTO LocalName.
TActList PlanRename(const TActParams& p, const TPlanContext& ctx);
// LocalName sent as a raw command, positioned first when withCwd.
TActList PlanQuote(const TActParams& p, bool withCwd, const TPlanContext& ctx);
// A listing of RemoteDir, positioned first unless the action string says "NoNeedMove".
TActList PlanList(const TActParams& p, bool newJob, const TPlanContext& ctx);
// A local deletion of LocalDir, which the queue runner performs.
TActList PlanLocalDelete(const TActParams& p, const TPlanContext& ctx);

// Appends more behind records.
void AppendActions(TActList& records, const TActList& more);

}  // namespace kaminex
