// The queue file on real files: what it keeps of reservations and hosts, what it never
// writes, how it replaces the old file, and how much of a damaged file it still reads.
#include "transfer/TBookQueueFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

// Shift_JIS and EUC-JP bytes of Japanese names, as servers send them.
const std::string kSjisTokyo = "\x93\x8c\x8b\x9e";               // 東京
const std::string kSjisReport = "\x95\xf1\x8d\x90\x8f\x91.txt";  // 報告書.txt
const std::string kEucOsaka = "\xc2\xe7\xba\xe5";                // 大阪
const std::string kHostPass = "host-secret-7Qz";
const std::string kRecPass = "record-secret-9Wx";
const std::string kSocksPass = "socks-secret-3Kp";

// Builds a 256-byte string holding each byte value 0 through 255 once, in order, so a name made
// from it carries NUL, CR, LF, blank, '%' and '=' together and tests the escaping of every byte.
std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c)
    s += static_cast<char>(c);
  return s;
}

// JobId is fixed at 7 so that the round trip can check it comes back unchanged; ActionText
// defaults to empty, which gives a record with no action words.
TActRecPtr Rec(TActKind kind, const std::string& actionText = "") {
  auto rec = std::make_shared<TActRec>();
  rec->Kind = kind;
  rec->JobId = 7;
  rec->ActionText = actionText;
  return rec;
}

// The records are shared pointers, so the item and the caller refer to the same TActRec objects,
// not copies.
TBookListItemData Item(TBookKind kind, std::int32_t id, const std::string& caption,
                       std::vector<TActRecPtr> records) {
  TBookListItemData item;
  item.Kind = kind;
  item.Id = id;
  item.Columns.Caption = caption;
  item.Records.assign(records.begin(), records.end());
  return item;
}

// Two hosts with everything a reservation carries, passwords included.
std::vector<TQueueFileGroup> SampleGroups() {
  TQueueFileGroup tokyo;
  tokyo.Host.HostName = kSjisTokyo + " サーバー";
  tokyo.Host.Host = "ftp.example.jp";
  tokyo.Host.Port = 2121;
  tokyo.Host.User = "taro";
  tokyo.Host.Pass = kHostPass;
  tokyo.Host.HostDir = "/pub/" + kSjisTokyo;
  tokyo.Host.LocalDir = "/home/taro/dl";
  tokyo.Host.HomeDir = "/home/taro";
  tokyo.Host.TimeDiff = -540;
  tokyo.Host.NameCode = 0;
  tokyo.Host.FileCode = 1;
  tokyo.Host.TlsMode = 2;
  tokyo.Host.AfterQueue = 3;
  // A chained assignment that sets all three flags to true.
  tokyo.Host.Pasv = tokyo.Host.KeepTimeStamp = tokyo.Host.FireWall = true;
  tokyo.Host.Text = "memo with blanks";

  auto cwd = Rec(akCwd);
  cwd->RemoteDir = cwd->TargetDir = "/pub/" + kSjisTokyo;
  auto type = Rec(akTypeBinary);
  auto get = Rec(akGet, "GetFile BookedList");
  get->Host = "ftp.example.jp";
  get->Port = "2121";
  get->User = "taro";
  get->Password = kRecPass;
  get->SocksServer = "socks.example.jp";
  get->SocksLevel = "5";
  get->SocksPort = "1080";
  get->SocksUser = "sockuser";
  get->SocksPassword = kSocksPass;
  get->SocksAuth = 1;
  get->RemoteDir = "/pub/" + kSjisTokyo;
  get->RemoteName = kSjisReport;
  get->LocalName = "報告書.txt";
  get->LocalDir = "/home/taro/dl";
  // A size past 2^32 = 4294967296, so the text must survive whole where a 32-bit number could not
  // hold it.
  get->RemoteSize = "123456789012";
  get->LocalSize = "1000";
  get->RemoteDate = "2026/12/01 10:20:30";
  get->LocalDate = "2026/11/30 09:00:00";
  get->Resume = 1000;
  get->Binary = 1;
  get->ProposedName = "報告書(1).txt";
  get->UserFilePath = "/tmp/x";
  // Running and Reservation are set here only to show they are dropped: ExpectSameRecord wants
  // Running 0 and no Reservation after loading.
  get->Running = 1;
  get->Reservation = TReservationId(42);
  TBookListItemData download = Item(bkGetFile, 3, "報告書.txt", {cwd, type, get});
  download.Description = "バイナリ 主接続 確認済 レジューム ";
  download.Columns.Size = "123,456,789,012";
  download.Columns.Remote = "/pub/東京 (2026/12/01 19:20)";
  download.Columns.Local = "/home/taro/dl";
  download.Content = download.Description + "主接続で処理 ";

  // A hostile name: line ends, blanks, the escape and separator characters, every byte.
  auto dele = Rec(akDele, "DeleFile");
  // Carries a CR LF, text shaped like a record line, a "%41" escape and "=x", then every byte; the
  // count of 18 lines in the round-trip test shows none of this started a new line.
  dele->RemoteName = "a\r\nrecord Kind=20 %41 =x\n" + AllBytes();
  dele->TreeDepth = 3;
  dele->TreeDeletion = 12;
  // The middle value is the largest 64-bit unsigned number, so AboveListings must keep full 64-bit
  // values.
  dele->AboveListings = {1, 0xFFFFFFFFFFFFFFFFull, 0};
  // The caption repeats the hostile name, so item columns get the same escaping test as record
  // fields.
  TBookListItemData deletion = Item(bkDeleteFile, 4, dele->RemoteName, {dele});
  deletion.Columns.Remote = "/pub";
  tokyo.Items = {download, deletion};

  TQueueFileGroup osaka;
  osaka.Host.HostName = kEucOsaka;
  osaka.Host.Host = "192.0.2.7";
  osaka.Host.User = "anonymous";
  // The round-trip test also searches the file for the start of this value, so the host password
  // is not written either.
  osaka.Host.Pass = "mail@example.jp";
  osaka.Host.NameCode = 1;
  auto put = Rec(akPut, "PutFile ");
  put->LocalName = "東京.txt";
  put->RemoteName = kSjisTokyo + ".txt";
  put->Binary = 0;
  TBookListItemData upload = Item(bkPutFile, 5, "東京.txt", {Rec(akCwd), Rec(akTypeAscii), put});
  upload.Description = "テキスト SJISで ";
  auto quote = Rec(akQuote, "Quote ");
  quote->Command = "SITE CHMOD 644 " + kSjisTokyo;
  TBookListItemData chmod = Item(bkQuote, 6, kSjisTokyo, {quote});
  chmod.Columns.Remote = "/";
  // Id 2147483647 is the largest int32, and the item has no records; it still counts among the 5
  // reservations saved.
  TBookListItemData empty = Item(bkMakeDir, 2147483647, "新しいフォルダ", {});
  osaka.Items = {upload, chmod, empty};
  return {tokyo, osaka};
}

// Compares every slot except asSocksAuth, which is checked on its own field below. The two
// password slots must come back empty, and run state (Running, Reservation) must be cleared.
void ExpectSameRecord(const TActRec& want, const TActRec& got) {
  EXPECT_EQ(got.Kind, want.Kind);
  EXPECT_EQ(got.JobId, want.JobId);
  for (int slot = 0; slot < asSlotCount; ++slot) {
    if (slot == asSocksAuth) continue;
    const bool secret = slot == asPassword || slot == asSocksPassword;
    EXPECT_EQ(*got.Slot(slot), secret ? "" : *want.Slot(slot)) << "slot " << slot;
  }
  EXPECT_EQ(got.SocksAuth, want.SocksAuth);
  EXPECT_EQ(got.Resume, want.Resume);
  EXPECT_EQ(got.ProposedName, want.ProposedName);
  EXPECT_EQ(got.Binary, want.Binary);
  EXPECT_EQ(got.UserFilePath, want.UserFilePath);
  EXPECT_EQ(got.TreeDepth, want.TreeDepth);
  EXPECT_EQ(got.AboveListings, want.AboveListings);
  EXPECT_EQ(got.TreeDeletion, want.TreeDeletion);
  // The loaded flags must equal what TActFlags::Parse makes of the original ActionText.
  EXPECT_EQ(got.Flags, TActFlags::Parse(want.ActionText));
  EXPECT_EQ(got.Running, 0u);
  EXPECT_FALSE(got.Reservation);
}

// The host is compared whole against a copy with Pass cleared, so any host field lost or changed
// fails the test. Items are compared by kind, id, description and the four columns.
void ExpectSameGroups(const std::vector<TQueueFileGroup>& want,
                      const std::vector<TQueueFileGroup>& got) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t g = 0; g < want.size(); ++g) {
    ThostData host = want[g].Host;
    host.Pass.clear();
    EXPECT_EQ(got[g].Host, host);
    ASSERT_EQ(got[g].Items.size(), want[g].Items.size());
    for (std::size_t i = 0; i < want[g].Items.size(); ++i) {
      const TBookListItemData& w = want[g].Items[i];
      const TBookListItemData& r = got[g].Items[i];
      EXPECT_EQ(r.Kind, w.Kind);
      EXPECT_EQ(r.Id, w.Id);
      EXPECT_EQ(r.Description, w.Description);
      EXPECT_EQ(r.Columns.Caption, w.Columns.Caption);
      EXPECT_EQ(r.Columns.Size, w.Columns.Size);
      EXPECT_EQ(r.Columns.Remote, w.Columns.Remote);
      EXPECT_EQ(r.Columns.Local, w.Columns.Local);
      ASSERT_EQ(r.Records.size(), w.Records.size());
      for (std::size_t k = 0; k < w.Records.size(); ++k)
        ExpectSameRecord(*w.Records[k], *r.Records[k]);
    }
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class QueueFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keyed by process id and test name, so parallel runs and separate tests never share a folder;
    // remove_all first clears what an earlier run left.
    dir = fs::temp_directory_path() /
          ("kx-queue-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "Kaminex-queue.txt").string();
  }
  void TearDown() override {
    // Gives back write permission before removal, because a test can leave the folder read-only.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  // Only the target (and nothing left of a temporary file) is in the folder.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    // Sorted, so the comparison does not depend on directory iteration order.
    std::ranges::sort(names);
    return names;
  }

  fs::path dir;
  std::string path;
};

TEST_F(QueueFile, NameFollowsTheIniFile) {
  EXPECT_EQ(QueueFileName("/home/u/.config/Kaminex.ini"), "/home/u/.config/Kaminex-queue.txt");
  // Only the last extension goes: "ftp.work.ini" keeps "ftp.work".
  EXPECT_EQ(QueueFileName("/srv/ftp.work.ini"), "/srv/ftp.work-queue.txt");
  // A name that is only ".ini" keeps it, and the suffix is appended after it.
  EXPECT_EQ(QueueFileName("/srv/.ini"), "/srv/.ini-queue.txt");
  EXPECT_EQ(QueueFileName("Kaminex.ini"), "Kaminex-queue.txt");
}

TEST_F(QueueFile, RoundTripKeepsEveryFieldAndEveryByteButNoPassword) {
  const std::vector<TQueueFileGroup> groups = SampleGroups();
  const TQueueFileSave saved = SaveQueueFile(path, groups);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  // 5 = the 2 tokyo items plus the 3 osaka items, the empty MakeDir item included.
  EXPECT_EQ(saved.Saved, 5u);

  const TQueueFileLoad loaded = LoadQueueFile(path);
  EXPECT_EQ(loaded.Message, "");
  EXPECT_EQ(loaded.Loaded(), 5u);
  ExpectSameGroups(groups, loaded.Groups);
  // Written again, the same bytes: nothing is lost or changed by a round.
  EXPECT_EQ(QueueFileText(loaded.Groups), ReadFile(path));

  const std::string bytes = ReadFile(path);
  for (const std::string& secret : {kHostPass, kRecPass, kSocksPass, std::string("mail@example")})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  // The hostile name made no lines of its own: header, comment, 2 hosts, 5 items, 8 records,
  // end.
  EXPECT_EQ(std::ranges::count(bytes, '\n'), 18);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // Only the target is left, so no temporary file is left behind after a successful save.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Kaminex-queue.txt"});
}

TEST_F(QueueFile, PrivateFromCreationWhateverTheUmaskAndTheOldFileMode) {
  // The old file is made world-accessible and the umask is zeroed. A result of 0600 therefore
  // means the new file gets its mode on creation and takes it from neither the old file nor the
  // umask.
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms::all);
  // umask returns the previous mask, which is put back right after the save.
  const mode_t old = ::umask(0);
  const TQueueFileSave saved = SaveQueueFile(path, SampleGroups());
  ::umask(old);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(QueueFile, NothingToSaveRemovesTheFile) {
  ASSERT_TRUE(SaveQueueFile(path, SampleGroups()).Ok);
  // Every group keeps its host but has no items, so there is nothing to write, and saving removes
  // the existing file.
  std::vector<TQueueFileGroup> empty = SampleGroups();
  for (TQueueFileGroup& g : empty)
    g.Items.clear();
  const TQueueFileSave saved = SaveQueueFile(path, empty);
  EXPECT_TRUE(saved.Ok) << saved.Error;
  EXPECT_FALSE(fs::exists(path));
  // Again with no file: still fine, and loading a missing file is quiet.
  EXPECT_TRUE(SaveQueueFile(path, {}).Ok);
  const TQueueFileLoad loaded = LoadQueueFile(path);
  EXPECT_EQ(loaded.Message, "");
  EXPECT_TRUE(loaded.Groups.empty());
}

// A save that fails anywhere before the rename leaves the old file as it was, no temporary
// file beside it, and says why.
TEST_F(QueueFile, FailedSaveKeepsTheOldFile) {
  std::vector<TQueueFileGroup> first = SampleGroups();
  // Dropping osaka makes the kept file differ from what the failing saves would write, so an
  // overwritten file would be noticed.
  first.pop_back();
  ASSERT_TRUE(SaveQueueFile(path, first).Ok);
  const std::string before = ReadFile(path);
  auto expectOldKept = [&](const TQueueFileSave& saved) {
    EXPECT_FALSE(saved.Ok);
    EXPECT_EQ(saved.Error.rfind(path + ": ", 0), 0u) << saved.Error;
    EXPECT_GT(saved.Error.size(), path.size() + 2);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Kaminex-queue.txt"});
  };

  {
    SCOPED_TRACE("the disk fills while the new file is written");
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // A 64-byte cap on file size makes writing the new file fail partway; the old limit is
    // restored before the checks.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const TQueueFileSave saved = SaveQueueFile(path, SampleGroups());
    ::setrlimit(RLIMIT_FSIZE, &old);
    expectOldKept(saved);
  }
  // Skipped under root, which ignores folder permissions.
  if (::geteuid() != 0) {
    SCOPED_TRACE("a read-only folder: no temporary file can be made");
    // Read and search but no write, so no new entry can be made in the folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const TQueueFileSave saved = SaveQueueFile(path, SampleGroups());
    fs::permissions(dir, fs::perms::owner_all);
    expectOldKept(saved);
  }
  {
    SCOPED_TRACE("a folder that does not exist");
    const TQueueFileSave saved = SaveQueueFile((dir / "gone" / "q.txt").string(), SampleGroups());
    EXPECT_FALSE(saved.Ok);
    EXPECT_NE(saved.Error.find("gone/q.txt: "), std::string::npos) << saved.Error;
  }
  {
    SCOPED_TRACE("the rename fails (a folder with files stands in the way)");
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked / "inside");
    // The target is a non-empty folder, so moving the written file onto that name fails; the
    // folder and its contents must survive, and the temporary file must be gone.
    const TQueueFileSave saved = SaveQueueFile(blocked.string(), SampleGroups());
    EXPECT_FALSE(saved.Ok);
    EXPECT_TRUE(fs::exists(blocked / "inside"));
    fs::remove_all(blocked);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Kaminex-queue.txt"});
  }
}

TEST_F(QueueFile, UnreadableFilesGiveOneMessageAndNeverBlock) {
  {
    SCOPED_TRACE("a FIFO in the file's place");
    // Loading must not wait for a writer on the FIFO; it returns one message naming the path.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const TQueueFileLoad loaded = LoadQueueFile(path);
    EXPECT_NE(loaded.Message.find(path), std::string::npos) << loaded.Message;
    EXPECT_TRUE(loaded.Groups.empty());
    fs::remove(path);
  }
  {
    SCOPED_TRACE("a file larger than the cap");
    std::ofstream out(path, std::ios::binary);
    out << QueueFileText(SampleGroups());
    // Writing one byte at offset kQueueFileLimit makes the file kQueueFileLimit + 1 bytes long,
    // one byte over the cap; the gap reads as zeros.
    out.seekp(static_cast<std::streamoff>(kQueueFileLimit));
    out << "#";
    out.close();
    const TQueueFileLoad loaded = LoadQueueFile(path);
    EXPECT_NE(loaded.Message.find("大きすぎます"), std::string::npos) << loaded.Message;
    EXPECT_TRUE(loaded.Groups.empty());
  }
}

// ---- damaged files ----

// A small file: host 1 (line 3) with A (item line 4, records 5-6) and B (7, record 8), host 2
// (line 9) with C (10, records 11-13), "end 3" on line 14.
std::vector<std::string> GoodLines() {
  // Both items of host one share Id 1. Index k in the returned vector is file line k+1: l[0]
  // header, l[1] comment, l[13] end line.
  TQueueFileGroup one;
  one.Host.HostName = kSjisTokyo;
  one.Host.Host = "a.example";
  one.Items = {Item(bkGetFile, 1, "A", {Rec(akCwd), Rec(akGet, "GetFile ")}),
               Item(bkPutFile, 1, "B", {Rec(akPut, "PutFile ")})};
  TQueueFileGroup two;
  two.Host.HostName = kEucOsaka;
  two.Host.Host = "b.example";
  two.Items = {Item(bkGetDir, 2, "C", {Rec(akCwd), Rec(akList), Rec(akListFetch, "GetDir")})};
  std::vector<std::string> lines;
  std::istringstream in(QueueFileText({one, two}));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The line with one word's value changed.
std::string WithWord(std::string line, const std::string& key, const std::string& value) {
  // Expects " key=" to be present. start skips the blank, the key and '=', for 2 extra characters;
  // the value runs to the next blank or to the end of the line, and it is replaced by value.
  const std::size_t at = line.find(" " + key + "=");
  const std::size_t start = at + key.size() + 2;
  const std::size_t end = line.find(' ', start);
  return line.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
}

// Each line, the last one too, gets a LF.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines)
    text += l + "\n";
  return text;
}

// Captions of all loaded items, concatenated in file order, so "AB" means C was dropped and A came
// before B.
std::string Captions(const TQueueFileLoad& loaded) {
  std::string out;
  for (const TQueueFileGroup& g : loaded.Groups)
    for (const TBookListItemData& item : g.Items)
      out += item.Columns.Caption;
  return out;
}

TEST(QueueFileDamage, LoadsEveryWholeReservationAndReportsOnce) {
  using TEdit = std::function<std::string(std::vector<std::string>)>;
  struct TCase {
    const char* name;
    TEdit edit;
    std::string loaded;   // captions of what loads
    std::string message;  // "" or: "<line> 行目：" + this text must lead the message
    std::size_t places;
    std::size_t lost;
  };
  const std::vector<TCase> cases = {
      {"intact", [](auto l) { return Joined(l); }, "ABC", "", 0, 0},
      {"CR LF line ends",
       [](auto l) {
         std::string text;
         for (const auto& s : l)
           text += s + "\r\n";
         return text;
       },
       "ABC", "", 0, 0},
      {"cut inside a record of C",
       [](auto l) {
         const std::string text = Joined(l);
         return text.substr(0, text.find(l[11]) + 5);
       },
       "AB", "12 行目：ファイルが途中で終わっています", 1, 1},
      {"cut before the end line",
       [](auto l) {
         l.pop_back();
         return Joined(l);
       },
       "ABC", "14 行目：ファイルが途中で終わっています", 1, 0},
      {"empty file", [](auto) { return std::string(); }, "", "1 行目：予約ファイルではありません",
       1, 0},
      {"not a queue file", [](auto) { return std::string("\x89PNG\r\n\x1a\n\0\0", 10); }, "",
       "1 行目：予約ファイルではありません", 1, 0},
      {"unknown version",
       [](auto l) {
         l[0] = "KaminexQueue 2";
         return Joined(l);
       },
       "", "1 行目：知らない版です： 2", 1, 0},
      {"garbage line between reservations",
       [](auto l) {
         l.insert(l.begin() + 6, "\x01\x02 garbage");
         return Joined(l);
       },
       "ABC", "7 行目：読めない行です", 1, 0},
      {"bad number",
       [](auto l) {
         l[3] = WithWord(l[3], "Id", "12x");
         return Joined(l);
       },
       "BC", "4 行目：予約：Id： 数が正しくありません", 1, 1},
      {"unknown reservation kind",
       [](auto l) {
         l[6] = WithWord(l[6], "Kind", "99");
         return Joined(l);
       },
       "AC", "7 行目：予約：Kind： 不明な種類です： 99", 1, 1},
      {"unknown action kind",
       [](auto l) {
         l[11] = WithWord(l[11], "Kind", "99");
         return Joined(l);
       },
       "AB", "12 行目：記録：Kind： 不明な種類です： 99", 1, 1},
      {"bad escape",
       [](auto l) {
         l[4] = WithWord(l[4], "RemoteDir", "%G1");
         return Joined(l);
       },
       "BC", "5 行目：記録：RemoteDir： 値の % の後が正しくありません", 1, 1},
      {"unknown field",
       [](auto l) {
         l[7] += " Colour=red";
         return Joined(l);
       },
       "AC", "8 行目：記録：不明な項目です： Colour", 1, 1},
      {"damaged host loses its reservations",
       [](auto l) {
         // 70000 is above 65535, so host 2 is rejected and C, which belongs to it, is lost.
         l[8] = WithWord(l[8], "Port", "70000");
         return Joined(l);
       },
       "AB", "9 行目：接続先：Port： 数が正しくありません", 1, 1},
      {"a record missing",
       [](auto l) {
         l.erase(l.begin() + 4);
         return Joined(l);
       },
       "BC", "6 行目：予約の記録が足りません", 1, 1},
      {"a record too many",
       [](auto l) {
         l.insert(l.begin() + 7, l[7]);
         return Joined(l);
       },
       "ABC", "9 行目：予約のない記録です", 1, 0},
      {"count at the end wrong",
       [](auto l) {
         // The end line claims 5 reservations but 3 were read; lost is the difference, 5 - 3 = 2.
         l.back() = "end 5";
         return Joined(l);
       },
       "ABC", "14 行目：予約の数が合いません", 1, 2},
      {"reservation before any host",
       [](auto l) {
         // With host one's line removed, A and B have no host and both are lost, while the skipped
         // stretch counts as one place.
         l.erase(l.begin() + 2);
         return Joined(l);
       },
       "C", "3 行目：接続先の行がありません", 1, 2},
      {"two places: the first is named",
       [](auto l) {
         l[12] = WithWord(l[12], "Resume", "-5");
         l.insert(l.begin() + 2, "junk");
         return Joined(l);
       },
       "AB", "3 行目：読めない行です", 2, 1},
      {"lines after the end",
       [](auto l) {
         // Lines after the end line are skipped, even one that looks like an item.
         l.push_back("item Kind=20 Records=0");
         l.push_back("more");
         return Joined(l);
       },
       "ABC", "15 行目：終わりの行の後に行があります", 1, 0},
  };
  const std::vector<std::string> good = GoodLines();
  ASSERT_EQ(good.size(), 14u);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TQueueFileLoad loaded = ParseQueueFileText(c.edit(good));
    EXPECT_EQ(Captions(loaded), c.loaded);
    if (c.message.empty()) {
      EXPECT_EQ(loaded.Message, "");
      continue;
    }
    EXPECT_EQ(loaded.Message.rfind(c.message, 0), 0u) << loaded.Message;
    EXPECT_NE(loaded.Message.find("読み飛ばした箇所 " + std::to_string(c.places) + "、"),
              std::string::npos)
        << loaded.Message;
    EXPECT_NE(loaded.Message.find("読み込めなかった予約 " + std::to_string(c.lost) + "件"),
              std::string::npos)
        << loaded.Message;
    // What loaded writes and reads again cleanly.
    EXPECT_EQ(ParseQueueFileText(QueueFileText(loaded.Groups)).Message, "");
  }
}

TEST(QueueFileDamage, CapsHoldOnHugeCounts) {
  std::vector<std::string> lines = GoodLines();
  // A record count of 4097 makes A's item fail on its Records field, while B and C still load.
  lines[3] = WithWord(lines[3], "Records", "4097");
  const TQueueFileLoad loaded = ParseQueueFileText(Joined(lines));
  EXPECT_EQ(Captions(loaded), "BC");
  EXPECT_NE(loaded.Message.find("4 行目：予約：Records："), std::string::npos) << loaded.Message;

  // Past the reservation limit the rest is not read, what came before is kept.
  std::string text = "KaminexQueue 1\nhost Host=h\n";
  // One empty item more than kQueueFileItemLimit. The limit is loaded, the extra one stops
  // reading, and the message says so.
  for (std::size_t i = 0; i <= kQueueFileItemLimit; ++i)
    text += "item Kind=20 Records=0\n";
  const TQueueFileLoad many = ParseQueueFileText(text);
  EXPECT_EQ(many.Loaded(), kQueueFileItemLimit);
  EXPECT_NE(many.Message.find("予約が多すぎます"), std::string::npos) << many.Message;
}

}  // namespace
}  // namespace kaminex::test
