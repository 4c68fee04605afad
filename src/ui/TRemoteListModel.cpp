/*
 * Shows a TRemoteList as a flat table whose columns are chosen by a list of kinds, each kind
 * picking a caption and the list's text for that column. Rows are read straight from the list on
 * each call, so after the list changes, Refill resets the model and the views read it again.
 * Edits, drags and drops are not done here; they are passed to the OnEdited, OnDrag and OnDrop
 * callbacks, which the owner sets.
 */
#include "ui/TRemoteListModel.h"

#include <QIcon>
#include <QMimeData>

#include "ui/QtText.h"

namespace kaminex::ui {

QString RemoteColumnCaption(int kind) {
  static const char* const captions[] = {"名前", "サイズ", "更新日時", "属性",
                                         "種類", "所有者", "グループ"};
  // Kinds outside the caption table give an empty caption.
  return kind >= 0 && kind < kRemoteColumnCount ? QString::fromUtf8(captions[kind]) : QString();
}

TRemoteListModel::TRemoteListModel(TRemoteList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

void TRemoteListModel::SetColumns(std::vector<int> kinds) {
  beginResetModel();
  kinds_ = std::move(kinds);
  endResetModel();
}

int TRemoteListModel::KindOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(kinds_.size())
             ? kinds_[static_cast<std::size_t>(column)]
             : 0;
}

void TRemoteListModel::Refill() {
  // An empty reset: nothing changes in the model itself, but views drop their cached rows and ask
  // rowCount and data again.
  beginResetModel();
  endResetModel();
}

int TRemoteListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.Count());
}

int TRemoteListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kinds_.size());
}

QVariant TRemoteListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(list_.Count())) return {};
  const std::size_t row = static_cast<std::size_t>(index.row());
  const int kind = KindOfColumn(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(list_.Text(row, static_cast<TRemoteColumn>(kind)));
    case Qt::EditRole:
      // The editor starts from the entry's display name, whatever column is being edited.
      return ToQString(std::string(list_.DisplayName(row)));
    case Qt::DecorationRole: {
      if (index.column() != 0) return {};
      const int entryKind = list_.Entry(row).Kind;
      // Built once on first use and shared by every row.
      static const QIcon folder = QIcon::fromTheme(QStringLiteral("folder"));
      // A link falls back to the theme's folder icon when the theme has no symbolic-link emblem.
      static const QIcon link = QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"),
                                                 QIcon::fromTheme(QStringLiteral("folder")));
      static const QIcon file = QIcon::fromTheme(QStringLiteral("text-x-generic"));
      return entryKind == rkDirectory ? folder : entryKind == rkLink ? link : file;
    }
    case Qt::TextAlignmentRole:
      if (kind == static_cast<int>(TRemoteColumn::Size))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

// The name column is edited for a rename; every row drags; a directory takes drops.
Qt::ItemFlags TRemoteListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // The list's background takes files dropped into the shown directory.
  if (!index.isValid()) return f | Qt::ItemIsDropEnabled;
  if (index.row() >= static_cast<int>(list_.Count())) return f;
  f |= Qt::ItemIsDragEnabled;
  if (KindOfColumn(index.column()) == static_cast<int>(TRemoteColumn::Name))
    f |= Qt::ItemIsEditable;
  if (list_.Entry(static_cast<std::size_t>(index.row())).Kind == rkDirectory)
    f |= Qt::ItemIsDropEnabled;
  return f;
}

bool TRemoteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The rename is left to OnEdited; returning false means the model itself took no value and
  // raises no dataChanged.
  if (role == Qt::EditRole && OnEdited) OnEdited(index, value.toString());
  return false;
}

QStringList TRemoteListModel::mimeTypes() const {
  return {QString::fromLatin1(kRemoteEntriesMime), QStringLiteral("text/uri-list")};
}

QMimeData* TRemoteListModel::mimeData(const QModelIndexList& indexes) const {
  // With no OnDrag set, the drag carries no data.
  return OnDrag ? OnDrag(indexes) : nullptr;
}

bool TRemoteListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const {
  // Only drops onto an item or onto the background count (row below zero); an invalid parent
  // stands for the shown directory, and OnDrop with false only checks.
  return row < 0 && OnDrop && OnDrop(data, parent, false);
}

bool TRemoteListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                    int column, const QModelIndex& parent) {
  if (canDropMimeData(data, action, row, column, parent)) OnDrop(data, parent, true);
  return false;
}

QVariant TRemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Each section's caption follows the kind set for that column.
  return RemoteColumnCaption(KindOfColumn(section));
}

}  // namespace kaminex::ui
