/*
 * Shows the main connection's security as a lock icon beside a plain-text label, with a tooltip
 * covering both the main and the sub connection. The label and tooltip texts come from
 * SecurityPanelText and SecurityHintText. Each call to Show rewrites the label, icon, tooltip and
 * visibility.
 */
#include "ui/TTlsIndicator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>

#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

QIcon LockIcon(bool locked) {
  // Each symbolic icon falls back to a second theme name; the result is still null when neither
  // exists in the theme.
  return locked ? QIcon::fromTheme(QStringLiteral("channel-secure-symbolic"),
                                   QIcon::fromTheme(QStringLiteral("security-high")))
                : QIcon::fromTheme(QStringLiteral("channel-insecure-symbolic"),
                                   QIcon::fromTheme(QStringLiteral("security-low")));
}

}  // namespace

TTlsIndicator::TTlsIndicator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sbTls"));
  icon_ = new QLabel(this);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("lblTls"));
  text_->setTextFormat(Qt::PlainText);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(3);
  layout->addWidget(icon_);
  layout->addWidget(text_);
  // Default-constructed security values set the label, icon and visibility before the first real
  // report arrives.
  Show({}, {});
}

void TTlsIndicator::Show(const TConnectionSecurity& main, const TConnectionSecurity& sub) {
  const std::string text = SecurityPanelText(main);
  text_->setText(ToQString(text));
  // The icon is sized to one text line.
  const int size = fontMetrics().height();
  const QIcon icon = LockIcon(main.ControlTls);
  // Without a themed lock the words say it alone.
  icon_->setPixmap(main.Connected && !icon.isNull() ? icon.pixmap(size, size) : QPixmap());
  icon_->setVisible(main.Connected && !icon.isNull());
  // The tooltip stays set while only the sub connection is up, even though the widget is hidden
  // then.
  setToolTip(main.Connected || sub.Connected ? ToQString(SecurityHintText(main, sub)) : QString());
  // The whole widget shows or hides with the main connection alone.
  setVisible(main.Connected);
}

QString TTlsIndicator::Text() const {
  return text_->text();
}

}  // namespace kaminex::ui
