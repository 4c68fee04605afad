/*
 * Lists the session hub's connection rows as a four-column table. Refill copies each row into
 * rows_ inside a model reset, once at construction and again on each Connections notice of the
 * queue; every other notice kind is ignored. Cells read only that copy.
 */
#include "ui/TConnectionListModel.h"

#include "ui/QtText.h"
#include "ui/TBookListModel.h"

namespace kaminex::ui {
namespace {

const char* const kCaptions[TConnectionListModel::kColumns] = {"名前", "ホスト", "ユーザー",
                                                               "作成"};

}  // namespace

TConnectionListModel::TConnectionListModel(TSessionHub& sessions, TBookQueue& queue,
                                           QObject* parent)
    : QAbstractTableModel(parent), sessions_(sessions), host_(BookStateIcon(TBookIcon::Host)) {
  notices_ = queue.Subscribe([this](const TBookNotice& notice) {
    if (notice.Kind == TBookNoticeKind::Connections) Refill();
  });
  Refill();
}

void TConnectionListModel::Refill() {
  beginResetModel();
  // Rebuilt as a whole, so the views drop their selection on each refill.
  rows_.clear();
  for (const TConnectionRow* row : sessions_.Connections())
    rows_.push_back(*row);
  endResetModel();
}

int TConnectionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TConnectionListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TConnectionListModel::data(const QModelIndex& index, int role) const {
  // Rows outside the copy give empty cells.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TConnectionRow& row = rows_[static_cast<std::size_t>(index.row())];
  // Decoration is checked first, for column 0 only; every other role except DisplayRole is empty.
  if (role == Qt::DecorationRole && index.column() == 0) return host_;
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 0:
      return ToQString(row.Caption);
    case 1:
      return ToQString(row.Host.Host);
    case 2:
      return ToQString(row.Host.User);
    case 3:
      return ToQString(row.Created);
    default:
      return {};
  }
}

QVariant TConnectionListModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumns)
    return {};
  return QString::fromUtf8(kCaptions[section]);
}

Qt::ItemFlags TConnectionListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows can be selected but not edited, dragged or dropped on.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace kaminex::ui
