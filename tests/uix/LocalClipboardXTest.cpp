// The file clipboard against a real X server (Xvfb) and a real other client (xclip): what
// Kaminex copies, another program reads as a file manager would, and the reverse.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>

#include "config/ConfigTestUtil.h"
#include "localfs/LocalClipboardFormat.h"
#include "support/TestFiles.h"
#include "ui/QtEventLoop.h"
#include "ui/TLocalClipboard.h"
#include "ui/TLocalPane.h"

// Passed to posix_spawnp below, so Xvfb inherits this process's environment.
extern char** environ;

namespace kaminex::ui {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Turns the Qt event loop until done returns true. It returns false only once more than ms
// milliseconds have passed with done still false.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// xclip run while our loop turns (we may be the clipboard's owner it asks).
QByteArray Xclip(const QStringList& args, const QByteArray& input = {}) {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), args);
  // If xclip does not start within 5 seconds, this marker text is returned in place of clipboard
  // bytes, so the comparisons that follow fail and show it.
  if (!xclip.waitForStarted(5000)) return "(no xclip)";
  // A null input writes nothing to xclip. An empty but non-null array still closes the write
  // channel, so xclip sees end of input.
  if (!input.isNull()) {
    xclip.write(input);
    xclip.closeWriteChannel();
  }
  // Waits on our loop rather than with waitForFinished, so we can still answer xclip's request
  // while we own the clipboard. The result is not checked: output read so far is returned after at
  // most 10 seconds.
  WaitFor([&] { return xclip.state() == QProcess::NotRunning; });
  return xclip.readAllStandardOutput();
}

// Hands the clipboard to xclip, which keeps serving it in the background.
void XclipOwns(const char* type, const std::string& text) {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"),
              {"-i", "-selection", "clipboard", "-t", QString::fromLatin1(type)});
  ASSERT_TRUE(xclip.waitForStarted(5000));
  xclip.write(QByteArray::fromStdString(text));
  xclip.closeWriteChannel();
  ASSERT_TRUE(xclip.waitForFinished(5000));  // the serving child stays
  const std::function<bool()> served = [type] {
    // Our own earlier content must not pass for xclip's.
    QClipboard* clipboard = QGuiApplication::clipboard();
    return !clipboard->ownsClipboard() &&
           clipboard->mimeData()->hasFormat(QString::fromLatin1(type));
  };
  // Waits until the new owner is visible through our own clipboard, so a paste made right after
  // reads xclip's data.
  ASSERT_TRUE(WaitFor(served));
}

class XClipboard : public ::testing::Test {
 protected:
  // The result of the loading wait is not checked; a test would then see a pane still loading.
  XClipboard() {
    ::mkdir(dir.File("dst").c_str(), 0755);
    WriteFile(dir.File("日本語 ファイル.txt"), "本文");
    WriteFile(dir.File("\xff\xfe.bin"), "raw");
    pane.OpenFolder(dir.Path());
    WaitFor([&] { return !controller.Loading(); });
  }

  // Declaration order is construction order: the folder exists before the pane opens it, and the
  // controller needs the loop just as the pane needs the controller.
  TempDir dir;
  QtEventLoop loop;
  TLocalPaneController controller{loop};
  TLocalPane pane{controller};
};

TEST_F(XClipboard, WhatKaminexCopiesAnotherProgramReadsAsFiles) {
  const std::vector<std::string> paths = {dir.File("日本語 ファイル.txt"),
                                          dir.File("\xff\xfe.bin")};
  // The true argument is what the gnome-copied-files reading below sees as Cut.
  pane.CopyToClipboard(paths, true);
  // Run while our loop turns, so the pane, as the clipboard's owner, answers xclip.
  const QByteArray uris = Xclip({"-o", "-selection", "clipboard", "-t", "text/uri-list"});
  EXPECT_EQ(ParseUriList(uris.toStdString()), paths) << uris.toStdString();
  const QByteArray gnome =
      Xclip({"-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"});
  const auto marked = ParseGnomeCopiedFiles(gnome.toStdString());
  ASSERT_TRUE(marked) << gnome.toStdString();
  EXPECT_TRUE(marked->Cut);
  EXPECT_EQ(marked->Paths, paths);
}

TEST_F(XClipboard, FilesAnotherProgramPutsThereArePastedAndCutOnesMoved) {
  QSignalSpy done(&pane, &TLocalPane::PasteFinished);
  // A plain uri-list is a copy: the source must still be there after the paste.
  XclipOwns("text/uri-list", UriListText({dir.File("日本語 ファイル.txt")}));
  pane.PasteInto(dir.File("dst"));
  ASSERT_TRUE(WaitFor([&] { return done.size() == 1; }));
  EXPECT_EQ(ReadFile(dir.File("dst/日本語 ファイル.txt")), "本文");
  EXPECT_EQ(ReadFile(dir.File("日本語 ファイル.txt")), "本文");

  // Marked as cut in gnome-copied-files, the file must be moved, leaving no source behind.
  XclipOwns("x-special/gnome-copied-files", GnomeCopiedFilesText(true, {dir.File("\xff\xfe.bin")}));
  pane.PasteInto(dir.File("dst"));
  ASSERT_TRUE(WaitFor([&] { return done.size() == 2; }));
  EXPECT_EQ(ReadFile(dir.File("dst/\xff\xfe.bin")), "raw");
  struct stat st;
  EXPECT_NE(::lstat(dir.File("\xff\xfe.bin").c_str(), &st), 0) << "a cut file was not moved";
  // Back to us: the serving xclip ends.
  QGuiApplication::clipboard()->setText(QStringLiteral("done"));
}

// A display of our own for this program: Xvfb on the first free number.
class Xvfb {
 public:
  // Tries display numbers 71 through 119, skipping any with a lock file. It waits up to 100 × 50
  // ms = 5 s for the server's socket, and pid_ is set only once the socket exists, which ends the
  // outer loop.
  Xvfb() {
    for (int n = 71; n < 120 && pid_ <= 0; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (::access(lock.c_str(), F_OK) == 0) continue;
      const std::string display = ":" + std::to_string(n);
      std::vector<std::string> words = {"Xvfb",    display, "-nolisten", "tcp",
                                        "-screen", "0",     "800x600x24"};
      std::vector<char*> argv;
      for (std::string& w : words)
        argv.push_back(w.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      // A failed spawn leaves display_ empty, which main treats as no server.
      if (::posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return;
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 100; ++i) {
        if (::access(socket.c_str(), F_OK) == 0) {
          pid_ = pid;
          display_ = display;
          return;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;  // that number was taken
        ::usleep(50000);
      }
      // Stops a child that neither made its socket nor exited in time before the next number is
      // tried.
      if (pid_ <= 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace
}  // namespace kaminex::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Started before QApplication, which connects to the display named in DISPLAY when it is built.
  kaminex::ui::Xvfb xvfb;
  if (xvfb.Display().empty()) {
    std::fprintf(stderr, "Xvfb could not be started: nothing tested\n");
    // Ends with 77 before any test runs.
    return 77;
  }
  ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int result = 0;
  {
    // Kept in an inner block so the application closes its connection before xvfb's destructor
    // stops the server.
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
