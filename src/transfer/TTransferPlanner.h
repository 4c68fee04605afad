#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TLogs.h"
#include "config/TMainLayoutRec.h"
#include "textconv/TCodeConv.h"
#include "transfer/TBookQueue.h"
#include "transfer/TSessionHub.h"
#include "transfer/TransferPlanning.h"

namespace kaminex {

// What the planner reads and writes beside its own state.
struct TTransferPlannerContext {
  const TAppOptionsRec& Options;
  const TAppFlagsRec& Flags;     // the remote filter
  const TMainLayoutRec& Layout;  // the transfer-mode, download-conversion and name-case buttons
  TLogs& Logs;
  TSessionHub& Sessions;
  TBookQueue& Queue;
  // The program's converter (renewed after each login): settings and answers for the
  // conversion after a download.
  std::function<TCodeConv&()> Converter;
};

// What the holder does for it; each may be empty (kaminex-cli opens nothing).
struct TTransferPlannerServices {
  // The file opened with the program the desktop associates with it.
  std::function<void(const std::string& path)> OpenFile;
  // program started with the file as its argument, in the file's folder.
  std::function<void(const std::string& program, const std::string& path)> StartProgram;
};

// Where planned reservations go and who runs them.
struct TPlacement {
  int Position = -1;  // -1 appends; n inserts at n, n + 1, ...
  bool Start = false;
  TSessionRole Connection = TSessionRole::Main;
  std::int32_t Id = 0;  // 0: a new id
};

// A peer of the queue: turns selections into reservations, continues directory downloads and
// uploads one directory at a time as their listings arrive, and finishes downloads (conversion
// to the local text code, time stamps, opening). The window and kaminex-cli plan through it.
class TTransferPlanner {
 public:
  explicit TTransferPlanner(const TTransferPlannerContext& context,
                            TTransferPlannerServices services = {});
  ~TTransferPlanner();
  TTransferPlanner(const TTransferPlanner&) = delete;
  TTransferPlanner& operator=(const TTransferPlanner&) = delete;

  void SetServices(TTransferPlannerServices services) { services_ = std::move(services); }

  // The upload buttons: set from the host's file code at every connect, and by the user.
  TUpToolbar UpToolbar() const { return upToolbar_; }
  void SetUpToolbar(TUpToolbar up) { upToolbar_ = up; }
  void SetUpToolbarFromFileCode(int fileCode);

  // Each returns the number of reservations counted for "予約追加".
  int Download(const TDownloadRequest& request, const TPlacement& placement);
  int DirectoryDownload(const std::string& remoteDir, const std::string& localDir, bool mainOnly,
                        bool queueOnly);
  int Upload(const TUploadRequest& request, const TPlacement& placement);

  TTransferRules Rules() const;
  TPlanSide SideOf(TSessionRole role);

 private:
  void Handle(const TSessionEvent& event);
  TPlacement FinishDirectoryJob(const TSessionEvent& event, std::int32_t id);
  void ContinueDownload(const TSessionEvent& event);
  void ContinueUpload(const TSessionEvent& event);
  void AfterDownload(const TSessionEvent& event);
  void ConvertDownloaded(const std::string& path, bool eucHost);
  int Apply(TPlannedTransfers planned, const TPlacement& placement);
  std::int32_t IdFor(const TPlacement& placement) {
    return placement.Id ? placement.Id : c_.Queue.NextId();
  }

  TTransferPlannerContext c_;
  TTransferPlannerServices services_;
  TUpToolbar upToolbar_ = TUpToolbar::NoConversion;
  TSubscription sessionEvents_;
};

}  // namespace kaminex
