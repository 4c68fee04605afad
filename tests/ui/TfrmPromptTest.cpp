#include "ui/TfrmPrompt.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using uitest::Find;
using uitest::Key;
using uitest::Settle;
using uitest::Type;

// Every way a login prompt can end gives exactly one answer, and the box goes away.
TEST(TfrmPrompt, AnswersOnceWithTheTextOrNothing) {
  QWidget owner;
  owner.show();
  const struct {
    const char* how;
    std::function<void(TfrmPrompt&)> end;
    const char* answer;
    bool cancelled;
  } cases[] = {
      {"OK", [](TfrmPrompt& p) { Find<QPushButton>(&p, "btnOK")->click(); }, "山田 taro", false},
      {"Enter", [](TfrmPrompt& p) { Key(p.Edit(), Qt::Key_Return); }, "山田 taro", false},
      {"Cancel", [](TfrmPrompt& p) { Find<QPushButton>(&p, "btnCancel")->click(); }, "", true},
      {"Escape", [](TfrmPrompt& p) { Key(p.Edit(), Qt::Key_Escape); }, "", true},
      {"closed", [](TfrmPrompt& p) { p.close(); }, "", true},
      {"destroyed", [](TfrmPrompt& p) { delete &p; }, "", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> answers;
    TfrmPrompt* box = AskTextDialog(&owner, "入力", "ホストユーザーIDを入力してください", false,
                                    [&](const std::string& text) { answers.push_back(text); });
    const QPointer<TfrmPrompt> alive(box);
    EXPECT_TRUE(box->isVisible()) << c.how;
    EXPECT_TRUE(box->isModal()) << c.how;
    EXPECT_EQ(box->windowTitle(), ToQString("入力"));
    EXPECT_EQ(Find<QLabel>(box, "lbPrompt")->text(),
              ToQString("ホストユーザーIDを入力してください"));
    Type(box->Edit(), "山田 taro");
    c.end(*box);
    Settle();
    EXPECT_EQ(answers, std::vector<std::string>{c.answer}) << c.how;
    EXPECT_TRUE(alive.isNull()) << c.how;

    // A session's question after a refused login tells a cancel from an empty text.
    std::vector<std::optional<std::string>> told;
    box = AskTextDialog(&owner, "入力", "530 Login incorrect.\nホストパスワードを入力してください",
                        true, [&](std::optional<std::string> text) { told.push_back(text); });
    Type(box->Edit(), "山田 taro");
    c.end(*box);
    Settle();
    ASSERT_EQ(told.size(), 1u) << c.how;
    EXPECT_EQ(told[0], c.cancelled ? std::nullopt : std::optional<std::string>(c.answer)) << c.how;
  }
}

TEST(TfrmPrompt, SecretTextShowsAsStars) {
  std::string answer = "unset";
  TfrmPrompt* box = AskTextDialog(nullptr, "入力", "ホストパスワードを入力してください", true,
                                  [&](const std::string& text) { answer = text; });
  Type(box->Edit(), "pässw0rd");
  EXPECT_EQ(box->Edit()->displayText(), "********");
  box->accept();
  Settle();
  EXPECT_EQ(answer, "pässw0rd");
}

// An answer that closes the window the box belongs to (a session ended by the answer) must not
// bring the box down with it.
TEST(TfrmPrompt, AnswerMayDestroyTheOwner) {
  auto owner = std::make_unique<QWidget>();
  int answers = 0;
  TfrmPrompt* box = AskTextDialog(owner.get(), "入力", "FireWallパスワードを入力してください", true,
                                  [&](const std::string&) {
                                    ++answers;
                                    owner.reset();
                                  });
  box->reject();
  Settle();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(owner, nullptr);
}

}  // namespace
}  // namespace kaminex::ui
