#include "config/SystemDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

using test::EnvGuard;
using test::TempDir;
using test::WriteBytes;

void MakeProgram(const std::string& path) {
  WriteBytes(path, "#!/bin/sh\n");
  chmod(path.c_str(), 0755);
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"/config", "/data/applications", "/bin", "/empty"})
      std::filesystem::create_directories(dir.Path() + sub);
    MakeProgram(dir.File("bin/guiedit"));
    MakeProgram(dir.File("bin/termedit"));
    MakeProgram(dir.File("bin/visual"));
    WriteBytes(dir.File("data/applications/term.desktop"),
               "[Desktop Entry]\nExec=termedit %F\nTerminal=true\n");
    WriteBytes(dir.File("data/applications/wrapped.desktop"),
               "[Desktop Entry]\nExec=guiedit --new-window %U\n");
    WriteBytes(dir.File("data/applications/gui.desktop"),
               "[Desktop Action new]\nExec=termedit\n[Desktop Entry]\nExec=\"guiedit\" %U\n");
  }
  TempDir dir;
  EnvGuard config{"XDG_CONFIG_HOME", (dir.Path() + "/config").c_str()};
  EnvGuard configDirs{"XDG_CONFIG_DIRS", (dir.Path() + "/empty").c_str()};
  EnvGuard data{"XDG_DATA_HOME", (dir.Path() + "/data").c_str()};
  EnvGuard dataDirs{"XDG_DATA_DIRS", (dir.Path() + "/empty").c_str()};
  EnvGuard path{"PATH", (dir.Path() + "/bin").c_str()};
  EnvGuard visual{"VISUAL", nullptr};
  EnvGuard editor{"EDITOR", nullptr};
};

TEST_F(EditorTest, DesktopDefaultSkipsTerminalAndWrappedEntries) {
  WriteBytes(dir.File("config/mimeapps.list"),
             "[Added Associations]\ntext/plain=visual.desktop\n"
             "[Default Applications]\ntext/plain=term.desktop;missing.desktop;wrapped.desktop;"
             "gui.desktop;\n");
  EXPECT_EQ(DefaultTextEditor(), dir.File("bin/guiedit"));
}

TEST_F(EditorTest, InstalledApplicationsThenEnvironmentThenNothing) {
  WriteBytes(dir.File("data/applications/mimeinfo.cache"),
             "[MIME Cache]\ntext/plain=term.desktop;gui.desktop;\n");
  EXPECT_EQ(DefaultTextEditor(), dir.File("bin/guiedit"));

  std::filesystem::remove(dir.File("data/applications/mimeinfo.cache"));
  EnvGuard v{"VISUAL", "visual"};
  EXPECT_EQ(DefaultTextEditor(), dir.File("bin/visual"));
  EnvGuard v2{"VISUAL", "visual --wait"};  // needs arguments: not usable as a program name
  EnvGuard e{"EDITOR", (dir.Path() + "/bin/termedit").c_str()};
  EXPECT_EQ(DefaultTextEditor(), dir.File("bin/termedit"));

  EnvGuard none{"EDITOR", "no-such-editor"};
  EXPECT_EQ(DefaultTextEditor(), "");
}

TEST(SystemTempDirTest, TmpdirWhenItExists) {
  TempDir dir;
  {
    EnvGuard t{"TMPDIR", (dir.Path() + "//").c_str()};
    EXPECT_EQ(SystemTempDir(), dir.Path());
  }
  EnvGuard t{"TMPDIR", (dir.Path() + "/missing").c_str()};
  EXPECT_EQ(SystemTempDir(), "/tmp");
}

}  // namespace
}  // namespace kaminex
