#include "platform/audio_output.h"

#include <fmt/format.h>

namespace qm::platform {

std::string debug_form(const AudioError& error) {
  std::string quoted = "\"";
  for (const char c : error.message) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          quoted += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return fmt::format("{}({})", error.kind, quoted);
}

}  // namespace qm::platform
