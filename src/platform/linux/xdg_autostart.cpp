// Login items as XDG autostart entries in $XDG_CONFIG_HOME/autostart (~/.config/autostart
// when unset). A login item is an entry of that folder that a session starts: a "*.desktop"
// file with a Name and not Hidden, named by its Name whatever the file is called. Adding
// writes "{name}.desktop"; removing deletes every entry of that name, so an item that the
// list shows can always be removed. Plain file work, no child process.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/desktop_entry.h"
#include "platform/login_items.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const noexcept { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a failed write).
  bool reset() noexcept {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

Result<fs::path> autostart_dir() {
  // XDG base directories must be absolute; a relative one is ignored.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') return fs::path(config_home) / "autostart";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return fs::path(home) / ".config" / "autostart";
  return fail("no XDG_CONFIG_HOME or HOME to find the autostart folder");
}

Status<> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

// Writes `text` to `target` through a temporary file in the same folder and a rename, so a
// reader sees either no entry or the whole entry.
Status<> replace_file(const fs::path& target, std::string_view text) {
  std::string temp =
      (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail("cannot create " + temp + ": " + errno_text(errno));
  auto written = write_all(fd.get(), text);
  // mkostemp makes the file private; an autostart entry is an ordinary readable file.
  if (written && ::fchmod(fd.get(), 0644) != 0) written = fail(errno_text(errno));
  if (written && ::fsync(fd.get()) != 0) written = fail(errno_text(errno));
  if (written && !fd.reset()) written = fail(errno_text(errno));
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return fail("cannot write " + target.native() + ": " + written.error().message);
  }
  return Ok{};
}

fs::path entry_path(const fs::path& dir, std::string_view name) {
  return dir / (std::string(name) + ".desktop");
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// One login item: its entry's file and its name.
struct Entry {
  fs::path path;
  std::string name;
};

// The login items of the folder, in no particular order; none when the folder is missing.
Result<std::vector<Entry>> login_entries(const fs::path& dir) {
  std::vector<Entry> entries;
  std::error_code error;
  if (!fs::exists(dir, error)) return entries;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    std::error_code type_error;
    if (path.extension() != ".desktop" || !it->is_regular_file(type_error)) continue;
    auto entry = desktop_entry::read_entry(read_file(path));
    if (entry.has_name && !entry.hidden) entries.push_back({path, std::move(entry.name)});
  }
  if (error) return fail("cannot list " + dir.native() + ": " + error.message());
  return entries;
}

class XdgAutostart final : public LoginItemService {
 public:
  Status<> add(std::string_view name, std::string_view executable_path, bool hidden) override {
    auto dir = autostart_dir();
    if (!dir) return fail(dir.error().message);
    std::error_code error;
    fs::create_directories(*dir, error);
    if (error) return fail("cannot create " + dir->native() + ": " + error.message());
    return replace_file(entry_path(*dir, name),
                        desktop_entry::application_entry(name, executable_path, hidden));
  }

  Status<> remove(std::string_view name) override {
    auto dir = autostart_dir();
    if (!dir) return fail(dir.error().message);
    auto entries = login_entries(*dir);
    if (!entries) return fail(entries.error().message);
    bool found = false;
    for (const Entry& entry : *entries) {
      if (entry.name != name) continue;
      found = true;
      std::error_code error;
      if (!fs::remove(entry.path, error) && error) {
        return fail("cannot remove " + entry.path.native() + ": " + error.message());
      }
    }
    if (!found) return fail("no entry named " + std::string(name) + " in " + dir->native());
    return Ok{};
  }

  Result<std::vector<std::string>> list() override {
    auto dir = autostart_dir();
    if (!dir) return fail(dir.error().message);
    auto entries = login_entries(*dir);
    if (!entries) return fail(entries.error().message);
    std::vector<std::string> names;
    for (Entry& entry : *entries) names.push_back(std::move(entry.name));
    return names;
  }
};

}  // namespace

std::shared_ptr<LoginItemService> make_login_item_service() {
  return std::make_shared<XdgAutostart>();
}

}  // namespace qm::platform
