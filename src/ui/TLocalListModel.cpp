/*
 * Shows a TLocalList as a table of name, size, type and modified columns, and serves as the list's
 * observer, turning each change notice into the matching Qt model signal. The list calls the
 * about-to form before a change and the other form after it, and the model relays each pair as one
 * begin and end. Drag and drop and in-place renaming are handed to callbacks: the model only picks
 * the target folder and reports what the callbacks decide.
 */
#include "ui/TLocalListModel.h"

#include <QMimeData>
#include <QUrl>
#include <set>

#include "textconv/DateText.h"
#include "ui/QtText.h"
#include "ui/TLocalClipboard.h"
#include "ui/TLocalFileTypes.h"
#include "ui/TRemoteListModel.h"

namespace kaminex::ui {
namespace {

// Bytes with digit groups, as the list shows sizes: "1,234,567".
QString GroupedBytes(std::int64_t bytes) {
  QString digits = QString::number(bytes);
  // Commas go in every three digits from the right, stopping before the first digit, and the minus
  // sign is not counted. Example: 1234567 gets commas at 4 and then 1, giving 1,234,567; for
  // -123456 the loop stops at 1, giving -123,456.
  for (qsizetype at = digits.size() - 3; at > (bytes < 0 ? 1 : 0); at -= 3)
    digits.insert(at, QLatin1Char(','));
  return digits;
}

}  // namespace

TLocalListModel::TLocalListModel(TLocalList& list, TLocalFileTypes& types, QObject* parent)
    : QAbstractTableModel(parent), list_(list), types_(types) {
  // The list reports its changes to this model from now on; the destructor unhooks it so that the
  // list does not call a destroyed model.
  list_.SetObserver(this);
}

TLocalListModel::~TLocalListModel() {
  list_.SetObserver(nullptr);
}

int TLocalListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

int TLocalListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kLocalColumnCount;
}

QVariant TLocalListModel::data(const QModelIndex& index, int role) const {
  // A row at or past Count gives an empty value, and At is never called for it.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  const TLocalItem& item = list_.At(index.row());
  const auto column = static_cast<TLocalColumn>(index.column());
  if (role == Qt::EditRole && column == TLocalColumn::Name) return ToQString(item.Name);
  if (role == Qt::DisplayRole) {
    switch (column) {
      case TLocalColumn::Name:
        return ToQString(item.Name);
      case TLocalColumn::Size:
        // Folders show no size.
        return item.IsDirectory ? QString() : GroupedBytes(item.Size);
      case TLocalColumn::Type:
        // The type is the one the list resolved; its description is read as UTF-8.
        return QString::fromStdString(list_.TypeOf(item).Name);
      case TLocalColumn::Modified:
        return QString::fromStdString(FormatDateTime("yyyy/mm/dd hh:nn", item.Modified));
    }
  }
  if (role == Qt::DecorationRole && column == TLocalColumn::Name)
    return types_.Icon(list_.TypeOf(item), item.IsDirectory);
  if (role == Qt::TextAlignmentRole && column == TLocalColumn::Size)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TLocalListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kLocalColumnCount) return {};
  if (role == Qt::DisplayRole) {
    // One caption per column, in the order of TLocalColumn.
    static const char* const captions[kLocalColumnCount] = {"名前", "サイズ", "種類", "更新日時"};
    return QString::fromUtf8(captions[section]);
  }
  if (role == Qt::TextAlignmentRole && section == int(TLocalColumn::Size))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

void TLocalListModel::ListAboutToReset() {
  beginResetModel();
}
void TLocalListModel::ListReset() {
  endResetModel();
}

void TLocalListModel::RowsAboutToInsert(int first, int last) {
  beginInsertRows(QModelIndex(), first, last);
}
void TLocalListModel::RowsInserted() {
  endInsertRows();
}

void TLocalListModel::RowsAboutToRemove(int first, int last) {
  beginRemoveRows(QModelIndex(), first, last);
}
void TLocalListModel::RowsRemoved() {
  endRemoveRows();
}

void TLocalListModel::RowAboutToMove(int from, int to) {
  // Qt counts the destination before the row has left.
  beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
}
void TLocalListModel::RowMoved() {
  endMoveRows();
}

void TLocalListModel::RowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, kLocalColumnCount - 1));
}

void TLocalListModel::OrderAboutToChange() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Kept until OrderChanged, so that every persistent index, such as the selection and the current
  // item, can follow its row into the new order; the two calls must come in pairs.
  persistent_ = persistentIndexList();
}

void TLocalListModel::OrderChanged(const std::vector<int>& newRowOfOld) {
  QModelIndexList moved;
  moved.reserve(persistent_.size());
  for (const QModelIndex& old : persistent_) {
    const int row = old.row();
    // newRowOfOld[r] is the new row of old row r; an index outside its range becomes invalid.
    moved.append(row >= 0 && row < int(newRowOfOld.size()) ? index(newRowOfOld[row], old.column())
                                                           : QModelIndex());
  }
  changePersistentIndexList(persistent_, moved);
  persistent_.clear();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- drag and drop ----

Qt::ItemFlags TLocalListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // The empty area below the rows accepts drops, which go into the listed folder.
  if (!index.isValid()) return f | Qt::ItemIsDropEnabled;
  if (index.row() >= list_.Count()) return f;
  f |= Qt::ItemIsDragEnabled;
  if (index.column() == int(TLocalColumn::Name)) f |= Qt::ItemIsEditable;
  // Only folder rows are drop targets of their own.
  if (list_.At(index.row()).IsDirectory) f |= Qt::ItemIsDropEnabled;
  return f;
}

QStringList TLocalListModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list"), QString::fromLatin1(kRemoteEntriesMime)};
}

QMimeData* TLocalListModel::mimeData(const QModelIndexList& indexes) const {
  std::set<int> rows;
  // A selected row yields one index per column; the set keeps each row once, in ascending order.
  for (const QModelIndex& index : indexes)
    if (index.isValid() && index.row() < list_.Count()) rows.insert(index.row());
  std::vector<std::string> paths;
  for (int row : rows)
    paths.push_back(list_.PathOf(row));
  // The names' own bytes: a name that is no UTF-8 still names its file.
  return FileMimeData(paths, false);
}

Qt::DropActions TLocalListModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TLocalListModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

std::string TLocalListModel::DropFolder(const QModelIndex& target) const {
  if (target.isValid() && target.row() < list_.Count() && list_.At(target.row()).IsDirectory)
    return list_.PathOf(target.row());
  // A drop onto a file row or onto empty space goes into the listed folder.
  return list_.Folder();
}

bool TLocalListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) const {
  // Drops between rows are refused; only drops onto a row or onto empty space are handled.
  if (row >= 0) return false;
  const std::string folder = DropFolder(parent);
  // Each callback is asked with false, meaning only whether it would take the data, and the remote
  // entries' handler is asked first; dropMimeData then calls the one that agreed with true.
  return (OnDrop && OnDrop(data, folder, false)) || (OnFileDrop && OnFileDrop(data, folder, false));
}

bool TLocalListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                   const QModelIndex& parent) {
  if (row >= 0) return false;
  const std::string folder = DropFolder(parent);
  // The remote pane's entries first: their file list would start downloads.
  if (OnDrop && OnDrop(data, folder, false))
    OnDrop(data, folder, true);
  else if (OnFileDrop && OnFileDrop(data, folder, false))
    OnFileDrop(data, folder, true);
  // The files stay where they are: nothing for the view to remove.
  return false;
}

bool TLocalListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != int(TLocalColumn::Name) ||
      index.row() >= list_.Count() || !OnRename)
    return false;
  // Renaming is left to OnRename, which gets the row and the new text and decides the result;
  // without it the name cannot be set.
  return OnRename(index.row(), value.toString());
}

}  // namespace kaminex::ui
