#pragma once

// The passphrase of the audit database, a setting of the installation: the environment
// setting QUILLMARK_AUDIT_PASSPHRASE when present at start, else the key file "audit.key"
// beside the database, made once from a CSPRNG. The text is never printed, logged, stored
// anywhere else or passed on to a child process, and is wiped from memory when the value
// goes away.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::storage {

inline constexpr std::size_t kAuditPassphraseLength = 29;  // characters
inline constexpr std::string_view kAuditPassphraseEnv = "QUILLMARK_AUDIT_PASSPHRASE";
inline constexpr std::string_view kAuditKeyFile = "audit.key";

class AuditPassphrase {
 public:
  // Accepts well-formed UTF-8 of exactly 29 characters with no NUL byte.
  static Result<AuditPassphrase> from_text(std::string text);

  AuditPassphrase(AuditPassphrase&& other) noexcept;
  AuditPassphrase& operator=(AuditPassphrase&& other) noexcept;
  AuditPassphrase(const AuditPassphrase&) = delete;
  AuditPassphrase& operator=(const AuditPassphrase&) = delete;
  ~AuditPassphrase();

  std::string_view text() const noexcept { return text_; }

 private:
  explicit AuditPassphrase(std::string text) noexcept : text_(std::move(text)) {}
  void wipe() noexcept;

  std::string text_;
};

// The environment setting as found at start: absent when it was not set, else the
// passphrase or why the value cannot serve as one.
using AuditPassphraseSetting = std::optional<Result<AuditPassphrase>>;

// Reads QUILLMARK_AUDIT_PASSPHRASE (its first entry, when an execve passed several) and
// removes every entry of it from the process environment, each value wiped first, so that
// no child process inherits it. Call it once, first thing at start: the environment must
// not change while other threads run.
AuditPassphraseSetting take_audit_passphrase_setting();

// The passphrase in the key file "audit.key" beside the database file `database` (in the
// working directory when `database` has no folder). When neither the key file nor the
// database exists, the key file is created with 29 random letters and digits, mode 0600.
// Beside an existing database no key is made, as a new one could never open it: that is
// an error naming the key file and the setting, unless the key file has appeared meanwhile
// (another start makes the key first, then the database). An existing key file is never
// replaced: one that cannot be read or holds the wrong length is an error.
// `after_first_look` runs between the first look for the key file and the look for the
// database: where a start racing this one may make both (tests play that start there).
Result<AuditPassphrase> load_or_create_audit_key(
    const std::filesystem::path& database, const std::function<void()>& after_first_look = {});

}  // namespace qm::storage
