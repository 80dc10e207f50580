#pragma once

// Files of a model repository of the public model hub, kept in a cache folder laid out
// like the hub's own cache, so that a model fetched by other tools is reused:
//   models--{owner}--{name}/refs/{revision}            the commit of the revision
//   models--{owner}--{name}/snapshots/{commit}/{file}  the files
// Missing files are downloaded from {endpoint}/{repo}/resolve/{revision}/{file}.

#include <filesystem>
#include <string>
#include <vector>

#include "ai/http_download.h"
#include "base/result.h"

namespace qm::ai {

inline constexpr const char* kDefaultHubEndpoint = "https://huggingface.co";

// The HF_ENDPOINT environment setting when set and not empty, else the public hub.
std::string hub_endpoint();

struct HubRepo {
  std::string repo;      // "owner/name"
  std::string revision;  // a branch, tag or commit
};

struct HubFetchOptions {
  std::string endpoint = hub_endpoint();
  DownloadLimits limits;
  bool show_progress = true;
};

// The cached paths of `files`, in order, downloading those not yet in the cache. All
// files come from one commit of the repository.
Result<std::vector<std::filesystem::path>> fetch_hub_files(const std::filesystem::path& cache_dir,
                                                           const HubRepo& repo,
                                                           const std::vector<std::string>& files,
                                                           const HubFetchOptions& options);

// models--{owner}--{name} under `cache_dir`.
std::filesystem::path hub_repo_folder(const std::filesystem::path& cache_dir,
                                      const std::string& repo);

}  // namespace qm::ai
