/*
 * Works out the time difference between a remote file's listed date and the local file of the same
 * name, for the information box. It checks that a file with a date was chosen, scans the local
 * folder for a non-directory entry whose name matches under ASCII case folding, reads that file's
 * modification time and parses the remote date text. Any failure ends with a one-line reason
 * instead of a result.
 */
#include "config/TimeDiffCalc.h"

#include <fcntl.h>
#include <cmath>
#include <cstdint>

#include "config/IntText.h"
#include "platform/FileSystem.h"
#include "platform/LocalFile.h"
#include "textconv/DateText.h"
#include "textconv/LocalPath.h"
#include "textconv/MbString.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

const char* const kSelectRemote = "基準にするリモートファイルを選択してください";
const char* const kNoLocalFile = " と同じ名前のローカルファイルがありません";
const char* const kNoDate = "日付が取得できません";
const char* const kRemoteSide = "リモート側： ";
const char* const kLocalSide = "ローカル側： ";
const char* const kResult = "計算結果: ";
const char* const kMinutes = " 分";
const char* const kCurrent = "現在の設定： ";

TTimeDiffResult Message(std::string text) {
  TTimeDiffResult r;
  r.text = std::move(text);
  return r;
}

// The magnitude as a time of day: hours and minutes of the fraction, days and seconds dropped.
int MinutesOfDay(double days) {
  // Example: 0.0625 days is 5,400,000 ms, so 90 minutes; 1.0625 days also gives 90, as the modulo
  // drops whole days.
  const std::int64_t ms = std::llround(std::fabs(days) * 86400000.0) % 86400000;
  return static_cast<int>(ms / 3600000 * 60 + ms % 3600000 / 60000);
}

}  // namespace

TTimeDiffResult ComputeTimeDiff(const std::string& remoteName, bool isFile,
                                const std::string& dateText, const std::string& localFolder,
                                int currentTimeDiff) {
  if (!isFile || dateText.empty()) return Message(kSelectRemote);

  const std::string wanted = LowerAscii(remoteName);
  std::string localName;
  bool found = false;
  for (const auto& e : ListDirectory(localFolder).entries) {
    // Only ASCII letters compare without case; the first match in listing order is taken.
    if (!e.isDirectory && LowerAscii(e.name) == wanted) {
      localName = e.name;
      found = true;
      break;
    }
  }
  if (!found) return Message(DisplayText(remoteName) + kNoLocalFile);

  const std::string path = JoinLocalPath(localFolder, localName);
  int err = 0;
  const auto file = TLocalFile::Open(path, TFileAccess::Read,
                                     static_cast<std::uint16_t>(TFileShare::DenyNone), err);
  TDateTime localTime = 0;
  bool haveLocal = false;
  // The time is read only when the file opens, so a file that cannot be opened counts as having no
  // date.
  if (file) {
    if (const auto t = GetFileModTime(path)) {
      localTime = *t;
      haveLocal = true;
    }
  }
  const TDateRead remote = ReadDateText(dateText);
  if (!haveLocal || remote.notRead) return Message(kNoDate);

  const double diff = remote.value - localTime;
  TTimeDiffResult r;
  r.computed = true;
  // The sign is applied after MinutesOfDay, so a diff of -0.0625 days gives -90.
  r.minutes = (diff < 0 ? -1 : 1) * MinutesOfDay(diff);
  std::string local = FormatDateTime("yyyy/m/d hh:nn:ss", localTime);
  const std::string midnight = " 00:00:00";
  // A local time at midnight is shown as the date alone.
  if (local.size() > midnight.size() &&
      local.compare(local.size() - midnight.size(), midnight.size(), midnight) == 0)
    local.resize(local.size() - midnight.size());
  r.text = std::string(kRemoteSide) + dateText + "\r\n" + kLocalSide + local + "\r\n" + kResult +
           (diff < 0 ? "-" : "") + IntText(MinutesOfDay(diff)) + kMinutes + "\r\n" + kCurrent +
           IntText(currentTimeDiff) + kMinutes + "\r\n";
  return r;
}

}  // namespace kaminex
