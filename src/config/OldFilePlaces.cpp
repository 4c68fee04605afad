/*
 * Moves logs and listing caches left in the program folder into the cache and state folders.
 * PlaceOf sorts each file name into a place, MoveFilesToTheirPlaces walks the folder once and
 * moves what belongs elsewhere through MoveFile, and each failed move comes back as a display
 * message; an error while listing the folder just ends the walk.
 */
#include "config/OldFilePlaces.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

enum class TFilePlace { Stay, Cache, State };

TFilePlace PlaceOf(const std::string& name) {
  if (name == "ftplog.txt" || name == "msglog.txt") return TFilePlace::State;
  // Listing caches: "user@host.cch", and the older text form "user@host.txt".
  if (name.ends_with(".cch")) return TFilePlace::Cache;
  if (name.ends_with(".txt") && name.find('@') != std::string::npos) return TFilePlace::Cache;
  return TFilePlace::Stay;
}

// rename(2), or a copy and a removal across file systems; the error code, 0 when moved.
int MoveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return 0;
  // Only a cross-device rename (EXDEV) falls back to copying; any other rename error is returned
  // as it is.
  if (ec.value() != EXDEV) return ec.value();
  std::filesystem::copy_file(from, to, ec);
  if (ec) {
    std::filesystem::remove(to);
    return ec.value();
  }
  std::filesystem::remove(from, ec);
  return 0;
}

}  // namespace

std::vector<std::string> MoveFilesToTheirPlaces(const TAppParamsRec& params) {
  std::vector<std::string> problems;
  const bool cacheApart = !params.CacheDir.empty() && params.CacheDir != params.ProgramDir;
  const bool stateApart = !params.StateDir.empty() && params.StateDir != params.ProgramDir;
  // Nothing to do when the program folder is unknown or neither folder is apart from it.
  if (params.ProgramDir.empty() || (!cacheApart && !stateApart)) return problems;
  std::error_code ec;
  std::filesystem::directory_iterator it(params.ProgramDir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    const TFilePlace place = PlaceOf(name);
    if (place == TFilePlace::Stay || (place == TFilePlace::Cache && !cacheApart) ||
        (place == TFilePlace::State && !stateApart))
      continue;
    const std::filesystem::path target =
        std::filesystem::path(place == TFilePlace::Cache ? params.CacheDir : params.StateDir) /
        name;
    // An existing target is skipped without a message, and the source stays in the program folder.
    if (std::filesystem::exists(target, ec)) continue;
    if (const int err = MoveFile(it->path(), target); err != 0)
      problems.push_back("ファイルを移せません： " + DisplayText(it->path().string()) + " → " +
                         DisplayText(target.string()) + " (" + std::strerror(err) + ")");
  }
  return problems;
}

}  // namespace kaminex
