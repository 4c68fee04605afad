/*
 * Lists a local folder through opendir and readdir in slices, either describing each entry with
 * DescribeDirEntry at the folder's descriptor or only checking whether it is a folder. Next is the
 * single path to names: it drops "." and "..", records a read error and closes the folder at the
 * end, which is what AtEnd and Error report. DescribeLocalEntries describes chosen names in one
 * folder the same way, without reading the whole folder.
 */
#include "platform/TLocalDirReader.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kaminex {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// d_type answers without a system call unless it is a link or unknown. Those cases are asked with
// fstatat, which follows links, so a link to a folder counts as a folder and a dangling link does
// not.
bool IsFolderAt(int dirFd, const dirent* ent) {
  if (ent->d_type == DT_DIR) return true;
  if (ent->d_type != DT_LNK && ent->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return ::fstatat(dirFd, ent->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TLocalDirReader::TLocalDirReader(const std::string& localPath) {
  std::string path;
  if (!ToSystemPath(localPath, path)) {
    error_ = errno;
    return;
  }
  dir_ = ::opendir(path.c_str());
  if (!dir_) error_ = errno;
}

TLocalDirReader::~TLocalDirReader() {
  Close();
}

void TLocalDirReader::Close() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
}

const dirent* TLocalDirReader::Next() {
  while (dir_) {
    // Cleared first because readdir returns null both at the end and on error, and only errno
    // tells the two apart.
    errno = 0;
    const dirent* ent = ::readdir(dir_);
    if (!ent) {
      if (errno != 0) error_ = errno;
      Close();
      return nullptr;
    }
    if (!IsDotOrDotDot(ent->d_name)) return ent;
  }
  return nullptr;
}

std::size_t TLocalDirReader::ReadSome(std::size_t maxCount, std::vector<TLocalDirEntry>& out) {
  std::size_t added = 0;
  while (added < maxCount) {
    const dirent* ent = Next();
    if (!ent) break;
    TLocalDirEntry entry;
    // An entry that cannot be described is neither appended nor counted, so one call may read more
    // than maxCount names.
    if (DescribeDirEntry(::dirfd(dir_), ent->d_name, entry)) {
      out.push_back(std::move(entry));
      ++added;
    }
  }
  return added;
}

std::size_t TLocalDirReader::ReadFolderNames(std::size_t maxCount, std::vector<std::string>& out) {
  std::size_t seen = 0;
  while (seen < maxCount) {
    const dirent* ent = Next();
    if (!ent) break;
    // Every name counts toward maxCount, folder or not, so the budget bounds the work done per
    // call.
    ++seen;
    if (IsFolderAt(::dirfd(dir_), ent)) out.emplace_back(ent->d_name);
  }
  return seen;
}

void DescribeLocalEntries(const std::string& folder, const std::vector<std::string>& names,
                          std::vector<TLocalDirEntry>& found, std::vector<std::string>& missing) {
  std::string path;
  const int dirFd =
      ToSystemPath(folder, path) ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  for (const std::string& name : names) {
    TLocalDirEntry entry;
    // Only a plain single name is looked up, so no name reaches outside the folder; "a/b" and
    // "..", for example, go to missing.
    const bool isName = !name.empty() && name.find('/') == std::string::npos &&
                        name.find('\0') == std::string::npos && !IsDotOrDotDot(name.c_str());
    if (dirFd >= 0 && isName && DescribeDirEntry(dirFd, name.c_str(), entry))
      found.push_back(std::move(entry));
    else
      missing.push_back(name);
  }
  if (dirFd >= 0) ::close(dirFd);
}

}  // namespace kaminex
