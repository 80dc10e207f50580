#include "scanner/exact_regex.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace qm::scanner {
namespace {

std::string pcre2_message(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (length < 0) return fmt::format("PCRE2 error {}", code);
  return {reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length)};
}

// The match state of one thread: match data, a JIT stack big enough that the rule table
// never exhausts it, and the depth limit lifted because linear running time comes from the
// patterns themselves (the match limit is each pattern's own).
class ThreadMatchState {
 public:
  ThreadMatchState()
      : data_(pcre2_match_data_create(1, nullptr)),
        context_(pcre2_match_context_create(nullptr)),
        stack_(pcre2_jit_stack_create(64 * 1024, 16 * 1024 * 1024, nullptr)) {
    if (context_ == nullptr) return;
    pcre2_set_depth_limit(context_.get(), UINT32_MAX);
    if (stack_ != nullptr) pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
  }

  bool ready() const noexcept { return data_ && context_ && stack_; }
  pcre2_match_data* data() const noexcept { return data_.get(); }
  pcre2_match_context* context() const noexcept { return context_.get(); }

 private:
  struct DataFree {
    void operator()(pcre2_match_data* d) const noexcept { pcre2_match_data_free(d); }
  };
  struct ContextFree {
    void operator()(pcre2_match_context* c) const noexcept { pcre2_match_context_free(c); }
  };
  struct StackFree {
    void operator()(pcre2_jit_stack* s) const noexcept { pcre2_jit_stack_free(s); }
  };
  std::unique_ptr<pcre2_match_data, DataFree> data_;
  std::unique_ptr<pcre2_match_context, ContextFree> context_;
  std::unique_ptr<pcre2_jit_stack, StackFree> stack_;
};

// Callouts of the line-run branches: 2k+1 when branch k is entered at a position (fail
// it at once when it is known to fail there), 2k+2 when it has failed there (it then fails
// up to the end of that line).
int on_callout(pcre2_callout_block* block, void* data) {
  auto& memo = *static_cast<LineRunMemo*>(data);
  const std::uint32_t number = block->callout_number;
  if (number == 0 || (number - 1) / 2 >= memo.dead.size()) return 0;
  LineRunMemo::Stretch& dead = memo.dead[(number - 1) / 2];
  const std::size_t at = block->current_position;
  if (number % 2 == 1) return (at >= dead.from && at <= dead.to) ? 1 : 0;
  const auto* subject = reinterpret_cast<const char*>(block->subject);
  const void* line_feed = std::memchr(subject + at, '\n', block->subject_length - at);
  const std::size_t line_end =
      line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - subject)
                           : block->subject_length;
  if (dead.from <= dead.to && dead.to == line_end) {
    dead.from = std::min(dead.from, at);
  } else {
    dead = {at, line_end};
  }
  return 0;
}

ThreadMatchState& thread_match_state() {
  thread_local ThreadMatchState state;
  return state;
}

}  // namespace

Result<ExactRegex, std::string> ExactRegex::compile(const TranslatedPattern& pattern,
                                                    std::uint32_t match_limit) {
  const std::string& pcre2_pattern = pattern.pcre2;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The offset limit lets the preview look only where its spans can start.
  constexpr std::uint32_t kOptions =
      PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT;
  pcre2_code* raw = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre2_pattern.data()),
                                  pcre2_pattern.size(), kOptions, &error, &offset, nullptr);
  if (raw == nullptr) {
    return Unexpected{fmt::format("{} (translated pattern offset {})", pcre2_message(error),
                                  static_cast<std::size_t>(offset))};
  }
  ExactRegex regex(raw, pattern.line_run_sites, match_limit);
  const int jit = pcre2_jit_compile(raw, PCRE2_JIT_COMPLETE);
  if (jit != 0) {
    return Unexpected{fmt::format("JIT compilation unavailable: {}", pcre2_message(jit))};
  }
  return regex;
}

ExactRegex::Search ExactRegex::find(std::string_view text, std::size_t from) const {
  LineRunMemo memo = new_memo();
  return find(text, from, memo);
}

ExactRegex::Search ExactRegex::find(std::string_view text, std::size_t from, LineRunMemo& memo,
                                    std::optional<std::size_t> latest_start) const noexcept {
  ThreadMatchState& state = thread_match_state();
  if (!state.ready() || memo.dead.size() != sites_) return {std::nullopt, true};
  if (latest_start && from > *latest_start) return {};
  pcre2_set_match_limit(state.context(), match_limit_);
  pcre2_set_callout(state.context(), sites_ > 0 ? on_callout : nullptr, &memo);
  pcre2_set_offset_limit(state.context(), latest_start.value_or(PCRE2_UNSET));
  const int rc =
      pcre2_jit_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                      PCRE2_NO_UTF_CHECK, state.data(), state.context());
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) return {std::nullopt, true};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data());
  return {Span{ovector[0], ovector[1]}, false};
}

}  // namespace qm::scanner
