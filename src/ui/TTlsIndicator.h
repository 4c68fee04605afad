#pragma once

#include <QWidget>

#include "transfer/ConnectionSecurity.h"

class QLabel;

namespace kaminex::ui {

// The status bar's panel for the main connection's protection: a lock and the TLS version
// with whether data connections are protected, "暗号化なし" in the clear, nothing while not
// connected. The hint names both connections.
class TTlsIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit TTlsIndicator(QWidget* parent = nullptr);
  void Show(const TConnectionSecurity& main, const TConnectionSecurity& sub);
  QString Text() const;

 private:
  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
};

}  // namespace kaminex::ui
