#pragma once

// A compiled Hyperscan database (block mode) with the scratch space of the calling thread.

#include <hs.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm::scanner {

class HyperscanDatabase {
 public:
  struct Expression {
    std::string pattern;
    unsigned int flags = 0;
  };

  // hs_compile_multi over the expressions; expression i reports id i.
  static Result<HyperscanDatabase, std::string> compile(const std::vector<Expression>& exprs);
  // hs_compile_lit_multi over the literals; literal i reports id i.
  static Result<HyperscanDatabase, std::string> compile_literals(
      const std::vector<std::string_view>& literals, unsigned int flags);
  // A database serialized by serialize(); fails when it does not load or does not fit
  // this CPU.
  static Result<HyperscanDatabase, std::string> deserialize(std::string_view bytes);

  Result<std::string, std::string> serialize() const;

  // Calls `on_match(id, end)` for matches until it returns false. Returns false when the
  // scan itself failed (no scratch space, or an engine error).
  template <class OnMatch>
  bool scan(std::string_view text, OnMatch&& on_match) const {
    hs_scratch_t* scratch = thread_scratch();
    if (scratch == nullptr || text.size() > UINT_MAX) return false;
    auto callback = [](unsigned int id, unsigned long long, unsigned long long to, unsigned int,
                       void* context) -> int {
      return (*static_cast<OnMatch*>(context))(id, static_cast<std::size_t>(to)) ? 0 : 1;
    };
    const hs_error_t rc = hs_scan(db_.get(), text.data(), static_cast<unsigned int>(text.size()), 0,
                                  scratch, callback, &on_match);
    return rc == HS_SUCCESS || rc == HS_SCAN_TERMINATED;
  }

 private:
  struct DatabaseFree {
    void operator()(hs_database_t* db) const noexcept { hs_free_database(db); }
  };
  explicit HyperscanDatabase(hs_database_t* db);
  static Result<HyperscanDatabase, std::string> adopt(hs_database_t* db);
  // This thread's scratch space, grown to fit this database.
  hs_scratch_t* thread_scratch() const noexcept;

  std::unique_ptr<hs_database_t, DatabaseFree> db_;
  std::uint64_t id_;  // identifies the database in the threads' scratch spaces
};

}  // namespace qm::scanner
