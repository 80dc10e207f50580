/*
 * Tests Linux desktop-entry writing and the XDG autostart login-item service. application_entry's
 * Exec quoting is checked by parsing it back with exec_arguments, a local reading of the Desktop
 * Entry rules; add, list and remove are then run against a TempConfigHome folder. The last test
 * hands a written entry to gio launch and checks the named program really ran, with no arguments.
 * Tests that change HOME restore it themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "platform/login_items.h"
#include "temp_config_home.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using gui::testing::TempConfigHome;

std::string read_file(const fs::path& path) {
  // Binary mode so the bytes come back unchanged.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string exec_line(const std::string& entry) {
  // Finds the Exec key at the start of a line; 6 is the length of "\nExec=", so start points at
  // the value.
  const auto start = entry.find("\nExec=") + 6;
  return entry.substr(start, entry.find('\n', start) - start);
}

// How a launcher reads an Exec value, step by step as the Desktop Entry format lays it
// down: the string escapes, then quoting and splitting into arguments, then "%%".
std::vector<std::string> exec_arguments(const std::string& raw) {
  const std::string value = desktop_entry::unescape_string(raw);
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool in_argument = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Inside quotes a backslash takes the next character literally, so \" gives ".
    if (quoted && c == '\\' && i + 1 < value.size()) {
      current += value[++i];
    } else if (c == '"') {
      // A quote toggles quoting and marks an argument as started, so "" yields one empty argument.
      quoted = !quoted;
      in_argument = true;
    } else if (c == ' ' && !quoted) {
      // An unquoted space ends the current argument; a run of spaces adds no empty arguments.
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  for (std::string& argument : arguments) {
    std::string plain;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      plain += argument[i];
      // "%%" becomes one "%", while any other % is kept, so "100%%" reads as "100%".
      if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
    }
    argument = plain;
  }
  return arguments;
}

// Paths with spaces, quotes, an apostrophe, percent signs and field codes, backslashes, shell
// characters, a tab and newline, a leading space and non-ASCII text.
const std::vector<std::string> kAwkwardPaths = {
    "/opt/quillmark",
    "/opt/my apps/quill mark",
    "/opt/\"quoted\"/it's",
    "/opt/100% sure/%f %u %%",
    R"(/opt/back\slash\\twice\)",
    "/opt/$HOME/`id`/$(id)",
    "/opt/tab\there/new\nline",
    " /leading space",
    "/opt/ünïcode 🛡️",
};

TEST(DesktopEntry, ExecQuotingKeepsEveryPathOneArgument) {
  for (const std::string& path : kAwkwardPaths) {
    const std::string entry = desktop_entry::application_entry("quillmark", path, false);
    // Whatever the path holds, the parsed Exec gives back exactly one argument equal to it.
    EXPECT_EQ(exec_arguments(exec_line(entry)), std::vector<std::string>{path}) << path;
  }
}

TEST(DesktopEntry, ExecQuotingFollowsTheFormatsEscapes) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // Two layers: Exec quoting puts a backslash before " ` $ and \, then the string escape doubles
  // each backslash; so " becomes \\", a backslash becomes four, and % becomes %%.
  const std::vector<Case> cases = {
      {"/usr/bin/quillmark", R"("/usr/bin/quillmark")"},
      {"/a b", R"("/a b")"},
      {"/a\"b", R"("/a\\"b")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/50%", R"("/50%%")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec_line(desktop_entry::application_entry("n", c.path, false)), c.exec) << c.path;
  }
}

TEST(DesktopEntry, EntryIsAnUnhiddenApplication) {
  // The name's leading space is written as \s and its backslash doubled; Hidden=false is written
  // out explicitly.
  EXPECT_EQ(desktop_entry::application_entry(" quill\\mark", "/usr/bin/quillmark", false),
            "[Desktop Entry]\nType=Application\nName=\\squill\\\\mark\n"
            "Exec=\"/usr/bin/quillmark\"\nHidden=false\n");
  // read_entry undoes the string escapes, so the name reads back exactly as given.
  const auto summary = desktop_entry::read_entry(
      desktop_entry::application_entry(" quill\\mark", "/usr/bin/quillmark", false));
  EXPECT_TRUE(summary.has_name);
  EXPECT_EQ(summary.name, " quill\\mark");
  EXPECT_FALSE(summary.hidden);
}

TEST(XdgAutostart, AddWritesOneReadableEntryThatListAndRemoveSee) {
  TempConfigHome config;
  const auto service = make_login_item_service();
  ASSERT_TRUE(service->add("quillmark", "/opt/one", false));
  // A second add under the same name overwrites quillmark.desktop.
  ASSERT_TRUE(service->add("quillmark", "/opt/two", false));  // replaces the entry
  // A hidden entry still gets its own file, but list leaves it out.
  ASSERT_TRUE(service->add("hidden one", "/opt/three", true));

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(config.autostart())) {
    files.push_back(entry.path().filename());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"hidden one.desktop", "quillmark.desktop"}));
  const fs::path entry = config.autostart() / "quillmark.desktop";
  EXPECT_EQ(read_file(entry), desktop_entry::application_entry("quillmark", "/opt/two", false));
  struct stat info {};
  ASSERT_EQ(::stat(entry.c_str(), &info), 0);
  // Permissions 0644: the owner reads and writes, everyone else only reads.
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  EXPECT_EQ(*service->list(), std::vector<std::string>{"quillmark"});
  EXPECT_TRUE(service->remove("quillmark"));
  // A second remove finds nothing under the name and returns false.
  EXPECT_FALSE(service->remove("quillmark"));
  EXPECT_TRUE(service->list()->empty());
}

// However an entry was written, remove takes exactly what list shows under the name.
TEST(XdgAutostart, RemoveDeletesEveryEntryListedUnderTheName) {
  TempConfigHome config;
  fs::create_directories(config.autostart());
  const auto write = [&](const std::string& file, const std::string& keys) {
    // Entries are written by hand, not through the service.
    std::ofstream(config.autostart() / file) << "[Desktop Entry]\nType=Application\n" << keys;
  };
  write("quillmark.desktop", "Name=quillmark\n");
  write("by hand.desktop", "Name=quillmark\nExec=/opt/quillmark\n");
  // Spaces around "=" and at the end of the value still read as the name quillmark.
  write("renamed.desktop", "Name = quillmark \n");
  // A hidden entry is neither listed nor removed.
  write("switched off.desktop", "Name=quillmark\nHidden=true\n");
  write("other.desktop", "Name=other\n");
  // Only .desktop regular files count; a .txt file and a folder named folder.desktop are ignored.
  write("notes.txt", "Name=quillmark\n");
  fs::create_directories(config.autostart() / "folder.desktop");

  const auto service = make_login_item_service();
  auto listed = *service->list();
  std::sort(listed.begin(), listed.end());
  // The three visible quillmark entries differ by file name; list reports the Name key, not the
  // file name.
  EXPECT_EQ(listed, (std::vector<std::string>{"other", "quillmark", "quillmark", "quillmark"}));
  EXPECT_TRUE(service->remove("quillmark"));
  EXPECT_EQ(*service->list(), std::vector<std::string>{"other"});
  EXPECT_FALSE(service->remove("quillmark"));

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(config.autostart())) {
    left.push_back(entry.path().filename());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.desktop", "notes.txt", "other.desktop",
                                            "switched off.desktop"}));
}

TEST(XdgAutostart, FallsBackToHomeConfigWhenTheVariableIsUnusable) {
  // An empty value and a relative path are both passed over in favour of $HOME/.config.
  for (const char* config_home : {"", "relative/dir"}) {
    // Its constructor also sets XDG_CONFIG_HOME, overwritten just below; its destructor restores
    // the variable.
    TempConfigHome home_dir;  // used as HOME here
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home_dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config_home, 1);
    EXPECT_TRUE(make_login_item_service()->add("quillmark", "/opt/q", false));
    EXPECT_TRUE(fs::exists(home_dir.path() / ".config/autostart/quillmark.desktop"));
    ::setenv("HOME", saved_home.c_str(), 1);
  }
}

// A real launcher runs exactly the program the entry names, whatever its path holds.
// (GLib checks that the program exists before expanding "%%", so "%" stays out here.)
TEST(XdgAutostart, LauncherRunsTheEntrysProgram) {
  const std::vector<std::string> folders = {"plain",         "two words",        "say \"hi\"",
                                            R"(back\slash)", "$HOME `id` $(id)", "it's"};
  for (const std::string& folder : folders) {
    TempConfigHome config;
    // Folder names hold quotes, a backslash and shell characters, and the program's own name has a
    // space.
    const fs::path dir = config.path() / "bin" / folder;
    fs::create_directories(dir);
    const fs::path marker = config.path() / "ran";
    const fs::path program = dir / "quill mark";
    // The script writes $0 and its argument count to a temp file and then renames it, so the
    // marker appears only when complete.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > '" << marker.native()
                           << ".tmp' && mv '" << marker.native() << ".tmp' '" << marker.native()
                           << "'\n";
    // owner_all makes the script executable for its owner.
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(make_login_item_service()->add("quill mark", program.native(), false));

    // timeout bounds gio launch to 30 s, then kills it 2 s after that.
    const std::string launch = "timeout -k 2 30 gio launch '" +
                               (config.autostart() / "quill mark.desktop").native() +
                               "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(launch.c_str()), 0) << folder;
    // Polls up to 1000 times at 10 ms, about 10 s, because the launched program runs on its own.
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // "|0" means the program ran under its own path as $0 and received no arguments.
    EXPECT_EQ(read_file(marker), program.native() + "|0") << folder;
  }
}

}  // namespace
}  // namespace qm::platform
