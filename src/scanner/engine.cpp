#include "scanner/engine.h"

#include <mutex>

#include "base/console.h"

namespace qm::scanner {

Engine::Engine(std::vector<Rule> rules) : rules_(std::move(rules)), rule_count_(rules_.size()) {}

Engine::~Engine() = default;

std::vector<Rule> Engine::get_rules() const {
  const std::shared_lock read(rules_lock_);
  std::vector<Rule> copy;
  copy.reserve(rules_.size());
  copy.insert(copy.end(), rules_.begin(), rules_.end());
  return copy;
}

void Engine::update_rule(std::uint64_t index, Action action) {
  const std::unique_lock write(rules_lock_);
  if (index >= rules_.size()) return;
  Rule& rule = rules_[index];
  rule.action = action;
  rescan_requested.store(true, std::memory_order_release);
  console::out("🔄 Rule '{}' (idx {}) updated to {}", rule.name, index, action_name(action));
}

Result<std::unique_ptr<Engine>, EngineError> build_engine(std::vector<Rule> rules) {
  // Pattern compilation is added with the regex layer.
  return std::make_unique<Engine>(std::move(rules));
}

}  // namespace qm::scanner
