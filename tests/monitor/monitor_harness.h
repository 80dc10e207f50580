#pragma once

// The real parts around the monitor in tests: the engine of the built-in rule table, an
// audit store in a temporary SQLCipher file, the event channel with the test holding the
// receiving end, and the alerts recorded at their platform ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "alert_recorders.h"
#include "monitor/event_channel.h"
#include "scanner/default_rules.h"
#include "scanner/engine.h"
#include "scoped_env.h"
#include "storage/audit_store.h"

namespace qm::monitor::test {

inline std::shared_ptr<scanner::Engine> built_engine() {
  auto built = scanner::build_engine(scanner::default_rules());
  if (!built) {
    ADD_FAILURE() << built.error().message << ": " << built.error().cause;
    std::abort();
  }
  return std::shared_ptr<scanner::Engine>(std::move(*built));
}

inline storage::AuditStore temporary_audit_store(const std::filesystem::path& folder) {
  auto passphrase = storage::AuditPassphrase::from_text("quillmark-monitor-test-key-29");
  if (!passphrase) std::abort();
  auto store = storage::open_audit_store_at(folder / "audit.db", *passphrase);
  if (!store) {
    ADD_FAILURE() << store.error().message;
    std::abort();
  }
  return std::move(*store);
}

class MonitorHarness {
 public:
  explicit MonitorHarness(std::size_t channel_capacity = kEventChannelCapacity)
      : channel_(make_event_channel(channel_capacity)) {}

  // The sending end, once: for the monitor task or one enforcement.
  EventSender take_sender() { return std::move(channel_.sender); }
  EventSender& sender() { return channel_.sender; }
  // Closes the receiving end, as a dashboard that is gone.
  void close_receiver() { receiver_.reset(); }

  // Every event received so far, in the order sent.
  std::vector<storage::LogEvent> events() {
    while (receiver_) {
      auto event = receiver_->try_receive();
      if (!event) break;
      received_.push_back(std::move(*event));
    }
    return received_;
  }
  // Takes events until `count` were received; false after 30 s.
  bool wait_for_events(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{30};
    while (events().size() < count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds{2});
    }
    return true;
  }
  // Waits until `count` audit rows are written; false after 30 s.
  bool wait_for_audit_rows(std::size_t count) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{30};
    while (audit_rows().size() < count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return true;
  }
  // The audit rows, oldest first.
  std::vector<storage::LogEvent> audit_rows() const {
    auto rows = storage::load_recent_events(audit_store);
    if (!rows) return {};
    std::reverse(rows->begin(), rows->end());
    return *rows;
  }

  qm::testing::TempDir folder;
  std::shared_ptr<scanner::Engine> engine = built_engine();
  storage::AuditStore audit_store = temporary_audit_store(folder.path());
  AlertRecorders alerts;

 private:
  EventChannelEnds channel_;
  std::optional<EventReceiver> receiver_{std::move(channel_.receiver)};
  std::vector<storage::LogEvent> received_;
};

}  // namespace qm::monitor::test
