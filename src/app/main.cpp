// The program: splash, main window, the controller that owns the sessions, Qt's loop.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "config/TAppParamsRec.h"
#include "platform/ProgramDir.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/QtText.h"
#include "ui/TSplash.h"
#include "ui/TfrmMain.h"

int main(int argc, char** argv) {
  using namespace kaminex;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kaminex"));
  QApplication::setApplicationVersion(QStringLiteral(KAMINEX_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("kaminex"));
  try {
    const TProgramDirs dirs = ResolveProgramDirsForThisProcess();
    if (dirs.error != 0) throw std::runtime_error("設定フォルダを作れません");
    std::unique_ptr<ui::TSplash> splash;
    if (!HasNoSplashSwitch(args)) {
      splash = std::make_unique<ui::TSplash>();
      splash->show();
      app.processEvents();
    }
    ui::QtEventLoop loop;
    TMainController controller(loop);
    ui::TfrmMain window(controller);
    window.Start(args, dirs.programDir, splash.release());
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Kaminex"), ui::ToQString(e.what()));
    return 0;
  }
}
