#include "gui/auto_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "failing_audit_store.h"
#include "platform/linux/desktop_entry.h"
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
  EXPECT_FALSE(item->executable_removed);
}

// Writes an entry by hand, as another program or the user would.
void write_entry(const testing::TempConfigHome& config, const std::string& file,
                 const std::string& text) {
  std::filesystem::create_directories(config.autostart());
  std::ofstream(config.autostart() / file) << text;
}

// Every entry that reads as the program's is one that switching off removes; the others
// stay.
TEST(IsAutoStartEnabled, MatchesListedNamesTrimmedAndCaseSensitiveAndOffRemovesThem) {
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

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(set_auto_start(*service, false, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "💤 Auto-Start DISABLED\n");
    EXPECT_FALSE(*is_auto_start_enabled(*service)) << c.entry;
    EXPECT_EQ(std::filesystem::exists(config.autostart() / "any name.desktop"), !c.enabled)
        << c.entry;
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
  EXPECT_TRUE(set_auto_start(*service, true, nullptr));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🚀 Auto-Start ENABLED\n");
  EXPECT_TRUE(*is_auto_start_enabled(*service));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(set_auto_start(*service, false, nullptr));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "💤 Auto-Start DISABLED\n");
  EXPECT_FALSE(*is_auto_start_enabled(*service));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs a copy of the probe program, named `file_name`, in `config` with `arguments` (words
// for the shell) and gives its wait status; its outputs are left in config/out and
// config/err.
int run_probe_copy(const testing::TempConfigHome& config, const std::string& file_name,
                   const std::string& arguments) {
  // Laid out as in the build tree, where the program finds its libraries in ../lib.
  const std::filesystem::path probe = QM_AUTOSTART_PROBE;
  std::filesystem::create_directory_symlink(probe.parent_path().parent_path() / "lib",
                                            config.path() / "lib");
  const std::filesystem::path program = config.path() / "bin" / file_name;
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(probe, program);
  const std::string command = "timeout -k 2 60 '" + program.native() + "' " + arguments + " >'" +
                              (config.path() / "out").native() + "' 2>'" +
                              (config.path() / "err").native() + "'";
  return std::system(command.c_str());
}

// A copy of the probe program, named `file_name`, switches launch at login on after MODE
// has been done to its own file while it runs.
TEST(SetAutoStart, UsesTheFileThatReplacedTheRunningOneOrStaysOff) {
  struct Case {
    std::string file_name;
    std::string mode;
    int status;
    bool on;  // the switch's state, and an entry that starts the plain path
  };
  const std::vector<Case> cases = {
      {"quill probe", "keep", 0, true},        {"quill probe", "replace", 0, true},
      {"quill probe", "remove", 0, false},     {"probe (deleted)", "keep", 0, true},
      {"probe (deleted)", "replace", 0, true}, {"probe \xff", "keep", EXIT_FAILURE, false},
  };
  for (const Case& c : cases) {
    const std::string what = c.file_name + " " + c.mode;
    testing::TempConfigHome config;
    const int status = run_probe_copy(config, c.file_name, c.mode);
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << what;

    const std::filesystem::path program = config.path() / "bin" / c.file_name;
    const std::filesystem::path out = config.path() / "out";
    const std::filesystem::path err = config.path() / "err";
    const std::filesystem::path entry = config.autostart() / (c.file_name + ".desktop");
    if (c.status != 0) {
      EXPECT_EQ(read_file(out), "") << what;
      EXPECT_EQ(read_file(err), "the executable's path is not valid UTF-8\n") << what;
      EXPECT_FALSE(std::filesystem::exists(config.autostart())) << what;
    } else if (c.on) {
      EXPECT_EQ(read_file(out), "🚀 Auto-Start ENABLED\nswitch on\n") << what;
      EXPECT_EQ(read_file(err), "") << what;
      EXPECT_EQ(read_file(entry),
                platform::desktop_entry::application_entry(c.file_name, program.native(), false))
          << what;
    } else {
      EXPECT_EQ(read_file(out), "switch off\n") << what;
      EXPECT_EQ(read_file(err), "Launch at login stays off: " + program.native() +
                                    " was removed while the program ran\n")
          << what;
      EXPECT_FALSE(std::filesystem::exists(config.autostart())) << what;
    }
  }
}

// The program's own path cannot be found (it is not UTF-8): the process ends with a failure
// status, after the cause and then the audit rows lost and not yet said.
TEST(SetAutoStart, EndingForWantOfItsOwnPathSaysTheAuditRowsNotYetSaid) {
  testing::TempConfigHome config;
  const int status =
      run_probe_copy(config, "probe \xff", "keep '" + (config.path() / "audit.db").native() + "'");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);
  EXPECT_EQ(read_file(config.path() / "out"), "");
  EXPECT_EQ(read_file(config.path() / "err"),
            std::string(qm::testing::kRowLostLine) +
                "1 row lost since the last report\n"
                "the executable's path is not valid UTF-8\n"
                "⚠️ Audit log at exit: 1 row lost since the last report\n");
}

}  // namespace
}  // namespace qm::gui
