#pragma once

#include <QSplashScreen>

namespace kaminex::ui {

// The start-up window: borderless, centred, drawn by us (name, version, the two panes).
class TSplash : public QSplashScreen {
  Q_OBJECT

 public:
  TSplash();
  static QPixmap Picture(qreal devicePixelRatio);
};

}  // namespace kaminex::ui
