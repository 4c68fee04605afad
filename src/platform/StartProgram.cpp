#include "platform/StartProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kaminex {

int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder) {
  if (program.empty()) return ENOENT;
  // Everything the child needs is made before the fork: after it, only calls that are safe in
  // the child of a threaded process.
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    if (word.find('\0') != std::string::npos) return EINVAL;
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (child == 0) {
    // The grandchild runs the program; the child ends at once, so the program is nobody's
    // child of ours and leaves no zombie.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    int error = 0;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) error = errno;
    if (!error) {
      ::execvp(argv[0], argv.data());
      error = errno;
    }
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // The pipe closes unread when the program starts (close-on-exec).
  return got == sizeof error ? error : 0;
}

}  // namespace kaminex
