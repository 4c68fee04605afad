/*
 * Turns the conversion dialog's item numbers into TCodeFileChoices and converts one local file
 * with them through a TCodeConv. ConvertCodeFile checks the source with stat and builds the output
 * name from the target's prefix and the source name without earlier prefixes. It lets the
 * converter write a temporary file beside the final place, gives that file the source's permission
 * bits and puts it in place of the final file. A failure becomes a cfFailed result whose message
 * names the file and the reason; DocumentsFolder supplies the folder for TOutPlace::olDocuments.
 */
#include "localfs/CodeFileConversion.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/DialUp.h"
#include "platform/FileSystem.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

constexpr std::array<TCodeItem, 5> kSourceItems = {{
    {"自動判別", kcAuto, ""},
    {"SJIS", kcSjis, ""},
    {"EUC", kcEuc, ""},
    {"JIS", kcJis, ""},
    {"UTF-8", kcUtf8, ""},
}};
constexpr std::array<TCodeItem, 5> kTargetItems = {{
    {"SJIS", kcSjis, "sjis_"},
    {"EUC", kcEuc, "euc_"},
    {"JIS", kcJis, "jis_"},
    {"改行コード変換のみ", kcLineEndOnly, "_"},
    {"UTF-8", kcUtf8, "utf8_"},
}};
constexpr std::array<TCodeItem, 4> kLineEndItems = {{
    {"自動", 0, ""},
    {"CR+LF", kcCRLF, ""},
    {"LF", kcLF, ""},
    {"CR", kcCR, ""},
}};

// The order in which earlier prefixes are removed; "_" last, as it begins no other prefix.
constexpr std::array<std::string_view, 5> kStrippedPrefixes = {"sjis_", "jis_", "euc_", "utf8_",
                                                               "_"};

// Any index outside the group gives its first item, so -1 or 5 on the five source items gives
// "自動判別".
const TCodeItem& ItemAt(std::span<const TCodeItem> items, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[index] : items[0];
}

const char kTextCannotConvert[] = "変換できません： ";

TCodeFileResult Failure(const std::string& path, const std::string& why) {
  return {TCodeFileStatus::cfFailed, "", kTextCannotConvert + DisplayText(path) + " (" + why + ")"};
}

// A zero errno, from a failure that set none, is reported as EIO rather than as no error.
std::string ErrorText(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // Keeps the trailing slash so that a name can be appended directly, and gives "" for a bare
  // name.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the output file ends up: the source itself with onSameName (through its links, so that
// a linked file gets the new text rather than the link being replaced by a file), or the new name.
std::string FinalPath(const std::string& path, const std::string& newPath, TOutName outName) {
  if (outName == TOutName::onNewName) return newPath;
  const std::string resolved = ResolvedPath(path);
  return resolved.empty() ? path : resolved;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

}  // namespace

std::span<const TCodeItem> SourceCodeItems() {
  return kSourceItems;
}
std::span<const TCodeItem> TargetCodeItems() {
  return kTargetItems;
}
std::span<const TCodeItem> LineEndItems() {
  return kLineEndItems;
}

int TargetItemOfCode(int code) {
  // The line-end-only item carries no text code, so it never matches, and a code that is not in
  // the list also falls through to 0.
  for (std::size_t i = 0; i < kTargetItems.size(); ++i)
    if (kTargetItems[i].Code == code && code != kcLineEndOnly) return static_cast<int>(i);
  return 0;
}

TCodeFileChoices CodeFileChoicesOf(int sourceItem, int targetItem, int lineEndItem, int outNameItem,
                                   int outPlaceItem) {
  TCodeFileChoices c;
  c.FromCode = ItemAt(kSourceItems, sourceItem).Code;
  const TCodeItem& target = ItemAt(kTargetItems, targetItem);
  c.ToCode = target.Code;
  c.Prefix = target.Prefix;
  c.LineEnd = ItemAt(kLineEndItems, lineEndItem).Code;
  c.OutName = outNameItem == 1 ? TOutName::onSameName : TOutName::onNewName;
  c.OutPlace = outPlaceItem == 1 ? TOutPlace::olDocuments : TOutPlace::olSourceFolder;
  return c;
}

// Each prefix is tested once against the name as the earlier steps left it: "sjis_euc_a.txt" loses
// "sjis_", then "euc_", and becomes "a.txt".
std::string OutputBaseName(std::string name) {
  for (std::string_view prefix : kStrippedPrefixes)
    if (name.starts_with(prefix)) name.erase(0, prefix.size());
  return name;
}

TCodeFileResult ConvertCodeFile(TCodeConv& conv, const std::string& path,
                                const TCodeFileChoices& choices, TSourceAnswer answer) {
  struct stat st {};
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return Failure(path, ErrorText(EINVAL));
  if (::stat(systemPath.c_str(), &st) != 0) return Failure(path, ErrorText(errno));
  if (S_ISDIR(st.st_mode)) return Failure(path, "フォルダは変換できません");
  if (!S_ISREG(st.st_mode)) return Failure(path, "通常のファイルではありません");

  // Converting an output again to the same code rebuilds its own name: "sjis_a.txt" to SJIS in the
  // source folder gives "sjis_a.txt", which is caught below as cfSameFile.
  const std::string name = choices.Prefix + OutputBaseName(NameOf(path));
  std::string newPath = FolderOf(path) + name;
  if (choices.OutPlace == TOutPlace::olDocuments) {
    // Without a documents folder, a new-name output fails, while onSameName goes on, because
    // FinalPath ignores newPath for it.
    if (choices.DocumentsDir.empty()) {
      if (choices.OutName == TOutName::onNewName)
        return Failure(path, "ドキュメントフォルダが見つかりません");
    } else {
      newPath = choices.DocumentsDir + "/" + name;
    }
  }
  if (newPath == path) {
    return {TCodeFileStatus::cfSameFile, path,
            "変換しません： " + DisplayText(path) + " (出力先が元のファイルと同じです)"};
  }

  const std::string finalPath = FinalPath(path, newPath, choices.OutName);
  // The temporary file is made in the final file's folder, and ReplaceFile puts the finished text
  // in place from there.
  const std::string temp = UniqueTempName(FolderOf(finalPath) + ".kaminex-conv-", "");
  if (temp.empty())
    return Failure(path,
                   DisplayText(FolderOf(finalPath)) + " に書き込めません: " + ErrorText(errno));

  conv.FromCode = choices.FromCode;
  conv.ToCode = choices.ToCode;
  conv.SetLineEnd(choices.LineEnd);  // after ToCode: the automatic choice follows the target
  conv.SrcFile = path;
  conv.DstFile = temp;
  conv.HanToZen = choices.HanToZen;
  // While ConvertFile runs, the question handler is swapped for one that returns answer, and the
  // caller's handler is put back afterwards.
  TAskSourceCodeEvent ask = std::exchange(
      conv.OnAskSourceCode,
      [answer](TCodeConv&, const std::string&, const std::string&, bool) { return answer; });
  const bool ok = conv.ConvertFile();
  conv.OnAskSourceCode = std::move(ask);

  // The temporary file is removed in both cases. A run that succeeded but left the source
  // undecided yields cfUndecided with no message, so the caller can ask and call again.
  if (!ok || conv.SourceUndecided) {
    const int error = conv.FileError;
    DeleteFile(temp);
    if (ok) return {TCodeFileStatus::cfUndecided, "", ""};
    return Failure(path, ErrorText(error));
  }
  // Only the source's permission bits are copied, and errno is saved before DeleteFile can
  // overwrite it.
  if (::chmod(temp.c_str(), st.st_mode & 07777) != 0 || !ReplaceFile(temp, finalPath)) {
    const int error = errno;
    DeleteFile(temp);
    return Failure(path, DisplayText(finalPath) + ": " + ErrorText(error));
  }
  return {TCodeFileStatus::cfConverted, finalPath,
          conv.ConvertedLogLine(path) + " " + DisplayText(finalPath)};
}

std::string DocumentsFolder() {
  const char* homeVar = std::getenv("HOME");
  // HOME is trimmed of trailing line ends so that it compares equal to the trimmed answer of
  // xdg-user-dir.
  const std::string home = homeVar != nullptr ? Trimmed(homeVar) : std::string();
  std::string xdg;
  // Without a documents entry xdg-user-dir answers the home folder; ~/Documents is then likelier.
  if (RunAndRead({"xdg-user-dir", "DOCUMENTS"}, xdg)) {
    xdg = Trimmed(xdg);
    if (!xdg.empty() && xdg != home && DirectoryExists(xdg)) return xdg;
  }
  if (!home.empty() && DirectoryExists(home + "/Documents")) return home + "/Documents";
  if (!home.empty() && DirectoryExists(home)) return home;
  return {};
}

}  // namespace kaminex
