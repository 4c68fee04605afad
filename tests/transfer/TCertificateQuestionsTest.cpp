// The certificate questions of two sessions at once, and what the dialog shows of a
// certificate whatever the server put in it.
#include "transfer/TCertificateQuestions.h"

#include <gtest/gtest.h>

#include <map>

#include "transfer/CertificateFacts.h"

namespace kaminex {
namespace {

using TAnswer = TCertificateQuestions::TAnswer;
using TQuestion = TCertificateQuestions::TQuestion;

TQuestion Question(TSessionRole role, const std::string& hostPort, const std::string& fp) {
  TQuestion q;
  q.Role = role;
  q.HostPort = hostPort;
  q.Peer.Fingerprint = fp;
  return q;
}

struct Recorder {
  std::vector<std::string> shown;                       // host:port of each dialog, in order
  std::map<std::string, std::vector<TAnswer>> answers;  // by a name of the asker
  TCertificateQuestions::TAnswerFn For(const std::string& who) {
    return [this, who](TAnswer a) { answers[who].push_back(a); };
  }
};

TEST(CertificateQuestions, OneDialogAtATimeAndEachAskerAnsweredOnce) {
  TCertificateQuestions q;
  Recorder r;
  q.OnShow = [&](const TQuestion& shown) {
    r.shown.push_back((shown.Changed ? "!" : "") + shown.HostPort);
  };
  q.Ask(Question(TSessionRole::Main, "a:21", "F1"), r.For("main"));
  q.Ask(Question(TSessionRole::Sub, "b:21", "F2"), r.For("sub"));
  TQuestion changed = Question(TSessionRole::Sub, "c:990", "F3");
  changed.Trusted = "F0";
  q.Tell(changed);
  EXPECT_EQ(r.shown, std::vector<std::string>{"a:21"});
  EXPECT_EQ(q.Waiting(), 2u);
  EXPECT_TRUE(r.answers.empty());

  q.Answer(TAnswer::Always);
  EXPECT_EQ(r.answers["main"], std::vector<TAnswer>{TAnswer::Always});
  EXPECT_EQ(r.shown, (std::vector<std::string>{"a:21", "b:21"}));
  ASSERT_NE(q.Current(), nullptr);
  EXPECT_EQ(q.Current()->Role, TSessionRole::Sub);
  q.Answer(TAnswer::Cancel);
  EXPECT_EQ(r.answers["sub"], std::vector<TAnswer>{TAnswer::Cancel});
  EXPECT_EQ(r.shown.back(), "!c:990");
  q.Answer(TAnswer::Cancel);  // the warning's "閉じる"
  EXPECT_FALSE(q.Showing());
  q.Answer(TAnswer::Once);  // nothing shown: goes nowhere
  EXPECT_EQ(r.answers.size(), 2u);
  EXPECT_EQ(r.answers["main"].size(), 1u);
}

// Main and sub connection log in to the same server: one question decides for both; another
// certificate of that server is asked about on its own.
TEST(CertificateQuestions, TheSameCertificateWaitingTakesTheFirstAnswer) {
  const struct {
    TAnswer given, follower;
  } cases[] = {{TAnswer::Once, TAnswer::Once},
               {TAnswer::Always, TAnswer::Once},  // stored by the first already
               {TAnswer::Cancel, TAnswer::Cancel}};
  for (const auto& c : cases) {
    TCertificateQuestions q;
    Recorder r;
    q.OnShow = [&](const TQuestion& shown) { r.shown.push_back(shown.HostPort); };
    q.Ask(Question(TSessionRole::Main, "h:21", "F1"), r.For("main"));
    q.Ask(Question(TSessionRole::Sub, "h:21", "F1"), r.For("sub"));
    q.Ask(Question(TSessionRole::Sub, "h:21", "F9"), r.For("other"));
    q.Answer(c.given);
    EXPECT_EQ(r.answers["main"], std::vector<TAnswer>{c.given});
    EXPECT_EQ(r.answers["sub"], std::vector<TAnswer>{c.follower});
    EXPECT_TRUE(r.answers["other"].empty());
    EXPECT_EQ(r.shown.size(), 2u);
    EXPECT_EQ(q.Current()->Peer.Fingerprint, "F9");
  }
}

// The window closes with a dialog open and one waiting: each asker hears Cancel once, and a
// later question is refused at once instead of waiting for a window that is gone.
TEST(CertificateQuestions, CancelAllAnswersEveryoneOnceAndRefusesLaterQuestions) {
  TCertificateQuestions q;
  Recorder r;
  int shows = 0;
  q.OnShow = [&](const TQuestion&) { ++shows; };
  q.Ask(Question(TSessionRole::Main, "a:21", "F1"), r.For("main"));
  q.Ask(Question(TSessionRole::Sub, "b:21", "F2"), r.For("sub"));
  q.CancelAll();
  q.CancelAll();
  q.Answer(TAnswer::Always);
  EXPECT_EQ(r.answers["main"], std::vector<TAnswer>{TAnswer::Cancel});
  EXPECT_EQ(r.answers["sub"], std::vector<TAnswer>{TAnswer::Cancel});
  q.Ask(Question(TSessionRole::Main, "c:21", "F3"), r.For("late"));
  EXPECT_EQ(r.answers["late"], std::vector<TAnswer>{TAnswer::Cancel});
  EXPECT_EQ(shows, 1);
}

// An answer that at once brings the next question (a reply that asks again) finds the queue
// in order.
TEST(CertificateQuestions, AReplyMayAskTheNextQuestion) {
  TCertificateQuestions q;
  std::vector<std::string> shown;
  q.OnShow = [&](const TQuestion& s) { shown.push_back(s.HostPort); };
  std::vector<TAnswer> second;
  q.Ask(Question(TSessionRole::Main, "a:21", "F1"), [&](TAnswer) {
    q.Ask(Question(TSessionRole::Main, "a:21", "F2"), [&](TAnswer a) { second.push_back(a); });
  });
  q.Answer(TAnswer::Once);
  EXPECT_EQ(shown, (std::vector<std::string>{"a:21", "a:21"}));
  q.Answer(TAnswer::Cancel);
  EXPECT_EQ(second, std::vector<TAnswer>{TAnswer::Cancel});
  EXPECT_FALSE(q.Showing());
}

TEST(CertificateFacts, ShowWhatCanBeShownAndEscapeTheRest) {
  TTlsPeerInfo empty;
  empty.Fingerprint = "AB:CD";
  const std::vector<TCertificateFact> facts = CertificateFacts("h:990", empty);
  ASSERT_EQ(facts.size(), 6u);
  EXPECT_EQ(facts[0].Text, "h:990");
  EXPECT_EQ(facts[1].Text, "(不明)");
  EXPECT_EQ(facts[2].Text, "(不明)");
  EXPECT_EQ(facts[3].Text, "(不明)");
  EXPECT_EQ(facts[4].Caption, "SHA-256 指紋");
  EXPECT_EQ(facts[4].Text, "AB:CD");

  TTlsPeerInfo hostile;
  hostile.Subject = "/CN=ok\n/CN=fake\x1b[2J";
  hostile.Issuer =
      "/CN=\xE2\x80\xAE"
      "gpj.exe\xFF";
  hostile.NotAfter = "2030-01-01 00:00:00 UTC";
  const std::vector<TCertificateFact> shown = CertificateFacts("h:990", hostile);
  EXPECT_EQ(shown[1].Text, "/CN=ok\\x0A/CN=fake\\x1B[2J");
  EXPECT_EQ(shown[2].Text, "/CN=\\u202Egpj.exe\\xFF");
  EXPECT_EQ(shown[3].Text, "(不明) から 2030-01-01 00:00:00 UTC まで");
  EXPECT_EQ(shown[4].Text, "(不明)");
  // Japanese in a subject stays readable.
  EXPECT_EQ(CertificateText("/O=日本"), "/O=日本");
}

}  // namespace
}  // namespace kaminex
