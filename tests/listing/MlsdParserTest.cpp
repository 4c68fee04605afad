// The MLSD parser: listings captured from pyftpdlib, ProFTPD and Pure-FTPd (a folder with a
// file dated 2024-02-29 13:45:07 UTC, a larger file, a Japanese UTF-8 name, a symbolic link and
// a sub-folder), and a table of lines a server might send, sound and damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "listing/MlsdParser.h"

namespace kaminex {
namespace {

// Times are UTC on the wire and local in entries: the tests run in UTC.
class Mlsd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved = tz ? tz : "";
    hadTz = tz != nullptr;
    UseZone("UTC");
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved;
  bool hadTz = false;
};

std::string Data(const std::string& name) {
  return std::string(KAMINEX_SOURCE_DIR) + "/tests/listing/data/" + name;
}

const TremoteFileData* Find(const TremoteFileList& list, std::string_view name) {
  for (const auto& e : list)
    if (e.Name() == name) return &e;
  return nullptr;
}

TEST_F(Mlsd, CapturedListings) {
  for (const char* file : {"mlsd_pyftpdlib.txt", "mlsd_proftpd.txt", "mlsd_pureftpd.txt"}) {
    SCOPED_TRACE(file);
    TremoteFileList entries;
    TMlsdResult result;
    ASSERT_TRUE(ParseMlsdFile(Data(file), entries, result));
    // "." and "..", where a server lists them, are no entries.
    EXPECT_EQ(result.Entries, 5);
    EXPECT_EQ(result.Skipped, 0);
    const TremoteFileData* a = Find(entries, "a.txt");
    const TremoteFileData* big = Find(entries, "big.bin");
    const TremoteFileData* sub = Find(entries, "sub");
    const TremoteFileData* link = Find(entries, "link");
    ASSERT_TRUE(a && big && sub && link && Find(entries, "日本語.txt"));
    EXPECT_EQ(a->Size(), "12");
    EXPECT_EQ(a->Date(), "2024/02/29 13:45:07");
    EXPECT_EQ(a->Ext(), "txt");
    EXPECT_EQ(a->Kind, rkFile);
    EXPECT_EQ(big->Size(), "123456");
    EXPECT_EQ(sub->Kind, rkDirectory);
    // pyftpdlib follows the link and lists what it points to.
    EXPECT_EQ(link->Kind, std::string(file) == "mlsd_pyftpdlib.txt" ? rkFile : rkLink);
  }
}

// UTC on the wire whatever the zone: under Tokyo (nine hours ahead, no summer time) the times
// move on nine hours, across a day and a year.
TEST_F(Mlsd, TimesAreUtcUnderAnotherZone) {
  // The POSIX form where the zone files are missing: the same offset.
  UseZone(std::ifstream("/usr/share/zoneinfo/Asia/Tokyo") ? "Asia/Tokyo" : "JST-9");
  const std::pair<const char*, const char*> cases[] = {
      {"modify=20240229134507;type=file; a", "2024/02/29 22:45:07"},
      {"modify=20241231200000.5;type=file; b", "2025/01/01 05:00:00"},
      {"modify=20240301000000;type=file; c", "2024/03/01 09:00:00"},
  };
  for (const auto& [line, date] : cases) {
    TremoteFileData e;
    bool named = false;
    ASSERT_TRUE(ParseMlsdLine(line, e, named));
    EXPECT_EQ(e.Date(), date) << line;
  }
  TremoteFileList entries;
  TMlsdResult result;
  ASSERT_TRUE(ParseMlsdFile(Data("mlsd_proftpd.txt"), entries, result));
  ASSERT_NE(Find(entries, "a.txt"), nullptr);
  EXPECT_EQ(Find(entries, "a.txt")->Date(), "2024/02/29 22:45:07");
}

TEST_F(Mlsd, Lines) {
  constexpr const char* kUnknown = "2147483647";  // UnknownSize: no size fact
  const struct {
    const char* line;
    bool entry;
    const char* name;
    const char* size;
    const char* date;
    std::int32_t kind;
    const char* attr;
    const char* owner;
    const char* linkTo;
  } cases[] = {
      // Sizes beyond 32 bits stay exact.
      {"type=file;size=5000000000;modify=20260101000000; huge.iso", true, "huge.iso", "5000000000",
       "2026/01/01 00:00:00", rkFile, "", "", ""},
      // Fractions of seconds, facts in any case and order, unknown facts.
      {"Modify=19991231235959.123;X.weird=1;Type=File;Size=0;UNIX.mode=0640;UNIX.owner=7; a b",
       true, "a b", "0", "1999/12/31 23:59:59", rkFile, "-rw-r-----", "7", ""},
      // The mode as a LIST line writes it, special bits included; a mode that is none stays.
      {"type=dir;unix.mode=1777; tmp", true, "tmp", kUnknown, "", rkDirectory, "drwxrwxrwt", "",
       ""},
      {"type=file;unix.mode=4750; su", true, "su", kUnknown, "", rkFile, "-rwsr-x---", "", ""},
      {"type=file;unix.mode=rw; odd", true, "odd", kUnknown, "", rkFile, "rw", "", ""},
      {"type=file;unix.mode=0o644; py", true, "py", kUnknown, "", rkFile, "-rw-r--r--", "", ""},
      {"type=file;unix.mode=100600; st", true, "st", kUnknown, "", rkFile, "-rw-------", "", ""},
      {"type=OS.unix=slink:/etc/target;size=11; ln", true, "ln", "11", "", rkLink, "", "",
       "/etc/target"},
      {"type=dir;modify=2024; d", true, "d", kUnknown, "", rkDirectory, "", "", ""},
      // A size or time that is none: left empty, the entry kept.
      {"type=file;size=12x;modify=20240230120000; bad", true, "bad", "", "", rkFile, "", "", ""},
      {" name-only", true, "name-only", kUnknown, "", rkFile, "", "", ""},
      {"type=cdir; /srv/x", false, "", "", "", 0, "", "", ""},
      {"type=pdir; ..", false, "", "", "", 0, "", "", ""},
      {"type=file; ../escape", false, "", "", "", 0, "", "", ""},
      {"type=file;size=1;", false, "", "", "", 0, "", "", ""},
      {"type=file;size=1; ", false, "", "", "", 0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TremoteFileData e;
    bool named = false;
    ASSERT_EQ(ParseMlsdLine(c.line, e, named), c.entry);
    if (!c.entry) continue;
    EXPECT_EQ(e.Name(), c.name);
    EXPECT_EQ(e.Size(), c.size);
    EXPECT_EQ(e.Date(), c.date);
    EXPECT_EQ(e.Kind, c.kind);
    EXPECT_EQ(e.Attr(), c.attr);
    EXPECT_EQ(e.Owner(), c.owner);
    EXPECT_EQ(e.LinkTo(), c.linkTo);
  }
  TremoteFileList entries;
  const TMlsdResult r =
      ParseMlsd("type=file;size=1;\r\ntype=file;size=2; ok\r\n\r\ngarbage\n", entries);
  EXPECT_EQ(r.Entries, 1);
  EXPECT_EQ(r.Skipped, 2);
}

}  // namespace
}  // namespace kaminex
