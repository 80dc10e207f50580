#include "storage/audit_passphrase.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "base/utf8.h"
#include "storage/unique_fd.h"

namespace qm::storage {
namespace {

constexpr std::string_view kKeyAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Random bytes at or above 4 * 62 are drawn again, so that every character is equally likely.
constexpr std::size_t kUnbiasedByteLimit = 4 * kKeyAlphabet.size();
// More than a key file can hold; enough to tell "too long" from "right length".
constexpr std::size_t kKeyFileReadLimit = 4096;

// "{what} {path}: {reason}" for the error that the last system call left in errno.
Unexpected<Error> fail_with_errno(std::string_view what, const std::filesystem::path& path) {
  const std::error_code error(errno, std::generic_category());
  return fail(fmt::format("{} {}: {}", what, path.string(), error.message()));
}

// Removes a temporary file unless it has been renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { remove(); }
  const std::string& path() const noexcept { return path_; }
  void mark_renamed() noexcept { present_ = false; }
  void remove() noexcept {
    if (std::exchange(present_, false)) ::unlink(path_.c_str());
  }

 private:
  std::string path_;
  bool present_ = true;
};

// Wipes a buffer that held key material when it goes away.
template <class Buffer>
struct Wiped {
  Buffer buffer{};
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { OPENSSL_cleanse(buffer.data(), buffer.size()); }
};

Result<AuditPassphrase> random_passphrase() {
  Wiped<std::string> text;
  text.buffer.reserve(kAuditPassphraseLength);
  Wiped<std::array<unsigned char, 64>> pool;
  while (text.buffer.size() < kAuditPassphraseLength) {
    if (RAND_bytes(pool.buffer.data(), static_cast<int>(pool.buffer.size())) != 1) {
      return fail("the random generator gave no bytes for a new audit key");
    }
    for (const unsigned char byte : pool.buffer) {
      if (byte >= kUnbiasedByteLimit || text.buffer.size() == kAuditPassphraseLength) continue;
      text.buffer += kKeyAlphabet[byte % kKeyAlphabet.size()];
    }
  }
  return AuditPassphrase::from_text(text.buffer);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the new name durable: without it a crash could lose the key of a database that
// was already written.
void sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be synced only weakens durability after a crash.
  if (fd.get() >= 0) ::fsync(fd.get());
}

Result<AuditPassphrase> read_key_file(const std::filesystem::path& key_path, const UniqueFd& fd) {
  Wiped<std::array<char, kKeyFileReadLimit + 1>> contents;
  std::size_t size = 0;
  while (size < contents.buffer.size()) {
    const ssize_t got =
        ::read(fd.get(), contents.buffer.data() + size, contents.buffer.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_with_errno("Cannot read audit key file", key_path);
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  auto passphrase = AuditPassphrase::from_text(std::string(contents.buffer.data(), size));
  if (!passphrase) {
    return fail(fmt::format("Audit key file {} {}", key_path.string(), passphrase.error().message));
  }
  return passphrase;
}

// The passphrase of the key file when there is one; nothing when it does not exist.
std::optional<Result<AuditPassphrase>> read_key_file_if_present(
    const std::filesystem::path& key_path) {
  const UniqueFd fd(::open(key_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() >= 0) return read_key_file(key_path, fd);
  if (errno != ENOENT) {
    return Result<AuditPassphrase>(fail_with_errno("Cannot read audit key file", key_path));
  }
  return std::nullopt;
}

Result<AuditPassphrase> open_key_file(const std::filesystem::path& key_path) {
  const UniqueFd fd(::open(key_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return fail_with_errno("Cannot read audit key file", key_path);
  }
  return read_key_file(key_path, fd);
}

enum class Naming { Renamed, Linked, Failed };

// Gives the complete file `temporary` the name `final_name` unless that name exists (then
// Failed with errno EEXIST). Where the file system refuses RENAME_NOREPLACE (network and
// older file systems), a hard link does the same, as link(2) never replaces a name either.
Naming give_final_name(const std::string& temporary, const std::filesystem::path& final_name) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_name.c_str(), RENAME_NOREPLACE) ==
      0) {
    return Naming::Renamed;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Naming::Failed;
  return ::link(temporary.c_str(), final_name.c_str()) == 0 ? Naming::Linked : Naming::Failed;
}

// Writes a new key to a private temporary file (mode 0600) beside the key file, then gives
// it the key file's name in one step that never replaces an existing file: when another
// start got there first, its key is the one to use.
Result<AuditPassphrase> create_key_file(const std::filesystem::path& folder,
                                        const std::filesystem::path& key_path) {
  auto passphrase = random_passphrase();
  if (!passphrase) return passphrase;

  std::string temporary_name = key_path.string() + ".XXXXXX";
  UniqueFd fd(::mkostemp(temporary_name.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    return fail_with_errno("Cannot create audit key file", key_path);
  }
  TemporaryFile temporary(std::move(temporary_name));
  if (!write_all(fd.get(), passphrase->text()) || ::fsync(fd.get()) != 0 || !fd.close()) {
    return fail_with_errno("Cannot write audit key file", key_path);
  }
  switch (give_final_name(temporary.path(), key_path)) {
    case Naming::Renamed:
      temporary.mark_renamed();
      break;
    case Naming::Linked:
      temporary.remove();  // the key file holds the data under its own name
      break;
    case Naming::Failed:
      if (errno == EEXIST) return open_key_file(key_path);
      return fail_with_errno("Cannot create audit key file", key_path);
  }
  sync_folder(folder);
  return passphrase;
}

// Wipes the value of every entry "name=..." in the process environment, in place.
void wipe_environment_values(std::string_view name) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.size() <= name.size() || !text.starts_with(name) || text[name.size()] != '=') continue;
    OPENSSL_cleanse(*entry + name.size() + 1, text.size() - name.size() - 1);
  }
}

}  // namespace

Result<AuditPassphrase> AuditPassphrase::from_text(std::string text) {
  Wiped<std::string> owned;
  owned.buffer = std::move(text);
  if (owned.buffer.find('\0') != std::string::npos) return fail("holds a NUL byte");
  if (!utf8::is_valid(owned.buffer)) return fail("is not UTF-8 text");
  const std::size_t length = utf8::length(owned.buffer);
  if (length != kAuditPassphraseLength) {
    return fail(fmt::format("has {} characters instead of {}", length, kAuditPassphraseLength));
  }
  return AuditPassphrase(std::exchange(owned.buffer, std::string()));
}

AuditPassphrase::AuditPassphrase(AuditPassphrase&& other) noexcept = default;

AuditPassphrase& AuditPassphrase::operator=(AuditPassphrase&& other) noexcept {
  wipe();
  text_ = std::move(other.text_);
  return *this;
}

AuditPassphrase::~AuditPassphrase() { wipe(); }

void AuditPassphrase::wipe() noexcept { OPENSSL_cleanse(text_.data(), text_.size()); }

AuditPassphraseSetting take_audit_passphrase_setting() {
  const char* value = std::getenv(kAuditPassphraseEnv.data());
  if (value == nullptr) return std::nullopt;
  auto passphrase = AuditPassphrase::from_text(std::string(value));
  // The environment's own copies are wiped before their entries go: the memory that the
  // process started with is what /proc/<pid>/environ shows, and an execve may have passed
  // the setting more than once (getenv sees only the first).
  wipe_environment_values(kAuditPassphraseEnv);
  ::unsetenv(kAuditPassphraseEnv.data());  // removes every entry of the name
  if (!passphrase) {
    return Result<AuditPassphrase>(
        fail(fmt::format("{} {}", kAuditPassphraseEnv, passphrase.error().message)));
  }
  return passphrase;
}

Result<AuditPassphrase> load_or_create_audit_key(const std::filesystem::path& database,
                                                 const std::function<void()>& after_first_look) {
  const std::filesystem::path folder = database.parent_path();
  const std::filesystem::path key_path = folder / kAuditKeyFile;
  if (auto key = read_key_file_if_present(key_path)) return std::move(*key);
  if (after_first_look) after_first_look();
  struct stat existing {};
  if (::lstat(database.c_str(), &existing) == 0) {
    // A start racing this one may have made the key, and then this database, since the
    // first look: its key is the one to use.
    if (auto key = read_key_file_if_present(key_path)) return std::move(*key);
    return fail(fmt::format(
        "no key for the existing database {}: restore {} or set {} to the passphrase it was "
        "made with",
        database.string(), key_path.string(), kAuditPassphraseEnv));
  }
  if (errno != ENOENT) return fail_with_errno("Cannot look up audit database", database);
  return create_key_file(folder, key_path);
}

}  // namespace qm::storage
