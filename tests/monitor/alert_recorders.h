#pragma once

// The alerts' platform ends for tests: an audio output that records which built-in sound
// it was given, and a notification runner that records each notification and succeeds.
// Sound and notification threads are detached, so both live as long as the process. The
// alerts pass the rate gates of a test clock that stands still, never the program's.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manual_clock.h"
#include "monitor/alert_wavs.h"
#include "monitor/enforcement.h"
#include "platform/audio_output.h"
#include "platform/notification_runner.h"

namespace qm::monitor::test {

// Waits (bounded, so a broken monitor fails the test instead of hanging it) on lists that
// other threads append to.
template <class Item>
class RecordedList {
 public:
  void add(Item item) {
    {
      const std::lock_guard guard(lock_);
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }
  std::vector<Item> items() const {
    const std::lock_guard guard(lock_);
    return items_;
  }
  bool wait_for_size(std::size_t count) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds{30},
                             [&] { return items_.size() >= count; });
  }

 private:
  mutable std::mutex lock_;  // guards items_
  mutable std::condition_variable changed_;
  std::vector<Item> items_;
};

enum class Sound { Short, Long };

class RecordingAudio final : public platform::AudioOutput {
 public:
  Result<std::unique_ptr<platform::AudioStream>, platform::AudioError> open_default_stream(
      const platform::PcmFormat&) override {
    return std::unique_ptr<platform::AudioStream>(std::make_unique<Stream>(played));
  }
  RecordedList<Sound> played;

 private:
  class Stream final : public platform::AudioStream {
   public:
    explicit Stream(RecordedList<Sound>& played) : played_(played) {}
    void play_to_end(const platform::PcmSound& sound) override {
      played_.add(sound.samples.data() == LONG_ALERT_WAV.data() + 44 ? Sound::Long : Sound::Short);
    }

   private:
    RecordedList<Sound>& played_;
  };
};

struct Notification {
  std::string title;
  std::string body;
  friend bool operator==(const Notification&, const Notification&) = default;
};

class RecordingRunner final : public platform::NotificationRunner {
 public:
  Result<platform::RunnerExit> show(const platform::NotificationRequest& request) override {
    shown.add({std::string(request.title), std::string(request.body)});
    return platform::RunnerExit{true, ""};
  }
  RecordedList<Notification> shown;
};

struct SharedAlertClockTag {};

// The gates of `Clock`. A clock that stands still makes them exact: the first sound and
// notification pass, and every later one is dropped, however long the test takes.
template <class Clock>
AlertGates gates_of() {
  return AlertGates{&pass_sound_gate<Clock>, &should_notify<Clock>};
}

// Fresh recorders for one test. They are kept until the process ends, for threads of
// earlier tests that may still be running.
struct AlertRecorders {
  AlertRecorders() {
    static auto* const kept = new std::vector<std::shared_ptr<void>>;  // reachable to the end
    static std::mutex kept_lock;
    const std::lock_guard guard(kept_lock);
    kept->push_back(audio_owner);
    kept->push_back(runner_owner);
  }
  AlertOutputs outputs() { return AlertOutputs{&audio, &runner, gates}; }

  // The gates the alerts pass: those of a clock shared by the tests of the process, so
  // only its first sound and notification pass. A test that counts alerts gives the
  // gates of a clock of its own (gates_of with a ManualClock of a tag of its own).
  AlertGates gates = gates_of<testing::ManualClock<SharedAlertClockTag>>();

 private:
  std::shared_ptr<RecordingAudio> audio_owner = std::make_shared<RecordingAudio>();
  std::shared_ptr<RecordingRunner> runner_owner = std::make_shared<RecordingRunner>();

 public:
  RecordingAudio& audio = *audio_owner;
  RecordingRunner& runner = *runner_owner;
};

}  // namespace qm::monitor::test
