// Scanner throughput and latency: the one-pass set test, scan (rules and banned terms),
// and scan + rewriting + preview, on texts without findings, texts dense with findings and
// hostile shapes; beside them the straightforward alternative of running every rule's
// exact pattern over the text for all its matches.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/default_rules.h"
#include "scanner/engine.h"
#include "scanner/match_spans.h"
#include "scanner/rewrite.h"
#include "scanner/scan.h"

namespace {

using namespace qm::scanner;

const char* const kProse =
    "The river bends twice before it reaches the old harbour, where fishing boats wait for the "
    "morning tide. Children walk along the quay with their grandparents, counting gulls and "
    "naming the colours of the hulls. A baker opens early; the smell of warm bread drifts over "
    "the water, and at six the first ferry sounds its horn. Later the square fills with people "
    "who talk about the weather, the harvest and a long summer to come. Nobody hurries here, "
    "and the clock on the tower is always a little slow.\n";

const char* const kCode =
    "static int sum_values(const int* values, int count) {\n"
    "  int total = 0;\n"
    "  for (int i = 0; i < count; ++i) {\n"
    "    total += values[i] * weight(i);\n"
    "  }\n"
    "  return total / (count > 0 ? count : 1);\n"
    "}\n"
    "// Returns the larger of two sizes without overflow.\n"
    "size_t larger(size_t a, size_t b) { return a > b ? a : b; }\n";

const char* const kLogs =
    "2026-12-17 02:07:27 INFO worker: job 4412 started on queue \"render\"\n"
    "2026-12-17 02:07:28 INFO worker: job 4412 finished in 35 ms, 3 frames written\n"
    "2026-12-17 02:07:31 WARN http: slow response from upstream (812 ms), retrying once\n"
    "2026-12-17 02:07:32 INFO cache: hit ratio 0.93 over the last 1000 requests\n";

// Mixed languages, secrets and contact data: a finding every few dozen bytes.
const char* const kDense =
    "mail a.b@c.io 123-45-6789 call (212) 555-0198. Grüße aus München, Konto "
    "DE89 3704 0044 0532 0130 00. 联系电话 212-555-0143，邮箱 li.wei@example.cn。 "
    "AWS AKIAIOSFODNN7EXAMPLE aws_secret_access_key=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY "
    "token ghp_aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456789 and "
    "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl "
    "مرحبا بكم 4111 1111 1111 1111 born: 1990-01-02 host 10.1.2.3 db "
    "postgres://app:s3cret@db.internal/prod see http://wiki.corp/page ssn 078-05-1120 "
    "card 5500000000000004 mac 00:1a:2b:3c:4d:5e this is strictly confidential.\n";

std::string sized(const char* block, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += block;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  out.resize(bytes);
  return out;
}

const Engine& engine() {
  static const std::unique_ptr<Engine> built = [] {
    auto e = build_engine(default_rules());
    if (!e) std::abort();
    return std::move(*e);
  }();
  return *built;
}

void set_test(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(engine().matching_rules(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void scan_only(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(scan(engine(), text, TermLine::Quiet));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void pipeline(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const std::vector<ScanMatch> findings = scan(engine(), text, TermLine::Quiet);
    std::string working = text;
    for (const ScanMatch& f : findings) {
      if (f.action == Action::Redact || f.action == Action::PasteWithMatch) {
        working = apply_action(engine(), working, f);
      }
    }
    benchmark::DoNotOptimize(working);
    benchmark::DoNotOptimize(make_preview(engine(), text, findings));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The straightforward alternative: every rule's exact pattern, all matches, one by one.
void every_pattern(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::size_t spans = 0;
    for (std::size_t rule = 0; rule < engine().rule_count(); ++rule) {
      spans += all_matches(engine().rule_regex(rule), text).size();
    }
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Start-up: the built-in table (its set database loads from the build) and a table whose
// patterns differ from it (the set database is compiled at start).
void build_builtin(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_engine(default_rules()));
}
BENCHMARK(build_builtin)->Unit(benchmark::kMillisecond);

void build_changed_table(benchmark::State& state) {
  std::vector<Rule> rules = default_rules();
  rules[25].pattern = "PuTTY-User-Key-File-3";
  for (auto _ : state) benchmark::DoNotOptimize(build_engine(rules));
}
BENCHMARK(build_changed_table)->Unit(benchmark::kMillisecond)->Iterations(3);

void register_text(const std::string& name, const std::string& text, bool hostile) {
  static std::vector<std::unique_ptr<std::string>> keep;
  keep.push_back(std::make_unique<std::string>(text));
  const std::string& t = *keep.back();
  const auto unit = t.size() >= (64u << 10) ? benchmark::kMillisecond : benchmark::kMicrosecond;
  benchmark::RegisterBenchmark(("set_test/" + name).c_str(), set_test, t)->Unit(unit);
  benchmark::RegisterBenchmark(("scan/" + name).c_str(), scan_only, t)->Unit(unit);
  benchmark::RegisterBenchmark(("scan+rewrite+preview/" + name).c_str(), pipeline, t)->Unit(unit);
  // The alternative is slow on the hostile shapes; it runs once there.
  auto* alt =
      benchmark::RegisterBenchmark(("every_pattern_pcre2/" + name).c_str(), every_pattern, t);
  alt->Unit(unit);
  if (hostile) alt->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, std::size_t> sizes[] = {
      {"64B", 64}, {"1KiB", 1 << 10}, {"64KiB", 64 << 10}, {"1MiB", 1 << 20}};
  const std::pair<const char*, const char*> kinds[] = {
      {"prose", kProse}, {"code", kCode}, {"logs", kLogs}, {"dense", kDense}};
  for (const auto& [kind, block] : kinds) {
    for (const auto& [size_name, bytes] : sizes) {
      const std::string text = sized(block, bytes);
      const bool clean = std::string_view(kind) != "dense";
      if (clean != scan(engine(), text, TermLine::Quiet).empty()) {
        std::fprintf(stderr, "scan_bench: %s/%s is not %s\n", kind, size_name,
                     clean ? "free of findings" : "dense with findings");
        return 1;
      }
      register_text(std::string(kind) + "/" + size_name, text, false);
    }
  }
  constexpr std::size_t kMiB = 1 << 20;
  const std::pair<const char*, std::string> hostile[] = {
      {"http_no_suffix", repeated("http://", kMiB)},
      {"http_misses_and_loopbacks", repeated("http://a http://localhost ", kMiB)},
      {"short_words", repeated("abc ", kMiB)},
      {"digit_run", repeated("7", kMiB)},
      {"base58_run", repeated("x", kMiB)},
      {"pem_capitals", "-----BEGIN " + repeated("AB CD ", kMiB)},
      {"dotted_words", repeated("a.", kMiB)},
      {"conn_strings_no_at", repeated("redis://x:", kMiB)},
      {"token_openings", repeated("-eyJ", kMiB)},
  };
  for (const auto& [name, text] : hostile)
    register_text(std::string("hostile/") + name, text, true);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
