/*
 * Copies or moves a list of local paths into a target folder on a worker thread, reporting back
 * only through posted tasks on the event loop. TWorker takes its own copies of the sources,
 * target, mode and seams when Start creates it, then pastes each source: folders onto folders
 * merge, a clashing file prompts a question, a move first tries rename, and everything else is
 * copied under a hidden temporary name beside the destination and renamed into place. TShared
 * holds what both threads touch: the cancel and finished flags, the answer to a question guarded
 * by the mutex and condition variable, and alive, which stops posted callbacks once the owner is
 * destroyed. Questions, progress and the final report reach OnAsk, OnProgress and OnFinished only
 * from tasks posted to the loop.
 */
#include "localfs/TLocalPasteThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>

#include "localfs/LocalFileOps.h"
#include "platform/FreedesktopTrash.h"
#include "platform/SteadyClock.h"
#include "textconv/LocalPath.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {

struct TLocalPasteThread::TShared {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<TPasteAnswer> answer;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  bool alive = true;  // loop thread only: the owner still listens
};

namespace {

// Each read of a file being copied takes up to 1 MiB, which also bounds how much is read before a
// cancel is noticed.
constexpr std::size_t kChunk = 1 << 20;
// Progress is posted at most once per 100 ms, however many items are counted.
constexpr int kProgressEveryMs = 100;

// What a step came to. Partial: put in place, but something inside it failed or was skipped.
enum class TStep { Done, Partial, Skipped, Failed };

// Trailing slashes are trimmed first, so "/a/b/" gives "b"; a path without a slash is returned
// whole.
std::string BaseName(const std::string& path) {
  std::string p = TrimTrailingSlashes(path);
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
std::string FolderOf(const std::string& path) {
  std::string p = TrimTrailingSlashes(path);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// Empty when realpath fails; the malloc'd result is released through free.
std::string Resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> r(::realpath(path.c_str(), nullptr), &::free);
  return r ? std::string(r.get()) : std::string();
}

// Failures of the target that the next items would meet as well.
bool StopsPaste(int error) {
  // Any other error, such as EEXIST, fails only the item it happened to.
  return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES ||
         error == EPERM || error == EIO;
}

std::string ErrorWords(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "ディスクの空きがありません";
    case EROFS:
      return "書き込みが禁止されています";
    case EACCES:
    case EPERM:
      return "アクセスが拒否されました";
    default:
      // Errors without a message of their own show their number.
      return "エラー " + std::to_string(error);
  }
}

}  // namespace

// The worker copies the owner's inputs in its constructor, so the thread reads none of the owner's
// fields afterwards except the callbacks, and those only in posted tasks.
class TLocalPasteThread::TWorker {
 public:
  TWorker(TLocalPasteThread& owner, std::shared_ptr<TShared> shared)
      : owner_(owner),
        shared_(std::move(shared)),
        loop_(owner.loop_),
        sources_(owner.sources_),
        target_(owner.target_),
        move_(owner.move_),
        seams_(owner.seams_) {}

  void Run() {
    struct stat st;
    // stat follows links, so a link to a folder is accepted as the target.
    const bool folder = ::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!folder) {
      Fail(target_, ENOTDIR, "貼り付け先のフォルダがありません： " + DisplayText(target_));
      report_.Stopped = true;
    } else {
      // The resolved target serves the into-itself check and the same-folder check in PasteTop.
      resolvedTarget_ = Resolved(target_);
      for (const std::string& source : sources_) {
        if (Stopping()) break;
        PasteTop(source);
      }
    }
    // A cancel always ends as Cancelled and Stopped, and Finish posts the report in every case.
    if (shared_->cancel) report_.Cancelled = true;
    if (report_.Cancelled) report_.Stopped = true;
    Finish();
  }

 private:
  // Stopped is set by a failure every later item would meet, by a Cancel answer, or by a missing
  // target.
  bool Stopping() const { return report_.Stopped || shared_->cancel; }

  void Fail(const std::string& path, int error, const std::string& message) {
    report_.Failures.push_back({path, error, message});
  }

  // A failure of writing into the target; the ones all later items would meet stop the paste.
  void TargetFailed(const std::string& path, int error) {
    Fail(path, error, "書き込めません： " + DisplayText(path) + " (" + ErrorWords(error) + ")");
    if (StopsPaste(error)) report_.Stopped = true;
  }

  void SourceFailed(const std::string& path, int error) {
    if (error == ENOENT)
      Fail(path, error, "見つかりません： " + DisplayText(path));
    else
      Fail(path, error, "読めません： " + DisplayText(path) + " (" + ErrorWords(error) + ")");
  }

  void PasteTop(const std::string& source) {
    if (seams_.BeforeItem) seams_.BeforeItem(source);
    struct stat st;
    // A path with an embedded NUL would be cut short by the C calls, so it fails before lstat;
    // lstat makes a link paste as a link.
    if (source.find('\0') != std::string::npos || ::lstat(source.c_str(), &st) != 0) {
      SourceFailed(source, errno ? errno : EINVAL);
      return;
    }
    const std::string name = BaseName(source);
    if (!IsSafeLocalName(name)) {
      Fail(source, EINVAL, "貼り付けられない名前です： " + DisplayText(source));
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      const std::string self = Resolved(source);
      if (!self.empty() &&
          (resolvedTarget_ == self || resolvedTarget_.rfind(self + "/", 0) == 0 || self == "/")) {
        Fail(source, EINVAL, "フォルダをその中へは貼り付けられません： " + DisplayText(source));
        return;
      }
    }
    std::string destName = name;
    // Pasting into the source's own folder: a move has nothing to do, and a copy gets another name
    // from CopyNameFor.
    if (Resolved(FolderOf(source)) == resolvedTarget_) {
      if (move_) return;  // already there
      destName = CopyNameFor(target_, name, S_ISDIR(st.st_mode));
    }
    const TStep step = Transfer(source, st, JoinLocalPath(target_, destName));
    // Pasted lists top-level names, including those only partly pasted.
    if (step == TStep::Done || step == TStep::Partial) report_.Pasted.push_back(destName);
  }

  // One item onto dest, which may exist.
  TStep Transfer(const std::string& source, const struct stat& st, const std::string& dest) {
    struct stat there;
    bool replace = false;
    if (::lstat(dest.c_str(), &there) == 0) {
      if (S_ISDIR(st.st_mode) && S_ISDIR(there.st_mode)) return Merge(source, dest);
      if (S_ISDIR(st.st_mode) || S_ISDIR(there.st_mode)) {
        Fail(dest, EEXIST,
             (S_ISDIR(there.st_mode) ? "同じ名前のフォルダがあります： "
                                     : "同じ名前のファイルがあります： ") +
                 DisplayText(dest));
        return TStep::Failed;
      }
      // Same device and inode means dest already is the source (for example a hard link), so
      // nothing is written.
      if (there.st_dev == st.st_dev && there.st_ino == st.st_ino) return TStep::Skipped;
      switch (Ask(source, dest)) {
        case TPasteAnswer::Overwrite:
        case TPasteAnswer::OverwriteAll:
          replace = true;
          break;
        case TPasteAnswer::Skip:
        case TPasteAnswer::SkipAll:
          return TStep::Skipped;
        case TPasteAnswer::Cancel:
          report_.Cancelled = report_.Stopped = true;
          return TStep::Skipped;
      }
    }
    // Overwriting uses rename; otherwise RENAME_NOREPLACE fails instead of replacing a dest that
    // appeared since the lstat above.
    if (move_) {
      const int moved =
          replace ? ::rename(source.c_str(), dest.c_str())
                  : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE);
      if (moved == 0) {
        Count(source);
        return TStep::Done;
      }
      // EXDEV means another file system, where rename cannot work, so the move falls through to
      // copy-then-delete.
      if (errno != EXDEV) {
        const int error = errno;
        // ENOENT can mean either side; it is the source's fault only if the source is gone.
        if (error == ENOENT && ::access(source.c_str(), F_OK) != 0)
          SourceFailed(source, error);
        else
          TargetFailed(dest, error);
        return TStep::Failed;
      }
    }
    std::vector<std::string> copiedFiles, copiedFolders;
    const TStep step = CopyItem(source, st, dest, replace, false, copiedFiles, copiedFolders);
    // CopyFolder lists each folder after its contents, so the rmdir calls go from the innermost
    // folder outwards; items that failed are in neither list and stay.
    if (move_ && (step == TStep::Done || step == TStep::Partial)) {
      for (const std::string& file : copiedFiles)
        ::unlink(file.c_str());
      for (const std::string& folder : copiedFolders)
        ::rmdir(folder.c_str());  // stays when something in it was not moved
    }
    return step;
  }

  // Each child is transferred onto the same name in dest, recursing for folders within folders; on
  // a move the source folder is removed only when every child came out Done.
  TStep Merge(const std::string& source, const std::string& dest) {
    std::vector<std::string> names;
    if (!ReadNames(source, names)) return TStep::Failed;
    bool whole = true;
    for (const std::string& name : names) {
      if (Stopping()) return TStep::Partial;
      const std::string child = JoinLocalPath(source, name);
      if (seams_.BeforeItem) seams_.BeforeItem(child);
      struct stat st;
      if (::lstat(child.c_str(), &st) != 0) {
        SourceFailed(child, errno);
        whole = false;
        continue;
      }
      if (Transfer(child, st, JoinLocalPath(dest, name)) != TStep::Done) whole = false;
    }
    if (move_ && whole) ::rmdir(source.c_str());
    return whole ? TStep::Done : TStep::Partial;
  }

  bool ReadNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      SourceFailed(folder, errno);
      return false;
    }
    // errno is cleared so that a readdir returning null can be told apart: end of folder leaves it
    // 0, an error sets it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error) {
      SourceFailed(folder, error);
      return false;
    }
    // Sorted so that items are pasted in name order.
    std::sort(names.begin(), names.end());
    return true;
  }

  // A hidden name beside dest that nothing else uses.
  std::string TempBeside(const std::string& dest) {
    // The candidate is only checked with lstat here; the mkdir, symlink or O_EXCL open that
    // follows fails instead of using a name taken in the meantime.
    static thread_local std::mt19937 random{std::random_device{}()};
    const std::string folder = FolderOf(dest);
    std::string base = BaseName(dest);
    // 180 bytes of name plus the dot, ".kmxpart-" and up to six digits come to at most 196 bytes.
    if (base.size() > 180) base.resize(180);  // room for the suffix within NAME_MAX
    for (;;) {
      const std::string candidate =
          JoinLocalPath(folder, "." + base + ".kmxpart-" + std::to_string(random() % 1000000));
      struct stat st;
      if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
  }

  // Puts what was written under temp in place of dest.
  bool PutInPlace(const std::string& temp, const std::string& dest, bool replace) {
    // The temporary name lies in dest's folder, so this rename never crosses file systems; without
    // replace it fails with EEXIST if dest has appeared.
    const int done =
        replace ? ::rename(temp.c_str(), dest.c_str())
                : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE);
    if (done == 0) return true;
    TargetFailed(dest, errno);
    return false;
  }

  // A copy of one item. inside: dest lies in a folder being built under a temporary name, so
  // it is written directly.
  TStep CopyItem(const std::string& source, const struct stat& st, const std::string& dest,
                 bool replace, bool inside, std::vector<std::string>& files,
                 std::vector<std::string>& folders) {
    // Anything neither folder, link nor regular file (devices, FIFOs, sockets) is refused.
    if (S_ISDIR(st.st_mode)) return CopyFolder(source, st, dest, inside, files, folders);
    if (S_ISLNK(st.st_mode)) return CopyLink(source, dest, replace, inside, files);
    if (S_ISREG(st.st_mode)) return CopyFile(source, dest, replace, inside, files);
    Fail(source, EINVAL, "特殊なファイルは貼り付けません： " + DisplayText(source));
    return TStep::Failed;
  }

  TStep CopyFolder(const std::string& source, const struct stat& st, const std::string& dest,
                   bool inside, std::vector<std::string>& files,
                   std::vector<std::string>& folders) {
    std::vector<std::string> names;
    if (!ReadNames(source, names)) return TStep::Failed;
    const std::string temp = inside ? dest : TempBeside(dest);
    // Mode 0700 while it is being filled; the source's mode is set only at the end.
    if (::mkdir(temp.c_str(), 0700) != 0) {
      TargetFailed(dest, errno);
      return TStep::Failed;
    }
    bool whole = true;
    for (const std::string& name : names) {
      if (Stopping()) break;
      const std::string child = JoinLocalPath(source, name);
      if (seams_.BeforeItem) seams_.BeforeItem(child);
      struct stat cst;
      if (::lstat(child.c_str(), &cst) != 0) {
        SourceFailed(child, errno);
        whole = false;
        continue;
      }
      const TStep step =
          CopyItem(child, cst, JoinLocalPath(temp, name), false, true, files, folders);
      if (step != TStep::Done) whole = false;
    }
    if (Stopping()) {
      // Only the top call removes the half-built tree; nested calls leave it to the top.
      if (!inside) RemoveTree(temp);
      return TStep::Failed;
    }
    ::chmod(temp.c_str(), st.st_mode & 07777);
    // Mode and modification time are set after the children, since writing children changes the
    // folder's time.
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (!inside && !PutInPlace(temp, dest, false)) {
      RemoveTree(temp);
      return TStep::Failed;
    }
    // Pushed after its contents, which gives the move its innermost-first rmdir order.
    folders.push_back(source);
    Count(source);
    return whole ? TStep::Done : TStep::Partial;
  }

  TStep CopyLink(const std::string& source, const std::string& dest, bool replace, bool inside,
                 std::vector<std::string>& files) {
    std::string target(4096, '\0');
    // readlink writes no terminating NUL, so the buffer is cut to the n bytes returned.
    const ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
    if (n < 0) {
      SourceFailed(source, errno);
      return TStep::Failed;
    }
    target.resize(std::size_t(n));
    const std::string temp = inside ? dest : TempBeside(dest);
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
      TargetFailed(dest, errno);
      return TStep::Failed;
    }
    return Placed(source, temp, dest, inside, replace, files);
  }

  // The copy made under temp goes under its final name (unless it was made there, inside a
  // folder of our own making); the source counts as pasted only then.
  TStep Placed(const std::string& source, const std::string& temp, const std::string& dest,
               bool inside, bool replace, std::vector<std::string>& files) {
    // Only once the copy carries its final name does the source count as pasted and join the list
    // of sources to delete on a move.
    if (!inside && !PutInPlace(temp, dest, replace)) {
      ::unlink(temp.c_str());
      return TStep::Failed;
    }
    files.push_back(source);
    Count(source);
    return TStep::Done;
  }

  ssize_t WriteSome(int fd, const char* data, std::size_t size) {
    return seams_.Write ? seams_.Write(fd, data, size) : ::write(fd, data, size);
  }

  TStep CopyFile(const std::string& source, const std::string& dest, bool replace, bool inside,
                 std::vector<std::string>& files) {
    // O_NOFOLLOW refuses a link swapped in since the lstat, and O_NONBLOCK keeps the open from
    // blocking on a FIFO; fstat then confirms a regular file.
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat before;
    if (in < 0 || ::fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
      const int error = in < 0 ? errno : EINVAL;
      if (in >= 0) ::close(in);
      SourceFailed(source, error);
      return TStep::Failed;
    }
    const std::string temp = inside ? dest : TempBeside(dest);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
      const int error = errno;
      ::close(in);
      TargetFailed(dest, error);
      return TStep::Failed;
    }
    auto giveUp = [&](bool sourceSide, int error) {
      ::close(in);
      ::close(out);
      ::unlink(temp.c_str());
      if (sourceSide)
        SourceFailed(source, error);
      else
        TargetFailed(dest, error);
      return TStep::Failed;
    };
    std::vector<char> buffer(kChunk);
    std::int64_t copied = 0;
    for (;;) {
      // Checked once per chunk, so a cancel stops a large file within 1 MiB.
      if (shared_->cancel) {
        ::close(in);
        ::close(out);
        ::unlink(temp.c_str());
        return TStep::Failed;
      }
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return giveUp(true, errno);
      if (got == 0) break;
      for (std::size_t done = 0; done < std::size_t(got);) {
        const ssize_t put = WriteSome(out, buffer.data() + done, std::size_t(got) - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 would loop forever, so it counts as EIO.
        if (put <= 0) return giveUp(false, put < 0 ? errno : EIO);
        done += std::size_t(put);
      }
      copied += got;
    }
    struct stat after;
    // The copy is discarded with EAGAIN when the bytes read, the size or the modification time
    // differ from what the file had when opened.
    if (::fstat(in, &after) != 0 || after.st_size != copied || after.st_size != before.st_size ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
      ::close(in);
      ::close(out);
      ::unlink(temp.c_str());
      Fail(source, EAGAIN, "コピー中に変更されました： " + DisplayText(source));
      return TStep::Failed;
    }
    ::fchmod(out, before.st_mode & 07777);
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ::futimens(out, times);
    // Flushed before the rename so the final name never shows a file whose data is not yet on
    // disk.
    if (::fsync(out) != 0) return giveUp(false, errno);
    ::close(in);
    if (::close(out) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      TargetFailed(dest, error);
      return TStep::Failed;
    }
    return Placed(source, temp, dest, inside, replace, files);
  }

  TPasteAnswer Ask(const std::string& source, const std::string& dest) {
    // An OverwriteAll or SkipAll answer is remembered and answers every later question.
    if (policy_) return *policy_;
    std::shared_ptr<TShared> shared = shared_;
    {
      std::lock_guard lock(shared->mutex);
      // The answer is cleared before the question is posted, so a previous answer is not taken for
      // this one.
      shared->answer.reset();
    }
    TLocalPasteThread* owner = &owner_;
    loop_.Post([shared, owner, question = TPasteQuestion{source, dest}] {
      auto reply = [shared](TPasteAnswer answer) {
        std::lock_guard lock(shared->mutex);
        // The first answer wins; later calls of reply change nothing.
        if (!shared->answer) shared->answer = answer;
        shared->answered.notify_all();
      };
      // Once the owner is destroyed no question is asked; the worker then waits until the cancel
      // that the destructor sets.
      if (!shared->alive) return;
      if (!owner->OnAsk) return reply(TPasteAnswer::Skip);
      auto ask = owner->OnAsk;
      ask(question, reply);
    });
    std::unique_lock lock(shared->mutex);
    // Waits for an answer or a cancel; a cancel without an answer counts as Cancel.
    shared->answered.wait(lock, [&] { return shared->answer || shared->cancel; });
    if (!shared->answer) return TPasteAnswer::Cancel;
    const TPasteAnswer answer = *shared->answer;
    if (answer == TPasteAnswer::OverwriteAll || answer == TPasteAnswer::SkipAll) policy_ = answer;
    return answer;
  }

  void Count(const std::string& current) {
    // Every pasted item counts, folders included.
    ++report_.Files;
    const std::int64_t now = NowMs();
    if (now - lastProgress_ < kProgressEveryMs) return;
    lastProgress_ = now;
    std::shared_ptr<TShared> shared = shared_;
    TLocalPasteThread* owner = &owner_;
    // The count and path are copied into the task, so the report can go on changing on the worker
    // thread.
    loop_.Post([shared, owner, progress = TPasteProgress{report_.Files, current}] {
      if (!shared->alive || !owner->OnProgress) return;
      auto tell = owner->OnProgress;
      tell(progress);
    });
  }

  void Finish() {
    std::shared_ptr<TShared> shared = shared_;
    TLocalPasteThread* owner = &owner_;
    // Set before the report is posted, so Finished can be true before OnFinished runs.
    shared->finished = true;
    loop_.Post([shared, owner, report = std::move(report_)] {
      if (!shared->alive || !owner->OnFinished) return;
      auto tell = owner->OnFinished;
      tell(report);
    });
  }

  TLocalPasteThread& owner_;
  std::shared_ptr<TShared> shared_;
  EventLoop& loop_;
  const std::vector<std::string> sources_;
  const std::string target_;
  const bool move_;
  const TSeams seams_;
  std::string resolvedTarget_;
  TPasteReport report_;
  std::optional<TPasteAnswer> policy_;
  std::int64_t lastProgress_ = 0;
};

TLocalPasteThread::TLocalPasteThread(EventLoop& loop, std::vector<std::string> sources,
                                     std::string target, bool move)
    : loop_(loop),
      sources_(std::move(sources)),
      target_(std::move(target)),
      move_(move),
      shared_(std::make_shared<TShared>()) {}

TLocalPasteThread::~TLocalPasteThread() {
  // Cleared first, so no task posted by the worker reaches the owner while it is destroyed; Cancel
  // then wakes a worker waiting in Ask before the join.
  shared_->alive = false;
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void TLocalPasteThread::SetSeams(TSeams seams) {
  seams_ = std::move(seams);
}

void TLocalPasteThread::Start() {
  // Starts only once; the thread's task owns the worker.
  if (thread_.joinable()) return;
  auto worker = std::make_shared<TWorker>(*this, shared_);
  thread_ = std::thread([worker] { worker->Run(); });
}

void TLocalPasteThread::Cancel() {
  // Set under the mutex so a worker in Ask cannot check its predicate, miss the flag and then
  // sleep past the notification.
  std::lock_guard lock(shared_->mutex);
  shared_->cancel = true;
  shared_->answered.notify_all();
}

bool TLocalPasteThread::Finished() const {
  return shared_->finished;
}

}  // namespace kaminex
