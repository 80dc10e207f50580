#pragma once

// The passphrase of the audit database, a setting of the installation: the environment
// setting QUILLMARK_AUDIT_PASSPHRASE when present, else the key file "audit.key" beside
// the database, made once from a CSPRNG. The text is never printed, logged or stored
// anywhere else, and is wiped from memory when the value goes away.

#include <filesystem>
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

// The passphrase from QUILLMARK_AUDIT_PASSPHRASE when it is set, else from `folder`/audit.key
// (the working directory when `folder` is empty), which is created with 29 random letters
// and digits, mode 0600, when it does not exist yet. An existing key file is never
// replaced: one that cannot be read or holds the wrong length is an error.
Result<AuditPassphrase> load_or_create_audit_passphrase(const std::filesystem::path& folder);

}  // namespace qm::storage
