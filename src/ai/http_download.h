#pragma once

// One file over HTTP(S) with libcurl into a ".part" file that is complete and verified
// when this returns success: its size against the announced size, and its sha256 when
// the server names one as the file's entity tag. Transient failures are retried with
// growing pauses; a failure removes the partial file.

#include <chrono>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace qm::ai {

struct DownloadLimits {
  int attempts = 4;
  std::chrono::milliseconds first_retry_pause{1000};  // doubled after each failure
  long connect_timeout_seconds = 20;
  long stall_seconds = 30;  // abort when under 1 byte/s for this long
};

// What the server told about the file besides its bytes.
struct DownloadedFile {
  std::string repo_commit;  // X-Repo-Commit, empty when not sent
  std::string sha256;       // the verified digest, empty when the server named none
  std::uint64_t size = 0;
};

// `progress_name` names the file in the progress display; empty shows none.
Result<DownloadedFile> download_to_part(const std::string& url,
                                        const std::filesystem::path& part_file,
                                        const DownloadLimits& limits,
                                        const std::string& progress_name);

}  // namespace qm::ai
