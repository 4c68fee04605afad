#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/TAppOptionsRec.h"
#include "listing/TremoteFileData.h"
#include "session/TActPlan.h"
#include "textconv/TNameCodec.h"
#include "transfer/TBookQueue.h"

namespace kaminex {

// Text or binary: by the "Text" patterns, or forced. The numbers are the toolbar's stored ones.
enum class TTransferMode : std::uint8_t { Auto = 0, Text = 1, Binary = 2 };

// Converting text downloads to the local text code: as the toolbar says, or chosen.
enum class TDownConvert : std::int8_t { ByToolbar = -1, No = 0, Yes = 1 };

// The code a text upload is converted to. The numbers are the stored ones: 11 to 13 are the
// same three codes chosen explicitly, which "NotUpConv" does not override.
enum class TUpConvert : std::int8_t {
  ByToolbar = -1,
  None = 0,
  Sjis = 1,
  Euc = 2,
  Jis = 3,
  ChosenSjis = 11,
  ChosenEuc = 12,
  ChosenJis = 13,
};

// The upload buttons (set from the host's file code at every connect).
enum class TUpToolbar : std::uint8_t { NoConversion = 0, Euc = 1, Jis = 2 };

enum class TUpNameCase : std::uint8_t { Unchanged, Lower, Upper };

// What the planners read besides their parameters: the options and the toolbar.
struct TTransferRules {
  const TAppOptionsRec& Options;  // Text, NotDownExt, NotUpExt, NotUpConv, UpAttExt, UpAtts, Rid
  TTransferMode Mode = TTransferMode::Auto;
  bool DownConvert = true;
  TUpToolbar Up = TUpToolbar::NoConversion;
  TUpNameCase NameCase = TUpNameCase::Unchanged;
  bool HideDot = false;            // "Disp"
  std::string RemoteFilter = "*";  // the remote pane's filter
};

// The session the records are meant for: how its records are built and its server's names.
struct TPlanSide {
  TPlanContext Records;
  TNameCodec Names;
  std::string AttribCmd = "SITE CHMOD";
};

struct TDownloadRequest {
  TremoteFileList Entries;
  std::string RemoteDir;
  std::string LocalDir;
  TTransferMode Mode = TTransferMode::Auto;
  bool OpenAfter = false;
  std::string Program;  // open-with program ("" = the associated one)
  bool MainOnly = false;
  TDownConvert Convert = TDownConvert::ByToolbar;
  std::string Suffix;  // marker words carried over (for example "確認済 ")
  bool Mirror = false;
};

struct TUploadRequest {
  std::vector<std::string> LocalPaths;
  std::string RemoteDir;
  TTransferMode Mode = TTransferMode::Auto;
  TUpConvert Convert = TUpConvert::ByToolbar;
  bool MainOnly = false;
  std::string Suffix;
  // Parallel to LocalPaths when given: the remote dates of mirror uploads.
  std::vector<std::string> RemoteDates;
  std::string RemoteName;  // replaces the local name of the (first) file when not empty
};

// A planner's result: the reservations in queue order, the log lines (exclusions and refused
// names, in order), and how many count for "予約追加".
struct TPlannedTransfers {
  std::vector<TNewReservation> Reservations;
  std::vector<std::string> LogLines;
  int Counted = 0;
};

bool IsTextName(const TTransferRules& rules, std::string_view localName, TTransferMode forced);
// The local name a downloaded entry gets: the server's name in local form, without a leading
// "." under "Rid". Not checked: the caller refuses names that would leave the folder.
std::string DownloadLocalName(std::string_view serverName, const TTransferRules& rules,
                              const TNameCodec& names);
// A local name in the upload name case (ASCII letters only).
std::string CasedUploadName(const TTransferRules& rules, std::string name);
// Message-log lines about local folders (error: an errno value).
std::string CannotReadFolderText(const std::string& folder, int error);
std::string CannotMakeFolderText(const std::string& folder, int error);
// A link to a folder is not followed: it could lead back up the tree it is in.
std::string FolderLinkNotSentText(const std::string& path);
// Mode number from an attribute text: "rwxr-xr-x" gives 755.
int ModeNumberOfAttr(std::string_view attr);
// "SJISで ", "EUCで ", "JISで " for a conversion (none for None).
std::string_view UploadConversionWord(TUpConvert convert);
// The conversion a "PutDir" action string carries.
TUpConvert UploadConversionOf(std::string_view actionText);
// The markers a directory job hands on to its contents.
std::string CarriedMarkers(std::string_view description);
// The size and date texts of a local file ("" each when it does not exist).
struct TLocalStamp {
  bool Exists = false;
  std::string Size;
  std::string Date;
};
TLocalStamp ReadLocalStamp(const std::string& path);

// Files and directories of the selection as reservations (directories as "GetDir" listings);
// every reservation carries id.
TPlannedTransfers PlanDownload(const TDownloadRequest& request, const TTransferRules& rules,
                               const TPlanSide& side, std::int32_t id);
// One reservation that downloads the remote directory into a folder of its name in localDir.
TNewReservation PlanDirectoryDownload(const std::string& remoteDir, const std::string& localDir,
                                      bool mainOnly, const TPlanSide& side, std::int32_t id);
TPlannedTransfers PlanUpload(const TUploadRequest& request, const TTransferRules& rules,
                             const TPlanSide& side, std::int32_t id);

}  // namespace kaminex
