// The local pane's file commands: clipboard, paste, delete, the small commands and drops.
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

#include "localfs/LocalFileOps.h"
#include "localfs/LocalFolderPath.h"
#include "platform/FileSystem.h"
#include "platform/StartProgram.h"
#include "textconv/FileNameParts.h"
#include "textconv/LocalPath.h"
#include "textconv/SjisUnicode.h"
#include "ui/QtText.h"
#include "ui/TLocalClipboard.h"
#include "ui/TLocalListModel.h"
#include "ui/TLocalPane.h"
#include "ui/TLocalTreeModel.h"
#include "ui/TfrmLocalProperties.h"
#include "ui/TfrmTimeStamp.h"

namespace kaminex::ui {
namespace {

// Shorthand for the UTF-8 literals used for all captions and messages.
QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The parent folder of a path: "/a/b" gives "/a", "/a" gives "/", and "a" (no slash) gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The last part of a path: "/a/b" gives "b", and a path without a slash is returned whole.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the user typed for a name: the program's UTF-8, or the bytes behind the escapes of a
// name that is shown escaped.
std::string TypedName(const QString& text, const std::string& original) {
  const std::string typed = FromQString(text);
  // When DisplayText changes the original name (it holds bytes shown as escapes), the typed text
  // is taken as escapes and turned back into bytes. Otherwise the UTF-8 text is the name. An empty
  // original never takes the escape path.
  if (!original.empty() && DisplayText(original) != original) return UndoDisplayEscapes(typed);
  return typed;
}

// Builds a self-deleting input dialog. Callers connect textValueSelected and call open(), so the
// dialog does not block and the work happens in the handler.
QInputDialog* NameBox(QWidget* parent, const char* name, const QString& title, const char* label,
                      const QString& text = {}) {
  auto* box = new QInputDialog(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(title);
  box->setLabelText(Q(label));
  box->setTextValue(text);
  return box;
}

// Builds a self-deleting message box titled "Kaminex" with no buttons; callers add their own or
// rely on the default, then open() it.
QMessageBox* Box(QWidget* parent, const char* name, QMessageBox::Icon icon, const QString& text) {
  auto* box = new QMessageBox(icon, Q("Kaminex"), text, QMessageBox::NoButton, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

}  // namespace

void TLocalPane::SetServices(TLocalPaneServices services) {
  services_ = std::move(services);
}

// An action with a key is also added to list_ with WidgetShortcut, so the key works only while the
// list has focus. With a null menu the action exists only for its key, as atDeleteForGood_ does.
QAction* TLocalPane::AddAction(QMenu* menu, const char* name, const char* caption,
                               const QKeySequence& key) {
  auto* action = new QAction(Q(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(action);
  }
  if (menu) menu->addAction(action);
  return action;
}

void TLocalPane::BuildActions() {
  pmLvLocal_ = new QMenu(this);
  pmLvLocal_->setObjectName(QStringLiteral("pmLvLocal"));
  atOpen_ = AddAction(pmLvLocal_, "miPmLvLocalOpen", "開く(&O)");
  atEditor_ = AddAction(pmLvLocal_, "miPmLvLocalEditor", "エディタ(&E)");
  pmSendTo_ = pmLvLocal_->addMenu(Q("送る(&S)"));
  pmSendTo_->setObjectName(QStringLiteral("miPmLvLocalSendTo"));
  connect(pmSendTo_, &QMenu::aboutToShow, this, [this] { FillSendTo(pmSendTo_); });
  pmLvLocal_->addSeparator();
  atCut_ =
      AddAction(pmLvLocal_, "miPmLvLocalCut", "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X));
  atCopy_ =
      AddAction(pmLvLocal_, "miPmLvLocalCopy", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C));
  atPaste_ =
      AddAction(pmLvLocal_, "miPmLvLocalPaste", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V));
  pmLvLocal_->addSeparator();
  atDelete_ = AddAction(pmLvLocal_, "miPmLvLocalDelete", "削除(&D)", Qt::Key_Delete);
  // Shift+Delete has no menu entry; it is a key-only action that always deletes for good.
  atDeleteForGood_ = AddAction(nullptr, "atLocalDeleteForGood", "削除(&D)",
                               QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  atRename_ = AddAction(pmLvLocal_, "miPmLvLocalRename", "名前の変更(&N)", Qt::Key_F2);
  atMkDir_ = AddAction(pmLvLocal_, "miPmLvLocalMkDir", "フォルダ作成(&M)...");
  atNewFile_ = AddAction(pmLvLocal_, "miPmLvLocalNewFile", "ファイル作成(&F)...");
  atExt_ = AddAction(pmLvLocal_, "miPmLvLocalExt", "拡張子変更(&X)...");
  atTime_ = AddAction(pmLvLocal_, "miPmLvLocalTimeStamp", "更新日時変更(&I)...");
  atConvert_ = AddAction(pmLvLocal_, "miPmLvLocalConvert", "漢字コード変換(&K)...");
  pmLvLocal_->addSeparator();
  atUp_ = AddAction(pmLvLocal_, "miPmLvLocalUp", "上へ");
  atRefresh_ = AddAction(pmLvLocal_, "miPmLvLocalRefresh", "表示更新(&R)");
  atProperty_ = AddAction(pmLvLocal_, "miPmLvLocalProperty", "プロパティ(&Y)");

  connect(atCopy_, &QAction::triggered, this, [this] { CopyToClipboard(SelectedPaths(), false); });
  connect(atCut_, &QAction::triggered, this, [this] { CopyToClipboard(SelectedPaths(), true); });
  connect(atPaste_, &QAction::triggered, this, [this] { PasteInto(CurrentFolder()); });
  connect(atDelete_, &QAction::triggered, this, [this] {
    // Shift is read when the action fires, so choosing "削除" from the menu with Shift held deletes
    // for good, the same as Shift+Delete.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    AskDelete(SelectedPaths(), shift, true);
  });
  connect(atDeleteForGood_, &QAction::triggered, this,
          [this] { AskDelete(SelectedPaths(), true, true); });
  connect(atRename_, &QAction::triggered, this, &TLocalPane::RenameSelected);
  connect(atMkDir_, &QAction::triggered, this, &TLocalPane::MakeFolder);
  connect(atNewFile_, &QAction::triggered, this, &TLocalPane::NewFile);
  connect(atExt_, &QAction::triggered, this, &TLocalPane::ChangeExtension);
  connect(atTime_, &QAction::triggered, this, &TLocalPane::ChangeTime);
  connect(atConvert_, &QAction::triggered, this, [this] {
    QStringList paths;
    for (const std::string& path : SelectedPaths())
      paths.push_back(QFile::decodeName(QByteArray::fromStdString(path)));
    emit ConvertRequested(paths);
  });
  connect(atOpen_, &QAction::triggered, this, &TLocalPane::OpenSelected);
  connect(atEditor_, &QAction::triggered, this, &TLocalPane::EditSelected);
  connect(atUp_, &QAction::triggered, this, &TLocalPane::MoveUp);
  connect(atRefresh_, &QAction::triggered, this, &TLocalPane::Refresh);
  connect(atProperty_, &QAction::triggered, this, [this] {
    const std::vector<std::string> paths = SelectedPaths();
    if (!paths.empty()) ShowProperties(paths.front());
  });

  // The history keys work anywhere in the pane.
  auto paneKey = [this](const char* name, QKeyCombination key, auto slot) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, slot);
  };
  paneKey("atLocalPathPrevious", Qt::ALT | Qt::Key_Left, [this] { emit PreviousRequested(); });
  paneKey("atLocalPathNext", Qt::ALT | Qt::Key_Right, [this] { emit NextRequested(); });
  // Alt+Home does nothing unless the service gives a non-empty start folder that exists.
  paneKey("atLocalPathHome", Qt::ALT | Qt::Key_Home, [this] {
    const std::string start = services_.StartFolder ? services_.StartFolder() : std::string();
    if (!start.empty() && DirectoryExists(start)) OpenFolder(start);
  });

  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Forgetting the cached clipboard state makes UpdateActions ask the clipboard again before the
    // menu shows.
    clipboardFiles_.reset();
    UpdateActions();
    pmLvLocal_->popup(list_->viewport()->mapToGlobal(at));
  });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TLocalPane::UpdateActions);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TLocalPane::UpdateActions);
  deleter_.OnDone = [this](const TDeletionResult& result) { DeletionDone(result); };
  // The tree menu is built before the first UpdateActions, because that call enables the tree's
  // actions too.
  BuildTreeMenu();
  UpdateActions();
}

void TLocalPane::BuildTreeMenu() {
  pmTvLocal_ = new QMenu(this);
  pmTvLocal_->setObjectName(QStringLiteral("pmTvLocal"));
  auto treeAction = [this](const char* name, const char* caption, const QKeySequence& key = {}) {
    auto* action = new QAction(Q(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    pmTvLocal_->addAction(action);
    if (!key.isEmpty()) {
      action->setShortcut(key);
      action->setShortcutContext(Qt::WidgetShortcut);
      tree_->addAction(action);
    }
    return action;
  };
  // The tree's keys are added to tree_ with WidgetShortcut, so Ctrl+X/C/V and Delete act on the
  // tree only while it has focus.
  atTreeCut_ = treeAction("miPmTvLocalCut", "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X));
  atTreeCopy_ = treeAction("miPmTvLocalCopy", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C));
  atTreePaste_ = treeAction("miPmTvLocalPaste", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V));
  pmTvLocal_->addSeparator();
  atTreeDelete_ = treeAction("miPmTvLocalDelete", "削除(&D)", Qt::Key_Delete);
  atTreeMkDir_ = treeAction("miPmTvLocalMkDir", "フォルダ作成(&M)...");
  pmTvLocal_->addSeparator();
  QAction* refresh = treeAction("miPmTvLocalRefresh", "表示更新(&R)");
  atTreeProperty_ = treeAction("miPmTvLocalProperty", "プロパティ(&Y)");

  connect(atTreeCopy_, &QAction::triggered, this,
          [this] { CopyToClipboard({TreeMenuFolder()}, false); });
  connect(atTreeCut_, &QAction::triggered, this,
          [this] { CopyToClipboard({TreeMenuFolder()}, true); });
  connect(atTreePaste_, &QAction::triggered, this, [this] { PasteInto(TreeMenuFolder()); });
  connect(atTreeDelete_, &QAction::triggered, this, [this] {
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    AskDelete({TreeMenuFolder()}, shift, true);
  });
  connect(atTreeMkDir_, &QAction::triggered, this, [this] {
    // MakeFolder always works in CurrentFolder, so the menu's folder is opened first and the new
    // folder is created inside it.
    OpenFolder(TreeMenuFolder());
    MakeFolder();
  });
  connect(refresh, &QAction::triggered, this, [this] {
    // Reloads the node under the menu in the tree, and refreshes the list too when that node is
    // the folder being shown.
    if (TLocalFolderNode* node = treeModel_->NodeOf(treeMenuAt_)) {
      controller_.Tree().Load(*node, controller_.CurrentNode());
      if (node == controller_.CurrentNode()) Refresh();
    }
  });
  connect(atTreeProperty_, &QAction::triggered, this, [this] { ShowProperties(TreeMenuFolder()); });

  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    treeMenuAt_ = tree_->indexAt(at);
    // A right-click on empty tree space shows no menu. treeMenuAt_ is the clicked row, which need
    // not be the tree's current one.
    if (!treeMenuAt_.isValid()) return;
    clipboardFiles_.reset();
    UpdateActions();
    pmTvLocal_->popup(tree_->viewport()->mapToGlobal(at));
  });
  // The keys act on the tree's current folder.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            treeMenuAt_ = current;
            UpdateActions();
          });
}

std::string TLocalPane::TreeMenuFolder() const {
  const TLocalFolderNode* node = treeModel_->NodeOf(treeMenuAt_);
  // With no node this gives "", which CopyToClipboard and AskDelete treat as nothing to do.
  return node ? TLocalFolderTree::PathOf(*node) : std::string();
}

void TLocalPane::UpdateActions() {
  const std::vector<std::string> selected = SelectedPaths();
  const bool any = !selected.empty();
  const bool folder = DirectoryExists(CurrentFolder());
  // Asked of the clipboard's owner once for each content, not at every selection change.
  if (!clipboardFiles_) {
    const std::optional<TLocalClipboardFiles> clip = ReadFileClipboard();
    clipboardFiles_ = clip ? (clip->Cut ? 2 : 1) : 0;
  }
  const bool files = *clipboardFiles_ != 0;
  // The shared cut flag, when the services give one, wins over the clipboard's own mark.
  const bool cut = services_.ClipboardCut ? *services_.ClipboardCut : *clipboardFiles_ == 2;
  for (QAction* a : {atCopy_, atCut_, atDelete_, atDeleteForGood_, atExt_, atTime_, atConvert_,
                     atEditor_, atOpen_, atProperty_})
    a->setEnabled(any);
  atRename_->setEnabled(selected.size() == 1);
  pmSendTo_->setEnabled(any);
  // Paste needs files on the clipboard and a shown folder that still exists. Make-folder and
  // new-file need only that folder.
  atPaste_->setEnabled(files && folder);
  atMkDir_->setEnabled(folder);
  atNewFile_->setEnabled(folder);
  atUp_->setEnabled(controller_.CanMoveUp());
  // The count used in the status tips: 3 selected gives "3個のファイル", so the tips read "コピー：3個のファイル"
  // and so on.
  const QString count = QString::number(selected.size()) + Q("個のファイル");
  atCopy_->setStatusTip(any ? Q("コピー：") + count : QString());
  atCut_->setStatusTip(any ? Q("切り取り：") + count : QString());
  atPaste_->setStatusTip(atPaste_->isEnabled() ? (cut ? Q("移動：") : Q("貼り付け：")) +
                                                     ToQString(CurrentFolder()) + Q("へ")
                                               : QString());
  atUp_->setStatusTip(atUp_->isEnabled() ? Q("上へ") : QString());

  const TLocalFolderNode* node = treeModel_->NodeOf(treeMenuAt_);
  const bool treeFolder = node && DirectoryExists(TLocalFolderTree::PathOf(*node));
  for (QAction* a : {atTreeCopy_, atTreeCut_, atTreeMkDir_, atTreeProperty_})
    a->setEnabled(treeFolder);
  // The tree actions follow treeMenuAt_, which is the current node or the last right-clicked one,
  // and need it to exist on disk.
  atTreeDelete_->setEnabled(treeFolder && node->Parent);  // never "/"
  atTreePaste_->setEnabled(treeFolder && files);
}

// ---- clipboard and paste ----

void TLocalPane::CopyToClipboard(const std::vector<std::string>& paths, bool cut) {
  // Nothing happens for an empty list or an empty first path. The cache is set directly, without
  // reading the clipboard back.
  if (paths.empty() || paths.front().empty()) return;
  WriteFileClipboard(paths, cut);
  if (services_.ClipboardCut) *services_.ClipboardCut = cut;
  clipboardFiles_ = cut ? 2 : 1;
  UpdateActions();
}

void TLocalPane::PasteInto(const std::string& folder) {
  const std::optional<TLocalClipboardFiles> clip = ReadFileClipboard();
  // With no files on the clipboard, an error box opens and no paste starts.
  if (!clip) {
    Box(this, "dlgPasteNoFiles", QMessageBox::Critical, Q("ファイルがクリップボードにありません"))
        ->open();
    return;
  }
  // Files another program put there are moved only when it marked them cut; ours follow the
  // cut flag, which stays set after the paste.
  StartPaste(clip->Paths, folder, clip->Cut);
}

void TLocalPane::StartPaste(std::vector<std::string> paths, const std::string& folder, bool move) {
  // An empty path list or folder starts nothing. pastes_ owns each thread until PasteDone erases
  // it. The raw pointer captured in OnFinished tells PasteDone which entry to remove. The thread
  // starts only after pastes_ holds it.
  if (paths.empty() || folder.empty()) return;
  Message(std::string(move ? "移動：" : "貼り付け：") + DisplayText(folder) + "へ", false);
  auto paste =
      std::make_unique<TLocalPasteThread>(controller_.Loop(), std::move(paths), folder, move);
  TLocalPasteThread* raw = paste.get();
  raw->OnAsk = [this](const TPasteQuestion& q, std::function<void(TPasteAnswer)> reply) {
    AskOverwrite(q, std::move(reply));
  };
  raw->OnFinished = [this, raw](const TPasteReport& report) { PasteDone(raw, report); };
  pastes_.push_back(std::move(paste));
  raw->Start();
}

void TLocalPane::AskOverwrite(const TPasteQuestion& question,
                              std::function<void(TPasteAnswer)> reply) {
  auto* box = Box(this, "dlgPasteOverwrite", QMessageBox::Question,
                  ToQString(question.Target) + Q(" はすでに存在します。上書きしますか？"));
  const std::pair<const char*, TPasteAnswer> answers[] = {
      {"上書き(&O)", TPasteAnswer::Overwrite},
      {"すべて上書き(&A)", TPasteAnswer::OverwriteAll},
      {"スキップ(&S)", TPasteAnswer::Skip},
      {"すべてスキップ(&K)", TPasteAnswer::SkipAll},
      {"キャンセル", TPasteAnswer::Cancel}};
  for (const auto& [caption, answer] : answers) {
    // Cancel takes RejectRole and every other answer AcceptRole. Each button replies its own
    // answer through the copied reply function.
    QPushButton* button =
        box->addButton(Q(caption), answer == TPasteAnswer::Cancel ? QMessageBox::RejectRole
                                                                  : QMessageBox::AcceptRole);
    // The box is the context of these connections, so they go when the self-deleting box closes.
    connect(button, &QPushButton::clicked, box, [reply, answer = answer] { reply(answer); });
  }
  // Closed some other way: the paste stops there.
  connect(box, &QDialog::rejected, box, [reply] { reply(TPasteAnswer::Cancel); });
  box->open();
}

void TLocalPane::PasteDone(TLocalPasteThread* paste, const TPasteReport& report) {
  // The target is copied first, because the thread object is destroyed by the erase below.
  const std::string target = paste->Target();
  QStringList lines;
  for (const TPasteFailure& failure : report.Failures) {
    Message(failure.Message, true);
    // Every failure goes to the log, but the box shows at most 10. With 25 failures it lists the
    // first 10, plus a stop line when the paste stopped without being cancelled.
    if (lines.size() < 10) lines.push_back(QString::fromStdString(failure.Message));
  }
  if (report.Cancelled) Message("貼り付けを中止しました", true);
  if (!lines.empty()) {
    if (report.Stopped && !report.Cancelled) lines.push_back(Q("貼り付けを中止しました"));
    Box(this, "dlgPasteErrors", QMessageBox::Warning, lines.join(QLatin1Char('\n')))->open();
  }
  if (target == CurrentFolder()) {
    // When the pasted folder is the one shown, the pasted names are selected once the reload
    // finishes (see OnLoaded).
    selectAfterLoad_ = report.Pasted;
    Refresh();
  }
  if (TLocalFolderNode* node = controller_.CurrentNode(); node && target == CurrentFolder())
    controller_.Tree().Load(*node, node);
  // Erasing destroys the thread, so nothing after this line may use paste or its report.
  std::erase_if(pastes_, [paste](const auto& p) { return p.get() == paste; });
  emit PasteFinished();
}

void TLocalPane::SelectNames(const std::vector<std::string>& names) {
  QItemSelection selection;
  for (const std::string& name : names) {
    // Names not found in the list are skipped. Each found row is selected across all columns. If
    // none is found, the current selection stays as it is.
    const int row = controller_.List().RowOf(name);
    if (row >= 0)
      selection.select(listModel_->index(row, 0),
                       listModel_->index(row, listModel_->columnCount() - 1));
  }
  if (selection.isEmpty()) return;
  list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  list_->scrollTo(selection.indexes().front());
}

// ---- delete ----

void TLocalPane::AskDelete(const std::vector<std::string>& paths, bool forGood, bool refresh) {
  // Nothing is asked for an empty list, an empty first path or the root folder.
  if (paths.empty() || paths.front().empty() || paths.front() == "/") return;
  QString text;
  // One path is named, with "フォルダ" for a folder; several are counted. For example, 3 paths to the
  // trash read "これらの 3 個の項目をごみ箱に移動しますか？".
  if (paths.size() == 1) {
    const bool folder = DirectoryExists(paths.front());
    text = Q(folder ? "フォルダ '" : "'") + ToQString(NameOf(paths.front())) +
           Q(forGood ? "' を完全に削除しますか？" : "' をごみ箱に移動しますか？");
  } else {
    text = Q("これらの ") + QString::number(paths.size()) +
           Q(forGood ? " 個の項目を完全に削除しますか？" : " 個の項目をごみ箱に移動しますか？");
  }
  auto* box = Box(this, "dlgLocalDelete", QMessageBox::Question, text);
  box->setWindowTitle(Q(forGood ? "ファイルの削除" : "ごみ箱に移動"));
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box->button(QMessageBox::Yes)->setText(Q("はい(&Y)"));
  box->button(QMessageBox::No)->setText(Q("いいえ(&N)"));
  box->setDefaultButton(QMessageBox::Yes);
  // Only Yes hands the paths to the deleter. Its OnDone, set in BuildActions, brings the result to
  // DeletionDone.
  connect(box, &QMessageBox::accepted, this,
          [this, paths, forGood, refresh] { deleter_.Request(paths, forGood, refresh); });
  box->open();
}

void TLocalPane::DeletionDone(const TDeletionResult& result) {
  for (const std::string& message : result.Messages)
    Message(message, true);
  // Beeps once, however many messages there are.
  if (!result.Messages.empty()) QApplication::beep();
  // A request made with refresh false ends here, after its messages.
  if (!result.Refresh) return;
  if (TLocalFolderNode* node = controller_.CurrentNode()) {
    // A deleted shown folder: the controller moves up when its watcher sees it go.
    if (node->Parent) controller_.Tree().Load(*node->Parent, node);
    // The parent is reloaded before the shown node itself, so a deleted shown folder drops out of
    // its parent's children.
    controller_.Tree().Load(*node, node);
  }
  // The list reloads only while a folder is shown; CurrentFolder is "" when it is gone.
  if (!CurrentFolder().empty()) Refresh();
}

// ---- the small commands ----

void TLocalPane::MakeFolder() {
  const std::string folder = CurrentFolder();
  // The folder is captured when the dialog opens, so the folder is made there even if the pane
  // moves on meanwhile.
  if (!DirectoryExists(folder)) return;
  auto* box =
      NameBox(this, "dlgLocalMkDir", ToQString(folder), "作成するフォルダ名を指定してください");
  connect(box, &QInputDialog::textValueSelected, this, [this, folder](const QString& text) {
    const std::string typed = FromQString(text);
    if (typed.empty()) return;
    // A nonzero error code goes to the log with the typed name.
    if (const int error = kaminex::MakeFolder(folder, typed)) {
      Message("フォルダを作成できません： " + typed + " (" + std::to_string(error) + ")", true);
      return;
    }
    if (TLocalFolderNode* node = controller_.CurrentNode()) controller_.Tree().Load(*node, node);
    if (folder == CurrentFolder()) {
      // Only the first part of the typed name is selected: "a/b" selects "a", the entry that shows
      // in the list.
      selectAfterLoad_ = {typed.substr(0, typed.find('/'))};
      Refresh();
    }
  });
  box->open();
}

void TLocalPane::NewFile() {
  const std::string folder = CurrentFolder();
  if (!DirectoryExists(folder)) return;
  auto* box = NameBox(this, "dlgLocalNewFile", Q("ファイル作成"), "ファイル名を入力してください");
  connect(box, &QInputDialog::textValueSelected, this, [this, folder](const QString& text) {
    const std::string name = FromQString(text);
    if (name.empty()) return;
    // A name that IsSafeLocalName rejects is refused with a log line, and no file is created.
    if (!IsSafeLocalName(name)) {
      Message("この名前のファイルは作れません： " + name, true);
      return;
    }
    const std::string path = JoinLocalPath(folder, name);
    auto create = [this, folder, path, name] {
      if (const int error = CreateEmptyFile(path)) {
        Message("ファイルを作成できません： " + name + " (" + std::to_string(error) + ")", true);
        return;
      }
      if (folder == CurrentFolder()) {
        selectAfterLoad_ = {name};
        Refresh();
      }
    };
    struct stat st;
    // Any lstat failure counts as nothing being there, and the file is created at once. An
    // existing entry, even a dangling link, first asks OK or Cancel.
    if (::lstat(path.c_str(), &st) != 0) return create();
    auto* ask = Box(this, "dlgLocalNewFileExists", QMessageBox::Question,
                    ToQString(name) + Q(" はすでに存在します"));
    ask->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    connect(ask, &QMessageBox::accepted, this, create);
    ask->open();
  });
  box->open();
}

void TLocalPane::RenameSelected() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  // Works only with exactly one selected row. The edit runs through the model's setData, which
  // reaches RenameRow through OnRename.
  if (rows.size() != 1) return;
  const QModelIndex name = listModel_->index(rows.front().row(), 0);
  list_->setCurrentIndex(name);
  list_->edit(name);
}

bool TLocalPane::RenameRow(int row, const QString& text) {
  const TLocalItem& item = controller_.List().At(row);
  // An unchanged or empty name returns false and the file is left as it was.
  if (text == ToQString(item.Name) || text.isEmpty()) return false;
  const std::string path = controller_.List().PathOf(row);
  const std::string name = TypedName(text, item.Name);
  if (const int error = RenameInFolder(path, name)) {
    Message("名前を変更できません： " + DisplayText(item.Name) + " → " + DisplayText(name) + " (" +
                std::to_string(error) + ")",
            true);
    QApplication::beep();
    // On failure the code goes to the log, the pane beeps, and false is returned.
    return false;
  }
  selectAfterLoad_ = {name};
  // Renaming a folder also reloads the shown node in the tree, so the tree shows the new name.
  if (item.IsDirectory)
    if (TLocalFolderNode* node = controller_.CurrentNode()) controller_.Tree().Load(*node, node);
  Refresh();
  return true;
}

void TLocalPane::ChangeExtension() {
  const std::vector<std::string> paths = SelectedPaths();
  if (paths.empty()) return;
  auto* box = NameBox(this, "dlgLocalExt", Q("拡張子変更"), "拡張子を入力してください");
  connect(box, &QInputDialog::textValueSelected, this, [this, paths](const QString& text) {
    const std::string ext = FromQString(text);
    std::vector<std::string> renamed;
    for (const std::string& path : paths) {
      // kaminex::ChangeExtension computes each new name. Names it leaves unchanged are not
      // renamed, and only successful renames are selected after the reload.
      const std::string name = kaminex::ChangeExtension(NameOf(path), ext);
      // A rename that fails is skipped.
      if (name != NameOf(path) && RenameInFolder(path, name) == 0) renamed.push_back(name);
    }
    selectAfterLoad_ = renamed;
    Refresh();
  });
  box->open();
}

void TLocalPane::ChangeTime() {
  const std::vector<std::string> paths = SelectedPaths();
  if (paths.empty()) return;
  // The dialog starts from the first path's time stamp, or from now when that cannot be read.
  const TDateTime initial = ReadFileStamp(paths.front()).value_or(NowDateTime());
  auto* dialog = new TfrmTimeStamp(initial, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->OnAccepted = [this, paths](TDateTime when) {
    for (const std::string& path : paths)
      if (!StampFile(path, when)) StampFolder(path, when);  // a folder, or a file not writable
    Refresh();
  };
  dialog->open();
}

void TLocalPane::Start(const std::string& program, const std::vector<std::string>& args) {
  // Programs start in the shown folder as their working folder. A nonzero error code goes to the
  // log.
  if (const int error = StartDetached(program, args, CurrentFolder()))
    Message("起動できません： " + DisplayText(program) + " (" + std::to_string(error) + ")", true);
}

void TLocalPane::OpenSelected() {
  const std::vector<std::string> paths = SelectedPaths();
  // Only the first selected path is opened.
  if (!paths.empty()) Start("xdg-open", {paths.front()});
}

void TLocalPane::EditSelected() {
  const std::string editor = services_.TextEditor ? services_.TextEditor() : std::string();
  // Each selected file starts its own editor. With no TextEditor service the program name is
  // empty.
  for (const std::string& path : SelectedPaths())
    Start(editor, {path});
}

void TLocalPane::ShowProperties(const std::string& path) {
  const std::optional<TLocalProperties> p = ReadLocalProperties(path);
  if (!p) {
    Message("プロパティを読めません： " + DisplayText(path), true);
    return;
  }
  // The MIME database is built once, and its comment for the path is passed to the dialog as the
  // type.
  static const QMimeDatabase mimes;
  const QString type =
      mimes.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(path))).comment();
  auto* dialog = new TfrmLocalProperties(*p, type, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// "送る": the entries of the folder SendTo beside the program. A folder (or a link to one)
// receives copies; a program is started with the files.
void TLocalPane::FillSendTo(QMenu* menu) {
  // The menu is rebuilt each time it opens, so it follows the SendTo folder. Without ProgramDir
  // the folder read is "/SendTo".
  menu->clear();
  const std::string dir =
      (services_.ProgramDir ? services_.ProgramDir() : std::string()) + "/SendTo";
  const TLocalDirListing listing = ListDirectory(dir);
  for (const TLocalDirEntry& entry : listing.entries) {
    // Names starting with "." are left out, and an empty listing leaves one disabled "(なし)" entry.
    if (entry.name.empty() || entry.name.front() == '.') continue;
    const std::string path = JoinLocalPath(dir, entry.name);
    QAction* action = menu->addAction(ToQString(entry.name));
    action->setIcon(QIcon::fromTheme(
        QString::fromLatin1(entry.isDirectory ? "folder" : "application-x-executable")));
    connect(action, &QAction::triggered, this, [this, path] { SendTo(path); });
  }
  if (menu->isEmpty()) menu->addAction(Q("(なし)"))->setEnabled(false);
}

void TLocalPane::SendTo(const std::string& entry) {
  const std::vector<std::string> paths = SelectedPaths();
  if (paths.empty()) return;
  // A folder entry receives copies in its resolved path. Any other entry is started with all the
  // selected paths as arguments.
  if (DirectoryExists(entry)) {
    StartPaste(paths, ResolvedPath(entry), false);
    return;
  }
  Start(entry, paths);
}

// ---- drops of other programs ----

bool TLocalPane::FileDrop(const QMimeData* data, const std::string& folder, bool drop) {
  const std::optional<TLocalClipboardFiles> files = FilesOf(data);
  if (!files || !DirectoryExists(folder)) return false;
  const std::string target = ResolvedPath(folder);
  // Into the folder they live in already (or a folder onto itself): nothing to do.
  const bool home = std::all_of(files->Paths.begin(), files->Paths.end(), [&](const auto& p) {
    return ResolvedPath(FolderOf(p)) == target || ResolvedPath(p) == target;
  });
  if (home) return false;
  // While dragging (drop false) this only answers whether the drop would be taken; the menu is
  // shown only on the real drop.
  if (!drop) return true;
  // One menu is reused and cleared on each drop. "キャンセル" has no handler, so choosing it does
  // nothing.
  if (!dropMenu_) {
    dropMenu_ = new QMenu(this);
    dropMenu_->setObjectName(QStringLiteral("pmLocalDrop"));
  }
  dropMenu_->clear();
  auto choose = [this, paths = files->Paths, folder](bool move) {
    // The dropped files also go onto the clipboard with the cut flag before the paste starts.
    CopyToClipboard(paths, move);
    StartPaste(paths, folder, move);
  };
  connect(dropMenu_->addAction(Q("ここにコピー(&C)")), &QAction::triggered, this,
          [choose] { choose(false); });
  connect(dropMenu_->addAction(Q("ここに移動(&M)")), &QAction::triggered, this,
          [choose] { choose(true); });
  dropMenu_->addSeparator();
  dropMenu_->addAction(Q("キャンセル"));
  dropMenu_->popup(QCursor::pos());
  return true;
}

void TLocalPane::Message(const std::string& text, bool error) {
  // Without a Message service the text is dropped.
  if (services_.Message) services_.Message(text, error);
}

}  // namespace kaminex::ui
