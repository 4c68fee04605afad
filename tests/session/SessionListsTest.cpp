// The session's lists, jobs, builders and state without a server.
#include <algorithm>
#include <functional>

#include "SessionFixture.h"
#include "session/PwdReply.h"
#include "session/SessionTexts.h"

namespace kaminex::test {
namespace {

using Lists = SessionFixture;

std::vector<int> Kinds(const TActList& list) {
  std::vector<int> kinds;
  for (const auto& r : list)
    kinds.push_back(r->Kind);
  return kinds;
}

std::vector<int> Jobs(const TActList& list) {
  std::vector<int> jobs;
  for (const auto& r : list)
    jobs.push_back(r->JobId);
  return jobs;
}

TEST_F(Lists, DropJobRemovesOnlyTheRestOfTheHeadsJob) {
  s->BookingOnly = true;  // nothing runs
  s->BeginJob();
  const int first = TActFTP::JobCounter();
  for (int i = 0; i < 3; ++i)
    s->NewRec(akQuote);
  s->BeginJob();
  s->NewRec(akQuote);
  s->BeginJob();
  s->NewRec(akQuote);
  s->CommitStaged();
  EXPECT_FALSE(s->DropJob(0));
  EXPECT_EQ(s->Queue.size(), 5u);
  EXPECT_TRUE(s->DropJob(550));
  EXPECT_EQ(Jobs(s->Queue), (std::vector<int>{first, first + 1, first + 2}));
}

TEST_F(Lists, StagingPositionsAndCommitPlaces) {
  s->BookingOnly = true;
  s->NewRec(akQuote).Command = "head";
  s->NewRec(akQuote).Command = "tail";
  s->CommitStaged();
  s->NewRec(akQuote).Command = "b";
  s->NewRecAt(akQuote, 0).Command = "a";
  s->NewRecAt(akQuote, 99).Command = "c";  // beyond the end: appended
  EXPECT_EQ(s->LastRec->Command, "c");
  s->CommitStagedAt(1);  // right behind the head
  std::vector<std::string> order;
  for (const auto& r : s->Queue)
    order.push_back(r->Command);
  EXPECT_EQ(order, (std::vector<std::string>{"head", "a", "b", "c", "tail"}));
  EXPECT_TRUE(s->Staging.empty());
  EXPECT_EQ(s->InsertAt, 0);
  s->RemoveAt(0);
  s->RemoveAt(17);  // out of range: nothing
  EXPECT_EQ(s->Queue.front()->Command, "a");
}

TEST_F(Lists, MarkStagingLetsABuilderAppendBehindStagedWork) {
  s->BookingOnly = true;
  p.ActionText = "DeleFile";
  p.RemoteDir = "/x";
  p.RemoteName = "f";
  s->BuildDelete(p);  // CWD, DELE at InsertAt 0, 1
  EXPECT_EQ(s->InsertAt, 2);
  s->InsertAt = 0;
  s->MarkStaging();
  p.ActionText = "GetDir";
  s->BuildGet(p);  // goes behind the two staged records, not in front
  s->RestoreStaging();
  EXPECT_EQ(s->InsertAt, 0);
  EXPECT_EQ(Kinds(s->Staging), (std::vector<int>{akCwd, akDele, akCwd, akList}));
}

TEST_F(Lists, BuildersProduceTheirRecordsInOrderWithinOneJob) {
  s->BookingOnly = true;
  struct Case {
    const char* action;
    bool notFullPath;
    void (TActFTP::*build)(const TActParams&);
    std::vector<int> kinds;
  } cases[] = {
      {"GetFile x", false, &TActFTP::BuildGet, {akCwd, akTypeBinary, akGet}},
      {"GetFile x", true, &TActFTP::BuildGet, {akPwdCheck, akTypeBinary, akGet}},
      {"GetDir", false, &TActFTP::BuildGet, {akCwd, akList}},
      {"PutFile", false, &TActFTP::BuildPut, {akCwd, akList, akTypeBinary, akPut}},
      {"PutDir NoNeedMove", false, &TActFTP::BuildPut, {akList}},
      {"DeleFile", false, &TActFTP::BuildDelete, {akCwd, akDele}},
      {"DeleDir", false, &TActFTP::BuildDelete, {akCwd, akList}},
      {"", false, &TActFTP::BuildMkd, {akCwd, akMkd}},
      {"", false, &TActFTP::BuildRename, {akCwd, akRename}},
      {"Unknown", false, &TActFTP::BuildGet, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    s->ClearAll();
    s->NotFullPath = c.notFullPath;
    p.ActionText = c.action;
    p.RemoteDir = "/pub/a";
    p.RemoteName = "r.bin";
    p.LocalDir = "/tmp/l";
    p.LocalName = "l.bin";
    p.RemoteSize = "10";
    p.Resume = 1;
    p.Binary = true;
    const int before = TActFTP::JobCounter();
    std::invoke(c.build, *s, p);
    EXPECT_EQ(Kinds(s->Staging), c.kinds);
    for (const auto& r : s->Staging)
      EXPECT_EQ(r->JobId, before + 1);
    if (c.kinds.empty()) continue;
    const TActRec& first = *s->Staging.front();
    EXPECT_EQ(first.RemoteDir, "/pub/a");
    EXPECT_EQ(first.TargetDir, first.Kind == akCwd ? "/pub/a" : "");
    const TActRec& last = *s->Staging.back();
    if (last.Kind == akGet || last.Kind == akPut) {
      EXPECT_EQ(last.RemoteName, "r.bin");
      EXPECT_EQ(last.LocalName, "l.bin");
      EXPECT_EQ(last.LocalDir, "/tmp/l");
      EXPECT_EQ(last.RemoteSize, "10");
      EXPECT_EQ(last.Resume, 1);
      EXPECT_EQ(last.Binary, 1u);
      EXPECT_EQ(last.ActionText, c.action);
    }
  }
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
    for (int w = 0; w < static_cast<int>(TActWord::Count); ++w) {
      const auto word = static_cast<TActWord>(w);
      const bool expected = std::find(c.words.begin(), c.words.end(), word) != c.words.end();
      EXPECT_EQ(flags.Has(word), expected) << c.text << " / " << TActFlags::TextOf(word);
    }
  }
  EXPECT_TRUE(TActFlags::Parse("DeleRmd").IsDeletion());
  EXPECT_FALSE(TActFlags::Parse("GetDir").IsDeletion());
}

TEST_F(Lists, ActionWordsAreReadWhenARecordEntersTheQueue) {
  s->BookingOnly = true;
  p = {};
  p.ActionText = "GetDir";
  s->BuildGet(p);
  // A word changed while the record is staged still counts: the queue reads the final text.
  s->Staging.back()->ActionText = "GetDir ReOpen";
  s->CommitStaged();
  EXPECT_TRUE(s->Queue.back()->Has(TActWord::ReOpen));
  EXPECT_TRUE(s->Queue.back()->Has(TActWord::GetDir));
  EXPECT_FALSE(s->Queue.back()->Has(TActWord::GetFile));
}

TEST_F(Lists, AStagingSessionNeverRunsNorConnects) {
  s->BookingOnly = true;
  Target(1);
  p.ActionText = "GetFile";
  s->BuildGet(p);
  s->CommitStaged();
  s->RunNext();
  Pump(50);
  EXPECT_EQ(s->Queue.size(), 3u);
  for (const auto& r : s->Queue)
    EXPECT_FALSE(r->Running);
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_TRUE(events.empty());
}

TEST_F(Lists, SetRemoteDirNormalises) {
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
  s->Phase = TSessionPhase::LoggedIn;  // logged in, but the engine has no connection
  EXPECT_EQ(s->SessionState(), ssDisconnected);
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
  for (const auto& [reply, dir] : cases)
    EXPECT_EQ(RemoteDirOfPwdReply(reply), dir) << reply;
  // A UTF-8 server: ぁ (E3 81 81) ends in a Shift_JIS lead byte, which must not take the "\".
  EXPECT_EQ(RemoteDirOfPwdReply("257 \"\\ぁ\\x\"", TTextCode::Utf8), "/ぁ/x");
}

// The program's own texts, character for character.
TEST(SessionTexts, EachTextAsTheUserReadsIt) {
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
