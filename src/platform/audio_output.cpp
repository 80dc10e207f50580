/*
 * Formats an audio error as its kind followed by its quoted message.
 */
#include "platform/audio_output.h"

#include <fmt/format.h>

#include "base/debug_quote.h"

namespace qm::platform {

std::string debug_form(const AudioError& error) {
  return fmt::format("{}({})", error.kind, debug_quoted(error.message));
}

}  // namespace qm::platform
