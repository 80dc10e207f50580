/*
 * Resolves files of a hub repository to paths in a local cache and downloads the missing ones. A
 * revision becomes a commit directly when it is a hash, or else through its ref file. Once known,
 * the commit names both the snapshot folder and the download URL. A download lands as a part file
 * under blobs. Its commit header can then fix the commit and update the ref file before the file
 * is renamed into its snapshot.
 */
#include "ai/hub_fetch.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace qm::ai {
namespace {

namespace fs = std::filesystem;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so it is not rescanned: "a/b/c" with "/" to "--"
  // gives "a--b--c".
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Commits name folders, so only plain hex names of a commit's length are taken from a
// ref file or a server header.
bool is_commit_hash(std::string_view text) {
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
         });
}

std::string read_ref(const fs::path& ref_file) {
  std::ifstream in(ref_file);
  std::string commit;
  in >> commit;
  // Only the first word is read; a missing file or a non-hash gives an empty commit.
  return is_commit_hash(commit) ? commit : std::string();
}

// Writes the ref through a temporary file and a rename, so it is never seen half-written.
bool write_ref(const fs::path& ref_file, const std::string& commit) {
  std::error_code error;
  fs::create_directories(ref_file.parent_path(), error);
  // The process id keeps two processes that write the same ref from sharing a temporary file.
  const fs::path temporary = ref_file.string() + fmt::format(".{}.part", ::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << commit;
    if (!out.flush()) return false;
  }
  fs::rename(temporary, ref_file, error);
  if (error) fs::remove(temporary, error);
  return !error;
}

bool is_cached(const fs::path& path) {
  std::error_code error;
  // An empty file counts as absent, so it is downloaded again.
  return fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

}  // namespace

std::string hub_endpoint() {
  const char* configured = std::getenv("HF_ENDPOINT");
  std::string endpoint =
      configured != nullptr && configured[0] != '\0' ? configured : kDefaultHubEndpoint;
  while (endpoint.ends_with('/')) endpoint.pop_back();
  return endpoint;
}

fs::path hub_repo_folder(const fs::path& cache_dir, const std::string& repo) {
  return cache_dir / ("models--" + replace_all(repo, "/", "--"));
}

Result<std::vector<fs::path>> fetch_hub_files(const fs::path& cache_dir, const HubRepo& repo,
                                              const std::vector<std::string>& files,
                                              const HubFetchOptions& options) {
  const fs::path folder = hub_repo_folder(cache_dir, repo.repo);
  const fs::path ref_file = folder / "refs" / repo.revision;
  // A revision that already is a commit hash is used as is, without its ref file.
  std::string commit = is_commit_hash(repo.revision) ? repo.revision : read_ref(ref_file);

  std::vector<fs::path> paths;
  for (const auto& file : files) {
    // Without a commit from the server, the revision names the snapshot; it is one of
    // ours, never outside input.
    const fs::path cached = folder / "snapshots" / (commit.empty() ? repo.revision : commit) / file;
    if (is_cached(cached)) {
      paths.push_back(cached);
      continue;
    }
    std::error_code error;
    fs::create_directories(folder / "blobs", error);
    if (error) return fail(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    const fs::path part =
        folder / "blobs" / fmt::format("{}.{}.part", replace_all(file, "/", "--"), ::getpid());
    // Once the commit is known, later files come from the same commit.
    const std::string url = fmt::format("{}/{}/resolve/{}/{}", options.endpoint, repo.repo,
                                        commit.empty() ? repo.revision : commit, file);
    auto downloaded =
        download_to_part(url, part, options.limits, options.show_progress ? file : std::string());
    if (!downloaded) return fail(downloaded.error().message);

    if (commit.empty()) {
      // Only the first download made without a known commit sets it; a header that is not a hash
      // leaves the files under the revision's folder.
      commit = is_commit_hash(downloaded->repo_commit) ? downloaded->repo_commit : std::string();
      if (!commit.empty() && commit != repo.revision) write_ref(ref_file, commit);
    }
    const fs::path target = folder / "snapshots" / (commit.empty() ? repo.revision : commit) / file;
    fs::create_directories(target.parent_path(), error);
    // The rename puts the file under its snapshot path only once it is complete and verified.
    if (!error) fs::rename(part, target, error);
    if (error) {
      fs::remove(part, error);
      return fail(fmt::format("cannot store {} in the cache", target.string()));
    }
    paths.push_back(target);
  }
  return paths;
}

}  // namespace qm::ai
