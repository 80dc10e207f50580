/*
 * Runs a function on a detached pthread with a 2 MiB stack, and reports failures as the system's
 * error text. The function is moved into a heap box, and ownership of that box passes to the new
 * thread, which runs the function and then deletes it.
 */
#include "platform/detached_thread.h"

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/linux/os_error.h"

namespace qm::platform {
namespace {

constexpr std::size_t kStackBytes = std::size_t{2} * 1024 * 1024;

// A pthread_attr_t for a detached thread with our stack size, destroyed with the object.
class DetachedThreadAttributes {
 public:
  DetachedThreadAttributes() {
    error_ = ::pthread_attr_init(&attributes_);
    if (error_ != 0) return;
    // Set before the later calls, so that the destructor still destroys the attributes when
    // setting the stack size or the detach state fails.
    initialised_ = true;
    error_ = ::pthread_attr_setstacksize(&attributes_, kStackBytes);
    if (error_ == 0) error_ = ::pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED);
  }
  ~DetachedThreadAttributes() {
    if (initialised_) ::pthread_attr_destroy(&attributes_);
  }
  DetachedThreadAttributes(const DetachedThreadAttributes&) = delete;
  DetachedThreadAttributes& operator=(const DetachedThreadAttributes&) = delete;

  int error() const noexcept { return error_; }
  const pthread_attr_t* get() const noexcept { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  bool initialised_ = false;
  int error_ = 0;
};

using Work = std::function<void()>;

void* run_work(void* boxed) {
  // Owning the box here deletes the function once it has returned.
  const std::unique_ptr<Work> work(static_cast<Work*>(boxed));
  (*work)();
  return nullptr;
}

}  // namespace

Status<> start_detached_thread(std::function<void()> work) {
  const DetachedThreadAttributes attributes;
  if (attributes.error() != 0) return fail(os_error_text(attributes.error()));
  auto boxed = std::make_unique<Work>(std::move(work));
  pthread_t thread{};
  const int error = ::pthread_create(&thread, attributes.get(), &run_work, boxed.get());
  // On failure `boxed` still owns the function, so it is freed on this return.
  if (error != 0) return fail(os_error_text(error));
  boxed.release();  // owned by the new thread now
  return Ok{};
}

}  // namespace qm::platform
