#pragma once

#include <string>
#include <string_view>

namespace qm::monitor {

// The SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits, two per byte in
// byte order. The empty text gives the digest of no bytes at all.
std::string text_digest(std::string_view text);

}  // namespace qm::monitor
