/*
 * Builds a read-only properties dialog for one local file or folder from a TLocalProperties
 * record. Each value sits in a selectable label whose object name is the key Value() later finds
 * it by. The type row shows the link target for a symlink, "フォルダ" for a directory and the caller's
 * type text otherwise, and directories get no size row. The single Close button rejects the
 * dialog.
 */
#include "ui/TfrmLocalProperties.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "textconv/DateText.h"
#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

// Inserts a comma every three digits counting from the right, e.g. 1234567: at 4 gives "1234,567",
// then at 1 gives "1,234,567".
QString Bytes(std::int64_t size) {
  QString digits = QString::number(size);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
    digits.insert(at, QLatin1Char(','));
  return digits + QString::fromUtf8(" バイト");
}

QString Date(TDateTime when) {
  return QString::fromStdString(FormatDateTime("yyyy/mm/dd hh:nn:ss", when));
}

}  // namespace

TfrmLocalProperties::TfrmLocalProperties(const TLocalProperties& p, const QString& type,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmLocalProperties"));
  setWindowTitle(ToQString(p.Name) + QString::fromUtf8("のプロパティ"));
  auto* form = new QFormLayout;
  // Each label is parented to the dialog, so findChild in Value() can reach it by the object name
  // set here.
  auto row = [this, form](const char* name, const char* caption, const QString& value) {
    auto* label = new QLabel(value, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromUtf8(caption), label);
  };
  row("lbName", "名前:", ToQString(p.Name));
  row("lbFolder", "場所:", ToQString(p.Folder));
  row("lbType", "種類:",
      p.IsSymlink ? QString::fromUtf8("リンク → ") + ToQString(p.LinkTarget)
                  : (p.IsDirectory ? QString::fromUtf8("フォルダ") : type));
  // Folders get no size row, so Value("lbSize") returns an empty QString for them.
  if (!p.IsDirectory) row("lbSize", "サイズ:", Bytes(p.Size));
  row("lbModified", "更新日時:", Date(p.Modified));
  row("lbAccessed", "アクセス日時:", Date(p.Accessed));
  row("lbChanged", "属性変更日時:", Date(p.Changed));
  row("lbOwner", "所有者:", ToQString(p.Owner + " / " + p.Group));
  // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, printed as four
  // zero-padded octal digits: mode 0100644 shows "(0644)".
  row("lbPermission", "アクセス権:",
      QString::fromStdString(PermissionText(p.Mode)) +
          QStringLiteral(" (%1)").arg(p.Mode & 07777, 4, 8, QLatin1Char('0')));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Looks the label up by object name; a row that was never added, such as lbSize for a folder,
// yields an empty QString.
QString TfrmLocalProperties::Value(const char* row) const {
  auto* label = findChild<QLabel*>(QString::fromLatin1(row));
  return label ? label->text() : QString();
}

}  // namespace kaminex::ui
