#pragma once

// Runs a program as a child process and waits for it, without a shell.

#include <string>
#include <vector>

#include "base/result.h"

namespace qm::platform {

struct ChildExit {
  bool succeeded = false;  // exited normally with status 0
  std::string standard_output;
  std::string standard_error;
};

// Starts `argv[0]`, looked up through PATH, with `argv` as its arguments and this
// process's environment and working directory; its standard input is empty, its standard
// output and error are captured. Waits until it exits and both outputs end.
// Error: the system's reason the program could not be started.
Result<ChildExit> run_captured(const std::vector<std::string>& argv);

}  // namespace qm::platform
