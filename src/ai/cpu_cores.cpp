/*
 * Counts the distinct physical cores behind the CPUs in this process's affinity mask, using the
 * package and core ids in sysfs, and falls back to the logical CPU count when the mask or any id
 * cannot be read.
 */
#include "ai/cpu_cores.h"

#include <sched.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace qm::ai {
namespace {

bool read_number(const std::string& path, long& value) {
  std::ifstream file(path);
  return static_cast<bool>(file >> value);
}

}  // namespace

int physical_core_count() noexcept {
  try {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      // Hyper-threads of one core share a (package, core) pair, so CPUs 0 and 4 that both read
      // package 0, core 0 count once.
      std::set<std::pair<long, long>> cores;  // (package, core)
      for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        const std::string topology =
            "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        long package = 0;
        long core = 0;
        if (!read_number(topology + "physical_package_id", package) ||
            !read_number(topology + "core_id", core)) {
          // One unreadable CPU discards the whole count rather than undercounting.
          cores.clear();
          break;
        }
        cores.emplace(package, core);
      }
      if (!cores.empty()) return static_cast<int>(cores.size());
    }
  } catch (...) {
    // Fall through to the logical count.
  }
  const unsigned logical = std::thread::hardware_concurrency();
  return logical == 0 ? 1 : static_cast<int>(logical);
}

}  // namespace qm::ai
