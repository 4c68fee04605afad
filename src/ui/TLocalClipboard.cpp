/*
 * Converts between lists of local paths and clipboard or drag data in the formats desktop file
 * managers use, writing all of them at once and reading the GNOME list before the URI list.
 */
#include "ui/TLocalClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/TRemoteListModel.h"

namespace kaminex::ui {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnome = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), qsizetype(text.size()));
}

std::string Text(const QByteArray& bytes) {
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace

QMimeData* FileMimeData(const std::vector<std::string>& paths, bool cut) {
  auto* data = new QMimeData;
  data->setData(kUriList, Bytes(UriListText(paths)));
  data->setData(kGnome, Bytes(GnomeCopiedFilesText(cut, paths)));
  // The KDE marker is one byte, "1" for cut and "0" for copy, which FilesOf reads back.
  data->setData(kKdeCut, cut ? "1" : "0");
  data->setData(QStringLiteral("text/plain;charset=utf-8"), Bytes(PlainTextPaths(paths)));
  // Plain text is offered with and without a charset, so text targets of either kind get the
  // paths.
  data->setData(QStringLiteral("text/plain"), Bytes(PlainTextPaths(paths)));
  return data;
}

void WriteFileClipboard(const std::vector<std::string>& paths, bool cut) {
  QGuiApplication::clipboard()->setMimeData(FileMimeData(paths, cut));
}

std::optional<TLocalClipboardFiles> FilesOf(const QMimeData* data) {
  if (!data || data->hasFormat(QString::fromLatin1(kRemoteEntriesMime))) return std::nullopt;
  TLocalClipboardFiles files;
  // The GNOME list carries the cut flag with its paths, so it is tried first; a parse failure
  // leaves the path list empty.
  if (data->hasFormat(kGnome)) {
    if (auto gnome = ParseGnomeCopiedFiles(Text(data->data(kGnome)))) files = std::move(*gnome);
  }
  // Otherwise the URI list is used, with cut taken from the KDE marker; a missing marker means
  // copy.
  if (files.Paths.empty() && data->hasFormat(kUriList)) {
    files.Paths = ParseUriList(Text(data->data(kUriList)));
    files.Cut = data->hasFormat(kKdeCut) && data->data(kKdeCut).startsWith('1');
  }
  if (files.Paths.empty()) return std::nullopt;
  return files;
}

std::optional<TLocalClipboardFiles> ReadFileClipboard() {
  return FilesOf(QGuiApplication::clipboard()->mimeData());
}

}  // namespace kaminex::ui
