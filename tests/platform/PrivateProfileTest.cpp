#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kaminex {
namespace {

const std::string kBracketOpen = "｢";
const std::string kBracketClose = "｣";
const std::string kLatin1 = "caf\xE9";  // a name of another code: no UTF-8, kept as bytes

class PrivateProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ini_ = dir_ + "/Kaminex.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Store(const std::string& bytes) const { std::ofstream(ini_, std::ios::binary) << bytes; }
  std::string Stored() const {
    std::ifstream in(ini_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Get(const std::string& section, const std::string& key) const {
    return GetPrivateProfileString(section, key, "<default>", ini_);
  }
  bool Put(const std::string& section, const std::string& key, const std::string& value) const {
    return WritePrivateProfileString(section, key, value, ini_);
  }

  std::string dir_;
  std::string ini_;
};

TEST_F(PrivateProfileTest, ReadsFollowTheWindowsMatchingRules) {
  Store(
      "; a comment=with equals\n"
      "[Option]\r\n"
      "RetryInterval=30\n"
      " Spaced Key  =  spaced value \t\n"
      "Quoted=\"abc\"\n"
      "Bracketed=" +
      kBracketOpen + " x " + kBracketClose +
      "\n"
      "Empty=\n"
      "=novalue\n"
      "no equals line\n"
      "Eq=a=b\n"
      "[broken\n"
      "Orphan=1\n"
      "[ Second ]\n"
      "Key=v1\n"
      "KEY=v2\n"
      "[ソ表]\n"
      "Path=/home/表ソ\\x\n"
      "[Ａ]\n"
      "K=full-width\n"
      "[" +
      kLatin1 +
      "]\n"
      "K=latin1\n"
      "[option]\n"
      "Late=in a repeated header\n"
      "retryinterval=99\n"
      "[AZ]\n"
      "Za@[=ends\n");

  const struct {
    std::string section, key, expected;
  } cases[] = {
      {"Option", "RetryInterval", "30"},
      {"OPTION", "retryINTERVAL", "30"},  // the first value of a key wins over a repeat
      {" option ", " spaced key ", "spaced value"},
      {"Option", "Quoted", "\"abc\""},  // quotes are the caller's to strip
      {"Option", "Bracketed", kBracketOpen + " x " + kBracketClose},
      {"Option", "Empty", ""},
      {"Option", "", "<default>"},
      {"Option", "no equals line", "<default>"},
      {"Option", "Eq", "a=b"},
      {"Option", "Orphan", "<default>"},  // keys after "[broken" belong to no section
      {"broken", "Orphan", "<default>"},
      {"Option", "Late", "in a repeated header"},
      {"second", "key", "v1"},
      {"ソ表", "path", "/home/表ソ\\x"},
      {"Ａ", "K", "full-width"},
      {"ａ", "K", "<default>"},  // only ASCII letters fold
      {kLatin1, "k", "latin1"},  // bytes of another code match as they are
      {"CAF\xE9", "K", "latin1"},
      {"caf\xC9", "K", "<default>"},
      {"Missing", "K", "<default>"},
      // The first and last letters fold; the bytes just outside them ("@" "[" and "`" "{",
      // 32 apart like the letters) do not.
      {"az", "zA@[", "ends"},
      {"Az", "ZA@[", "ends"},
      {"AZ", "Za`[", "<default>"},
      {"AZ", "Za@{", "<default>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    EXPECT_EQ(Get(c.section, c.key), c.expected);
  }
  EXPECT_EQ(GetPrivateProfileSectionNames(ini_),
            (std::vector<std::string>{"Option", "Second", "ソ表", "Ａ", kLatin1, "AZ"}));
  EXPECT_EQ(GetPrivateProfileSectionKeys("OPTION", ini_),
            (std::vector<std::string>{"RetryInterval", "Spaced Key", "Quoted", "Bracketed", "Empty",
                                      "Eq", "Late"}));
  EXPECT_EQ(GetPrivateProfileSectionKeys("second", ini_), std::vector<std::string>{"Key"});
  EXPECT_TRUE(GetPrivateProfileSectionKeys("Missing", ini_).empty());
  EXPECT_FALSE(GetPrivateProfileReading(ini_).sjis);
}

TEST_F(PrivateProfileTest, MissingOrUnreadableFilesReadAsEmpty) {
  for (const std::string& file : {ini_, dir_ + "/no/such/dir/x.ini", dir_, std::string("\x81")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(GetPrivateProfileString("A", "B", "dflt", file), "dflt");
    EXPECT_TRUE(GetPrivateProfileSectionNames(file).empty());
  }
}

TEST_F(PrivateProfileTest, ValuesAreCutTo2047BytesOnReadButStoredWhole) {
  const std::string big(5000, 'v');
  const struct {
    std::string key, stored, read;
  } cases[] = {
      {"Big", big, big.substr(0, 2047)},
      {"Exact", std::string(2047, 'x'), std::string(2047, 'x')},
      // 表 (3 bytes) would straddle the limit at 2045, 2046 and 2047 alike.
      {"Edge1", std::string(2045, 'e') + "表", std::string(2045, 'e')},
      {"Edge2", std::string(2046, 'e') + "表", std::string(2046, 'e')},
      {"Fits", std::string(2044, 'e') + "表", std::string(2044, 'e') + "表"},
      // A byte of another code is a character of its own and fits in the last place.
      {"Foreign", std::string(2046, 'e') + "\xE9\xE9", std::string(2046, 'e') + "\xE9"},
      // A broken sequence (lead byte, one follower) is two characters, not half of one.
      {"Broken", std::string(2045, 'e') + "\xE8\xA1x", std::string(2045, 'e') + "\xE8\xA1"},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(Put("S", c.key, c.stored));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Get("S", c.key), c.read);
  }
  EXPECT_NE(Stored().find("Big=" + big + "\r\n"), std::string::npos);
  EXPECT_EQ(GetPrivateProfileString("S", "Nope", big, ini_).size(), 2047u);
}

// A stand-in for the program's Shift_JIS reader: a file is Shift_JIS when its [Version] Code
// says so, and a few characters are known; any other byte above 7F is kept and reported.
TProfileSjisReader FakeSjisReader() {
  TProfileSjisReader reader;
  reader.IsSjis = [](std::string_view, const TProfileLookup& value) {
    return value("version", "CODE").value_or("") == "sjis";
  };
  reader.ToUtf8 = [](std::string_view sjis, bool& broken) {
    static const std::pair<std::string, std::string> table[] = {
        {"\x83\x5C", "ソ"}, {"\x95\x5C", "表"}, {"\x83\x5D", "ゾ"}, {"\x83\x41", "ア"},
        {"\x83\x61", "ム"}, {"\xA2", "｢"},      {"\xA3", "｣"},
    };
    std::string out;
    for (std::size_t i = 0; i < sjis.size();) {
      bool known = false;
      for (const auto& [from, to] : table) {
        if (sjis.substr(i, from.size()) == from) {
          out += to;
          i += from.size();
          known = true;
          break;
        }
      }
      if (known) continue;
      if (static_cast<unsigned char>(sjis[i]) >= 0x80) broken = true;
      out += sjis[i++];
    }
    return out;
  };
  return reader;
}

class SjisReaderGuard {
 public:
  explicit SjisReaderGuard(TProfileSjisReader reader = FakeSjisReader()) {
    SetProfileSjisReader(std::move(reader));
  }
  ~SjisReaderGuard() { SetProfileSjisReader({}); }
};

// A Windows file is read by the Shift_JIS rules, handed out in UTF-8, and stored as UTF-8 by
// the first write, with every line kept and every value reading as before.
TEST_F(PrivateProfileTest, ShiftJisFilesAreReadConvertedAndWrittenBackAsUtf8) {
  SjisReaderGuard guard;
  std::string manyHyo;  // 700 x 表: 1400 bytes of Shift_JIS, 2100 of UTF-8
  for (int i = 0; i < 700; ++i)
    manyHyo += "\x95\x5C";
  Store(
      "[Version]\r\n"
      "Code=sjis\r\n"
      "[\x83\x5D]\r\n"  // ゾ: its second byte "]" does not end the header
      "K=\x83\x41\r\n"
      "[\x83\x41]\r\n"  // ア
      "Path=C:\x95\x5C\x83\x5C\\x\r\n"
      "Bracketed=\xA2 x \xA3\r\n"
      "Bad=x\x85@y\r\n"
      "Edge=" +
      std::string(2046, 'e') +
      "\x95\x5C\r\n"  // 表 straddles the limit in Shift_JIS
      "Many=" +
      manyHyo + "\r\n");

  std::string utf8Many;
  for (int i = 0; i < 700; ++i)
    utf8Many += "表";
  const struct {
    std::string section, key, expected;
  } cases[] = {
      {"ゾ", "k", "ア"},
      {"ア", "path", "C:表ソ\\x"},
      {"ム", "path", "<default>"},
      {"ア", "Bracketed", "｢ x ｣"},
      {"ア", "Bad", "x\x85@y"},
      {"ア", "Edge", std::string(2046, 'e')},
      {"ア", "Many", utf8Many.substr(0, 682 * 3)},  // held to 2047 bytes of UTF-8
  };
  auto expectValues = [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.section + "/" + c.key);
      EXPECT_EQ(Get(c.section, c.key), c.expected);
    }
    EXPECT_EQ(GetPrivateProfileSectionNames(ini_),
              (std::vector<std::string>{"Version", "ゾ", "ア"}));
  };
  expectValues();
  TProfileReading reading = GetPrivateProfileReading(ini_);
  EXPECT_TRUE(reading.sjis);
  EXPECT_EQ(reading.brokenLines, std::vector<int>{8});

  ASSERT_TRUE(Put("ア", "New", "値"));
  EXPECT_EQ(Stored(),
            "[Version]\r\n"
            "Code=sjis\r\n"
            "[ゾ]\r\n"
            "K=ア\r\n"
            "[ア]\r\n"
            "Path=C:表ソ\\x\r\n"
            "Bracketed=｢ x ｣\r\n"
            "Bad=x\x85@y\r\n"
            "Edge=" +
                std::string(2046, 'e') +
                "表\r\n"
                "Many=" +
                utf8Many +
                "\r\n"
                "New=値\r\n");
  // What the layer wrote is read as UTF-8.
  reading = GetPrivateProfileReading(ini_);
  EXPECT_FALSE(reading.sjis);
  EXPECT_TRUE(reading.brokenLines.empty());
  expectValues();
  EXPECT_EQ(Get("ア", "New"), "値");
}

// A reader that fails (say the system has no Shift_JIS table) leaves the file as it is.
TEST_F(PrivateProfileTest, AFailingShiftJisReaderLeavesTheBytesAsTheyAre) {
  TProfileSjisReader reader = FakeSjisReader();
  reader.ToUtf8 = [](std::string_view, bool&) -> std::string { throw std::runtime_error("no"); };
  SjisReaderGuard guard(reader);
  Store("[Version]\r\nCode=sjis\r\n[S]\r\nK=\x83\x41\r\n");
  EXPECT_EQ(Get("S", "K"), "\x83\x41");
  EXPECT_FALSE(GetPrivateProfileReading(ini_).sjis);
  ASSERT_TRUE(Put("S", "J", "1"));
  EXPECT_EQ(Stored(), "[Version]\r\nCode=sjis\r\n[S]\r\nK=\x83\x41\r\nJ=1\r\n");
}

TEST_F(PrivateProfileTest, FileNamesAreTheFileSystemsBytes) {
  const std::string name = dir_ + "/" + kLatin1 + ".ini";
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", name));
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", name), "v");
}

// Writes add and replace in place, keep every line they do not own, and always write CR LF.
TEST_F(PrivateProfileTest, WritesKeepForeignLinesAndWriteCrLf) {
  Store(
      "; kept comment\n"
      "[Option]\r\n"
      "A=1\n"
      "junk without equals\n"
      "=novalue\n"
      "\n"
      "[broken\n"
      "[Hosts]\n"
      "Host.0=x\n");
  ASSERT_TRUE(Put("option", "a", "2"));     // replaced where it is, old spelling kept
  ASSERT_TRUE(Put("OPTION", "B", "new"));   // new key after the section's last key
  ASSERT_TRUE(Put("New ソ", "K表", "ゾ"));  // new section at the end
  ASSERT_TRUE(Put(" Hosts ", " Host.1 ", " padded "));
  EXPECT_EQ(Stored(),
            "; kept comment\r\n"
            "[Option]\r\n"
            "A=2\r\n"
            "B=new\r\n"
            "junk without equals\r\n"
            "=novalue\r\n"
            "\r\n"
            "[broken\r\n"
            "[Hosts]\r\n"
            "Host.0=x\r\n"
            "Host.1= padded \r\n"
            "[New ソ]\r\n"
            "K表=ゾ\r\n");
  EXPECT_EQ(Get("Hosts", "Host.1"), "padded");
  EXPECT_EQ(Get("New ソ", "K表"), "ゾ");
}

TEST_F(PrivateProfileTest, ErasingKeysAndSections) {
  Store(
      "[A]\r\n"
      "k=1\r\n"
      "; note in A\r\n"
      "m=2\r\n"
      "[B]\r\n"
      "k=3\r\n"
      "[a]\r\n"
      "K=4\r\n"
      "[C]\r\n"
      "x=5\r\n");
  ASSERT_TRUE(ErasePrivateProfileKey("A", "K", ini_));  // every copy, so none resurfaces
  EXPECT_EQ(Get("A", "k"), "<default>");
  EXPECT_EQ(Get("B", "k"), "3");
  ASSERT_TRUE(WritePrivateProfileString("a", nullptr, nullptr, ini_));  // the Windows form
  EXPECT_EQ(Stored(), "[B]\r\nk=3\r\n[C]\r\nx=5\r\n");
  ASSERT_TRUE(WritePrivateProfileString("C", "x", nullptr, ini_));
  EXPECT_EQ(Stored(), "[B]\r\nk=3\r\n[C]\r\n");
  ASSERT_TRUE(WritePrivateProfileString("C", "y", "6", ini_));
  EXPECT_EQ(Stored(), "[B]\r\nk=3\r\n[C]\r\ny=6\r\n");

  // Erasing what is not there changes nothing and creates no file.
  const std::string other = dir_ + "/other.ini";
  EXPECT_TRUE(ErasePrivateProfileSection("X", other));
  EXPECT_TRUE(ErasePrivateProfileKey("X", "y", other));
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(PrivateProfileTest, ReadsSeeEveryWriteIncludingOtherWriters) {
  ASSERT_TRUE(Put("S", "K", "1"));
  EXPECT_EQ(Get("S", "K"), "1");
  ASSERT_TRUE(Put("S", "K", "2"));
  EXPECT_EQ(Get("s", "k"), "2");

  // Another program rewrites the file in place with the same size, at once: the time stamp
  // may not move, the content does.
  {
    const int fd = ::open(ini_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "[S]\r\nK=3\r\n", 10, 0), 10);
    ::close(fd);
  }
  EXPECT_EQ(Get("S", "K"), "3");

  // Another program replaces the file, even with an old time stamp.
  Store("[S]\nK=4 and longer\n");
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ini_.c_str(), old, 0), 0);
  EXPECT_EQ(Get("S", "K"), "4 and longer");
  ASSERT_TRUE(Put("S", "J", "5"));  // the write builds on what the other program left
  EXPECT_EQ(Stored(), "[S]\r\nK=4 and longer\r\nJ=5\r\n");

  // A second name of the same file reads the same.
  ASSERT_EQ(::symlink(ini_.c_str(), (dir_ + "/link.ini").c_str()), 0);
  EXPECT_EQ(GetPrivateProfileString("S", "J", "", dir_ + "/link.ini"), "5");
  ASSERT_TRUE(WritePrivateProfileString("S", "J", "6", dir_ + "/link.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/link.ini"));  // the target was replaced
  EXPECT_EQ(Get("S", "J"), "6");
  std::filesystem::remove(ini_);
  EXPECT_EQ(Get("S", "J"), "<default>");
}

TEST_F(PrivateProfileTest, GarbageFilesLoseNoLineWhenWritten) {
  std::mt19937 rng(12345);
  std::string garbage;
  const char specials[] = {'[', ']', '=', ';', '\r', '\n', '\0', ' ', '\x81', '\x5C', '\xFC'};
  for (int i = 0; i < 20000; ++i)
    garbage += rng() % 3 == 0 ? specials[rng() % sizeof specials] : static_cast<char>(rng());
  garbage += "\n";
  Store(garbage);

  EXPECT_EQ(Get("S", "K"), "<default>");
  ASSERT_TRUE(Put("Kaminex", "K", "v"));
  EXPECT_EQ(Get("Kaminex", "K"), "v");

  // Every original line is still there, in order, with a CR LF end.
  auto linesOf = [](const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = s.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  };
  const std::vector<std::string> before = linesOf(garbage);
  const std::string after = Stored();
  std::vector<std::string> afterLines = linesOf(after);
  ASSERT_GE(afterLines.size(), before.size());
  afterLines.resize(before.size());
  EXPECT_EQ(afterLines, before);
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] == '\n') {
      ASSERT_EQ(after[i - 1], '\r') << "at " << i;
    }
}

// What the file cannot hold is refused rather than allowed to turn into other keys or sections.
TEST_F(PrivateProfileTest, WritesRefuseWhatTheFileCannotHold) {
  ASSERT_TRUE(Put("S", "K", "safe"));
  const std::string before = Stored();
  const struct {
    std::string section, key, value;
  } cases[] = {
      {"S", "K", "x\r\n[Hosts]\r\nHost.0=evil"},
      {"S", "K", "x\ny=1"},
      {"S", "K", std::string("x\0y", 3)},
      {"S", "K=", "v"},
      {"S", "[T]", "v"},
      {"S", ";K", "v"},
      {"S", "  ", "v"},
      {"S]x", "K", "v"},
      {"", "K", "v"},
      {"S\nT", "K", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    errno = 0;
    EXPECT_FALSE(Put(c.section, c.key, c.value));
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "v", ini_));
  EXPECT_EQ(Stored(), before);
}

TEST_F(PrivateProfileTest, FailedWritesReturnFalseAndLeaveNoTrace) {
  const struct {
    std::string file;
    int err;
  } cases[] = {
      {dir_ + "/missing/Kaminex.ini", ENOENT},
      {ini_ + "/below-a-file.ini", ENOTDIR},
      {dir_, EISDIR},
  };
  Store("[S]\r\nK=1\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", c.file));
    EXPECT_EQ(errno, c.err);
  }
  if (::geteuid() != 0) {  // permissions do not bind root
    ::chmod(dir_.c_str(), 0555);
    errno = 0;
    EXPECT_FALSE(Put("S", "K", "2"));
    EXPECT_EQ(errno, EACCES);
    ::chmod(dir_.c_str(), 0755);
  }
  EXPECT_EQ(Stored(), "[S]\r\nK=1\r\n");

  // A file that cannot be read is never replaced by a write built on nothing.
  const std::string huge = dir_ + "/huge.ini";
  std::ofstream(huge, std::ios::binary) << "[S]\r\nK=1\r\n";
  ASSERT_EQ(::truncate(huge.c_str(), 100LL << 20), 0);
  errno = 0;
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", huge));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(std::filesystem::file_size(huge), 100u << 20);
  EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", huge), "dflt");
  std::filesystem::remove(huge);

  // No temporary file stays behind; an existing file keeps its owner's permissions but loses
  // the group's and others' (it holds passwords).
  ASSERT_EQ(::chmod(ini_.c_str(), 0644), 0);
  ASSERT_TRUE(Put("S", "K", "3"));
  struct stat st;
  ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Kaminex.ini"});
  // A new file is private from its first byte, whatever the umask allows.
  const std::string fresh = dir_ + "/fresh.ini";
  const mode_t old = ::umask(022);
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", fresh));
  ::umask(old);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::filesystem::remove(fresh);
}

// Two programs writing one profile at the same time keep each other's keys.
TEST_F(PrivateProfileTest, ConcurrentWritersInTwoProcessesLoseNothing) {
  constexpr int kKeys = 60;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i)
        ok = ok && Put("S", "P" + std::to_string(c) + "." + std::to_string(i), std::to_string(i));
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(GetPrivateProfileSectionKeys("S", ini_).size(), 2u * kKeys);
  EXPECT_EQ(Get("S", "P1.59"), "59");
}

}  // namespace
}  // namespace kaminex
