#include "ui/TRemoteListModel.h"

#include <QIcon>

#include "ui/QtText.h"

namespace kaminex::ui {

QString RemoteColumnCaption(int kind) {
  static const char* const captions[] = {"名前", "サイズ", "更新日時", "属性",
                                         "種類", "所有者", "グループ"};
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
    case Qt::DecorationRole: {
      if (index.column() != 0) return {};
      const int entryKind = list_.Entry(row).Kind;
      static const QIcon folder = QIcon::fromTheme(QStringLiteral("folder"));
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

QVariant TRemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return RemoteColumnCaption(KindOfColumn(section));
}

}  // namespace kaminex::ui
