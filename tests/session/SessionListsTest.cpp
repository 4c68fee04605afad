// The session's lists, jobs, builders and state without a server.
#include <algorithm>
#include <functional>

#include "SessionFixture.h"
#include "session/PwdReply.h"
#include "session/SessionTexts.h"

namespace kaminex::test {
namespace {

using Lists = SessionFixture;

// Gathers each record's kind in queue order, so a whole plan's shape can be compared in one
// EXPECT_EQ.
std::vector<int> Kinds(const TActList& list) {
  std::vector<int> kinds;
  for (const auto& r : list)
    kinds.push_back(r->Kind);
  return kinds;
}

// The job id of each record, in order, so the tests can see which records share a job.
std::vector<int> Jobs(const TActList& list) {
  std::vector<int> jobs;
  for (const auto& r : list)
    jobs.push_back(r->JobId);
  return jobs;
}

TEST_F(Lists, DropJobRemovesOnlyTheRestOfTheHeadsJob) {
  TJobIds& jobs = s->JobIds();
  // Each Begin opens a new job, so the queue holds three records of first, then one record of
  // first + 1 and one of first + 2.
  const int first = jobs.Begin();
  for (int i = 0; i < 3; ++i)
    QueueAction(akQuote);
  jobs.Begin();
  QueueAction(akQuote);
  jobs.Begin();
  QueueAction(akQuote);
  // An error of 0 drops nothing and answers false, leaving all five records.
  EXPECT_FALSE(s->DropJob(0));
  EXPECT_EQ(s->Queue.size(), 5u);
  // With an error, the two records behind the head that share its job go; the head and the later
  // jobs stay.
  EXPECT_TRUE(s->DropJob(550));
  EXPECT_EQ(Jobs(s->Queue), (std::vector<int>{first, first + 1, first + 2}));
}

TEST_F(Lists, EnqueuePlacesAndClamps) {
  auto quote = [this](const char* command) {
    TActRecPtr rec = NewAction(akQuote, Ctx());
    rec->Command = command;
    return rec;
  };
  // Trace of the positions: [head, tail], then b at 1 gives [head, b, tail], a at 1 gives [head,
  // a, b, tail], c at 3 puts it before tail, 99 appends end, and -5 clamps to the front.
  s->Enqueue({quote("head"), quote("tail")});
  s->Enqueue({quote("b")}, 1);  // right behind the head
  s->Enqueue({quote("a")}, 1);
  s->Enqueue({quote("c")}, 3);
  s->Enqueue({quote("end")}, 99);  // beyond the end: appended
  s->Enqueue({quote("first")}, -5);
  std::vector<std::string> order;
  for (const auto& r : s->Queue)
    order.push_back(r->Command);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "head", "a", "b", "c", "tail", "end"}));
  // Removes "first", so "head" is at the front again.
  s->RemoveAt(0);
  s->RemoveAt(17);  // out of range: nothing
  EXPECT_EQ(s->Queue.front()->Command, "head");
}

// The records each planner makes, with no session anywhere: order, kinds, one job, the
// positioning by full path or by a checked PWD, the fields of the transfer, and the ids.
TEST(Planners, RecordsOfEachPlannerWithoutASession) {
  using TPlanner = TActList (*)(const TActParams&, const TPlanContext&);
  // One case per plan: the action text, whether NotFullPath is set (it turns the leading CWD into
  // a PWD check), the planner, and the record kinds it must make.
  const struct Case {
    const char* action;
    bool notFullPath;
    TPlanner plan;
    std::vector<int> kinds;
  } cases[] = {
      {"GetFile x", false, &PlanGet, {akCwd, akTypeBinary, akGet}},
      {"GetFile x", true, &PlanGet, {akPwdCheck, akTypeBinary, akGet}},
      {"GetDir", false, &PlanGet, {akCwd, akList}},
      {"PutFile", false, &PlanPut, {akCwd, akList, akTypeBinary, akPut}},
      {"PutDir NoNeedMove", false, &PlanPut, {akList}},
      {"DeleFile", false, &PlanDelete, {akCwd, akDele}},
      {"DeleDir", false, &PlanDelete, {akCwd, akList}},
      {"", false, &PlanMkd, {akCwd, akMkd}},
      {"", false, &PlanRename, {akCwd, akRename}},
      {"", false, &PlanLocalDelete, {akLocalDelete}},
      {"Unknown", false, &PlanGet, {}},
  };
  // Shared by every case, so each plan that opens a job moves the ids on for the next case.
  TJobIds jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    TSessionSettings settings;
    settings.NotFullPath = c.notFullPath;
    const TPlanContext ctx = TPlanContext::Of(jobs, settings, "/here");
    TActParams p;
    p.ActionText = c.action;
    p.RemoteDir = "/pub/a";
    p.RemoteName = "r.bin";
    p.LocalDir = "/tmp/l";
    p.LocalName = "l.bin";
    p.RemoteSize = "10";
    p.Resume = 1;
    p.Binary = true;
    p.Request = TRequestId(7);
    p.Reservation = TReservationId(8);
    // Taken before the call: a plan that opens a job stamps its records with before + 1.
    const int before = jobs.Current();
    const TActList records = c.plan(p, ctx);
    EXPECT_EQ(Kinds(records), c.kinds);
    for (const auto& r : records) {
      // Only a local deletion stays in the job it is planned in.
      EXPECT_EQ(r->JobId, r->Kind == akLocalDelete ? before : before + 1);
      EXPECT_EQ(r->Request, TRequestId(7));
      EXPECT_EQ(r->Reservation, TReservationId(8));
    }
    // The "Unknown" action makes no records, so there are no fields to check.
    if (c.kinds.empty()) continue;
    const TActRec& first = *records.front();
    // The first record carries the remote directory, and only a CWD also carries it as its target;
    // a local deletion carries the local directory instead.
    if (first.Kind != akLocalDelete) {
      EXPECT_EQ(first.RemoteDir, "/pub/a");
      EXPECT_EQ(first.TargetDir, first.Kind == akCwd ? "/pub/a" : "");
      EXPECT_EQ(first.ActionText, c.action);
    } else {
      EXPECT_EQ(first.LocalDir, "/tmp/l");
    }
    const TActRec& last = *records.back();
    // The transfer record keeps every field of the parameters; Binary is stored as the number 1.
    if (last.Kind == akGet || last.Kind == akPut) {
      EXPECT_EQ(last.RemoteName, "r.bin");
      EXPECT_EQ(last.LocalName, "l.bin");
      EXPECT_EQ(last.LocalDir, "/tmp/l");
      EXPECT_EQ(last.RemoteSize, "10");
      EXPECT_EQ(last.Resume, 1);
      EXPECT_EQ(last.Binary, 1u);
      EXPECT_EQ(last.ActionText, c.action);
    }
    if (last.Kind == akRename) {
      EXPECT_EQ(last.LocalName, "l.bin");
    }
  }
}

// The planners that take newJob or withCwd, and a plan without a directory: positioned where
// the context says the server is.
TEST(Planners, JobsAndPositionOfListsCwdsAndQuotes) {
  TJobIds jobs;
  // Fresh ids start at 0, and the context places the server in "/here".
  const TPlanContext ctx = TPlanContext::Of(jobs, TSessionSettings(), "/here");
  TActParams p;
  p.LocalName = "SITE X";
  // Without newJob the quote stays in job 0 and gets no CWD.
  const TActList bare = PlanQuote(p, false, ctx);
  EXPECT_EQ(Kinds(bare), (std::vector<int>{akQuote}));
  EXPECT_EQ(Jobs(bare), (std::vector<int>{0}));
  // With newJob it opens job 1 and is preceded by a CWD to the context's directory, because the
  // parameters name no directory.
  const TActList quote = PlanQuote(p, true, ctx);
  EXPECT_EQ(Kinds(quote), (std::vector<int>{akCwd, akQuote}));
  EXPECT_EQ(Jobs(quote), (std::vector<int>{1, 1}));
  EXPECT_EQ(quote.front()->TargetDir, "/here");
  EXPECT_EQ(quote.back()->LocalName, "SITE X");
  p.RemoteDir = "/d";
  // Trace of the ids: a list without newJob joins job 1, with it opens job 2; a CWD without newJob
  // joins job 2, with it opens job 3.
  EXPECT_EQ(Jobs(PlanList(p, false, ctx)), (std::vector<int>{1, 1}));
  EXPECT_EQ(Jobs(PlanList(p, true, ctx)), (std::vector<int>{2, 2}));
  EXPECT_EQ(Jobs(PlanCwd(p, false, ctx)), (std::vector<int>{2}));
  EXPECT_EQ(Jobs(PlanCwd(p, true, ctx)), (std::vector<int>{3}));
  // NoNeedMove leaves out the CWD, so the listing is a single record, and it keeps the date the
  // owner passed.
  p.ActionText = "ReOpen NoNeedMove";
  p.RemoteDate = "owner's";
  const TActList listing = PlanList(p, true, ctx);
  ASSERT_EQ(Kinds(listing), (std::vector<int>{akList}));
  EXPECT_EQ(listing.front()->RemoteDate, "owner's");
  // A non-binary transfer type plans a TYPE ASCII record.
  p.Binary = false;
  EXPECT_EQ(Kinds(PlanType(p, ctx)), (std::vector<int>{akTypeAscii}));
}

TEST(TActFlags, WordsOfAnActionString) {
  const struct {
    const char* text;
    std::vector<TActWord> words;
  } cases[] = {
      {"", {}},
      {"GetFile ", {TActWord::GetFile}},
      {"PutFile RefreshNodeData ", {TActWord::PutFile, TActWord::RefreshNodeData}},
      {"MirrorDown NoNeedMove Akirameta ",
       {TActWord::Mirror, TActWord::NoNeedMove, TActWord::GaveUp}},
      {"ReOpen NoNeedMove", {TActWord::ReOpen, TActWord::NoNeedMove}},
      {"FirePass", {TActWord::FirePass}},
      {"DeleRmd", {TActWord::DeleRmd}},
  };
  for (const auto& c : cases) {
    const TActFlags flags = TActFlags::Parse(c.text);
    // Every word up to Count is checked, so a word found that the case does not list fails as
    // surely as one that is missing.
    for (int w = 0; w < static_cast<int>(TActWord::Count); ++w) {
      const auto word = static_cast<TActWord>(w);
      const bool expected = std::find(c.words.begin(), c.words.end(), word) != c.words.end();
      EXPECT_EQ(flags.Has(word), expected) << c.text << " / " << TActFlags::TextOf(word);
    }
  }
  // Only the deletion words make IsDeletion true; GetDir does not.
  EXPECT_TRUE(TActFlags::Parse("DeleRmd").IsDeletion());
  EXPECT_FALSE(TActFlags::Parse("GetDir").IsDeletion());
}

TEST_F(Lists, ActionWordsAreReadWhenARecordEntersTheQueue) {
  // Clears what earlier tests left in the fixture's parameters.
  p = {};
  p.ActionText = "GetDir";
  TActList records = PlanGet(p, Ctx());
  // A word changed while the record waits outside the queue still counts: the queue reads the
  // final text.
  records.back()->ActionText = "GetDir ReOpen";
  s->Enqueue(records);
  EXPECT_TRUE(s->Queue.back()->Has(TActWord::ReOpen));
  EXPECT_TRUE(s->Queue.back()->Has(TActWord::GetDir));
  EXPECT_FALSE(s->Queue.back()->Has(TActWord::GetFile));
}

// Queued records wait for RunNext, and a plan for a session that is not connected starts no
// log-in of its own.
TEST_F(Lists, EnqueueStartsNothing) {
  // Only sets the target; Enqueue is called directly, not through Queue, so nothing calls Connect.
  Target(1);
  p.ActionText = "GetFile";
  s->Enqueue(PlanGet(p, Ctx()));
  // Turns the loop to give any wrongly started work time to show: the three records (CWD, TYPE,
  // RETR) must still be waiting, none running, with no event recorded.
  Pump(50);
  EXPECT_EQ(s->Queue.size(), 3u);
  for (const auto& r : s->Queue)
    EXPECT_FALSE(r->Running);
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_TRUE(events.empty());
}

TEST_F(Lists, SetRemoteDirNormalises) {
  // Empty becomes the root, repeated slashes collapse, a trailing slash goes except on the root,
  // and a relative path stays relative.
  const std::pair<const char*, const char*> cases[] = {
      {"", "/"}, {"/", "/"}, {"//", "/"}, {"/a//b/", "/a/b"}, {"a/", "a"}, {"/a/b", "/a/b"}};
  for (const auto& [in, out] : cases) {
    s->SetRemoteDir(in);
    EXPECT_EQ(s->LastAction().RemoteDir, out) << in;
  }
}

TEST_F(Lists, SessionStateFollowsPhaseConnectionAndDialog) {
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  s->Phase = TSessionPhase::LoggingIn;
  EXPECT_EQ(s->SessionState(), ssLoggingIn);
  // The state needs both the phase and a live connection; the phase alone is not enough.
  s->Phase = TSessionPhase::LoggedIn;  // logged in, but the engine has no connection
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  // A confirmation form whose visibility the test switches; while it shows, the session counts as
  // busy.
  struct Form : TConfirmForm {
    bool shown = true;
    bool Visible() const override { return shown; }
  } form;
  s->ConfirmForm = &form;
  EXPECT_EQ(s->SessionState(), ssBusy);
  form.shown = false;
  EXPECT_EQ(s->SessionState(), ssDisconnected);
}

TEST(PwdReply, DirectoryOfTheReply) {
  const std::pair<const char*, const char*> cases[] = {
      {"257 \"/home/u\" is the current directory", "/home/u"},
      {"257 \"/a \"\"q\"\" b\"", "/a "},  // the text between the first two quotes
      {"257 \"C:\\data\\x\" is current", "/data/x"},
      {"257 \"\" empty", "/"},
      {"257 no quotes nor slashes", "/"},
      {"257 current is /pub/x", "/pub/x"},
      {"257 \"\x95\x5c/\x83\x5c\x83\x74\x83\x67\"", "/\x83\x5c\x83\x74\x83\x67"},
      {"257 \"/\x95\x5c\\\"", "/\x95\x5c/"},  // 0x5C inside a character is no separator
      {"", "/"},
  };
  // Each reply is read with the default text code; the Utf8 case below passes its code explicitly.
  for (const auto& [reply, dir] : cases)
    EXPECT_EQ(RemoteDirOfPwdReply(reply), dir) << reply;
  // A UTF-8 server: ぁ (E3 81 81) ends in a Shift_JIS lead byte, which must not take the "\".
  EXPECT_EQ(RemoteDirOfPwdReply("257 \"\\ぁ\\x\"", TTextCode::Utf8), "/ぁ/x");
}

// The program's own texts, character for character.
TEST(SessionTexts, EachTextAsTheUserReadsIt) {
  // Each constant against its expected UTF-8 text; the char8_t literal is cast to char so both
  // sides compare as byte strings.
  const std::pair<const char*, const char8_t*> cases[] = {
      {sessiontext::kInputCaption, u8"入力"},
      {sessiontext::kAskFireUser, u8"FireWallユーザーIDを入力してください"},
      {sessiontext::kAskHostUser, u8"ホストユーザーIDを入力してください"},
      {sessiontext::kAskFirePass, u8"FireWallパスワードを入力してください"},
      {sessiontext::kAskHostPass, u8"ホストパスワードを入力してください"},
      {sessiontext::kAborting, u8"中断します"},
      {sessiontext::kKeepFile, u8"削除しない"},
      {sessiontext::kGaveUp, u8"Akirameta "},
      {sessiontext::kColon, u8"： "},
      {sessiontext::kNoteDownload, u8"↓ダウンロード："},
      {sessiontext::kNoteUpload, u8"↑："},
      {sessiontext::kArrow, u8" → "},
      {sessiontext::kBadLocalName, u8"このファイル名は使えません： "},
  };
  for (const auto& [text, utf8] : cases)
    EXPECT_EQ(std::string(text), std::string(reinterpret_cast<const char*>(utf8)));
}

}  // namespace
}  // namespace kaminex::test
