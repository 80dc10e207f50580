// The audit store's costs: opening (dominated by the key derivation, PBKDF2-HMAC-SHA512
// with 256,000 iterations), one insert (its own transaction, so its own syncs to disk) and
// the start-up read of the 100 newest rows. Files live in a fresh folder under TMPDIR.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "storage/audit_store.h"
#include "temp_folder.h"

namespace qm::storage {
namespace {

using qm::testing::TempFolder;

std::filesystem::path db_file(const TempFolder& folder) { return folder.path() / kAuditDbFile; }

AuditPassphrase bench_passphrase() {
  auto passphrase = AuditPassphrase::from_text("bench-passphrase-of-29-chars!");
  if (!passphrase) std::abort();
  return std::move(passphrase).value();
}

AuditStore open_or_abort(const std::filesystem::path& file) {
  auto store = open_audit_store_at(file, bench_passphrase());
  if (!store) std::abort();
  return std::move(store).value();
}

const LogEvent kEvent{"14:03:27", "Credit_Card_Global", "BLOCKED", "card [Credit_Card_Gl..."};

void BM_OpenAuditStore(benchmark::State& state) {
  const TempFolder folder;
  { const AuditStore created = open_or_abort(db_file(folder)); }
  const AuditPassphrase passphrase = bench_passphrase();
  for (auto _ : state) {
    auto store = open_audit_store_at(db_file(folder), passphrase);
    if (!store) state.SkipWithError(store.error().message.c_str());
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(BM_OpenAuditStore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_InsertEvent(benchmark::State& state) {
  const TempFolder folder;
  const AuditStore store = open_or_abort(db_file(folder));
  for (auto _ : state) insert_event(store, kEvent);
}
BENCHMARK(BM_InsertEvent)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_LoadRecentEvents(benchmark::State& state) {
  const TempFolder folder;
  const AuditStore store = open_or_abort(db_file(folder));
  for (int n = 0; n < 150; ++n) insert_event(store, kEvent);
  for (auto _ : state) {
    auto events = load_recent_events(store);
    if (!events || events->size() != kRecentEventLimit) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_LoadRecentEvents)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace qm::storage

BENCHMARK_MAIN();
