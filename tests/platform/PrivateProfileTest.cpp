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

#include <gtest/gtest.h>

namespace kaminex {
namespace {

// Shift_JIS pieces whose second byte is an ASCII character that matters to a parser.
const std::string kSo = "\x83\x5C";        // ソ, ends in "\"
const std::string kHyo = "\x95\x5C";       // 表, ends in "\"
const std::string kZo = "\x83\x5D";        // ゾ, ends in "]"
const std::string kA = "\x83\x41";         // ア, ends in "A"
const std::string kMu = "\x83\x61";        // ム, ends in "a": must not match ア by case folding
const std::string kBracketOpen = "\xA2";   // ｢
const std::string kBracketClose = "\xA3";  // ｣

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
      "[" +
      kSo + kHyo +
      "]\n"
      "Path=C:" +
      kHyo + kSo +
      "\\x\n"
      "[" +
      kZo +
      "]\n"
      "K=zo\n"
      "[" +
      kA +
      "]\n"
      "K=a\n"
      "[option]\n"
      "Late=in a repeated header\n"
      "retryinterval=99\n");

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
      {kSo + kHyo, "path", "C:" + kHyo + kSo + "\\x"},
      {kZo, "K", "zo"},  // the "]" inside ゾ does not end the header
      {kA, "K", "a"},
      {kMu, "K", "<default>"},  // folding leaves double-byte characters alone
      {"Missing", "K", "<default>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    EXPECT_EQ(Get(c.section, c.key), c.expected);
  }
  EXPECT_EQ(GetPrivateProfileSectionNames(ini_),
            (std::vector<std::string>{"Option", "Second", kSo + kHyo, kZo, kA}));
  EXPECT_EQ(GetPrivateProfileSectionKeys("OPTION", ini_),
            (std::vector<std::string>{"RetryInterval", "Spaced Key", "Quoted", "Bracketed", "Empty",
                                      "Eq", "Late"}));
  EXPECT_EQ(GetPrivateProfileSectionKeys("second", ini_), std::vector<std::string>{"Key"});
  EXPECT_TRUE(GetPrivateProfileSectionKeys("Missing", ini_).empty());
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
  const std::string edge = std::string(2046, 'e') + kHyo;  // 表 would straddle the limit
  const std::string exact(2047, 'x');
  ASSERT_TRUE(Put("S", "Big", big));
  ASSERT_TRUE(Put("S", "Edge", edge));
  ASSERT_TRUE(Put("S", "Exact", exact));
  EXPECT_EQ(Get("S", "Big"), big.substr(0, 2047));
  EXPECT_EQ(Get("S", "Edge"), std::string(2046, 'e'));
  EXPECT_EQ(Get("S", "Exact"), exact);
  EXPECT_NE(Stored().find("Big=" + big + "\r\n"), std::string::npos);
  EXPECT_EQ(GetPrivateProfileString("S", "Nope", big, ini_).size(), 2047u);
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
  ASSERT_TRUE(Put("option", "a", "2"));             // replaced where it is, old spelling kept
  ASSERT_TRUE(Put("OPTION", "B", "new"));           // new key after the section's last key
  ASSERT_TRUE(Put("New " + kSo, "K" + kHyo, kZo));  // new section at the end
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
            "[New " +
                kSo +
                "]\r\n"
                "K" +
                kHyo + "=" + kZo + "\r\n");
  EXPECT_EQ(Get("Hosts", "Host.1"), "padded");
  EXPECT_EQ(Get("New " + kSo, "K" + kHyo), kZo);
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
      {dir_ + "/\x81", EILSEQ},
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

  // No temporary file stays behind; an existing file keeps its permissions.
  ASSERT_EQ(::chmod(ini_.c_str(), 0640), 0);
  ASSERT_TRUE(Put("S", "K", "3"));
  struct stat st;
  ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Kaminex.ini"});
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
