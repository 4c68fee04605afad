/*
 * Presents one list of a TBookQueue as a six-column Qt table and keeps Qt's row bookkeeping in
 * step with the queue's notices. rows_ is the count the views have been told, and Follow adjusts
 * it inside the matching begin/end calls. Cell text comes straight from the queue's items, and the
 * name column gets a cached pair of state and file-type icons. A drag carries only a token naming
 * this model; a drop asks the queue to move its selected items, so the rows change through
 * notices.
 */
#include "ui/TBookListModel.h"

#include <QApplication>
#include <QMimeData>
#include <QPainter>
#include <QStyle>

#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

// A MIME type private to these lists; its payload is only the DragToken, and the rows to move come
// from the queue's selection.
constexpr const char* kBookRowsMime = "application/x-kaminex-book-rows";

const char* const kCaptions[TBookListModel::kColumns] = {"名前",     "サイズ", "リモート",
                                                         "ローカル", "内容",   "接続先"};

enum TBookColumn : int { colName, colSize, colRemote, colLocal, colContent, colConnection };

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

// Both icons at one scale, the state first as the list views of the design show them.
QPixmap SideBySide(const QIcon& state, const QIcon& file, int scale) {
  // At scale 1 the pixmap is 34x16, with the state icon at x 0 and the file icon at x 18, leaving
  // a 2 px gap; at scale 2 it is 68x32 and the file icon sits at x 36.
  const int side = kBookIconHeight * scale;
  QPixmap pixmap(kBookIconWidth * scale, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.drawPixmap(0, 0, state.pixmap(side, side));
  painter.drawPixmap(pixmap.width() - side, 0, file.pixmap(side, side));
  painter.end();
  // With this device pixel ratio the scale 2 pixmap counts as the same logical 34x16 size.
  pixmap.setDevicePixelRatio(scale);
  return pixmap;
}

// The identity of a drag: the model it started from, so no other list takes it.
QByteArray DragToken(const TBookListModel* model) {
  // The model's address as decimal text: only a drop on this same model instance compares equal in
  // canDropMimeData.
  return QByteArray::number(reinterpret_cast<quintptr>(model));
}

}  // namespace

QIcon BookStateIcon(TBookIcon icon) {
  switch (icon) {
    case TBookIcon::Host:
      return ThemeIcon("network-server", QStyle::SP_DriveNetIcon);
    case TBookIcon::Down:
      return ThemeIcon("go-down", QStyle::SP_ArrowDown);
    case TBookIcon::Up:
      return ThemeIcon("go-up", QStyle::SP_ArrowUp);
    case TBookIcon::Explore:
      return ThemeIcon("view-refresh", QStyle::SP_BrowserReload);
    case TBookIcon::NewFolder:
      return ThemeIcon("folder-new", QStyle::SP_FileDialogNewFolder);
    case TBookIcon::Delete:
      return ThemeIcon("edit-delete", QStyle::SP_TrashIcon);
    case TBookIcon::MirrorDown:
      return ThemeIcon("go-bottom", QStyle::SP_MediaSeekForward);
    case TBookIcon::MirrorUp:
      return ThemeIcon("go-top", QStyle::SP_MediaSeekBackward);
    case TBookIcon::AttribChange:
      return ThemeIcon("document-properties", QStyle::SP_FileDialogDetailedView);
  }
  return {};
}

std::string BookLocalPath(const TBookListItemData& item) {
  const std::string& local = item.Columns.Local;
  // Local "/dl (x)" with caption "f.txt" gives "/dl/f.txt"; with no " (" find returns npos, and
  // the whole local column is kept.
  return local.substr(0, local.find(" (")) + "/" + item.Columns.Caption;
}

TBookListModel::TBookListModel(TBookQueue& queue, TBookListKind list, QObject* parent)
    : QAbstractTableModel(parent), queue_(queue), list_(list), rows_(queue.Count(list)) {
  notices_ = queue_.Subscribe([this](const TBookNotice& notice) { Follow(notice); });
}

const TBookListItemData* TBookListModel::Item(int row) const {
  // Bounded by the queue's current count rather than rows_, so a row the queue no longer has
  // yields nullptr while its notice is still on the way.
  return row >= 0 && row < queue_.Count(list_) ? &queue_.Item(list_, row) : nullptr;
}

void TBookListModel::Follow(const TBookNotice& notice) {
  if (notice.List != list_) return;
  // Set while the begin/end calls emit Qt's signals, so selection changes the views make in
  // response are not pushed back to the queue.
  following_ = true;
  switch (notice.Kind) {
    case TBookNoticeKind::Inserted:
      // The queue has already inserted the rows; Row 3 with Count 2 announces rows 3 and 4.
      beginInsertRows({}, notice.Row, notice.Row + notice.Count - 1);
      rows_ += notice.Count;
      endInsertRows();
      break;
    case TBookNoticeKind::Removed:
      beginRemoveRows({}, notice.Row, notice.Row + notice.Count - 1);
      rows_ -= notice.Count;
      endRemoveRows();
      break;
    case TBookNoticeKind::Changed:
      emit dataChanged(index(notice.Row, 0), index(notice.Row, kColumns - 1));
      break;
    case TBookNoticeKind::Reset:
      // A reset also drops the views' selection, so QueueSelectionChanged follows to let them
      // rebuild it from the queue's flags.
      beginResetModel();
      rows_ = queue_.Count(list_);
      endResetModel();
      emit QueueSelectionChanged();
      break;
    case TBookNoticeKind::Selection:
      emit QueueSelectionChanged();
      break;
    default:
      break;
  }
  following_ = false;
}

int TBookListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TBookListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TBookListModel::data(const QModelIndex& index, int role) const {
  // Item can be null while rows_ is ahead of the queue's count; such cells stay empty.
  const TBookListItemData* item = index.isValid() ? Item(index.row()) : nullptr;
  if (item == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case colName:
          return ToQString(item->Columns.Caption);
        case colSize:
          return ToQString(item->Columns.Size);
        case colRemote:
          return ToQString(item->Columns.Remote);
        case colLocal:
          return ToQString(item->Columns.Local);
        case colContent:
          return ToQString(item->Content);
        case colConnection:
          return ToQString(queue_.ConnectionCaption(item->Connection));
        default:
          return {};
      }
    case Qt::DecorationRole:
      return index.column() == colName ? Decoration(*item) : QVariant();
    case Qt::TextAlignmentRole:
      if (index.column() == colSize) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

// The file-type icon is resolved from only the caption and the folder flag, wrapped as a local
// entry.
QIcon TBookListModel::Decoration(const TBookListItemData& item) const {
  TLocalDirEntry entry;
  entry.isDirectory = IsFolderKind(item.Kind);
  entry.name = item.Columns.Caption;
  const QIcon file = types_.Icon(types_.Resolve(entry), entry.isDirectory);
  const TBookIcon state = BookIconOf(item.Kind);
  // Keyed by the file icon's cache key and the state, so items that share both reuse one
  // composite; entries are never removed here.
  const QPair<qint64, int> key(file.cacheKey(), static_cast<int>(state));
  const auto found = decorations_.constFind(key);
  if (found != decorations_.constEnd()) return *found;
  const QIcon stateIcon = BookStateIcon(state);
  QIcon both;
  for (const int scale : {1, 2})
    both.addPixmap(SideBySide(stateIcon, file, scale));
  decorations_.insert(key, both);
  return both;
}

QVariant TBookListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kCaptions[section]);
  if (role == Qt::TextAlignmentRole && section == colSize)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TBookListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::NoItemFlags;
  // Reorderable excludes only the Unprocessed list, which gets neither drag nor drop flags.
  if (Reorderable()) f |= Qt::ItemIsDropEnabled;  // the empty space below the rows too
  if (!index.isValid()) return f;
  f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (Reorderable()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TBookListModel::mimeTypes() const {
  return {QString::fromLatin1(kBookRowsMime)};
}

QMimeData* TBookListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty() || !Reorderable()) return nullptr;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kBookRowsMime), DragToken(this));
  return data;
}

bool TBookListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                     const QModelIndex&) const {
  // A drag from another model, another list or another program carries a different token or none,
  // and is refused.
  return Reorderable() && data != nullptr &&
         data->data(QString::fromLatin1(kBookRowsMime)) == DragToken(this);
}

bool TBookListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // A drop onto a row arrives as that row in parent; otherwise the insertion row is used.
  const int target = parent.isValid() ? parent.row() : row;
  queue_.MoveSelected(list_, target);  // -1 or past the end appends
  return false;
}

}  // namespace kaminex::ui
