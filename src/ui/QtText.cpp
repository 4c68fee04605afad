/*
 * Converts between the program's byte strings and QString: outgoing text passes through
 * DisplayText before UTF-8 decoding, incoming text goes back to UTF-8, and the home path uses Qt's
 * file-name encoding.
 */
#include "ui/QtText.h"

#include <QDir>
#include <QFile>

#include "textconv/SjisUnicode.h"

namespace kaminex::ui {

QString ToQString(const std::string& text) {
  const std::string shown = DisplayText(text);
  return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

std::string FromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), std::size_t(utf8.size()));
}

std::string HomeFolder() {
  const QByteArray home = QFile::encodeName(QDir::homePath());
  return std::string(home.constData(), static_cast<std::size_t>(home.size()));
}

}  // namespace kaminex::ui
