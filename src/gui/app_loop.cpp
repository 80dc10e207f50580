/*
 * Drives the dashboard app. start() hands the shell the title, theme, window, subscription and
 * first view. Messages are queued, and run_batch gives them to update in arrival order, logging
 * each. The window is then refreshed once per batch, and the title is sent again only when it
 * changed.
 */
#include "gui/app_loop.h"

#include <utility>

#include "gui/update.h"
#include "gui/view.h"

namespace qm::gui {

AppLoop::AppLoop(DashboardApp app, WindowShell& shell) : app_(std::move(app)), shell_(shell) {}

void AppLoop::start() {
  shown_title_ = title(app_);
  shell_.set_title(*shown_title_);
  shell_.apply_theme(theme());
  shell_.show();
  // The construction's command is the empty one: nothing to run.
  shell_.refresh_subscription(app_);
  shell_.present(view(app_));
}

void AppLoop::enqueue(Message message) { queue_.push_back(std::move(message)); }

void AppLoop::run_batch() {
  if (!has_work()) return;
  std::deque<Message> batch;
  // Swapping the queue out lets messages queued during the batch wait in queue_ for the next
  // run_batch.
  batch.swap(queue_);
  for (Message& message : batch) {
    // Keeps at most kDebugLogSize entries by dropping the oldest.
    if (debug_log_.size() == kDebugLogSize) debug_log_.pop_front();
    debug_log_.push_back(describe_message(message));
    update(app_, std::move(message));  // its command is always empty
  }
  refresh_window();
}

void AppLoop::refresh_window() {
  std::string next_title = title(app_);
  if (next_title != shown_title_) {
    shell_.set_title(next_title);
    shown_title_ = std::move(next_title);
  }
  shell_.apply_theme(theme());
  shell_.refresh_subscription(app_);
  shell_.present(view(app_));
}

}  // namespace qm::gui
