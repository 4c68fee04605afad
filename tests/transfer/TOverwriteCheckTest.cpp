// The overwrite check on a real queue: what the question shows, what each answer writes into
// the reservations (markers onto the selected files of the same command only, deletions, the
// file put back at the head with the queue stopped), the options that skip the question, and a
// question that outlives its session. Then against vsftpd: an upload converted into a copy that
// matches nkf and leaves the user's file alone, and a skipped download that lets the queue go on.
#include "transfer/TOverwriteCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "config/ConfigTestUtil.h"
#include "platform/FileSystem.h"
#include "platform/PollEventLoop.h"
#include "session/TActPlan.h"
#include "support/HarnessHosts.h"
#include "support/QueueRig.h"
#include "support/ServerHarness.h"
#include "support/TestFiles.h"
#include "textconv/DateText.h"
#include "textconv/TCodeConv.h"
#include "transfer/SessionSettings.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

// Answers when the test says so; until then the question stays open.
class TFakeQuestion : public TOverwriteQuestion {
 public:
  void Ask(const TOverwriteQuestionData& question, TOverwriteReply reply) override {
    Asked.push_back(question);
    pending_ = std::move(reply);
  }
  void ShowQueue() override { ++QueueShown; }
  void Reply(TOverwriteAnswer answer, const std::string& name = {}) {
    ASSERT_TRUE(pending_);
    TOverwriteReply reply = std::move(pending_);
    pending_ = nullptr;
    reply(answer, name);
  }
  bool Open() const { return static_cast<bool>(pending_); }

  std::vector<TOverwriteQuestionData> Asked;
  int QueueShown = 0;

 private:
  TOverwriteReply pending_;
};

TremoteFileData Entry(const std::string& name, const std::string& size, const std::string& date) {
  TremoteFileTexts texts;
  texts.Name = name;
  texts.Size = size;
  texts.Date = date;
  return TremoteFileData(texts);
}

class OverwriteCheck : public ::testing::Test, protected TQueueRig {
 protected:
  void SetUp() override {
    converter.TmpCoded = tmp.File("tmpcoded");
    check.SetQuestion(&question);
  }
  void TearDown() override {
    hub.DisconnectAll();
    loop.ProcessPending(20);
  }

  TActFTP& Session() { return hub.Session(TSessionRole::Main); }

  // A reservation that a session runs now ("未処理"), of the group id.
  TReservationId Running(const std::string& name, std::int32_t id, const std::string& text) {
    TBookListItemData item;
    item.Id = id;
    item.Description = text;
    item.Columns.Caption = name;
    std::vector<TBookListItemData> items;
    items.push_back(std::move(item));
    ThostData host;
    host.HostName = "h";
    host.Host = "127.0.0.1";
    queue.RestoreUnprocessed(host, std::move(items));
    return queue.Item(TBookListKind::Unprocessed, queue.Count(TBookListKind::Unprocessed) - 1)
        .Reservation;
  }
  void Waiting(const std::string& name, std::int32_t id, bool selected) {
    TNewReservation planned;
    planned.Description = "バイナリ ";
    planned.Columns.Caption = name;
    planned.Id = id;
    queue.AddReservation(std::move(planned), selected);
  }
  // The transfer record as the session holds it, at the head of its queue.
  TActRecPtr Transfer(TActKind kind, TReservationId reservation, const std::string& localName,
                      const std::string& remoteName, const std::string& action = {}) {
    auto rec = std::make_shared<TActRec>();
    rec->Kind = kind;
    rec->LocalDir = dir.Path();
    rec->LocalName = localName;
    rec->RemoteDir = "/pub";
    rec->RemoteName = remoteName;
    rec->Binary = 1;
    rec->ActionText = action.empty() ? (kind == akGet ? "GetFile " : "PutFile ") : action;
    rec->Reservation = reservation;
    Session().Queue.push_back(rec);
    return rec;
  }
  void RemoteListing(std::initializer_list<TremoteFileData> entries) {
    Session().Listing = entries;
    Session().ListingDir = "/pub";
  }
  void Run(const TActRecPtr& rec) {
    decided.reset();
    check.Check(Session(), *rec, [this](const TTransferDecision& d) { decided = d; });
  }
  const TBookListItemData* Item(TReservationId id, TBookListKind* where = nullptr) const {
    return queue.Find(id, where);
  }
  std::string Descriptions(TBookListKind list) const {
    std::string out;
    for (int i = 0; i < queue.Count(list); ++i)
      out += queue.Item(list, i).Columns.Caption + "[" + queue.Item(list, i).Description + "]";
    return out;
  }

  TBookQueue queue{QueueContext(), {}};
  TempDir dir;
  TempDir tmp;
  TCodeConv converter;
  std::vector<std::string> errors;
  TOverwriteCheck check{
      TOverwriteContext{queue, flags, options,
                        [this](const std::string& path, std::uint8_t code) {
                          return converter.ConvFileToTemp(path, kcAuto, code);
                        },
                        [this](const std::string& line) { errors.push_back(line); }}};
  TFakeQuestion question;
  std::optional<TTransferDecision> decided;
};

// Each answer of the dialog, on a download of a.bin (100 bytes here, 300 on the server) whose
// command has three more files: one waiting and selected (same id), one waiting but parked
// (same id), one of another command.
TEST_F(OverwriteCheck, EachAnswerWritesIntoTheQueueAsItSays) {
  struct {
    TOverwriteAnswer answer;
    bool go;
    const char* note;  // "" when the check ends without a line
    const char* self;  // "queue", "unprocessed" or "gone", and its description
    const char* selfText;
    const char* waiting;  // the other reservations in "予約" afterwards
    std::int64_t resume;
  } const cases[] = {
      {TOverwriteAnswer::Yes, true, "↓上書き：a.bin → ", "unprocessed", "バイナリ 確認済 ",
       "same[バイナリ ]parked[バイナリ ]other[バイナリ ]", 0},
      {TOverwriteAnswer::No, false, "", "gone", "",
       "same[バイナリ ]parked[バイナリ ]other[バイナリ ]", 0},
      {TOverwriteAnswer::Update, true, "↓サイズ比較：a.bin → ", "unprocessed", "バイナリ 更新 ",
       "same[バイナリ ]parked[バイナリ ]other[バイナリ ]", 0},
      {TOverwriteAnswer::YesAll, true, "↓上書き：a.bin → ", "unprocessed", "バイナリ 確認済 ",
       "same[バイナリ 確認済 ]parked[バイナリ ]other[バイナリ ]", 0},
      {TOverwriteAnswer::NoAll, false, "", "gone", "", "parked[バイナリ ]other[バイナリ ]", 0},
      {TOverwriteAnswer::UpdateAll, true, "↓サイズ比較：a.bin → ", "unprocessed", "バイナリ 更新 ",
       "same[バイナリ 更新 ]parked[バイナリ ]other[バイナリ ]", 0},
      {TOverwriteAnswer::Resume, true, "↓レジューム：a.bin → ", "unprocessed",
       "バイナリ レジューム ", "same[バイナリ ]parked[バイナリ ]other[バイナリ ]", 100},
      {TOverwriteAnswer::Stop, false, "", "queue", "バイナリ ",
       "a.bin[バイナリ ]same[バイナリ ]parked[バイナリ ]other[バイナリ ]", 0},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    queue.DeleteAll(TBookListKind::Queue);
    const std::int32_t id = 40 + row++;
    const TReservationId self = Running("a.bin", id, "バイナリ ");
    Waiting("same", id, true);
    Waiting("parked", id, false);
    Waiting("other", id + 100, true);
    queue.SetGoing(true);
    WriteBytes(dir.File("a.bin"), std::string(100, 'a'));
    RemoteListing({Entry("a.bin", "300", "2001/01/01 00:00")});
    const TActRecPtr rec = Transfer(akGet, self, "a.bin", "a.bin");
    const int shown = question.QueueShown;

    Run(rec);
    ASSERT_TRUE(question.Open());
    EXPECT_FALSE(decided);
    // While the question is open the runner starts nothing on this session.
    EXPECT_TRUE(Session().ModalShown);
    ASSERT_NE(Session().ConfirmForm, nullptr);
    EXPECT_TRUE(Session().ConfirmForm->Visible());
    EXPECT_EQ(check.OpenQuestions(), 1);

    question.Reply(c.answer);
    EXPECT_FALSE(Session().ModalShown);
    EXPECT_EQ(Session().ConfirmForm, nullptr);
    EXPECT_EQ(check.OpenQuestions(), 0);
    ASSERT_TRUE(decided);
    EXPECT_EQ(decided->Go, c.go);
    EXPECT_EQ(decided->Line, c.note[0] ? c.note + dir.Path() : std::string());
    EXPECT_EQ(rec->Resume, c.resume);

    TBookListKind where = TBookListKind::Done;
    const TBookListItemData* item = Item(self, &where);
    const std::string place = item == nullptr                       ? "gone"
                              : where == TBookListKind::Queue       ? "queue"
                              : where == TBookListKind::Unprocessed ? "unprocessed"
                                                                    : "done";
    EXPECT_EQ(place, c.self);
    if (item != nullptr) {
      EXPECT_EQ(item->Description, c.selfText);
      EXPECT_EQ(item->Content, c.selfText);
    }
    EXPECT_EQ(Descriptions(TBookListKind::Queue), c.waiting);
    const bool stop = c.answer == TOverwriteAnswer::Stop;
    EXPECT_EQ(queue.Going(), !stop);
    EXPECT_EQ(question.QueueShown - shown, stop ? 1 : 0);
    if (stop) {
      EXPECT_TRUE(queue.Item(TBookListKind::Queue, 0).Selected);
    }
    Session().Queue.clear();
  }
}

TEST_F(OverwriteCheck, AMarkerIsNeverWrittenTwice) {
  const TReservationId id = Running("a.bin", 1, "バイナリ ");
  ASSERT_TRUE(queue.AddMarker(id, book::kConfirmed));
  ASSERT_TRUE(queue.AddMarker(id, book::kConfirmed));
  queue.AddMarkerToGroup(id, book::kConfirmed);
  EXPECT_EQ(Item(id)->Description, "バイナリ 確認済 ");
  EXPECT_EQ(Item(id)->Content, "バイナリ 確認済 ");
  EXPECT_FALSE(queue.AddMarker(TReservationId(999999), book::kConfirmed));
}

// A skip removes only a reservation that a session runs; one still waiting stays.
TEST_F(OverwriteCheck, OnlyARunningReservationIsDroppedBySkipping) {
  Waiting("w.bin", 4, true);
  const TReservationId waiting = queue.Item(TBookListKind::Queue, 0).Reservation;
  const TReservationId running = Running("r.bin", 4, "バイナリ ");
  queue.DropUnprocessed(waiting);
  queue.DropUnprocessed(running);
  EXPECT_NE(Item(waiting), nullptr);
  EXPECT_EQ(Item(running), nullptr);
}

// What the question shows, and the names it hands back.
TEST_F(OverwriteCheck, QuestionShowsBothSidesAndTakesTheEditedName) {
  TSessionSettings settings;
  settings.HostAddress = "ftp.example.jp";
  settings.TimeDiff = 60;
  settings.NameCode = 1;  // EUC-JP names on the server
  Session().Apply(settings);
  WriteBytes(dir.File("レポート.txt"), std::string(500, 'r'));
  WriteBytes(dir.File("レポート0.txt"), "taken");
  TDateTime noon = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 5, 10, 12, 0, 0, noon));
  ASSERT_TRUE(SetFileModTime(dir.File("レポート.txt"), noon));
  const std::string eucName = "\xa5\xec\xa5\xdd\xa1\xbc\xa5\xc8.txt";  // レポート.txt in EUC-JP
  RemoteListing({Entry(eucName, "700", "2024/05/10 14:00")});
  const TReservationId id = Running("レポート.txt", 1, "バイナリ ");
  const TActRecPtr rec = Transfer(akGet, id, "レポート.txt", eucName);
  Run(rec);
  ASSERT_EQ(question.Asked.size(), 1u);
  const TOverwriteQuestionData& q = question.Asked[0];
  EXPECT_EQ(q.Direction, TTransferDirection::Download);
  EXPECT_EQ(q.HostAddress, "ftp.example.jp");
  EXPECT_EQ(q.RemoteDir, "/pub");
  EXPECT_EQ(q.RemoteName, "レポート.txt");
  EXPECT_EQ(q.LocalDir, dir.Path());
  EXPECT_EQ(q.LocalName, "レポート.txt");
  EXPECT_EQ(q.RemoteSize, "700");
  EXPECT_EQ(q.LocalSize, "500");
  EXPECT_EQ(q.RemoteDate, "2024/5/10 13:00");  // the host is an hour ahead
  EXPECT_EQ(q.LocalDate, "2024/5/10 12:00:00");
  EXPECT_TRUE(q.ResumeEnabled);
  EXPECT_TRUE(q.UpdateEnabled);
  ASSERT_TRUE(q.FreeName);
  EXPECT_EQ(q.FreeName("レポート.txt"), "レポート1.txt");
  // The reservation's columns show where the files are and their dates.
  EXPECT_EQ(Item(id)->Columns.Local, dir.Path() + " (2024/5/10 12:00:00)");
  EXPECT_EQ(Item(id)->Columns.Remote, "/pub (2024/5/10 13:00)");

  // A new local name: the file there does not exist, so it is downloaded, not overwritten.
  question.Reply(TOverwriteAnswer::Yes, "レポート1.txt");
  ASSERT_TRUE(decided);
  EXPECT_TRUE(decided->Go);
  EXPECT_EQ(decided->Line, "↓ダウンロード：レポート1.txt → " + dir.Path());
  EXPECT_EQ(rec->LocalName, "レポート1.txt");
  EXPECT_EQ(rec->LocalSize, "");
  EXPECT_EQ(ReadBytes(dir.File("レポート.txt")), std::string(500, 'r'));
  Session().Queue.clear();

  // An upload: the remote name is the editable one and goes back in the host's code; the
  // resume button needs the remote file to be the smaller one.
  WriteBytes(dir.File("up.txt"), std::string(50, 'u'));
  RemoteListing({Entry(eucName, "700", "2024/05/10 14:00")});
  const TReservationId up = Running("up.txt", 2, "バイナリ ");
  const TActRecPtr put = Transfer(akPut, up, "up.txt", eucName);
  Run(put);
  ASSERT_EQ(question.Asked.size(), 2u);
  const TOverwriteQuestionData& u = question.Asked[1];
  EXPECT_EQ(u.Direction, TTransferDirection::Upload);
  EXPECT_EQ(u.RemoteName, "レポート.txt");
  EXPECT_EQ(u.LocalName, "up.txt");
  EXPECT_FALSE(u.ResumeEnabled);
  EXPECT_EQ(u.FreeName("レポート.txt"), "レポート0.txt");
  question.Reply(TOverwriteAnswer::Yes, "レポート0.txt");
  ASSERT_TRUE(decided);
  EXPECT_EQ(decided->Line, "↑：up.txt → /pub");
  EXPECT_EQ(put->RemoteName,
            "\xa5\xec\xa5\xdd\xa1\xbc\xa5\xc8"
            "0.txt");
  EXPECT_EQ(put->UserFilePath, dir.File("up.txt"));
  EXPECT_TRUE(put->Has(TActWord::KeepFile));
  Session().Queue.clear();

  // A name the host's code cannot carry stops instead of sending under another name.
  RemoteListing({Entry(eucName, "700", "2024/05/10 14:00")});
  const TReservationId third = Running("up.txt", 3, "バイナリ ");
  const TActRecPtr again = Transfer(akPut, third, "up.txt", eucName);
  Run(again);
  question.Reply(TOverwriteAnswer::Yes, "絵文字😀.txt");
  ASSERT_TRUE(decided);
  EXPECT_FALSE(decided->Go);
  EXPECT_EQ(again->RemoteName, eucName);
  ASSERT_EQ(errors.size(), 1u);
  TBookListKind where = TBookListKind::Done;
  ASSERT_NE(Item(third, &where), nullptr);
  EXPECT_EQ(where, TBookListKind::Queue);
}

// "ダウンロード上書き確認なし" and "アップロード上書き確認なし": no question, the file is
// overwritten and the reservation says so; without a window nothing is overwritten.
TEST_F(OverwriteCheck, OptionsAnswerWithoutAskingAndNoWindowStops) {
  flags.GetNotOverConf = true;
  WriteBytes(dir.File("a.bin"), "local");
  const TReservationId down = Running("a.bin", 1, "バイナリ ");
  Run(Transfer(akGet, down, "a.bin", "a.bin"));
  ASSERT_TRUE(decided);
  EXPECT_TRUE(decided->Go);
  EXPECT_EQ(decided->Line, "↓上書き：a.bin → " + dir.Path());
  EXPECT_EQ(Item(down)->Description, "バイナリ 確認済 ");
  EXPECT_TRUE(question.Asked.empty());
  Session().Queue.clear();

  // The download option does not answer for uploads.
  RemoteListing({Entry("a.bin", "5", "")});
  const TReservationId up = Running("a.bin", 2, "バイナリ ");
  Run(Transfer(akPut, up, "a.bin", "a.bin"));
  EXPECT_FALSE(decided);
  EXPECT_EQ(question.Asked.size(), 1u);
  question.Reply(TOverwriteAnswer::No);
  Session().Queue.clear();
  flags.PutNotOverConf = true;
  const TReservationId up2 = Running("a.bin", 3, "バイナリ ");
  Run(Transfer(akPut, up2, "a.bin", "a.bin"));
  ASSERT_TRUE(decided);
  EXPECT_EQ(decided->Line, "↑上書き：a.bin → /pub");
  Session().Queue.clear();

  flags.GetNotOverConf = false;
  check.SetQuestion(nullptr);
  queue.SetGoing(true);
  const TReservationId lone = Running("a.bin", 4, "バイナリ ");
  Run(Transfer(akGet, lone, "a.bin", "a.bin"));
  ASSERT_TRUE(decided);
  EXPECT_FALSE(decided->Go);
  EXPECT_FALSE(queue.Going());
  EXPECT_EQ(ReadBytes(dir.File("a.bin")), "local");
  EXPECT_FALSE(Session().ModalShown);
}

// The session may be replaced (a reconnect) while its question is open: the answer still
// lands in the queue and touches no freed session.
TEST_F(OverwriteCheck, QuestionOutlivesItsSession) {
  auto session = std::make_unique<TActFTP>(loop, nullptr, 10);
  WriteBytes(dir.File("a.bin"), "local");
  const TReservationId id = Running("a.bin", 1, "バイナリ ");
  auto rec = std::make_shared<TActRec>();
  rec->Kind = akGet;
  rec->LocalDir = dir.Path();
  rec->LocalName = rec->RemoteName = "a.bin";
  rec->RemoteDir = "/pub";
  rec->Reservation = id;
  session->Queue.push_back(rec);
  bool called = false;
  check.Check(*session, *rec, [&](const TTransferDecision&) { called = true; });
  EXPECT_TRUE(session->ModalShown);
  session.reset();
  question.Reply(TOverwriteAnswer::YesAll);
  EXPECT_TRUE(called);
  EXPECT_EQ(Item(id)->Description, "バイナリ 確認済 ");
}

// ---- against vsftpd ----

class OverwriteCheckServer : public OverwriteCheck {
 protected:
  void SetUp() override {
    OverwriteCheck::SetUp();
    hub.SetTransferCheck(&check);
    listener = hub.Subscribe([this](const TSessionEvent& e) {
      if (e.Kind == TSessionEventKind::LogLine) lines.push_back(e.Text);
      if (e.Kind == TSessionEventKind::LoggedIn) ++logins;
    });
  }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 20000) {
    return RunLoopUntil(loop, done, limitMs);
  }
  ThostData Vsftpd() const { return HarnessHost(servers, "vsftpd", "vsftpd"); }
  std::string ServerFolder(const std::string& name) {
    const fs::path path = fs::path(servers.Get("vsftpd_root")) / name;
    fs::remove_all(path);
    fs::create_directories(path);
    EXPECT_TRUE(servers.GiveToVsftpdUser(path));
    return path.string();
  }
  void Connect() {
    const ThostData host = Vsftpd();
    const TConnectionId row = queue.AddConnection(host);
    hub.Connect(TSessionRole::Main, host, row);
    ASSERT_TRUE(RunUntil([&] { return logins > 0; }));
  }
  // As the planners make it; a download knows the size and date the listing showed.
  TNewReservation Planned(TBookKind kind, const std::string& remoteDir, const std::string& name,
                          const std::string& action, const std::string& description,
                          const std::string& remoteSize = {}, const std::string& remoteDate = {}) {
    TActParams p;
    p.RemoteDir = remoteDir;
    p.RemoteSize = remoteSize;
    p.RemoteDate = remoteDate;
    p.RemoteName = p.LocalName = name;
    p.LocalDir = dir.Path();
    p.ActionText = action;
    p.Binary = true;
    TNewReservation planned;
    planned.Kind = kind;
    const TPlanContext ctx = TPlanContext::Of(hub.Jobs(), SessionSettingsOf(Vsftpd(), options));
    planned.Records = kind == bkGetFile ? PlanGet(p, ctx) : PlanPut(p, ctx);
    planned.Description = description;
    planned.Columns.Caption = name;
    return planned;
  }
  bool Logged(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ServerHarness servers;
  TSubscription listener;
  std::vector<std::string> lines;
  int logins = 0;
};

std::string Nkf(const std::string& flag, const std::string& path) {
  std::string out;
  FILE* pipe = ::popen(("nkf " + flag + " '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// "EUCで ": the server gets the copy in EUC-JP, exactly what nkf makes of the file; the user's
// file stays as it was and the copy is gone afterwards. Without a conversion word the user's
// own file goes out and stays.
TEST_F(OverwriteCheckServer, UploadSendsAConvertedCopyAndKeepsTheUsersFile) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  if (::system("nkf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no nkf";
  const std::string folder = ServerFolder("kx-conf-up");
  const std::string text = "漢字とかなの行\nＡＢＣ全角、半角abc\n第三行：記号「」※\n";
  WriteBytes(dir.File("utf8.txt"), text);
  WriteBytes(dir.File("plain.txt"), text);
  Connect();
  queue.AddReservation(
      Planned(bkPutFile, "/kx-conf-up", "utf8.txt", "PutFile EUCで ", "テキスト EUCで "), true);
  queue.AddReservation(Planned(bkPutFile, "/kx-conf-up", "plain.txt", "PutFile ", "テキスト "),
                       true);
  queue.Planned(2, true);
  ASSERT_TRUE(RunUntil([&] { return queue.Count(TBookListKind::Done) == 2; }))
      << Descriptions(TBookListKind::Unprocessed);
  const std::string expected = Nkf("-e", dir.File("utf8.txt"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(folder + "/utf8.txt"), expected);
  EXPECT_NE(expected, text);
  EXPECT_EQ(ReadBytes(dir.File("utf8.txt")), text);
  EXPECT_EQ(ReadFile(folder + "/plain.txt"), text);
  EXPECT_EQ(ReadBytes(dir.File("plain.txt")), text);
  // The copy went out and was removed; nothing else of the conversion is left.
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
  EXPECT_TRUE(Logged("↑：utf8.txt → /kx-conf-up"));
  EXPECT_TRUE(Logged("↑：plain.txt → /kx-conf-up"));
}

// "更新 " on a file whose server copy is older and of the same size: skipped with one line,
// the reservation is neither done nor failed, the local file is untouched, and the queue goes
// on with the next file.
TEST_F(OverwriteCheckServer, SkippedDownloadLeavesTheQueueRunning) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  const std::string folder = ServerFolder("kx-conf-down");
  WriteFile(folder + "/old.bin", std::string(1000, 'S'));
  WriteFile(folder + "/next.bin", std::string(2000, 'N'));
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  TDateTime past = 0;
  TryEncodeDateTime(2001, 2, 3, 4, 5, 0, past);
  ASSERT_TRUE(SetFileModTime(folder + "/old.bin", past));
  WriteBytes(dir.File("old.bin"), std::string(1000, 'L'));
  Connect();
  queue.AddReservation(Planned(bkGetFile, "/kx-conf-down", "old.bin", "GetFile ", "バイナリ 更新 ",
                               "1000", "2001/02/03 04:05"),
                       true);
  queue.AddReservation(
      Planned(bkGetFile, "/kx-conf-down", "next.bin", "GetFile ", "バイナリ ", "2000"), true);
  queue.Planned(2, true);
  ASSERT_TRUE(RunUntil([&] { return queue.Count(TBookListKind::Done) == 1; }));
  EXPECT_TRUE(RunUntil([&] { return !queue.Going(); }));
  EXPECT_EQ(queue.Item(TBookListKind::Done, 0).Columns.Caption, "next.bin");
  EXPECT_EQ(queue.Count(TBookListKind::Unprocessed), 0);
  EXPECT_EQ(queue.Count(TBookListKind::Queue), 0);
  EXPECT_EQ(ReadBytes(dir.File("old.bin")), std::string(1000, 'L'));
  EXPECT_EQ(ReadBytes(dir.File("next.bin")), std::string(2000, 'N'));
  EXPECT_TRUE(Logged("↓×新しくない：old.bin"));
  EXPECT_TRUE(question.Asked.empty());
}

}  // namespace
}  // namespace kaminex::test
