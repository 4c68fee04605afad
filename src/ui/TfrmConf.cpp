/*
 * Builds and runs the overwrite question shown before a transfer onto an existing file. The
 * constructor lays out a title row with the file's icon, one group per side from BuildSide and the
 * eight answer buttons from BuildAnswers. Every answer button stores its answer and accepts; done
 * saves the position, turns any other ending into Stop, closes, and only then calls Reply. Reply
 * hands the answer with the editable side's name to the stored callback and then drops the
 * callback, so the destructor's Reply(Stop) does nothing once an answer has been given.
 * ConfStatusLine builds each side's size and date line.
 */
#include "ui/TfrmConf.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/EConfigError.h"
#include "config/TIniGT.h"
#include "ui/DialogPlacement.h"
#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

constexpr const char* kSection = "Conf";
// Folders longer than this are shortened in the middle (the whole one is the tool tip).
constexpr int kFolderChars = 70;
constexpr int kNameChars = 40;
constexpr int kIconSize = 32;

// The elided text differs from the whole only when it was shortened, so a tooltip appears just for
// long folders.
QLabel* FolderLabel(const std::string& folder, const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  const QString text = ToQString(folder);
  const int width = label->fontMetrics().averageCharWidth() * kFolderChars;
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
  if (label->text() != text) label->setToolTip(text);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// With size "12 KB" and date "D" the line is "サイズ：12 KB  更新日時：D"; with only the date it is
// "更新日時：D"; with neither it is empty.
std::string ConfStatusLine(const std::string& size, const std::string& date) {
  std::string line;
  if (!size.empty()) line = "サイズ：" + size;
  if (!date.empty()) line += (line.empty() ? "" : "  ") + std::string("更新日時：") + date;
  return line;
}

TfrmConf::TfrmConf(TIniGT& ini, TOverwriteQuestionData question, TOverwriteReply reply,
                   QWidget* parent)
    : QDialog(parent),
      ini_(ini),
      pos_(LoadDialogPos(ini, kSection, {100, -1})),
      question_(std::move(question)),
      reply_(std::move(reply)) {
  setObjectName(QStringLiteral("frmConf"));
  // Deleting on close ends in the destructor, whose Reply(Stop) does nothing after done has
  // replied.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString("確認"));
  // Only a default; the owner may replace OnOpenFolder before the dialog is shown.
  OnOpenFolder = [](const std::string& folder) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {ToQString(folder)});
  };

  const bool down = question_.Direction == TTransferDirection::Download;
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("imgIcon"));
  icon_->setFixedSize(kIconSize, kIconSize);
  auto* title = new QLabel(
      ToQString(question_.HostAddress + (down ? " からダウンロード" : " にアップロード")), this);
  title->setObjectName(QStringLiteral("lbTitle"));
  auto* head = new QHBoxLayout;
  head->addWidget(icon_);
  head->addWidget(title, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(BuildSide(true));
  layout->addWidget(BuildSide(false));
  layout->addWidget(BuildAnswers());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ShowIcon();
  // Focus starts on the name that can be changed: the local one for a download, the remote one for
  // an upload.
  if (QLineEdit* edit = EditableName()) edit->setFocus();
}

TfrmConf::~TfrmConf() {
  Reply(TOverwriteAnswer::Stop);
}

// One side: its folder (the local one with "開く"), its name with "変更", its status line.
QWidget* TfrmConf::BuildSide(bool remote) {
  const bool down = question_.Direction == TTransferDirection::Download;
  // Download with the local side and upload with the remote side give true; the target side is
  // always the one that can be renamed.
  const bool editable = remote != down;
  auto* group = new QGroupBox(ToQString(remote ? "リモート：" : "ローカル："), this);
  group->setObjectName(remote ? QStringLiteral("gbRemote") : QStringLiteral("gbLocal"));
  auto* grid = new QGridLayout(group);
  const std::string& folder = remote ? question_.RemoteDir : question_.LocalDir;
  grid->addWidget(FolderLabel(folder, remote ? "lbRemoteDir" : "lbLocalDir", group), 0, 0);

  auto* name = new QLineEdit(ToQString(remote ? question_.RemoteName : question_.LocalName), group);
  name->setObjectName(remote ? QStringLiteral("edRemoteName") : QStringLiteral("edLocalName"));
  name->setReadOnly(!editable);
  if (!editable) {
    // The side that cannot change looks so at a glance.
    QPalette palette = name->palette();
    // A read-only field painted like the window background, and reached only by clicking, so Tab
    // skips it.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    name->setPalette(palette);
    name->setFocusPolicy(Qt::ClickFocus);
  }
  name->setMinimumWidth(name->fontMetrics().averageCharWidth() * kNameChars);
  (remote ? edRemoteName_ : edLocalName_) = name;
  grid->addWidget(name, 1, 0);
  auto* change = new QPushButton(ToQString("変更"), group);
  change->setObjectName(remote ? QStringLiteral("btnRemoteChange")
                               : QStringLiteral("btnLocalChange"));
  change->setAutoDefault(false);
  // Hidden on the read-only side, so ProposeName is reached only from the target side.
  change->setVisible(editable);
  connect(change, &QPushButton::clicked, this, &TfrmConf::ProposeName);
  grid->addWidget(change, 1, 1);

  auto* status =
      new QLabel(ToQString(remote ? ConfStatusLine(question_.RemoteSize, question_.RemoteDate)
                                  : ConfStatusLine(question_.LocalSize, question_.LocalDate)),
                 group);
  status->setObjectName(remote ? QStringLiteral("lbRemoteStatus")
                               : QStringLiteral("lbLocalStatus"));
  grid->addWidget(status, 2, 0, 1, 2);

  if (!remote) {
    auto* open = new QPushButton(ToQString("開く"), group);
    open->setObjectName(QStringLiteral("btnOpen"));
    open->setAutoDefault(false);
    // Checked once when the dialog is built: a folder that does not exist yet leaves "開く"
    // disabled.
    open->setEnabled(QFileInfo(ToQString(question_.LocalDir)).isDir());
    connect(open, &QPushButton::clicked, this, [this] {
      if (OnOpenFolder) OnOpenFolder(question_.LocalDir);
    });
    grid->addWidget(open, 0, 1);
  }
  grid->setColumnStretch(0, 1);
  return group;
}

QWidget* TfrmConf::BuildAnswers() {
  auto* answers = new QWidget(this);
  auto* row = new QVBoxLayout(answers);
  row->setContentsMargins(0, 0, 0, 0);
  auto* thisFile = new QGroupBox(ToQString("このファイル"), answers);
  thisFile->setObjectName(QStringLiteral("gbThisFile"));
  auto* one = new QHBoxLayout(thisFile);
  QPushButton* yes = AnswerButton("btnYes", "はい(&Y)", TOverwriteAnswer::Yes);
  one->addWidget(yes);
  one->addWidget(AnswerButton("btnNo", "いいえ(&N)", TOverwriteAnswer::No));
  QPushButton* update = AnswerButton("btnUpdate", "更新(&U)", TOverwriteAnswer::Update);
  one->addWidget(update);
  QPushButton* resume = AnswerButton("btnResume", "レジューム(&R)", TOverwriteAnswer::Resume);
  one->addWidget(resume);

  auto* all = new QGroupBox(ToQString("以降すべて"), answers);
  all->setObjectName(QStringLiteral("gbAll"));
  auto* every = new QHBoxLayout(all);
  every->addWidget(AnswerButton("btnYesAll", "はい(&A)", TOverwriteAnswer::YesAll));
  every->addWidget(AnswerButton("btnNoAll", "いいえ(&D)", TOverwriteAnswer::NoAll));
  QPushButton* updateAll = AnswerButton("btnUpdateAll", "更新(&M)", TOverwriteAnswer::UpdateAll);
  every->addWidget(updateAll);
  every->addWidget(AnswerButton("btnStop", "停止(&S)", TOverwriteAnswer::Stop));

  // All answer buttons turn autoDefault off, so Enter presses "はい" and no other button.
  yes->setDefault(true);
  resume->setEnabled(question_.ResumeEnabled);
  update->setEnabled(question_.UpdateEnabled);
  // "更新" and its "以降すべて" form are enabled together.
  updateAll->setEnabled(question_.UpdateEnabled);
  row->addWidget(thisFile);
  row->addWidget(all);
  return answers;
}

QPushButton* TfrmConf::AnswerButton(const char* name, const char* caption,
                                    TOverwriteAnswer answer) {
  auto* button = new QPushButton(ToQString(caption), this);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  // The answer is stored before accept(), so done() finds it in answer_.
  connect(button, &QPushButton::clicked, this, [this, answer] {
    answer_ = answer;
    accept();
  });
  return button;
}

// The local file's own icon when it is there, else the icon of the name's file type.
void TfrmConf::ShowIcon() {
  // The local file is the joined folder and name, looked up in the file system when the dialog is
  // built.
  const QFileInfo local(
      QDir(ToQString(question_.LocalDir)).filePath(ToQString(question_.LocalName)));
  QIcon icon;
  QFileIconProvider provider;
  if (local.isFile()) {
    icon = provider.icon(local);
  } else {
    // By extension only, so the name's suffix decides the type and no file is read.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(ToQString(question_.RemoteName),
                                                           QMimeDatabase::MatchExtension);
    icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  }
  // A generic file icon when neither the file nor the theme gives one.
  if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
  icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));
}

QLineEdit* TfrmConf::EditableName() const {
  return question_.Direction == TTransferDirection::Download ? edLocalName_ : edRemoteName_;
}

void TfrmConf::ProposeName() {
  QLineEdit* edit = EditableName();
  // Nothing happens when the question gives no FreeName.
  if (!question_.FreeName || edit == nullptr) return;
  edit->setText(ToQString(question_.FreeName(FromQString(edit->text()))));
}

void TfrmConf::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!placed_) {
    PlaceDialog(this, pos_);
    placed_ = true;
  }
}

void TfrmConf::done(int result) {
  // Read while the dialog is still shown, before QDialog::done hides it.
  pos_ = DialogPosOf(this);
  try {
    // A failure to write the position is ignored so that the answer is still delivered.
    SaveDialogPos(ini_, kSection, pos_);
  } catch (const EConfigError&) {
    // The position is a convenience; the answer matters more.
  }
  // Escape and the close button stop, as "停止" does.
  const TOverwriteAnswer answer = result == QDialog::Accepted ? answer_ : TOverwriteAnswer::Stop;
  // Closed first: the answer may open the next question at once.
  QDialog::done(result);
  Reply(answer);
}

void TfrmConf::Reply(TOverwriteAnswer answer) {
  if (!reply_) return;
  // The callback is taken out and reply_ is left empty, so any later Reply, such as the
  // destructor's, returns at once.
  TOverwriteReply reply = std::move(reply_);
  reply_ = nullptr;
  QLineEdit* edit = EditableName();
  // In the destructor this still works, because QWidget deletes the child line edits only after
  // ~TfrmConf's body has run.
  reply(answer, edit != nullptr ? FromQString(edit->text()) : std::string());
}

}  // namespace kaminex::ui
