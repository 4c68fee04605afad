/*
 * Checks the local file operations and the clipboard formats against temporary folders.
 * ChangeExtension is a pure string function; MakeFolder, CreateEmptyFile and RenameInFolder return
 * 0 or an errno value, and each test reads the tree back with TreeNames or ReadFile to see what
 * changed on disk. The clipboard tests turn paths into URI-list and GNOME copied-files text and
 * parse that text back, expecting the same paths.
 */
#include "localfs/LocalFileOps.h"
#include "textconv/FileNameParts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "localfs/LocalClipboardFormat.h"
#include "localfs/LocalFsTestUtil.h"
#include "support/TestFiles.h"

namespace kaminex {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TreeNames;
using test::WriteFile;

TEST(LocalFileOps, ChangeExtension) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } const cases[] = {
      {"a.b.txt", "log", "a.b.log"},        // only the last extension
      {".profile", "txt", ".profile.txt"},  // a leading dot is no extension
      {"readme", "", "readme"},
      {"a.txt", "", "a"},
      {"報告.TXT", "md", "報告.md"},
      {".a.b", "", ".a"},
  };
  // ".a.b" with an empty extension gives ".a": only the last ".b" is dropped, and the leading dot
  // of ".a" stays part of the name.
  for (const Case& c : cases)
    EXPECT_EQ(ChangeExtension(c.name, c.ext), c.expected) << c.name;
}

TEST(LocalFileOps, MakeFolderCreatesChainsAndStaysInsideItsFolder) {
  TempDir dir;
  EXPECT_EQ(MakeFolder(dir.Path(), "親/子"), 0);
  EXPECT_EQ(MakeFolder(dir.Path(), "親"), 0);  // there already
  EXPECT_EQ(MakeFolder(dir.Path(), ""), 0);
  // Each of these would leave dir.Path() or names the folder itself, so each gets EINVAL; the
  // final TreeNames shows none of them inside dir.
  for (const char* escaping : {"../out", "/abs", "a/../../b", "."})
    EXPECT_EQ(MakeFolder(dir.Path(), escaping), EINVAL) << escaping;
  WriteFile(dir.File("file"), "x");
  // A path through a regular file stays inside the folder, so it fails with ENOTDIR rather than
  // EINVAL.
  EXPECT_EQ(MakeFolder(dir.Path(), "file/sub"), ENOTDIR);
  EXPECT_EQ(TreeNames(dir.Path()), (std::vector<std::string>{"file", "親", "親/子"}));
}

TEST(LocalFileOps, NewFileRenameAndStamps) {
  TempDir dir;
  WriteFile(dir.File("old"), "data");
  // On a file that already holds data, CreateEmptyFile cuts it to zero bytes and still returns 0.
  EXPECT_EQ(CreateEmptyFile(dir.File("old")), 0);
  EXPECT_EQ(ReadFile(dir.File("old")), "");
  EXPECT_EQ(RenameInFolder(dir.File("old"), "新しい名前"), 0);
  WriteFile(dir.File("other"), "other");
  EXPECT_EQ(RenameInFolder(dir.File("other"), "新しい名前"), EEXIST);  // never replaces
  EXPECT_EQ(RenameInFolder(dir.File("other"), "../escape"), EINVAL);
  EXPECT_EQ(ReadFile(dir.File("other")), "other");

  TDateTime when = 0;
  ASSERT_TRUE(TryEncodeDateTime(2001, 2, 3, 4, 5, 6, when));
  EXPECT_TRUE(StampFile(dir.File("other"), when));
  EXPECT_FALSE(StampFile(dir.Path(), when));  // a folder needs StampFolder
  EXPECT_TRUE(StampFolder(dir.Path(), when));
  for (const std::string& path : {dir.File("other"), dir.Path()}) {
    const auto read = ReadFileStamp(path);
    ASSERT_TRUE(read);
    // The tolerance 0.5 / 86400 is half a second as a fraction of a day, so a stamp kept to whole
    // seconds still passes.
    EXPECT_NEAR(*read, when, 0.5 / 86400);
  }
  EXPECT_FALSE(ReadFileStamp(dir.File("missing")));
}

TEST(LocalFileOps, PropertiesOfALink) {
  TempDir dir;
  ::symlink("nowhere", dir.File("link").c_str());
  const auto p = ReadLocalProperties(dir.File("link"));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->IsSymlink);
  EXPECT_EQ(p->LinkTarget, "nowhere");
  EXPECT_EQ(p->Folder, dir.Path());
  // 04755 shows the setuid bit as "s" in the owner's execute place; 01777 shows the sticky bit as
  // "t" in the others' place.
  EXPECT_EQ(PermissionText(04755), "rwsr-xr-x");
  EXPECT_EQ(PermissionText(01777), "rwxrwxrwt");
}

TEST(LocalClipboardFormat, UrisKeepEveryByteOfAName) {
  // The second path holds bytes that are not UTF-8, together with %, # and ?; the round trip must
  // give back every one of these bytes.
  const std::vector<std::string> paths = {"/tmp/日本語 名前.txt", "/tmp/\xff\xfe%#?.bin", "/a+b/c"};
  const std::string list = UriListText(paths);
  EXPECT_EQ(list.substr(0, list.find("\r\n")),
            "file:///tmp/%E6%97%A5%E6%9C%AC%E8%AA%9E%20%E5%90%8D%E5%89%8D.txt");
  EXPECT_EQ(ParseUriList(list), paths);
  const auto gnome = ParseGnomeCopiedFiles(GnomeCopiedFilesText(true, paths));
  ASSERT_TRUE(gnome);
  EXPECT_TRUE(gnome->Cut);
  EXPECT_EQ(gnome->Paths, paths);
  // Text built with false parses back as a copy, so Cut is false.
  EXPECT_FALSE(ParseGnomeCopiedFiles(GnomeCopiedFilesText(false, paths))->Cut);
}

TEST(LocalClipboardFormat, WhatOtherProgramsWriteIsReadAndForeignUrisAreLeftOut) {
  const std::string written =
      "# comment\r\n"
      "file:///home/u/a%20b\r\n"
      "file://localhost/etc/hosts\n"
      "file://otherhost/etc/passwd\r\n"
      "http://example.com/x\r\n"
      "file:/short/form\r\n"
      "file:///with%00nul\r\n"
      "\r\n";
  // Only local file URIs are kept: an empty or "localhost" host, and the one-slash "file:/" form.
  // A URI with another host, an http URI, a path with %00, comments and empty lines are all left
  // out.
  EXPECT_EQ(ParseUriList(written),
            (std::vector<std::string>{"/home/u/a b", "/etc/hosts", "/short/form"}));
  // Text with no copy or cut line first is not GNOME copied files, so it parses to nothing.
  EXPECT_FALSE(ParseGnomeCopiedFiles("file:///a\nfile:///b"));
  EXPECT_EQ(ParseGnomeCopiedFiles("copy\nfile:///a")->Paths, std::vector<std::string>{"/a"});
}

}  // namespace
}  // namespace kaminex
