#include <QApplication>

#include "ui/TfrmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kaminex::ui::TfrmMain window;
  window.show();
  return app.exec();
}
