#include "ui/TfrmQConnect.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "config/ConfigTestUtil.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using uitest::Find;
using uitest::OpenBox;
using uitest::Settle;

class TfrmQConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
    options.MailAddress = "guest@example.jp";
  }
  std::unique_ptr<TfrmQConnect> Open() {
    auto dialog = std::make_unique<TfrmQConnect>(ini, options);
    dialog->OnConnect = [this](const ThostData& data, const std::string& file) {
      records.push_back(data);
      files.push_back(file);
    };
    dialog->open();
    Settle();
    return dialog;
  }
  static void Connect(TfrmQConnect& d, const std::string& address) {
    Find<QComboBox>(&d, "cbAddress")->setEditText(ToQString(address));
    Find<QPushButton>(&d, "btnConnect")->click();
    Settle();
  }

  test::TempDir dir;
  TIniGT ini;
  TAppOptionsRec options;
  std::vector<ThostData> records;
  std::vector<std::string> files;
};

TEST_F(TfrmQConnectTest, ConnectFillsTheQuickRecordAndKeepsTheChoices) {
  SaveQuickHistory(ini, {"old.example.jp"});
  SaveQuickDialog(ini, {{100, -1}, true, false, 2});
  auto d = Open();
  EXPECT_EQ(Find<QComboBox>(d.get(), "cbAddress")->currentText(), "old.example.jp");
  EXPECT_TRUE(Find<QCheckBox>(d.get(), "ckFireWall")->isChecked());
  EXPECT_EQ(Find<QComboBox>(d.get(), "cbAfterQueue")->currentIndex(), 2);
  EXPECT_EQ(Find<QComboBox>(d.get(), "cbAfterQueue")->currentText(), ToQString("RAS切断"));
  EXPECT_EQ(Find<QLineEdit>(d.get(), "PortTxt")->text(), "21");
  EXPECT_EQ(Find<QLineEdit>(d.get(), "UserTxt")->text(), "anonymous");
  auto* pass = Find<QLineEdit>(d.get(), "PassTxt");
  EXPECT_EQ(pass->text(), "guest@example.jp");
  EXPECT_EQ(pass->displayText(), QString(16, '*'));

  Find<QCheckBox>(d.get(), "ckPasv")->setChecked(true);
  Find<QComboBox>(d.get(), "cbAfterQueue")->setCurrentIndex(1);
  const std::string address = "ftp://taro:secret@ftp.example.jp:2121/pub/dir/file.txt";
  Connect(*d, address);
  ASSERT_EQ(records.size(), 1u);
  const ThostData& r = records[0];
  EXPECT_EQ(r.Host, "ftp.example.jp");
  EXPECT_EQ(r.User, "taro");
  EXPECT_EQ(r.Pass, "secret");
  EXPECT_EQ(r.Port, 2121);
  EXPECT_EQ(r.HostDir, "/pub/dir");
  EXPECT_EQ(r.HostName, "taro@ftp.example.jp:2121");
  EXPECT_TRUE(r.Quick && r.FireWall && r.Pasv && r.UseList);
  EXPECT_EQ(r.AfterQueue, 1);
  EXPECT_EQ(files[0], "file.txt");
  EXPECT_FALSE(d->isVisible());

  // Without a user in the address the boxes count, and so does the port box.
  d->open();
  Find<QLineEdit>(d.get(), "UserTxt")->setText("hanako");
  Find<QLineEdit>(d.get(), "PortTxt")->setText("10021");
  Connect(*d, "  ftp2.example.jp  ");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].User, "hanako");
  EXPECT_EQ(records[1].Pass, "guest@example.jp");
  EXPECT_EQ(records[1].Port, 10021);
  EXPECT_EQ(records[1].HostDir, "");
  EXPECT_EQ(files[1], "");

  // The history keeps the address without its password.
  ASSERT_EQ(d->SaveToIni(), "");
  EXPECT_EQ(
      LoadQuickHistory(ini),
      (std::vector<std::string>{
          "ftp2.example.jp", "ftp://taro@ftp.example.jp:2121/pub/dir/file.txt", "old.example.jp"}));
  EXPECT_EQ(test::ReadBytes(ini.FileName()).find("secret"), std::string::npos);
  const TQuickDialogRec rec = LoadQuickDialog(ini);
  EXPECT_TRUE(rec.UseProx && rec.UsePasv);
  EXPECT_EQ(rec.AfterQueue, 1);
}

TEST_F(TfrmQConnectTest, HistoryKeepsFifteenDistinctAddresses) {
  auto d = Open();
  Connect(*d, "same.example.jp");
  d->open();
  Connect(*d, "same.example.jp");
  EXPECT_EQ(d->History(), std::vector<std::string>{"same.example.jp"});
  for (int i = 1; i <= 15; ++i) {
    d->open();
    Connect(*d, "h" + std::to_string(i) + ".example.jp");
  }
  auto* box = Find<QComboBox>(d.get(), "cbAddress");
  ASSERT_EQ(box->count(), 15);
  EXPECT_EQ(box->itemText(0), "h15.example.jp");
  EXPECT_EQ(box->itemText(14), "h1.example.jp");  // the 16th address pushed out the first
  d.reset();                                      // written when destroyed
  EXPECT_EQ(LoadQuickHistory(ini).size(), 15u);
  EXPECT_EQ(LoadQuickHistory(ini).front(), "h15.example.jp");
}

TEST_F(TfrmQConnectTest, AnAddressWithoutAServerWarns) {
  auto d = Open();
  for (const char* address : {"", "ftp:///pub", "http://h.example.jp/"}) {
    Connect(*d, address);
    QMessageBox* warning = OpenBox(d.get());
    ASSERT_NE(warning, nullptr) << address;
    EXPECT_EQ(warning->text(), ToQString("接続先のアドレスが指定されていません"));
    uitest::Answer(warning, QMessageBox::Ok);
    EXPECT_TRUE(d->isVisible());
  }
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(d->History().empty());
}

TEST_F(TfrmQConnectTest, CommandLineAddressFillsTheBoxesAndWaits) {
  auto d = Open();
  d->FillUrl("taro:pw@ftp.example.jp/pub/a.txt");
  EXPECT_EQ(Find<QComboBox>(d.get(), "cbAddress")->currentText(), "ftp.example.jp/pub/a.txt");
  EXPECT_EQ(Find<QLineEdit>(d.get(), "UserTxt")->text(), "taro");
  EXPECT_EQ(Find<QLineEdit>(d.get(), "PassTxt")->displayText(), "**");
  EXPECT_TRUE(records.empty());
  Find<QPushButton>(d.get(), "btnConnect")->click();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].User, "taro");
  EXPECT_EQ(records[0].Pass, "pw");
  EXPECT_EQ(records[0].HostDir, "/pub");
  EXPECT_EQ(files[0], "a.txt");

  d->open();
  d->Fill({"h.example.jp", "u", "p"});
  Find<QPushButton>(d.get(), "btnConnect")->click();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Host, "h.example.jp");
  EXPECT_EQ(records[1].User, "u");
  EXPECT_EQ(records[1].Pass, "p");
}

}  // namespace
}  // namespace kaminex::ui
