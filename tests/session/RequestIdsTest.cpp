// The owner's request and reservation ids on a live session: every completion event reports
// the ids of the record that finished, also when it failed, and a reservation the owner has
// removed meanwhile is still only a number.
#include <unordered_map>

#include "SessionFixture.h"

namespace kaminex::test {
namespace {

std::vector<Step> With(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RequestIds : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    auto ids = [this](const std::string& what) {
      const TActParams& done = s->LastAction();
      Note(what + " " + Num(static_cast<long long>(done.Request.Value())) + "/" +
           Num(static_cast<long long>(done.Reservation.Value())));
    };
    s->OnLogLine = nullptr;  // the transfer check's lines
    s->OnDirChanged = [ids](TActFTP*, int e) { ids("Dir " + Num(e)); };
    s->OnListDone = [ids](TActFTP*, int e, bool) { ids("List " + Num(e)); };
    s->OnMkdDone = [ids](TActFTP*, int e) { ids("Mkd " + Num(e)); };
    s->OnRenameDone = [ids](TActFTP*, int e) { ids("Rename " + Num(e)); };
    s->OnDeleteDone = [ids](TActFTP*, int e) { ids("Delete " + Num(e)); };
    s->OnQuoteDone = [ids](TActFTP*, int e) { ids("Quote " + Num(e)); };
    s->OnDownloadDone = [ids](TActFTP*, const std::string&, int e) { ids("Get " + Num(e)); };
    s->OnUploadDone = [ids](TActFTP*, const std::string&, int e) { ids("Put " + Num(e)); };
    // The listing in front of an upload is answered from the owner's cache.
    s->OnBeforeAction = [this](TActFTP* sender, TActRec& rec, bool& skip) {
      if (rec.Kind != akList) return;
      sender->CachedListing = &cached;
      skip = true;
    };
  }
  // Parameters of request n of reservation 100 + n in the folder "/".
  TActParams Request(int n, const std::string& action = "") {
    TActParams r;
    r.RemoteDir = "/";
    r.ActionText = action;
    r.Request = TRequestId(n);
    r.Reservation = TReservationId(100 + n);
    return r;
  }

  TremoteFileList cached;
};

TEST_F(RequestIds, EveryCompletionReportsTheIdsOfItsRecord) {
  ScriptedFtpServer peer(
      {With(LoginSteps(), {E("CWD /d"),       R("250 ok"),        E("NOOP"),
                           R("200 ok"),       E("MKD n"),         R("257 \"/d/n\" created"),
                           E("RNFR a"),       R("350 go on"),     E("RNTO b"),
                           R("250 ok"),       E("DELE x"),        R("550 no such file"),
                           E("TYPE I"),       R("200 ok"),        E("PASV"),
                           {Step::Passive},   {Step::AcceptData}, E("STOR up.txt"),
                           R("553 not here"), {Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  TActParams cwd = Request(1);
  cwd.RemoteDir = "/d";
  Queue(PlanCwd(cwd, true, Ctx()));
  // No job of its own: it runs in the job of the directory change.
  TActParams quote = Request(5);
  quote.LocalName = "NOOP";
  Queue(PlanQuote(quote, false, Ctx()), false);
  TActParams mkd = Request(2);
  mkd.RemoteDir = "/d";
  mkd.RemoteName = "n";
  Queue(PlanMkd(mkd, Ctx()));
  TActParams rename = Request(3);
  rename.RemoteDir = "/d";
  rename.RemoteName = "a";
  rename.LocalName = "b";
  Queue(PlanRename(rename, Ctx()));
  TActParams dele = Request(4, "DeleFile");
  dele.RemoteDir = "/d";
  dele.RemoteName = "x";
  Queue(PlanDelete(dele, Ctx()));
  // A name that would leave the folder ends the download before any command.
  TActParams get = Request(6, "GetFile");
  get.RemoteDir = "/d";
  get.RemoteName = "g";
  get.LocalDir = dir.string();
  get.LocalName = "..";
  get.Binary = true;
  Queue(PlanGet(get, Ctx()));
  WriteFile(Path("up.txt"), "up");
  TActParams put = Request(7, "PutFile");
  put.RemoteDir = "/d";
  put.RemoteName = "up.txt";
  put.LocalDir = dir.string();
  put.LocalName = "up.txt";
  put.Binary = true;
  Queue(PlanPut(put, Ctx()));
  s->RunNext();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(events, (std::vector<std::string>{
                        "Dir 0 1/101", "Quote 0 5/105", "Dir 0 2/102", "Mkd 0 2/102", "Dir 0 3/103",
                        "Rename 0 3/103", "Dir 0 4/104", "Delete 550 4/104", "Dir 0 6/106",
                        "Get 553 6/106", "Dir 0 7/107", "List 0 7/107", "Put 553 7/107"}));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// The owner forgets the reservation while its action runs: the event still names it, and the
// owner's lookup finds nothing instead of touching freed memory.
TEST_F(RequestIds, RemovedReservationIsOnlyANumber) {
  ScriptedFtpServer peer({With(LoginSteps(), {E("NOOP"), R("200 ok"), {Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  std::unordered_map<TReservationId, std::string> reservations;
  TIdCounter<TReservationId> ids;
  const TReservationId id = ids.Next();
  reservations[id] = "NOOP";
  TActParams quote = Request(9);
  quote.Reservation = id;
  quote.LocalName = "NOOP";
  bool found = true;
  TReservationId reported;
  s->OnQuoteDone = [&](TActFTP* sender, int) {
    reported = sender->LastAction().Reservation;
    found = reservations.count(reported) != 0;
  };
  s->QueueQuote(quote, false);
  reservations.erase(id);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(reported, id);
  EXPECT_TRUE(static_cast<bool>(reported));
  EXPECT_FALSE(found);
  EXPECT_FALSE(static_cast<bool>(TReservationId()));
  EXPECT_NE(ids.Next(), id);
}

}  // namespace
}  // namespace kaminex::test
