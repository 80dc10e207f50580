#pragma once

// Benchmarks that need an X display, audio and notifications run inside the private
// headless desktop of the tests when started without a display.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qm::bench {

// Without DISPLAY, replaces this process by `desktop_script argv...`, which starts the
// desktop and runs the benchmark again inside it. Returns only when a display is set;
// ends the process with 127 when the script cannot be started.
inline void rerun_inside_desktop_without_display(const char* desktop_script, int argc,
                                                 char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return;
  std::string script = desktop_script;
  std::vector<char*> args{script.data()};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(desktop_script, args.data());
  std::_Exit(127);
}

}  // namespace qm::bench
