// The program: splash, main window, the controller that owns the sessions, Qt's loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "config/TAppParamsRec.h"
#include "platform/ProgramDir.h"
#include "platform/TDesktopKeyring.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/QtText.h"
#include "ui/QtTranslations.h"
#include "ui/TLocalFileTypes.h"
#include "ui/TSplash.h"
#include "ui/TfrmMain.h"

namespace {

// Qt's platform plugin aborts without a display: the program says so itself.
bool DisplayAvailable() {
  // Any one of the three set to a non-empty value counts; an explicitly chosen platform plugin
  // such as offscreen passes the check without a display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kaminex;
  // argv[0] is skipped; with argc 0 the range is empty rather than starting past the end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Help and version are answered before the display check and before QApplication, so they work
  // on a console without a display.
  switch (EarlySwitchOf(args)) {
    case TEarlySwitch::Help:
      std::fputs(CommandLineUsage().c_str(), stdout);
      return 0;
    case TEarlySwitch::Version:
      std::printf("Kaminex %s\n", KAMINEX_VERSION);
      return 0;
    case TEarlySwitch::None:
      break;
  }
  if (!DisplayAvailable()) {
    std::fputs(
        "kaminex: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); without one, "
        "run it with QT_QPA_PLATFORM=offscreen\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kaminex"));
  QApplication::setApplicationVersion(QStringLiteral(KAMINEX_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("kaminex"));
  ui::PrepareIconTheme();
  ui::InstallQtTranslations(app);
  try {
    const TProgramDirs dirs = ResolveProgramDirsForThisProcess();
    // Throwing sends the message to the catch below, which shows it in a message box.
    if (dirs.error != 0) throw std::runtime_error("設定フォルダを作れません");
    std::unique_ptr<ui::TSplash> splash;
    if (!HasNoSplashSwitch(args)) {
      splash = std::make_unique<ui::TSplash>();
      splash->show();
      // Processing events once lets the splash paint before the slower setup that follows.
      app.processEvents();
    }
    ui::QtEventLoop loop;
    TMainController controller(loop);
    // The folders are set on the controller before the window is built from it.
    controller.App.Params.CacheDir = dirs.cacheDir;
    controller.App.Params.StateDir = dirs.stateDir;
    // A short D-Bus round trip at most: no keyring running answers at once.
    controller.UseKeyring(OpenDesktopKeyringService());
    ui::TfrmMain window(controller);
    // release hands the raw pointer to Start, and the unique_ptr no longer deletes it; with the
    // no-splash switch the pointer is null.
    window.Start(args, dirs.programDir, splash.release());
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    // Any std::exception from setup or from the event loop ends in this box with its what() text.
    QMessageBox::critical(nullptr, QStringLiteral("Kaminex"), ui::ToQString(e.what()));
    return 0;
  }
}
