/*
 * Sets up Qt's icon theme lookup and names local files' types from the shared MIME database by
 * file name alone. Resolve caches the type of each name pattern and stores each MIME type's
 * description once, in types_. Icon caches the theme icon found for each pair of icon names. The
 * constructor runs PrepareIconTheme before any icon is looked up.
 */
#include "ui/TLocalFileTypes.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStyle>

namespace kaminex::ui {
namespace {

// The name with every run of digits before the first dot (after a leading one) as "0".
std::string TypePattern(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  // The search starts at 1 so that a leading dot is not the boundary; with no dot, dot is npos and
  // every digit run counts. Example: photo0001.jpg and photo0002.jpg both become photo, one 0x01
  // byte, .jpg; in a.mp3 the 3 follows the dot and stays.
  const std::size_t dot = name.find('.', 1);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (digit && i < dot) {
      // A run of any length collapses to one marker byte, so photo1.jpg and photo123.jpg match as
      // well.
      if (out.empty() || out.back() != '\x01') out += '\x01';
      continue;
    }
    out += name[i];
  }
  return out;
}

constexpr std::size_t kMaxPatterns = 20000;

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

void PrepareIconTheme() {
  // Runs once per process; later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = QDir(data).filePath(QStringLiteral("icons"));
    // Only existing folders not already searched are added, so the list gains no duplicates.
    if (!paths.contains(icons) && QDir(icons).exists()) paths.append(icons);
  }
  QIcon::setThemeSearchPaths(paths);
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
  const QString fallback = QIcon::fallbackThemeName();
  // A fallback other than hicolor that is already set is kept; otherwise the first of these themes
  // installed in any search path becomes the fallback.
  if (!fallback.isEmpty() && fallback != QLatin1String("hicolor")) return;
  for (const char* theme : {"Adwaita", "breeze", "oxygen", "Tango"}) {
    for (const QString& path : paths) {
      if (QDir(path).exists(QString::fromLatin1(theme) + QStringLiteral("/index.theme"))) {
        QIcon::setFallbackThemeName(QString::fromLatin1(theme));
        return;
      }
    }
  }
}

TLocalFileTypes::TLocalFileTypes() {
  PrepareIconTheme();
  // All folders share one type, looked up once here; Resolve returns it without asking the
  // database.
  folder_ = Describe(db_.mimeTypeForName(QStringLiteral("inode/directory")));
  QStyle* style = QApplication::style();
  fileIcon_ = style->standardIcon(QStyle::SP_FileIcon);
  folderIcon_ = style->standardIcon(QStyle::SP_DirIcon);
}

TLocalType TLocalFileTypes::Describe(const QMimeType& mime) const {
  const QByteArray comment = mime.comment().toUtf8();
  const QByteArray icon = mime.iconName().toLatin1();
  const QByteArray generic = mime.genericIconName().toLatin1();
  return {std::string(comment.constData(), std::size_t(comment.size())),
          std::string(icon.constData(), std::size_t(icon.size())),
          std::string(generic.constData(), std::size_t(generic.size()))};
}

TLocalType TLocalFileTypes::Resolve(const TLocalDirEntry& entry) {
  if (entry.isDirectory) return folder_;
  std::string pattern = TypePattern(entry.name);
  const auto found = byPattern_.find(pattern);
  // A hit returns a stored type without asking the database.
  if (found != byPattern_.end()) return types_[found->second];
  // Invalid bytes become U+FFFD here, which no type pattern holds; the extension still counts.
  const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
  // MatchExtension matches on the name only; a name that fits no pattern gets the database's
  // default type.
  const QMimeType mime = db_.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  auto known = typeOfMime_.constFind(mime.name());
  // typeOfMime_ maps a MIME name to its slot in types_, so every file of one type shares one entry
  // however many name patterns lead to it.
  if (known == typeOfMime_.constEnd()) {
    types_.push_back(Describe(mime));
    known = typeOfMime_.insert(mime.name(), types_.size() - 1);
  }
  // When full, the whole cache is dropped at once; types_ and typeOfMime_ are kept, so the slots
  // stored later still point to the same types.
  if (byPattern_.size() >= kMaxPatterns) byPattern_.clear();
  byPattern_.emplace(std::move(pattern), *known);
  return types_[*known];
}

QIcon TLocalFileTypes::Icon(const TLocalType& type, bool isDirectory) {
  // The directory flag is part of the key because a folder falls back to other icons than a file
  // with the same icon names.
  const QString key = Latin1(type.Icon) + QLatin1Char('|') + Latin1(type.GenericIcon) +
                      (isDirectory ? QStringLiteral("|d") : QString());
  const auto found = icons_.constFind(key);
  if (found != icons_.constEnd()) return *found;
  QIcon icon = QIcon::fromTheme(Latin1(type.Icon));
  if (icon.isNull()) icon = QIcon::fromTheme(Latin1(type.GenericIcon));
  if (icon.isNull() && isDirectory) icon = QIcon::fromTheme(QStringLiteral("folder"));
  // The style's icon is cached like a theme icon, so a missing icon is not looked up again.
  if (icon.isNull()) icon = isDirectory ? folderIcon_ : fileIcon_;
  icons_.insert(key, icon);
  return icon;
}

}  // namespace kaminex::ui
