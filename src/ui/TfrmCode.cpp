/*
 * Builds the code conversion dialog and drives its conversions. The constructor reads the stored
 * settings and lays out five radio groups, the viewer row and the buttons; the destructor writes
 * the settings back. "実行" and drops both go through ConvertFiles, which queues each path with the
 * choices shown at that moment. RunPending works through the queue front to back, and a file whose
 * source code is undecided holds the queue behind a TfrmAskCode whose answer resumes it. Each
 * file's job comes from the context's converter, or from the dialog's own one when none is given.
 */
#include "ui/TfrmCode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>
#include <utility>

#include "config/EConfigError.h"
#include "config/TLogPane.h"
#include "textconv/SjisUnicode.h"
#include "transfer/TMainController.h"
#include "ui/DialogPlacement.h"
#include "ui/QtText.h"
#include "ui/TfrmAskCode.h"

namespace kaminex::ui {
namespace {

const char* const kSection = "Code";
constexpr int kViewerChars = 40;
constexpr int kFilesChars = 64;

std::vector<std::string> Captions(std::span<const TCodeItem> items) {
  std::vector<std::string> captions;
  for (const TCodeItem& item : items)
    captions.emplace_back(item.Caption);
  return captions;
}

// Keeps what follows the last '/': "/a/b.txt" gives "b.txt", and a path with no slash comes back
// whole.
std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The local paths of a drop: files of this machine only, as the file system's bytes.
std::vector<std::string> LocalPathsOf(const QMimeData* mime) {
  std::vector<std::string> paths;
  // A null mime or one without URLs gives an empty list, which dragEnterEvent and dropEvent read
  // as "not for us".
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return paths;
}

// Ids are the item indexes set in AddRadioGroup; with no button checked, checkedId() is -1, which
// is read as the first item.
int CheckedItem(const QButtonGroup* group) {
  return group->checkedId() < 0 ? 0 : group->checkedId();
}

}  // namespace

TfrmCode::TfrmCode(TIniGT& ini, TCodeDialogContext context, std::vector<std::string> paths,
                   QWidget* parent)
    : QDialog(parent), ini_(ini), context_(std::move(context)), files_(std::move(paths)) {
  setObjectName(QStringLiteral("frmCode"));
  setWindowTitle(ToQString("コード変換"));
  setAcceptDrops(true);
  // Converter() falls back on this object only when the context gives no converter, so it exists
  // exactly when it is needed.
  if (!context_.Converter) ownConverter_ = std::make_unique<TCodeConv>();
  // Taken once, so both the tooltip below and every Choices() use the same folder for the whole
  // life of the dialog.
  documents_ = context_.Documents ? context_.Documents() : DocumentsFolder();

  TCodeDialogRec defaults;
  // This default matters only when the section holds no target code; stored values override it in
  // LoadCodeDialog.
  defaults.OCode = TargetItemOfCode(context_.LocalTextCode);
  const TCodeDialogRec rec = LoadCodeDialog(ini_, defaults);
  pos_ = rec.Pos;

  rgSource_ = AddRadioGroup("RadioGroup1", "入力コード", Captions(SourceCodeItems()), rec.SCode);
  rgTarget_ = AddRadioGroup("RadioGroup2", "出力コード", Captions(TargetCodeItems()), rec.OCode);
  rgLineEnd_ =
      AddRadioGroup("RadioGroup3", "出力改行コード", Captions(LineEndItems()), rec.LineConde);
  rgOutName_ =
      AddRadioGroup("RadioGroup4", "出力ファイル名", {"名前を変える", "同じ名前"}, rec.OutName);
  rgOutPlace_ = AddRadioGroup("RadioGroup5", "出力場所", {"元ファイルと同じ場所", "My Documents"},
                              rec.OutLct);
  // The documents folder the second place stands for.
  if (QAbstractButton* docs = rgOutPlace_->button(1))
    docs->setToolTip(documents_.empty() ? ToQString("ドキュメントフォルダが見つかりません")
                                        : ToQString(DisplayText(documents_)));

  cbOpen_ = new QCheckBox(ToQString("出力後開く"), this);
  cbOpen_->setObjectName(QStringLiteral("CheckBox1"));
  cbOpen_->setChecked(rec.AutoOpen);
  edViewer_ = new QLineEdit(ToQString(rec.Viewer), this);
  edViewer_->setObjectName(QStringLiteral("Edit1"));
  edViewer_->setMinimumWidth(edViewer_->fontMetrics().averageCharWidth() * kViewerChars);
  edViewer_->setPlaceholderText(ToQString("空欄: 既定のアプリケーションで開く"));
  edViewer_->setToolTip(ToQString("出力ファイルを開くプログラム"));

  auto* files = new QLabel(this);
  files->setObjectName(QStringLiteral("lbFiles"));
  files->setTextFormat(Qt::PlainText);
  // Two files "/x/a.txt" and "/x/b.txt" show as "変換するファイル: a.txt ほか 1 個", with both full paths in
  // the tooltip.
  if (!files_.empty()) {
    std::string text = "変換するファイル: " + DisplayText(NameOf(files_.front()));
    if (files_.size() > 1) text += " ほか " + std::to_string(files_.size() - 1) + " 個";
    // A long name would widen the whole dialog; the full list is in the tooltip.
    files->setText(files->fontMetrics().elidedText(
        ToQString(text), Qt::ElideMiddle, files->fontMetrics().averageCharWidth() * kFilesChars));
    QStringList all;
    for (const std::string& path : files_)
      all << ToQString(DisplayText(path));
    files->setToolTip(all.join(QLatin1Char('\n')));
  } else {
    files->setText(ToQString("ファイルをここにドロップすると変換します"));
  }

  btnRun_ = new QPushButton(ToQString("実行"), this);
  btnRun_->setObjectName(QStringLiteral("Button1"));
  btnRun_->setDefault(true);
  // With nothing to convert only drops can do work, so "実行" stays off.
  btnRun_->setEnabled(!files_.empty());
  auto* btnCancel = new QPushButton(ToQString("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("Button2"));
  // Only "実行" is the default, so Enter runs the conversion rather than cancelling.
  btnCancel->setAutoDefault(false);
  connect(btnRun_, &QPushButton::clicked, this, &TfrmCode::Execute);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* codes = new QHBoxLayout;
  // Button 0's parent is the group box made by AddRadioGroup; the QButtonGroup itself is no widget
  // and cannot go in a layout.
  codes->addWidget(rgSource_->button(0)->parentWidget());
  codes->addWidget(rgTarget_->button(0)->parentWidget());
  codes->addWidget(rgLineEnd_->button(0)->parentWidget());
  auto* output = new QVBoxLayout;
  output->addWidget(rgOutName_->button(0)->parentWidget());
  output->addWidget(rgOutPlace_->button(0)->parentWidget());
  codes->addLayout(output);
  auto* viewer = new QHBoxLayout;
  viewer->addWidget(cbOpen_);
  viewer->addWidget(edViewer_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(files, 1);
  buttons->addWidget(btnRun_);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(codes);
  layout->addLayout(viewer);
  layout->addLayout(buttons);
  // The dialog takes the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmCode::~TfrmCode() {
  // The destructor has no way to report, so a write failure only reaches the Qt warning output.
  const std::string error = SaveToIni();
  if (!error.empty()) qWarning("%s", error.c_str());
}

QButtonGroup* TfrmCode::AddRadioGroup(const char* name, const char* caption,
                                      const std::vector<std::string>& items, int checked) {
  auto* box = new QGroupBox(ToQString(caption), this);
  box->setObjectName(QString::fromLatin1(name));
  auto* group = new QButtonGroup(box);
  group->setObjectName(QString::fromLatin1(name) + QStringLiteral("Items"));
  auto* layout = new QVBoxLayout(box);
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(ToQString(items[i]), box);
    button->setObjectName(QString::fromLatin1(name) + QLatin1Char('_') + QString::number(i));
    // The id is the item's index, which is the value stored in the settings and read back by
    // CheckedItem.
    group->addButton(button, static_cast<int>(i));
    layout->addWidget(button);
  }
  layout->addStretch();
  // A stored item that is no item of the group starts on the first.
  const bool known = checked >= 0 && static_cast<std::size_t>(checked) < items.size();
  group->button(known ? checked : 0)->setChecked(true);
  return group;
}

TCodeDialogRec TfrmCode::CurrentSettings() const {
  TCodeDialogRec rec;
  rec.Pos = pos_;
  rec.SCode = CheckedItem(rgSource_);
  rec.OCode = CheckedItem(rgTarget_);
  rec.LineConde = CheckedItem(rgLineEnd_);
  rec.OutName = CheckedItem(rgOutName_);
  rec.OutLct = CheckedItem(rgOutPlace_);
  rec.AutoOpen = cbOpen_->isChecked();
  rec.Viewer = FromQString(edViewer_->text());
  return rec;
}

std::string TfrmCode::SaveToIni() {
  // A visible dialog gives its current place; a hidden one keeps what hideEvent or the loaded
  // settings left in pos_.
  if (isVisible()) pos_ = DialogPosOf(this);
  try {
    SaveCodeDialog(ini_, CurrentSettings());
  } catch (const EConfigError& e) {
    // Only EConfigError becomes the returned text; any other exception passes through to the
    // caller.
    return e.what();
  }
  return {};
}

TCodeFileChoices TfrmCode::Choices() const {
  const TCodeDialogRec rec = CurrentSettings();
  TCodeFileChoices c =
      CodeFileChoicesOf(rec.SCode, rec.OCode, rec.LineConde, rec.OutName, rec.OutLct);
  // The radio groups give only indexes; the folder and HanToZen come from the context and the
  // constructor.
  c.DocumentsDir = documents_;
  c.HanToZen = context_.HanToZen;
  return c;
}

void TfrmCode::Execute() {
  ConvertFiles(files_, true);
}

void TfrmCode::ConvertFiles(const std::vector<std::string>& paths, bool closeAfter) {
  // Each queued file keeps these choices, so a change to the radio buttons while a question is
  // open applies only to files queued later.
  const TCodeFileChoices choices = Choices();
  for (const std::string& path : paths)
    pending_.push_back({path, choices});
  if (closeAfter) {
    closeAfter_ = true;
    btnRun_->setEnabled(false);  // once: a second press would convert everything again
  }
  // While a question is open, new files only join the queue; the answer's RunPending reaches them
  // after the waiting file.
  if (!Asking()) RunPending();
}

void TfrmCode::RunPending() {
  while (!pending_.empty()) {
    // The file stays at the front when it waits, so the answer converts that same file again.
    if (!ConvertOne(pending_.front(), saNone)) return;
    pending_.pop_front();
  }
  // Reached only after every queued file is done, so a question for one of the given files delays
  // the closing until it is answered.
  if (closeAfter_) {
    closeAfter_ = false;
    accept();
  }
}

bool TfrmCode::ConvertOne(const TPending& file, TSourceAnswer answer) {
  TCodeConv& shared = Converter();
  // A fresh job for each file, so one file's state cannot carry into the next; only KeepAnswersOf
  // passes answers back.
  std::unique_ptr<TCodeConv> job = shared.NewFileJob();
  const TCodeFileResult r = ConvertCodeFile(*job, file.Path, file.Choices, answer);
  // An undecided file writes nothing, gets no log line and is not opened; it is tried again once
  // the answer arrives.
  if (r.Status == TCodeFileStatus::cfUndecided) {
    Ask(file, *job);
    return false;
  }
  shared.KeepAnswersOf(*job);
  Log(r.Message, r.Status == TCodeFileStatus::cfFailed ? clLogRed : clLogBlack);
  // A failed file is logged in red and never opened; the other files go on.
  if (r.Status != TCodeFileStatus::cfFailed && cbOpen_->isChecked()) OpenInViewer(r.OutPath);
  return true;
}

void TfrmCode::Ask(const TPending& file, const TCodeConv& job) {
  question_ = new TfrmAskCode(DisplayText(NameOf(file.Path)), job.QuestionLine(kcSjis),
                              job.QuestionLine(kcEuc), job.AskAll, this);
  // The question deletes itself when closed; clearing question_ in its answer keeps Asking() from
  // pointing at a deleted dialog.
  question_->setAttribute(Qt::WA_DeleteOnClose);
  question_->OnAnswer = [this](TSourceAnswer answer) {
    question_ = nullptr;
    // The file converted again from its start, the answer taking the place of the question.
    if (ConvertOne(pending_.front(), answer)) pending_.pop_front();
    // Continues with the files behind the answered one, including files dropped while the question
    // was open.
    RunPending();
  };
  question_->open();
}

void TfrmCode::OpenInViewer(const std::string& path) {
  // decodeName reverses the encodeName used on the way in, so the path reaches Qt with the same
  // bytes.
  const QString file = QFile::decodeName(QByteArray::fromStdString(path));
  const QString viewer = edViewer_->text().trimmed();
  if (viewer.isEmpty()) {
    // An empty viewer field means the desktop's default application for the file.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
      Log("開けません： " + DisplayText(path), clLogRed);
    return;
  }
  // An argument vector, never a shell line: the file name is passed as it stands.
  if (!QProcess::startDetached(viewer, {file}, QFileInfo(viewer).absolutePath()))
    Log("起動できません： " + FromQString(viewer), clLogRed);
}

void TfrmCode::Log(const std::string& line, unsigned color) {
  // Lines go nowhere when the context gives no log, and empty messages are dropped.
  if (context_.Log && !line.empty()) context_.Log(line, color);
}

TCodeConv& TfrmCode::Converter() {
  // Asked anew on every file, as the context's description requires.
  return context_.Converter ? context_.Converter() : *ownConverter_;
}

void TfrmCode::dragEnterEvent(QDragEnterEvent* event) {
  // A drag with no local file is refused, so the cursor shows that nothing will happen.
  if (!LocalPathsOf(event->mimeData()).empty()) event->acceptProposedAction();
}

void TfrmCode::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPathsOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // False: a drop converts and keeps the dialog open, unlike "実行".
  ConvertFiles(paths, false);
}

void TfrmCode::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Placed only on the first show; later shows keep the place the user left it at.
  if (!placed_) {
    PlaceDialog(this, pos_);
    placed_ = true;
  }
  // Every show enables "実行" again when there are files, after Execute switched it off.
  btnRun_->setEnabled(!files_.empty());
}

void TfrmCode::hideEvent(QHideEvent* event) {
  // Taken before hiding, while the geometry is still that of the shown dialog.
  pos_ = DialogPosOf(this);
  QDialog::hideEvent(event);
}

TfrmCode* OpenCodeDialog(QWidget* parent, TMainController& c, const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& path : paths)
    files.push_back(QFile::encodeName(path).toStdString());
  // Files are converted with encodeName, the same byte form LocalPathsOf uses for drops.
  if (files.empty()) return nullptr;
  TCodeDialogContext context;
  context.LocalTextCode = c.App.Options.LocalTextCode;
  context.HanToZen = c.App.Options.HanToZen;
  // Both lambdas hold the controller by reference, so it must outlive the dialog.
  context.Converter = [&c]() -> TCodeConv& { return c.Converter(); };
  context.Log = [&c](const std::string& line, unsigned color) {
    c.App.Logs.MainMessage(line, color);
  };
  auto* dialog = new TfrmCode(c.App.Ini, std::move(context), std::move(files), parent);
  // The caller gets a pointer that becomes invalid once the dialog is closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  return dialog;
}

}  // namespace kaminex::ui
