#include "ui/THistoryPathBox.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QLineEdit>

#include <memory>

#include "localfs/TDirHistory.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using uitest::Key;
using uitest::Settle;

class THistoryPathBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = std::make_unique<THistoryPathBox>(&window);
    other = new QLineEdit(&window);
    other->move(0, 60);
    box->OnChoose = [this](const std::string& p) { chosen.push_back(p); };
    box->OnTyped = [this](const std::string& t) { typed.push_back(t); };
    box->SetHistory(&history);
    window.show();
    Settle();
  }
  QStringList Items() const {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    return items;
  }
  void Visit(const std::string& path) {  // chosen in the box: the folder left is recorded
    if (!current.empty()) history.Record(current, true);
    history.Enter(path, true);
    current = path;
  }

  QWidget window;
  TDirHistory history;
  std::unique_ptr<THistoryPathBox> box;
  QLineEdit* other = nullptr;
  std::string current;
  std::vector<std::string> chosen;
  std::vector<std::string> typed;
};

TEST_F(THistoryPathBoxTest, FollowsTheHistoryWithoutTakingItForTheUsersChoice) {
  history.SetNameCode(TNameCode::None);
  const std::string nihon = "/\x93\xfa\x96\x7b";  // "/日本" of a Shift_JIS server
  Visit("/pub");
  Visit(nihon);
  Visit("/home/taro");
  EXPECT_EQ(Items(), (QStringList{"/pub", ToQString("/日本"), "/home/taro"}));
  EXPECT_EQ(box->currentIndex(), 2);
  EXPECT_EQ(box->lineEdit()->cursorPosition(), 10);

  history.Record("/home/taro", false);
  history.GoPrevious();
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(box->currentText(), ToQString("/日本"));
  // The entry of the folder shown goes (it could not be reached): the box still names it.
  history.Remove(nihon);
  EXPECT_EQ(Items(), (QStringList{"/pub", "/home/taro"}));
  EXPECT_EQ(box->currentText(), ToQString("/日本"));

  // None of this, nor a lost focus on a text that names an item, is a choice of the user.
  box->setFocus();
  box->setEditText("/pub");
  other->setFocus();
  Settle();
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(typed.empty());
}

TEST_F(THistoryPathBoxTest, EnterAndTheListAreTheUsersChoices) {
  history.SetNameCode(TNameCode::None);
  const std::string nihon = "/\x93\xfa\x96\x7b";
  Visit(nihon);
  Visit("/pub");
  box->setFocus();

  box->setEditText(ToQString("/日本"));  // the text of an item: that item's own bytes
  Key(box->lineEdit(), Qt::Key_Return);
  box->setEditText("incoming");  // no item: the text, for the pane to make a path of
  Key(box->lineEdit(), Qt::Key_Enter);
  EXPECT_EQ(chosen, std::vector<std::string>{nihon});
  EXPECT_EQ(typed, std::vector<std::string>{"incoming"});

  box->showPopup();
  Settle();
  QAbstractItemView* list = box->view();
  list->setCurrentIndex(list->model()->index(1, 0));
  Key(list, Qt::Key_Return);
  Settle();
  EXPECT_EQ(chosen, (std::vector<std::string>{nihon, "/pub"}));
  // A list closed without a pick chooses nothing.
  box->showPopup();
  Settle();
  Key(box->view(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(THistoryPathBoxTest, AReplacedOrDestroyedHistoryIsNoLongerShown) {
  history.Enter("/old", true);
  auto fresh = std::make_unique<TDirHistory>();
  box->SetHistory(fresh.get());
  EXPECT_EQ(box->count(), 0);
  history.Enter("/ignored", true);
  EXPECT_EQ(box->count(), 0);
  fresh->Restore({"/b", "/a"});
  EXPECT_EQ(Items(), (QStringList{"/a", "/b"}));
  EXPECT_EQ(box->currentText(), "/b");
  fresh.reset();
  box->SetHistory(nullptr);
  EXPECT_EQ(box->count(), 0);
  history.Enter("/still-ignored", true);
  EXPECT_EQ(box->count(), 0);
}

}  // namespace
}  // namespace kaminex::ui
