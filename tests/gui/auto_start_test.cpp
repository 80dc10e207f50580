#include "gui/auto_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_config_home.h"

namespace qm::gui {
namespace {

TEST(LoginItemFor, NamesTheItemAfterTheExecutableFile) {
  struct Case {
    std::string path;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/quillmark", "quillmark"},
      {"/Applications/Quillmark.app/Contents/MacOS/quillmark", "quillmark"},
      {"/opt/Quillmark.app", "Quillmark"},
      {"/opt/my tool.app.app", "my tool.app"},
      {"/opt/Tool.APP", "Tool.APP"},
      {"quillmark", "quillmark"},
      {"/opt/dir.app/", ""},
      {"/opt/ünïcode 🛡️", "ünïcode 🛡️"},
  };
  for (const Case& c : cases) {
    const auto item = login_item_for(c.path);
    ASSERT_TRUE(item) << c.path;
    EXPECT_EQ(item->item_name, c.name) << c.path;
    EXPECT_EQ(item->executable_path, c.path);
  }
}

TEST(LoginItemFor, RefusesAPathThatIsNotUtf8) {
  for (const std::string path :
       {"/opt/\xff", "/opt/\xc0\xaf", "/opt/\xed\xa0\x80", "/opt/\xe2\x82"}) {
    const auto item = login_item_for(path);
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().message, "the executable's path is not valid UTF-8");
  }
}

TEST(MakeLoginItem, DescribesTheRunningExecutable) {
  const auto item = make_login_item();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->item_name, "gui_autostart_test");
  EXPECT_EQ(std::filesystem::path(item->executable_path),
            std::filesystem::canonical("/proc/self/exe"));
}

// Writes an entry by hand, as another program or the user would.
void write_entry(const testing::TempConfigHome& config, const std::string& file,
                 const std::string& text) {
  std::filesystem::create_directories(config.autostart());
  std::ofstream(config.autostart() / file) << text;
}

TEST(IsAutoStartEnabled, MatchesListedNamesTrimmedAndCaseSensitive) {
  struct Case {
    std::string entry;  // the [Desktop Entry] lines after the header
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"Name=gui_autostart_test\n", true},
      {"Name =   gui_autostart_test   \n", true},
      {"Name=\\s\\tgui_autostart_test\\s\n", true},
      {"Name=gui_autostart_test\xe2\x80\x83\n", true},  // an em space, Unicode white space
      {"Name=GUI_Autostart_Test\n", false},
      {"Name=gui_autostart_test2\n", false},
      {"Name=gui_autostart_test\nHidden=true\n", false},
      {"Name[de]=gui_autostart_test\nName=other\n", false},
      {"Exec=/bin/true\n", false},
      {"Name=gui_autostart\\stest\n", false},
  };
  for (const Case& c : cases) {
    testing::TempConfigHome config;
    const auto service = platform::make_login_item_service();
    write_entry(config, "any name.desktop", "[Desktop Entry]\nType=Application\n" + c.entry);
    const auto enabled = is_auto_start_enabled(*service);
    ASSERT_TRUE(enabled);
    EXPECT_EQ(*enabled, c.enabled) << c.entry;
  }
}

TEST(IsAutoStartEnabled, OffWithoutEntriesOrWhenTheListCannotBeRead) {
  testing::TempConfigHome config;
  const auto service = platform::make_login_item_service();
  EXPECT_FALSE(*is_auto_start_enabled(*service));  // no autostart folder at all
  std::ofstream(config.autostart()) << "a file where the folder belongs";
  EXPECT_FALSE(service->list());
  EXPECT_FALSE(*is_auto_start_enabled(*service));
}

TEST(SetAutoStart, AddsAndRemovesTheItemOfTheRunningProgram) {
  testing::TempConfigHome config;
  const auto service = platform::make_login_item_service();
  ::testing::internal::CaptureStdout();
  set_auto_start(*service, true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🚀 Auto-Start ENABLED\n");
  EXPECT_TRUE(*is_auto_start_enabled(*service));
  ::testing::internal::CaptureStdout();
  set_auto_start(*service, false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "💤 Auto-Start DISABLED\n");
  EXPECT_FALSE(*is_auto_start_enabled(*service));
}

}  // namespace
}  // namespace qm::gui
