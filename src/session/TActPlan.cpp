/*
 * Turns the parameters of one file or directory into action records in run order. Add makes each
 * record, stamping it with the job current in ctx.Jobs and with the request and reservation ids,
 * so a planner that starts a job calls Jobs.Begin first. Composite planners join the lists of
 * PlanCwd, PlanType and PlanList with AppendActions. PlanGet, PlanPut and PlanDelete plan a
 * listing for a directory word, a transfer for a file word, and an empty list otherwise.
 */
#include "session/TActPlan.h"

#include "session/TActFlags.h"
#include "session/TSessionSettings.h"

namespace kaminex {
namespace {

// Returns the record itself, not the deque slot. The shared pointer keeps the record in place, so
// the reference stays valid while callers append more records.
TActRec& Add(TActList& out, TActKind kind, const TActParams& p, const TPlanContext& ctx) {
  TActRecPtr rec = NewAction(kind, ctx);
  rec->Request = p.Request;
  rec->Reservation = p.Reservation;
  out.push_back(rec);
  return *rec;
}

// A transfer record: every name, size and date of the parameters.
void AddTransfer(TActList& out, TActKind kind, const TActParams& p, const TPlanContext& ctx) {
  TActRec& rec = Add(out, kind, p, ctx);
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  rec.RemoteName = p.RemoteName;
  rec.LocalDir = p.LocalDir;
  rec.LocalName = p.LocalName;
  rec.RemoteSize = p.RemoteSize;
  rec.LocalSize = p.LocalSize;
  rec.RemoteDate = p.RemoteDate;
  rec.LocalDate = p.LocalDate;
  rec.Resume = p.Resume;
  rec.ProposedName = p.ProposedName;
  rec.Binary = p.Binary ? 1 : 0;
}

}  // namespace

TPlanContext TPlanContext::Of(TJobIds& jobs, const TSessionSettings& settings,
                              std::string currentDir) {
  return TPlanContext{jobs, settings.NotFullPath, std::move(currentDir)};
}

TActRecPtr NewAction(TActKind kind, const TPlanContext& ctx) {
  auto rec = std::make_shared<TActRec>();
  rec->JobId = ctx.Jobs.Current();
  rec->Kind = kind;
  return rec;
}

void AppendActions(TActList& records, const TActList& more) {
  records.insert(records.end(), more.begin(), more.end());
}

TActList PlanCwd(const TActParams& p, bool newJob, const TPlanContext& ctx) {
  if (newJob) ctx.Jobs.Begin();
  // Example: RemoteDir "" with CurrentDir "/pub" positions at "/pub"; with CurrentDir also "" the
  // record gets an empty directory.
  const std::string dir = p.RemoteDir.empty() ? ctx.CurrentDir : p.RemoteDir;
  TActList out;
  // With NotFullPath the record is a PWD check and TargetDir stays empty; otherwise it is a CWD
  // whose argument is the full directory.
  TActRec& rec = Add(out, ctx.NotFullPath ? akPwdCheck : akCwd, p, ctx);
  rec.RemoteDir = dir;
  if (!ctx.NotFullPath) rec.TargetDir = dir;
  rec.ActionText = p.ActionText;
  return out;
}

TActList PlanType(const TActParams& p, const TPlanContext& ctx) {
  TActList out;
  Add(out, p.Binary ? akTypeBinary : akTypeAscii, p, ctx);
  return out;
}

TActList PlanGet(const TActParams& p, const TPlanContext& ctx) {
  const TActFlags words = TActFlags::Parse(p.ActionText);
  // GetDir is tested first, so a string carrying both words plans only the listing.
  if (words.Has(TActWord::GetDir)) return PlanList(p, true, ctx);
  if (!words.Has(TActWord::GetFile)) return {};
  TActList out = PlanCwd(p, true, ctx);
  AppendActions(out, PlanType(p, ctx));
  AddTransfer(out, akGet, p, ctx);
  return out;
}

TActList PlanPut(const TActParams& p, const TPlanContext& ctx) {
  const TActFlags words = TActFlags::Parse(p.ActionText);
  if (words.Has(TActWord::PutDir)) return PlanList(p, true, ctx);
  if (!words.Has(TActWord::PutFile)) return {};
  // The listing starts the job and positions unless the string says NoNeedMove, so the type and
  // STOR records share its number.
  TActList out = PlanList(p, true, ctx);
  AppendActions(out, PlanType(p, ctx));
  AddTransfer(out, akPut, p, ctx);
  return out;
}

TActList PlanDelete(const TActParams& p, const TPlanContext& ctx) {
  const TActFlags words = TActFlags::Parse(p.ActionText);
  if (words.Has(TActWord::DeleDir)) return PlanList(p, true, ctx);
  if (!words.Has(TActWord::DeleFile)) return {};
  TActList out = PlanCwd(p, true, ctx);
  TActRec& rec = Add(out, akDele, p, ctx);
  rec.RemoteName = p.RemoteName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  rec.LocalName = p.LocalName;
  rec.RemoteSize = p.RemoteSize;
  return out;
}

TActList PlanMkd(const TActParams& p, const TPlanContext& ctx) {
  TActList out = PlanCwd(p, true, ctx);
  TActRec& rec = Add(out, akMkd, p, ctx);
  rec.RemoteName = p.RemoteName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  return out;
}

TActList PlanRename(const TActParams& p, const TPlanContext& ctx) {
  TActList out = PlanCwd(p, true, ctx);
  TActRec& rec = Add(out, akRename, p, ctx);
  rec.RemoteName = p.RemoteName;
  rec.LocalName = p.LocalName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  rec.ProposedName = p.ProposedName;
  return out;
}

TActList PlanQuote(const TActParams& p, bool withCwd, const TPlanContext& ctx) {
  // Without withCwd no job begins: the quote joins whatever job is current.
  TActList out = withCwd ? PlanCwd(p, true, ctx) : TActList();
  TActRec& rec = Add(out, akQuote, p, ctx);
  rec.LocalName = p.LocalName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  return out;
}

TActList PlanList(const TActParams& p, bool newJob, const TPlanContext& ctx) {
  if (newJob) ctx.Jobs.Begin();
  TActList out;
  // The job begins above and PlanCwd gets newJob false, so the positioning and the listing share
  // one number; with Jobs at 4 both get 5.
  if (!TActFlags::Parse(p.ActionText).Has(TActWord::NoNeedMove)) out = PlanCwd(p, false, ctx);
  TActRec& rec = Add(out, akList, p, ctx);
  rec.RemoteDir = p.RemoteDir;
  rec.ActionText = p.ActionText;
  rec.LocalDir = p.LocalDir;
  rec.LocalName = p.LocalName;
  rec.RemoteDate = p.RemoteDate;
  return out;
}

TActList PlanLocalDelete(const TActParams& p, const TPlanContext& ctx) {
  TActList out;
  // No job begins here: the deletion takes the current job number.
  Add(out, akLocalDelete, p, ctx).LocalDir = p.LocalDir;
  return out;
}

}  // namespace kaminex
