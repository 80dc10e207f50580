/*
 * Wraps Hyperscan block-mode databases: compiles them from expressions or literals, or loads
 * serialized bytes, and gives each one a process-wide unique id. Every database is checked on
 * creation by allocating the calling thread's scratch space through adopt, so an unusable database
 * fails where it is built. Scans look up their scratch by that id in a small per-thread cache. The
 * cache keeps the most recently used scratch spaces and frees the one it pushes out.
 */
#include "scanner/hyperscan_database.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace qm::scanner {
namespace {

struct CompileErrorFree {
  void operator()(hs_compile_error_t* e) const noexcept { hs_free_compile_error(e); }
};
using CompileError = std::unique_ptr<hs_compile_error_t, CompileErrorFree>;

// A negative expression index marks an error that is not tied to one expression, so only the
// message is shown. Otherwise the text such as "(pattern 3)" names the failing expression's
// position.
std::string describe(const hs_compile_error_t* error) {
  if (error->expression < 0) return error->message;
  return fmt::format("{} (pattern {})", error->message, error->expression);
}

// The scratch spaces of one thread, one per database it scans with (sharing one scratch
// between databases makes Hyperscan rebuild it on every switch). The few most recently
// used are kept; this class owns and frees them.
class ThreadScratches {
 public:
  ThreadScratches() = default;
  ThreadScratches(const ThreadScratches&) = delete;
  ThreadScratches& operator=(const ThreadScratches&) = delete;
  ~ThreadScratches() {
    for (const Entry& e : entries_) hs_free_scratch(e.scratch);
  }

  // Move-to-front lookup: a hit at slot i is rotated to slot 0, so [A,B,C,D] looking up C gives
  // [C,A,B,D]. On a miss the new scratch is allocated first, so a failed allocation leaves the
  // cache untouched and returns null. Then the last slot's scratch is freed, the slots shift right
  // and the new entry takes slot 0, so E gives [E,A,B,C].
  hs_scratch_t* for_database(std::uint64_t id, const hs_database_t* db) noexcept {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      // Slots without a scratch are never hits, so the zero-initialized slots cannot match.
      if (entries_[i].id != id || entries_[i].scratch == nullptr) continue;
      std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                  entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return entries_[0].scratch;
    }
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(db, &scratch) != HS_SUCCESS) return nullptr;
    hs_free_scratch(entries_.back().scratch);
    std::rotate(entries_.begin(), entries_.end() - 1, entries_.end());
    entries_[0] = Entry{id, scratch};
    return scratch;
  }

 private:
  struct Entry {
    std::uint64_t id = 0;
    hs_scratch_t* scratch = nullptr;
  };
  std::array<Entry, 4> entries_{};
};

std::uint64_t next_database_id() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  // Relaxed order is enough because only uniqueness matters. The +1 makes the first id 1, never
  // the 0 of an empty slot.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

HyperscanDatabase::HyperscanDatabase(hs_database_t* db) : db_(db), id_(next_database_id()) {}

Result<HyperscanDatabase, std::string> HyperscanDatabase::adopt(hs_database_t* db) {
  HyperscanDatabase database(db);
  if (database.thread_scratch() == nullptr) {
    return Unexpected{std::string("Hyperscan scratch space could not be allocated")};
  }
  return database;
}

Result<HyperscanDatabase, std::string> HyperscanDatabase::compile(
    const std::vector<Expression>& exprs) {
  std::vector<const char*> patterns;
  std::vector<unsigned int> flags;
  std::vector<unsigned int> ids;
  for (std::size_t i = 0; i < exprs.size(); ++i) {
    patterns.push_back(exprs[i].pattern.c_str());
    flags.push_back(exprs[i].flags);
    ids.push_back(static_cast<unsigned int>(i));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* raw_error = nullptr;
  const hs_error_t rc = hs_compile_multi(patterns.data(), flags.data(), ids.data(),
                                         static_cast<unsigned int>(exprs.size()), HS_MODE_BLOCK,
                                         nullptr, &db, &raw_error);
  // Takes ownership of the compile error, so it is released whenever Hyperscan reported one.
  const CompileError error(raw_error);
  if (rc != HS_SUCCESS) return Unexpected{describe(error.get())};
  return adopt(db);
}

Result<HyperscanDatabase, std::string> HyperscanDatabase::compile_literals(
    const std::vector<std::string_view>& literals, unsigned int flags) {
  std::vector<const char*> patterns;
  std::vector<std::size_t> lengths;
  std::vector<unsigned int> flag_list(literals.size(), flags);
  std::vector<unsigned int> ids;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    patterns.push_back(literals[i].data());
    // Lengths are passed explicitly, so the literals need not be NUL-terminated.
    lengths.push_back(literals[i].size());
    ids.push_back(static_cast<unsigned int>(i));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* raw_error = nullptr;
  const hs_error_t rc = hs_compile_lit_multi(
      patterns.data(), flag_list.data(), ids.data(), lengths.data(),
      static_cast<unsigned int>(literals.size()), HS_MODE_BLOCK, nullptr, &db, &raw_error);
  const CompileError error(raw_error);
  if (rc != HS_SUCCESS) return Unexpected{describe(error.get())};
  return adopt(db);
}

Result<HyperscanDatabase, std::string> HyperscanDatabase::deserialize(std::string_view bytes) {
  hs_database_t* db = nullptr;
  const hs_error_t rc = hs_deserialize_database(bytes.data(), bytes.size(), &db);
  if (rc != HS_SUCCESS) return Unexpected{fmt::format("Hyperscan deserialization error {}", rc)};
  return adopt(db);
}

Result<std::string, std::string> HyperscanDatabase::serialize() const {
  char* bytes = nullptr;
  std::size_t length = 0;
  if (hs_serialize_database(db_.get(), &bytes, &length) != HS_SUCCESS) {
    return Unexpected{std::string("Hyperscan serialization failed")};
  }
  std::string out(bytes, length);
  std::free(bytes);  // allocated by Hyperscan's default allocator (malloc)
  return out;
}

// Keyed by id_ rather than by the database pointer, since a freed database's address can be reused
// by a new database that needs its own scratch.
hs_scratch_t* HyperscanDatabase::thread_scratch() const noexcept {
  thread_local ThreadScratches scratches;
  return scratches.for_database(id_, db_.get());
}

}  // namespace qm::scanner
