/*
 * Paints the splash picture in code and hands it to QSplashScreen: a gradient background, two
 * rounded panes with an arrow between them, the program name, the version and a subtitle.
 */
#include "ui/TSplash.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace kaminex::ui {

// The picture is built before the base class is constructed, at the application's device pixel
// ratio.
TSplash::TSplash() : QSplashScreen(Picture(qApp->devicePixelRatio())) {
  setObjectName(QStringLiteral("frmSplash"));
}

QPixmap TSplash::Picture(qreal devicePixelRatio) {
  const QSize size(460, 220);
  // The pixmap is scaled by the ratio, while all drawing stays in logical 460×220 coordinates. At
  // ratio 2 it holds 920×440 pixels and stays sharp.
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
  sky.setColorAt(1, QColor(0x12, 0x2c, 0x46));
  p.fillRect(QRect(QPoint(0, 0), size), sky);
  // Two panes and the arrow between them, as in the icon.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawRoundedRect(QRectF(28, 40, 90, 120), 8, 8);
  p.drawRoundedRect(QRectF(150, 40, 90, 120), 8, 8);
  p.setBrush(QColor(0xf0, 0xa0, 0x30));
  // The seven points trace an arrow pointing left, its tip between the two panes.
  const QPointF arrow[] = {{108, 90}, {140, 70}, {140, 82}, {160, 82},
                           {160, 98}, {140, 98}, {140, 110}};
  p.drawPolygon(arrow, 7);
  p.setPen(Qt::white);
  QFont title;
  title.setPixelSize(32);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRectF(256, 60, 196, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kaminex"));
  QFont small;
  small.setPixelSize(13);
  p.setFont(small);
  p.drawText(QRectF(258, 104, 190, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version " KAMINEX_VERSION));
  p.drawText(QRectF(258, 124, 190, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("FTP クライアント"));
  return pixmap;
}

}  // namespace kaminex::ui
