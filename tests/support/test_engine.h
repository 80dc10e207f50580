#pragma once

// Engines for tests that need the engine's rule list, flags or model handle but not its
// built-in table: any rule list whose patterns compile.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "scanner/engine.h"

namespace qm::test {

// A rule that matches the letter x: enough for tests that never look at matches.
inline scanner::Rule placeholder_rule() { return {"Test_Rule", "x", scanner::Action::Warn, 50}; }

inline std::unique_ptr<scanner::Engine> make_engine(std::vector<scanner::Rule> rules = {
                                                        placeholder_rule()}) {
  auto built = scanner::build_engine(std::move(rules));
  if (!built) {
    std::fprintf(stderr, "test engine: %s: %s\n", built.error().message.c_str(),
                 built.error().cause.c_str());
    std::abort();
  }
  return std::move(built).value();
}

inline std::shared_ptr<scanner::Engine> make_shared_engine(std::vector<scanner::Rule> rules = {
                                                               placeholder_rule()}) {
  return make_engine(std::move(rules));
}

}  // namespace qm::test
