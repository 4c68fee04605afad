#include "ui/QtText.h"

#include "platform/FileSystem.h"

namespace kaminex::ui {

QString SjisToQString(const std::string& sjis) {
  if (auto utf8 = SjisToSystem(sjis))
    return QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
  // Bytes that are no Shift_JIS still show as something rather than vanish.
  return QString::fromLatin1(sjis.data(), qsizetype(sjis.size()));
}

std::string QStringToSjis(const QString& text, bool* ok) {
  const QByteArray utf8 = text.toUtf8();
  auto sjis = SystemToSjis(std::string(utf8.constData(), std::size_t(utf8.size())));
  if (ok) *ok = sjis.has_value();
  return sjis.value_or(std::string());
}

}  // namespace kaminex::ui
