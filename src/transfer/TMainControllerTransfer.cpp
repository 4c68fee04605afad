/*
 * Turns the main window's transfer commands into requests for the planner. Each method copies the
 * selected remote entries or local paths into a TDownloadRequest or TUploadRequest and sets the
 * mode, conversion, suffix or program to run. It then hands the request to the planner with a
 * TPlacement whose Start says whether the queue runs at once. Each method returns what the planner
 * returns, or 0 when it refuses before building a request.
 */
#include "platform/FileSystem.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "transfer/TMainController.h"

namespace kaminex {
namespace {

// True as soon as one entry is a plain file; directories and links alone give false.
bool HasFiles(const TremoteFileList& entries) {
  for (const TremoteFileData& entry : entries)
    if (entry.Kind == rkFile) return true;
  return false;
}

}  // namespace

int TMainController::DownloadItems(const TRemoteItems& items, const std::string& localDir,
                                   bool queueOnly) {
  // With no entries the selected directory itself is the item: an empty Dir means nothing was
  // chosen, otherwise the whole directory is handed to the planner.
  if (items.Entries.empty()) {
    if (items.Dir.empty()) return 0;
    return Planner.DirectoryDownload(items.Dir, localDir, false, queueOnly);
  }
  TDownloadRequest request;
  request.Entries = items.Entries;
  request.RemoteDir = items.Dir;
  request.LocalDir = localDir;
  // queueOnly only places the reservations; they wait until the queue is started.
  return Planner.Download(request, TPlacement{.Start = !queueOnly});
}

int TMainController::UploadPaths(const std::vector<std::string>& paths,
                                 const std::string& remoteDir, bool queueOnly) {
  TUploadRequest request;
  request.LocalPaths = paths;
  request.RemoteDir = remoteDir;
  return Planner.Upload(request, TPlacement{.Start = !queueOnly});
}

int TMainController::UploadAs(const std::string& path, const std::string& remoteDir,
                              const std::string& name) {
  // Without a name the remote file would have no name to take, so nothing is planned and 0 is
  // returned.
  if (name.empty()) return 0;
  TUploadRequest request;
  request.LocalPaths = {path};
  request.RemoteDir = remoteDir;
  request.RemoteName = name;
  // Started at once, whatever the queue-only setting of UploadPaths.
  return Planner.Upload(request, TPlacement{.Start = true});
}

int TMainController::DownloadAndOpen(const TRemoteItems& items, TAfterDownload how,
                                     const std::string& target, const std::string& localDir) {
  // A selection of only directories or links returns 0 before any request is built.
  if (!HasFiles(items.Entries)) return 0;
  const TAppOptionsRec& o = App.Options;
  const TAppFlagsRec& f = App.Flags;
  TDownloadRequest request;
  request.RemoteDir = items.Dir;
  // Only files: a directory opened is shown, not downloaded.
  for (const TremoteFileData& entry : items.Entries)
    if (entry.Kind == rkFile) request.Entries.push_back(entry);
  bool useTemp = false;
  // SendToFolder sets nothing here; its target is used as the local directory below.
  switch (how) {
    case TAfterDownload::Open:
      request.OpenAfter = true;
      useTemp = f.UseTempOpen;
      break;
    case TAfterDownload::Edit:
      request.OpenAfter = true;
      request.Program = o.TextEditor;
      request.MainOnly = true;
      if (f.GetViewNotOverConf) request.Suffix = book::kConfirmed;
      useTemp = o.UseTempFolder;
      break;
    case TAfterDownload::SendToFolder:
      break;
    case TAfterDownload::SendToProgram:
      request.OpenAfter = true;
      request.Program = target;
      useTemp = f.UseTempOkuru;
      break;
  }
  // For example, Open with UseTempOpen set but SendTemp not existing falls back to the caller's
  // localDir.
  request.LocalDir = how == TAfterDownload::SendToFolder      ? target
                     : useTemp && DirectoryExists(o.SendTemp) ? o.SendTemp
                                                              : localDir;
  if (request.LocalDir.empty()) return 0;
  // Position 0 puts the download at the head of the queue, so the file to open comes before work
  // already waiting.
  return Planner.Download(request, TPlacement{.Position = 0, .Start = true});
}

std::vector<std::string> TMainController::DownloadForDragOut(const TRemoteItems& items) {
  std::vector<std::string> paths;
  const std::string& folder = App.Options.SendTemp;
  // Drag-out needs an existing temporary folder; otherwise the caller gets an empty list and
  // nothing is downloaded.
  if (folder.empty() || !DirectoryExists(folder)) return paths;
  const TTransferRules rules = Planner.Rules();
  const TNameCodec names = Planner.SideOf(TSessionRole::Main).Names;
  // For a whole directory the one path handed out is its last name part converted to a local name
  // under the folder; an empty name part gives the folder itself.
  if (items.Entries.empty()) {
    if (items.Dir.empty()) return paths;
    Planner.DirectoryDownload(items.Dir, folder, true, false);
    const std::string dir = RemoteNamePart(NormalizeRemotePath(items.Dir));
    paths.push_back(dir.empty() ? folder : JoinLocalPath(folder, names.ToLocal(dir)));
    return paths;
  }
  TDownloadRequest request;
  request.Entries = items.Entries;
  request.RemoteDir = items.Dir;
  request.LocalDir = folder;
  request.MainOnly = true;
  Planner.Download(request, TPlacement{.Position = 0, .Start = true});
  // The paths are worked out from the names, not from the finished download: links are skipped,
  // files get the name the transfer rules give them, and any name IsSafeLocalName rejects is left
  // out.
  for (const TremoteFileData& entry : items.Entries) {
    if (entry.Kind == rkLink) continue;
    const std::string name = entry.Kind == rkFile ? DownloadLocalName(entry.Name(), rules, names)
                                                  : names.ToLocal(entry.Name());
    if (IsSafeLocalName(name)) paths.push_back(JoinLocalPath(folder, name));
  }
  return paths;
}

int TMainController::DownloadWithCode(const TRemoteItems& items, TCodeChoice choice,
                                      const std::string& localDir) {
  TDownloadRequest request;
  request.RemoteDir = items.Dir;
  request.LocalDir = localDir;
  for (const TremoteFileData& entry : items.Entries)
    if (entry.Kind == rkFile) request.Entries.push_back(entry);
  if (request.Entries.empty()) return 0;
  // Binary gives binary with no conversion, TextConverted gives text converted, and every other
  // choice gives text left as it is.
  request.Mode = choice == TCodeChoice::Binary ? TTransferMode::Binary : TTransferMode::Text;
  request.Convert = choice == TCodeChoice::TextConverted ? TDownConvert::Yes : TDownConvert::No;
  return Planner.Download(request, TPlacement{.Start = true});
}

int TMainController::UploadWithCode(const std::vector<std::string>& paths,
                                    const std::string& remoteDir, bool binary, TUpConvert convert) {
  TUploadRequest request;
  request.LocalPaths = paths;
  request.RemoteDir = remoteDir;
  request.Mode = binary ? TTransferMode::Binary : TTransferMode::Text;
  // A binary upload always takes ByToolbar; the convert argument only counts for text.
  request.Convert = binary ? TUpConvert::ByToolbar : convert;
  return Planner.Upload(request, TPlacement{.Start = true});
}

}  // namespace kaminex
