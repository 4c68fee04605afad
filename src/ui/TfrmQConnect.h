#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "config/DialogSettings.h"
#include "config/QuickConnect.h"
#include "config/TAppOptionsRec.h"
#include "config/TIniGT.h"
#include "config/ThostData.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kaminex::ui {

// Quick connect: an address that is not registered, with its history of 15 addresses. Reads
// its settings (section Quick) and the history (QuickHosts) when made and writes them in
// SaveToIni and when destroyed. Open it with open(); "接続" closes it and hands the filled
// connection record to OnConnect.
class TfrmQConnect : public QDialog {
  Q_OBJECT

 public:
  TfrmQConnect(TIniGT& ini, const TAppOptionsRec& options, QWidget* parent = nullptr);
  ~TfrmQConnect() override;

  // "接続" with an address that names a server. data is a new quick-connect record (its queue
  // entry empty: the caller carries the one of its prepared record); selectFile is the file
  // the remote list selects once the listing arrives, or "".
  std::function<void(const ThostData& data, const std::string& selectFile)> OnConnect;

  // The boxes for an "ftp://" address of the command line; the dialog still waits for "接続".
  void Fill(const TQuickBoxes& boxes);
  // The same from the address itself (without "ftp://"): QuickBoxesFromUrl with the user box
  // as it is and the option MailAddress as password.
  void FillUrl(const std::string& url);

  // Returns "" or the error (a file that cannot be written).
  std::string SaveToIni();
  const std::vector<std::string>& History() const { return history_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Connect();
  void ShowHistory(const std::string& address);

  TIniGT& ini_;
  const TAppOptionsRec& options_;
  TQuickDialogRec rec_;
  std::vector<std::string> history_;
  bool placed_ = false;

  QComboBox* cbAddress_ = nullptr;
  QLineEdit* PortTxt_ = nullptr;
  QLineEdit* UserTxt_ = nullptr;
  QLineEdit* PassTxt_ = nullptr;
  QCheckBox* ckFireWall_ = nullptr;
  QCheckBox* ckPasv_ = nullptr;
  QComboBox* cbAfterQueue_ = nullptr;
  QComboBox* cbTlsMode_ = nullptr;
  int tlsShown_ = 0;  // the TLS choice before the user's change
  QPushButton* btnConnect_ = nullptr;
};

}  // namespace kaminex::ui
