// The local folder history kept in a real INI file, against real folders.
#include "transfer/TIniHistoryStorage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"
#include "config/EConfigError.h"
#include "localfs/TFolderHistory.h"

namespace kaminex {
namespace {

class IniFolderHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
  }
  std::string Folder(const std::string& name) {
    const std::string path = dir.Path() + "/" + name;
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    return path;
  }
  std::vector<std::string> Stored() const {
    std::vector<std::string> list;
    ini.ReadStrings("FolderHistory", "Folders", list);
    return list;
  }

  test::TempDir dir;
  TIniGT ini;
  TIniHistoryStorage storage = TIniHistoryStorage::FolderHistory(ini);
};

TEST_F(IniFolderHistoryTest, DamagedListLoadsWhatItCanAndSavesItBack) {
  const std::string a = Folder("a");
  const std::string b = Folder("b");
  const std::string nihongo = Folder("日本語");
  const std::string notUtf8 = Folder("\xff\xfe\x93\xfa");  // a name of another code
  const std::string spaced = Folder(" \"spaced\" ");
  // The file as a damaged or hand-edited one may look: an absurd count, an empty item, a
  // folder gone since, a relative path, a repeat spelled with "/", a value without brackets.
  test::WriteBytes(dir.File("Kaminex.ini"),
                   "[Version]\r\nIniVersion=164\r\n"
                   "[FolderHistory]\r\n"
                   "Folders.Count=2000000000\r\n"
                   "Folders.0=｢" +
                       a +
                       "｣\r\n"
                       "Folders.1=｢｣\r\n"
                       "Folders.2=｢" +
                       dir.Path() +
                       "/gone｣\r\n"
                       "Folders.3=｢b｣\r\n"
                       "Folders.4=｢" +
                       notUtf8 +
                       "｣\r\n"
                       "Folders.5=｢" +
                       spaced +
                       "｣\r\n"
                       "Folders.6=｢" +
                       a +
                       "/｣\r\n"
                       "Folders.7=" +
                       nihongo +
                       "\r\n"
                       "Folders.8=｢" +
                       b + "｣\r\n");
  TFolderHistory h;
  h.Load(storage);
  // Taken from the oldest (last) on; the repeat of a moved it to the newest place.
  EXPECT_EQ(h.Entries(), (std::vector<std::string>{b, nihongo, spaced, notUtf8, a + "/"}));
  EXPECT_EQ(h.Index(), 4);

  h.Enter(b, false);  // the start folder is a known one
  EXPECT_EQ(h.PreviousHint(), "");
  EXPECT_EQ(h.NextHint(), nihongo);
  h.Save(storage);
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored, (std::vector<std::string>{a + "/", notUtf8, spaced, nihongo, b}));
  // The section was erased: no key of the old items is left, and the bytes are kept as they
  // are rather than as their screen form.
  const std::string file = test::ReadBytes(dir.File("Kaminex.ini"));
  EXPECT_EQ(file.find("Folders.8"), std::string::npos);
  EXPECT_NE(file.find(notUtf8), std::string::npos);

  TFolderHistory again;
  again.Load(storage);
  EXPECT_EQ(again.Entries(), h.Entries());
  EXPECT_EQ(again.Display(notUtf8), dir.Path() + "/\\xFF\\xFE\\x93\\xFA");
}

TEST_F(IniFolderHistoryTest, FoldersGoneOrUnstorableAreLeftOutWhileTheOthersAreSaved) {
  const std::string a = Folder("a");
  const std::string gone = Folder("gone");
  const std::string lineBreak = Folder("two\nlines");  // a legal name no INI line can hold
  // A path longer than an INI value: stored it would come back cut, naming its parent.
  std::string deep = dir.Path();
  while (deep.size() < 2100) {
    deep += "/" + std::string(200, 'x');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  TFolderHistory h;
  for (const std::string& p : {a, gone, lineBreak, deep}) {
    h.Enter(p, true);
    h.Record(p, true);
  }
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(h.Newest(12), (std::vector<std::string>{deep, lineBreak, a}));  // the menus
  ASSERT_NO_THROW(h.Save(storage));
  EXPECT_EQ(Stored(), std::vector<std::string>{a});
}

TEST_F(IniFolderHistoryTest, AFileThatCannotBeWrittenReportsItself) {
  const std::string a = Folder("a");
  TFolderHistory h;
  h.Record(a, true);
  ini.SetFileName(dir.Path() + "/missing/Kaminex.ini");
  EXPECT_THROW(h.Save(storage), EConfigError);
}

}  // namespace
}  // namespace kaminex
