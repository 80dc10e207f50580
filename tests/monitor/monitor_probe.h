#pragma once

// Watches a running monitor task from a test: every tick's look at the clipboard, every
// read and every text the task hands to its handler, with waits on them (bounded, so a
// broken monitor fails the test instead of hanging it). It also gives the task its clock,
// which moves by a fixed step on every tick, so a test covers seconds of the task's time
// in a few ticks, and exactly.

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/run_monitor.h"
#include "platform/clipboard.h"

namespace qm::monitor::test {

struct MonitorProbe {
  std::mutex lock;  // guards the members below
  std::condition_variable changed;
  // Every tick first asks whether the clipboard is unchanged, and reads it unless it is.
  std::size_t ticks = 0;
  std::size_t reads = 0;
  std::vector<std::string> scanned;          // texts handed to the handler, in order
  std::vector<std::size_t> scanned_at_tick;  // the tick count at each hand-over
  std::vector<std::size_t> written_at_tick;  // the tick count at each clipboard write
  // What the handler does with a text; by default nothing, giving the text's digest.
  std::function<std::string(const std::string& text, const std::string& digest,
                            platform::Clipboard& clipboard)>
      respond;
  // The task's clock (probe_clock): every tick moves it on by `clock_step` until it
  // reaches `clock_end`, where it stands still, so that later ticks, however many the test
  // waits for, change nothing that depends on the time.
  std::chrono::steady_clock::duration clock_step = kTickInterval;
  std::chrono::steady_clock::duration clock_end = std::chrono::steady_clock::duration::max();
  std::chrono::steady_clock::duration clock_reading{};

  // Waits until `done` holds (checked under the lock); false after 30 s.
  template <class Predicate>
  bool wait_until(Predicate done) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds{30}, [&] { return done(); });
  }
  // Waits for `count` more ticks.
  bool wait_for_more_ticks(std::size_t count) {
    std::size_t target = 0;
    {
      const std::lock_guard guard(lock);
      target = ticks + count;
    }
    return wait_until([&] { return ticks >= target; });
  }
  std::vector<std::string> scanned_texts() {
    const std::lock_guard guard(lock);
    return scanned;
  }
  std::vector<std::size_t> scan_ticks() {
    const std::lock_guard guard(lock);
    return scanned_at_tick;
  }
  // Moves the clock on by one step (the lock held).
  void step_clock() {
    clock_reading = clock_end - clock_reading > clock_step ? clock_reading + clock_step : clock_end;
  }
};

// The probe's clock, for the task.
inline SteadyNow probe_clock(std::shared_ptr<MonitorProbe> probe) {
  return [probe] {
    const std::lock_guard guard(probe->lock);
    return std::chrono::steady_clock::time_point{probe->clock_reading};
  };
}

// A clipboard that counts ticks and reads for the probe and passes everything on.
class ProbedClipboard final : public platform::Clipboard {
 public:
  ProbedClipboard(std::shared_ptr<platform::Clipboard> inner, std::shared_ptr<MonitorProbe> probe)
      : inner_(std::move(inner)), probe_(std::move(probe)) {}

  Result<std::string> read_text() override {
    auto text = inner_->read_text();
    {
      const std::lock_guard guard(probe_->lock);
      ++probe_->reads;
    }
    probe_->changed.notify_all();
    return text;
  }
  Status<> write_text(std::string_view text) override {
    return note_write(inner_->write_text(text));
  }
  Result<platform::WriteBack> write_back(std::string_view text) override {
    return note_write(inner_->write_back(text));
  }
  bool unchanged_since_last_read() override {
    const bool unchanged = inner_->unchanged_since_last_read();
    {
      const std::lock_guard guard(probe_->lock);
      ++probe_->ticks;
      probe_->step_clock();
    }
    probe_->changed.notify_all();
    return unchanged;
  }
  bool tells_changes() override { return inner_->tells_changes(); }
  bool owner_unchanged_since_last_read() override {
    return inner_->owner_unchanged_since_last_read();
  }
  bool is_lost() override { return inner_->is_lost(); }

 private:
  template <class Written>
  Written note_write(Written written) {
    {
      const std::lock_guard guard(probe_->lock);
      probe_->written_at_tick.push_back(probe_->ticks);
    }
    probe_->changed.notify_all();
    return written;
  }

  std::shared_ptr<platform::Clipboard> inner_;
  std::shared_ptr<MonitorProbe> probe_;
};

inline asio::awaitable<std::string> record_scan(std::shared_ptr<MonitorProbe> probe,
                                                std::string text, std::string digest,
                                                platform::Clipboard& clipboard) {
  std::string next_digest = digest;
  {
    std::unique_lock guard(probe->lock);
    probe->scanned.push_back(text);
    probe->scanned_at_tick.push_back(probe->ticks);
    if (probe->respond) {
      auto respond = probe->respond;
      guard.unlock();
      next_digest = respond(text, digest, clipboard);
    }
  }
  probe->changed.notify_all();
  co_return next_digest;
}

inline TextHandler probe_handler(std::shared_ptr<MonitorProbe> probe) {
  return
      [probe](const std::string& text, const std::string& digest, platform::Clipboard& clipboard) {
        return record_scan(probe, text, digest, clipboard);
      };
}

// Opens `inner` behind a probe on the first call.
inline ClipboardOpener probed_opener(std::shared_ptr<platform::Clipboard> inner,
                                     std::shared_ptr<MonitorProbe> probe) {
  return [inner, probe]() -> Result<std::unique_ptr<platform::Clipboard>> {
    return std::unique_ptr<platform::Clipboard>{std::make_unique<ProbedClipboard>(inner, probe)};
  };
}

// Waits until `expected.size()` texts were handed over, then for a few more ticks, and
// checks that exactly those texts were scanned, in order.
inline void expect_scans_settle_at(MonitorProbe& probe, const std::vector<std::string>& expected) {
  ASSERT_TRUE(probe.wait_until([&] { return probe.scanned.size() >= expected.size(); }))
      << "only " << probe.scanned_texts().size() << " scans";
  ASSERT_TRUE(probe.wait_for_more_ticks(4));
  EXPECT_EQ(probe.scanned_texts(), expected);
}

}  // namespace qm::monitor::test
