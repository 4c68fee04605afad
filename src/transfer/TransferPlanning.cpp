/*
 * Turns download and upload selections into queue reservations. PlanDownload and PlanUpload walk
 * the chosen entries and apply the option lists and toolbar state held in TTransferRules. They
 * build each reservation's records through the TPlanSide's record context and name codec. Each
 * planner returns a TPlannedTransfers: reservations in queue order, log lines for exclusions and
 * refused names, and a Counted tally. Counted includes file reservations and, for downloads,
 * GetDir reservations; quotes, makes, refreshes and directory puts are not counted. Helpers for
 * action-text words, local stamps, the upload name case and mode numbers are exported through the
 * header.
 */
#include "transfer/TransferPlanning.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/FileSystem.h"
#include "session/SessionTexts.h"
#include "textconv/DateText.h"
#include "textconv/LocalPath.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/WildMatch.h"

namespace kaminex {
namespace {

// Prefixes of the log lines for entries dropped by the NotDownExt and NotUpExt lists.
constexpr const char* kNotDownloaded = "ダウンロードしない：";
constexpr const char* kNotUploaded = "アップロードしない：";
// A download selection with this many entries or more skips the pane filter, while a smaller one
// is filtered (see PlanDownload).
constexpr std::size_t kUnfilteredSelection = 100;

// Every option-list lookup in this file goes through here, always with a local-form name.
bool MatchesList(const TStringList& patterns, std::string_view localName) {
  return MatchAny(patterns, localName);
}

// Only the bytes A to Z change and every other byte is kept, so the length never changes;
// UpperAsciiText mirrors it.
std::string LowerAsciiText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string UpperAsciiText(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Trailing slashes are dropped first, so "a/b/" gives "b"; a path with no slash comes back whole.
std::string LastComponent(const std::string& path) {
  std::string trimmed = TrimTrailingSlashes(path);
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool PassesPaneFilter(const TremoteFileData& entry, const TTransferRules& rules,
                      const TNameCodec& names) {
  // Directories always pass, so hiding dot names and the filter apply only to the other kinds.
  if (entry.Kind == rkDirectory) return true;
  const std::string_view name = entry.Name();
  if (rules.HideDot && !name.empty() && name.front() == '.') return false;
  const std::string& filter = rules.RemoteFilter;
  if (filter.empty() || filter == "*") return true;
  // The wildcard is matched in the text code that corresponds to the server's name code.
  return WildMatch(name, filter, TextCodeOfNameCode(names.Code()));
}

// A named program wins over OpenAfter, so a request never carries both open words.
std::string DownloadWords(bool text, bool convert, const TDownloadRequest& r) {
  std::string words(text ? book::kText : book::kBinary);
  if (convert) words += book::kToSjis;
  if (!r.Program.empty())
    words += "\"" + r.Program + "\"から開く ";
  else if (r.OpenAfter)
    words += "開く ";
  if (r.MainOnly) words += book::kMainOnly;
  return words;
}

TUpConvert UploadConversionFor(const TTransferRules& rules, TUpConvert given, bool text,
                               std::string_view localName) {
  TUpConvert state = given;
  // ByToolbar resolves only for text files; a binary file always ends as None here.
  if (state == TUpConvert::ByToolbar) {
    state = TUpConvert::None;
    if (text && rules.Up == TUpToolbar::Euc) state = TUpConvert::Euc;
    if (text && rules.Up == TUpToolbar::Jis) state = TUpConvert::Jis;
  }
  // NotUpConv clears any value below 10 (the toolbar's and Sjis/Euc/Jis), while the explicit 11 to
  // 13 survive. Example: ByToolbar with the Euc button, a text name matching NotUpConv gives Euc,
  // then None.
  if (static_cast<int>(state) < 10 && MatchesList(rules.Options.NotUpConv, localName))
    state = TUpConvert::None;
  return state;
}

// The server form of a local name, or a refusal line.
bool ServerName(const TPlanSide& side, const std::string& localName, std::string& out,
                std::vector<std::string>& log) {
  std::string unmappable;
  std::optional<std::string> converted = side.Names.ToServer(localName, &unmappable);
  // A name the codec cannot map leaves out untouched and adds a log line naming the unmappable
  // part; every caller then skips that entry.
  if (!converted) {
    log.push_back(UnmappableNameText(localName, unmappable));
    return false;
  }
  out = std::move(*converted);
  return true;
}

void PlanDownloadFile(const TremoteFileData& entry, const TDownloadRequest& r,
                      const TTransferRules& rules, const TPlanSide& side, std::int32_t id,
                      TPlannedTransfers& out) {
  const std::string localForm = side.Names.ToLocal(entry.Name());
  // The text test uses the full local form, before Rid strips a leading dot from localName.
  const bool text = IsTextName(rules, localForm, r.Mode);
  // Yes always converts and No never does; ByToolbar converts only text files, and only while the
  // download-conversion button is on.
  const bool convert = r.Convert == TDownConvert::Yes ||
                       (r.Convert == TDownConvert::ByToolbar && text && rules.DownConvert);
  const std::string localName = DownloadLocalName(entry.Name(), rules, side.Names);
  // An unsafe local name is logged in display form and produces no reservation and no count.
  if (!IsSafeLocalName(localName)) {
    out.LogLines.push_back(sessiontext::kBadLocalName + side.Names.ToDisplay(entry.Name()));
    return;
  }
  const std::string words = DownloadWords(text, convert, r);
  // Any file of the same name already in the target folder is read now, at planning time, and its
  // size and date go into the records beside the remote ones.
  const TLocalStamp local = ReadLocalStamp(JoinLocalPath(r.LocalDir, localName));
  TActParams p;
  p.RemoteDir = r.RemoteDir;
  p.ActionText = "GetFile " + words;
  p.RemoteName = std::string(entry.Name());
  p.LocalDir = r.LocalDir;
  p.LocalName = localName;
  // RemoteSize stays empty when the listing gives no size.
  if (entry.Size() != UnknownSize) p.RemoteSize = std::string(entry.Size());
  p.RemoteDate = std::string(entry.Date());
  p.LocalSize = local.Size;
  p.LocalDate = local.Date;
  p.Binary = !text;
  TNewReservation planned;
  planned.Kind = r.Mirror ? bkMirrorGetFile : bkGetFile;
  planned.Records = PlanGet(p, side.Records);
  planned.Description = words + r.Suffix;
  planned.Columns = {side.Names.ToDisplay(entry.Name()), p.RemoteSize,
                     side.Names.ToDisplay(r.RemoteDir), r.LocalDir};
  planned.Id = id;
  out.Reservations.push_back(std::move(planned));
  ++out.Counted;
}

void PlanDownloadDir(const TremoteFileData& entry, const TDownloadRequest& r, const TPlanSide& side,
                     std::int32_t id, TPlannedTransfers& out) {
  // The directory name is checked in local form without the Rid stripping that file names get.
  if (!IsSafeLocalName(side.Names.ToLocal(entry.Name()))) {
    out.LogLines.push_back(sessiontext::kBadLocalName + side.Names.ToDisplay(entry.Name()));
    return;
  }
  TActParams p;
  p.RemoteDir = JoinRemotePath(r.RemoteDir, entry.Name());
  // Only a forced Text mode is written into the action; MainOnly goes into the description
  // instead.
  p.ActionText = r.Mode == TTransferMode::Text ? "GetDir" + std::string(book::kText) : "GetDir";
  p.RemoteName = std::string(entry.Name());
  p.LocalDir = r.LocalDir;
  p.RemoteDate = std::string(entry.Date());
  TNewReservation planned;
  planned.Kind = bkGetDir;
  planned.Records = PlanGet(p, side.Records);
  planned.Description = (r.MainOnly ? std::string(book::kMainOnly) : "") + r.Suffix;
  planned.Columns = {side.Names.ToDisplay(entry.Name()), "", side.Names.ToDisplay(p.RemoteDir),
                     r.LocalDir};
  planned.Id = id;
  out.Reservations.push_back(std::move(planned));
  ++out.Counted;
}

}  // namespace

std::string CasedUploadName(const TTransferRules& rules, std::string name) {
  switch (rules.NameCase) {
    case TUpNameCase::Lower:
      return LowerAsciiText(std::move(name));
    case TUpNameCase::Upper:
      return UpperAsciiText(std::move(name));
    case TUpNameCase::Unchanged:
      break;
  }
  return name;
}

std::string DownloadLocalName(std::string_view serverName, const TTransferRules& rules,
                              const TNameCodec& names) {
  std::string localName = names.ToLocal(serverName);
  // Rid removes one leading dot only when something follows it: ".profile" becomes "profile",
  // while "." stays.
  if (rules.Options.Rid && localName.size() > 1 && localName.front() == '.') localName.erase(0, 1);
  return localName;
}

bool IsTextName(const TTransferRules& rules, std::string_view localName, TTransferMode forced) {
  // A forced mode overrides the toolbar's, and only Auto in both falls through to the Text pattern
  // list.
  switch (forced == TTransferMode::Auto ? rules.Mode : forced) {
    case TTransferMode::Text:
      return true;
    case TTransferMode::Binary:
      return false;
    case TTransferMode::Auto:
      break;
  }
  return MatchesList(rules.Options.Text, localName);
}

std::string CannotReadFolderText(const std::string& folder, int error) {
  // strerror supplies the system's text for the errno value after the folder's display form.
  return "フォルダーを読めません： " + DisplayText(folder) + " (" + std::strerror(error) + ")";
}

std::string CannotMakeFolderText(const std::string& folder, int error) {
  return "フォルダーを作れません： " + DisplayText(folder) + " (" + std::strerror(error) + ")";
}

std::string FolderLinkNotSentText(const std::string& path) {
  return "フォルダーへのリンクは送りません： " + DisplayText(path);
}

int ModeNumberOfAttr(std::string_view attr) {
  // Each of the first nine characters that is not "-" adds its place's weight: "rwxr-xr-x" gives
  // 400+200+100 + 40+10 + 4+1 = 755. Any other letter counts too, and a shorter text counts only
  // its leading places.
  static constexpr int kWeights[] = {400, 200, 100, 40, 20, 10, 4, 2, 1};
  int mode = 0;
  for (std::size_t i = 0; i < std::size(kWeights) && i < attr.size(); ++i)
    if (attr[i] != '-') mode += kWeights[i];
  return mode;
}

std::string_view UploadConversionWord(TUpConvert convert) {
  // The explicit and toolbar forms of a code give the same word, so the word alone cannot tell
  // them apart.
  switch (convert) {
    case TUpConvert::Sjis:
    case TUpConvert::ChosenSjis:
      return "SJISで ";
    case TUpConvert::Euc:
    case TUpConvert::ChosenEuc:
      return "EUCで ";
    case TUpConvert::Jis:
    case TUpConvert::ChosenJis:
      return "JISで ";
    case TUpConvert::ByToolbar:
    case TUpConvert::None:
      break;
  }
  return "";
}

TUpConvert UploadConversionOf(std::string_view actionText) {
  // SJIS is tested first because "SJISで " contains "JISで ". The Chosen values are never returned.
  if (actionText.find("SJISで ") != std::string_view::npos) return TUpConvert::Sjis;
  if (actionText.find("EUCで ") != std::string_view::npos) return TUpConvert::Euc;
  if (actionText.find("JISで ") != std::string_view::npos) return TUpConvert::Jis;
  return TUpConvert::None;
}

std::string CarriedMarkers(std::string_view description) {
  std::string carried;
  // The markers are appended in this fixed order, whatever their order in the description.
  for (std::string_view marker : {book::kResume, book::kConfirmed, book::kUpdate})
    if (description.find(marker) != std::string_view::npos) carried += marker;
  return carried;
}

TLocalStamp ReadLocalStamp(const std::string& path) {
  TLocalStamp stamp;
  // A missing file gives Exists false and empty texts; if its time cannot be read, only Date stays
  // empty.
  if (!FileExists(path)) return stamp;
  stamp.Exists = true;
  stamp.Size = std::to_string(FileSizeOf(path));
  if (const std::optional<TDateTime> when = GetFileModTime(path))
    stamp.Date = FormatDateTime("yyyy/m/d hh:nn:ss", *when);
  return stamp;
}

TPlannedTransfers PlanDownload(const TDownloadRequest& r, const TTransferRules& rules,
                               const TPlanSide& side, std::int32_t id) {
  TPlannedTransfers out;
  const bool unfiltered = r.Entries.size() >= kUnfilteredSelection;
  for (const TremoteFileData& entry : r.Entries) {
    // The NotDownExt test comes first, so an excluded entry is logged even when the pane filter
    // would have hidden it; entries the pane filter drops leave no log line.
    if (MatchesList(rules.Options.NotDownExt, side.Names.ToLocal(entry.Name()))) {
      out.LogLines.push_back(kNotDownloaded + side.Names.ToDisplay(entry.Name()));
      continue;
    }
    if (!unfiltered && !PassesPaneFilter(entry, rules, side.Names)) continue;
    // Entries that are neither files nor directories get no reservation.
    if (entry.Kind == rkFile)
      PlanDownloadFile(entry, r, rules, side, id, out);
    else if (entry.Kind == rkDirectory)
      PlanDownloadDir(entry, r, side, id, out);
  }
  return out;
}

TNewReservation PlanDirectoryDownload(const std::string& remoteDir, const std::string& localDir,
                                      bool mainOnly, const TPlanSide& side, std::int32_t id) {
  TActParams p;
  p.RemoteDir = remoteDir;
  // Unlike PlanDownloadDir, MainOnly goes into both the action text and the description.
  p.ActionText = mainOnly ? "GetDir" + std::string(book::kMainOnly) : "GetDir";
  // The directory's own name, e.g. "/pub/docs/" gives "docs", names the local folder column.
  p.RemoteName = LastComponent(remoteDir);
  p.LocalDir = localDir;
  TNewReservation planned;
  planned.Kind = bkGetDir;
  planned.Records = PlanGet(p, side.Records);
  planned.Description = mainOnly ? std::string(book::kMainOnly) : "";
  planned.Columns = {side.Names.ToDisplay(p.RemoteName), "", side.Names.ToDisplay(remoteDir),
                     localDir};
  planned.Id = id;
  return planned;
}

TPlannedTransfers PlanUpload(const TUploadRequest& r, const TTransferRules& rules,
                             const TPlanSide& side, std::int32_t id) {
  TPlannedTransfers out;
  struct TFile {
    std::string Path, Name, RemoteDate;
  };
  std::vector<TFile> files;
  std::vector<std::string> dirs;
  // Index i also picks RemoteDates[i]; a path beyond the dates gets "".
  for (std::size_t i = 0; i < r.LocalPaths.size(); ++i) {
    const std::string path = TrimTrailingSlashes(r.LocalPaths[i]);
    const std::string name = LastComponent(path);
    // Both files and directories are excluded by their last component.
    if (MatchesList(rules.Options.NotUpExt, name)) {
      out.LogLines.push_back(kNotUploaded + DisplayText(name));
      continue;
    }
    // Paths that are neither a directory nor a file are dropped without a log line.
    if (DirectoryExists(path))
      dirs.push_back(path);
    else if (FileExists(path))
      files.push_back({path, name, i < r.RemoteDates.size() ? r.RemoteDates[i] : ""});
  }
  // Any remote dates at all make every file a mirror put.
  const bool mirror = !r.RemoteDates.empty();
  for (const TFile& f : files) {
    const bool text = IsTextName(rules, f.Name, r.Mode);
    std::string words(text ? book::kText : book::kBinary);
    // Binary files carry no conversion word.
    if (text) words += UploadConversionWord(UploadConversionFor(rules, r.Convert, text, f.Name));
    if (r.MainOnly) words += book::kMainOnly;
    const std::string cased = CasedUploadName(
        rules, r.RemoteName.empty() || &f != &files.front() ? f.Name : r.RemoteName);
    std::string remoteName;
    if (!ServerName(side, cased, remoteName, out.LogLines)) continue;
    const TLocalStamp local = ReadLocalStamp(f.Path);
    TActParams p;
    p.RemoteDir = r.RemoteDir;
    p.ActionText = "PutFile " + words;
    p.RemoteName = remoteName;
    // Example: "/home/u/a.txt" with name "a.txt" gives "/home/u/", then "/home/u"; "/a.txt" gives
    // "/", which is kept because it is one character.
    p.LocalDir = f.Path.substr(0, f.Path.size() - f.Name.size());
    p.LocalDir = p.LocalDir.size() > 1 ? TrimTrailingSlashes(p.LocalDir) : p.LocalDir;
    p.LocalName = f.Name;
    p.LocalSize = local.Size;
    p.LocalDate = local.Date;
    p.RemoteDate = f.RemoteDate;
    p.Binary = !text;
    TNewReservation planned;
    planned.Kind = mirror ? bkMirrorPutFile : bkPutFile;
    planned.Records = PlanPut(p, side.Records);
    planned.Description = words + r.Suffix;
    planned.Columns = {DisplayText(f.Name), local.Size, side.Names.ToDisplay(r.RemoteDir),
                       p.LocalDir};
    planned.Id = id;
    out.Reservations.push_back(std::move(planned));
    ++out.Counted;
    // A matching UpAttExt pattern's index picks the attribute text at the same index in UpAtts. A
    // pattern without one adds no quote.
    const std::optional<std::size_t> k = MatchIndex(rules.Options.UpAttExt, cased);
    if (k && *k < rules.Options.UpAtts.size()) {
      TActParams q;
      q.RemoteDir = r.RemoteDir;
      q.ActionText = "Quote ";
      // With the default AttribCmd and "rw-r--r--", this builds "SITE CHMOD 644 name", queued
      // right after its put and not counted.
      q.LocalName = side.AttribCmd + " " +
                    std::to_string(ModeNumberOfAttr(rules.Options.UpAtts[*k])) + " " + remoteName;
      TNewReservation quote;
      quote.Kind = bkQuote;
      quote.Records = PlanQuote(q, false, side.Records);
      quote.Description = q.LocalName + " ";
      quote.Columns = {side.Names.ToDisplay(q.LocalName), "", side.Names.ToDisplay(r.RemoteDir),
                       ""};
      quote.Id = id;
      out.Reservations.push_back(std::move(quote));
    }
  }
  struct TDir {
    std::string Path, RemoteName;
  };
  std::vector<TDir> made;
  // Each directory gets its Mkd here, and its PutDir only after the refresh below, so all makes
  // come before all directory puts.
  for (const std::string& path : dirs) {
    std::string remoteName;
    if (!ServerName(side, CasedUploadName(rules, LastComponent(path)), remoteName, out.LogLines))
      continue;
    TActParams p;
    p.RemoteDir = r.RemoteDir;
    p.RemoteName = remoteName;
    p.ActionText = "Mkd";
    TNewReservation mkd;
    mkd.Kind = bkMakeDir;
    mkd.Records = PlanMkd(p, side.Records);
    mkd.Columns = {side.Names.ToDisplay(remoteName), "", side.Names.ToDisplay(r.RemoteDir), path};
    mkd.Id = id;
    out.Reservations.push_back(std::move(mkd));
    made.push_back({path, remoteName});
  }
  // One listing refresh follows when anything was put or made; a selection that was entirely
  // excluded or refused plans none.
  if (out.Counted > 0 || !made.empty()) {
    TActParams p;
    p.RemoteDir = r.RemoteDir;
    p.ActionText = "RefreshNodeData BookedList SelectIfSelected";
    TNewReservation refresh;
    refresh.Kind = bkCacheRefresh;
    refresh.Records = PlanList(p, true, side.Records);
    refresh.Columns = {book::kCacheRefreshCaption.data(), "", side.Names.ToDisplay(r.RemoteDir),
                       ""};
    refresh.Id = id;
    out.Reservations.push_back(std::move(refresh));
  }
  TUpConvert dirConvert = r.Convert;
  // Directory puts resolve the toolbar without the text test or NotUpConv.
  if (dirConvert == TUpConvert::ByToolbar)
    dirConvert = rules.Up == TUpToolbar::Euc   ? TUpConvert::Euc
                 : rules.Up == TUpToolbar::Jis ? TUpConvert::Jis
                                               : TUpConvert::None;
  for (const TDir& d : made) {
    TActParams p;
    p.RemoteDir = JoinRemotePath(r.RemoteDir, d.RemoteName);
    // The word rides in the action text, e.g. "PutDirEUCで " for Euc, where UploadConversionOf
    // reads it back; None adds nothing.
    p.ActionText = "PutDir" + std::string(UploadConversionWord(dirConvert));
    p.LocalDir = d.Path;
    TNewReservation putDir;
    putDir.Kind = bkPutDir;
    putDir.Records = PlanPut(p, side.Records);
    // Only the carried suffix is kept, and directory puts are not counted.
    putDir.Description = r.Suffix;
    putDir.Columns = {DisplayText(LastComponent(d.Path)), "", side.Names.ToDisplay(p.RemoteDir),
                      d.Path};
    putDir.Id = id;
    out.Reservations.push_back(std::move(putDir));
  }
  return out;
}

}  // namespace kaminex
