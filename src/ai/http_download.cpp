/*
 * Downloads one URL into a part file with libcurl, hashing the body with sha256 as it is written.
 * attempt sets up a transfer whose callbacks share a Transfer record: body bytes go to the file
 * and the digest, headers fill in the commit, entity tags and linked size, and progress feeds the
 * optional display. After the transfer it checks status, size and digest and syncs the file to
 * disk. download_to_part repeats attempts with doubling pauses while failures are transient,
 * deleting the part file after each failure.
 */
#include "ai/http_download.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "ai/download_progress.h"

namespace qm::ai {
namespace {

struct CurlCleanup {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlPtr = std::unique_ptr<CURL, CurlCleanup>;

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestPtr = std::unique_ptr<EVP_MD_CTX, DigestFree>;

void init_curl_once() {
  static std::once_flag once;
  // Global setup runs once, however many downloads or threads call in.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// An entity tag that is a sha256 digest ("abc…", W/"abc…"), in lower case, or empty.
std::string sha256_of_etag(std::string_view etag) {
  // W/"<64 hex>" and "<64 hex>" both reduce to the lower-case digits, 64 being the hex length of a
  // sha256; anything else gives an empty string, which turns the digest check off.
  if (etag.starts_with("W/")) etag.remove_prefix(2);
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') {
    etag = etag.substr(1, etag.size() - 2);
  }
  if (etag.size() != 64 || !std::all_of(etag.begin(), etag.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return {};
  }
  return lower(etag);
}

// State shared with the curl callbacks during one attempt.
struct Transfer {
  std::FILE* file = nullptr;
  EVP_MD_CTX* digest = nullptr;
  std::uint64_t received = 0;
  bool write_failed = false;
  // Headers; the linked ones and the commit may come on a redirect response.
  std::string repo_commit;
  std::string linked_etag;
  std::string etag;
  std::optional<std::uint64_t> linked_size;
  DownloadProgress* progress = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Returning fewer bytes than given makes libcurl abort the transfer; write_failed lets attempt
  // report it as a local failure that is not retried.
  if (std::fwrite(data, 1, bytes, t->file) != bytes ||
      EVP_DigestUpdate(t->digest, data, bytes) != 1) {
    t->write_failed = true;
    return 0;
  }
  t->received += bytes;
  return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  const auto colon = line.find(':');
  // The status line and the blank line ending each header block hold no colon and are skipped.
  if (colon == std::string_view::npos) return bytes;
  const auto name = lower(trim(line.substr(0, colon)));
  const auto value = std::string(trim(line.substr(colon + 1)));
  // Headers of every response in a redirect chain arrive here, and a later response overwrites a
  // value only if it sends the same name, so values given on a redirect survive to the end.
  if (name == "x-repo-commit") {
    t->repo_commit = value;
  } else if (name == "x-linked-etag") {
    t->linked_etag = value;
  } else if (name == "etag") {
    t->etag = value;
  } else if (name == "x-linked-size") {
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // Only a value that is wholly a number is taken; "12 bytes" leaves linked_size unset.
    if (error == std::errc() && end == value.data() + value.size()) t->linked_size = parsed;
  }
  return bytes;
}

int on_progress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // Nothing is drawn before the first byte; an unknown total is passed on as 0. Returning 0 lets
  // the transfer go on.
  if (t->progress != nullptr && done > 0) {
    t->progress->update(static_cast<std::uint64_t>(done),
                        total > 0 ? static_cast<std::uint64_t>(total) : 0);
  }
  return 0;
}

// transient marks failures worth another attempt.
struct AttemptError {
  std::string message;
  bool transient = false;
};

std::optional<AttemptError> attempt(const std::string& url, const std::filesystem::path& part,
                                    const DownloadLimits& limits, const std::string& progress_name,
                                    DownloadedFile& result) {
  // "wb" truncates, so each attempt starts from an empty file.
  const FilePtr file(std::fopen(part.c_str(), "wb"));
  if (!file) return AttemptError{fmt::format("cannot write {}", part.string()), false};
  const DigestPtr digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    return AttemptError{"sha256 unavailable", false};
  }
  std::optional<DownloadProgress> progress;
  // Redraws in place only when standard error is a terminal.
  if (!progress_name.empty()) progress.emplace(progress_name, stderr_is_terminal());

  Transfer t;
  t.file = file.get();
  t.digest = digest.get();
  t.progress = progress ? &*progress : nullptr;

  const CurlPtr curl(curl_easy_init());
  if (!curl) return AttemptError{"cannot start an HTTP transfer", false};
  CURL* c = curl.get();
  // Redirects may not leave HTTPS unless the hub itself is plain HTTP (a local mirror).
  const bool plain_http = url.starts_with("http://");
  char curl_error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curl_error);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, plain_http ? "http,https" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quillmark/0.1");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t content_length = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length);

  // Checked before the curl code, because an aborted write also fails the transfer and would
  // otherwise be reported as a network error.
  if (t.write_failed) return AttemptError{fmt::format("cannot write {}", part.string()), false};
  if (code != CURLE_OK) {
    const std::string detail = curl_error[0] != '\0' ? curl_error : curl_easy_strerror(code);
    // Network errors, timeouts and stalls count as transient.
    return AttemptError{fmt::format("{}: {}", url, detail), true};
  }
  if (status != 200) {
    // Missing files and refused access do not heal on their own; overload may.
    const bool transient = status == 408 || status == 429 || status >= 500;
    return AttemptError{fmt::format("{}: HTTP status {}", url, status), transient};
  }

  // The linked size wins over the response's Content-Length; when neither is known, the size is
  // not checked.
  const std::optional<std::uint64_t> expected_size =
      t.linked_size
          ? t.linked_size
          : (content_length >= 0
                 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(content_length))
                 : std::nullopt);
  // A short body, such as 900 of 1000 bytes, is retried as transient.
  if (expected_size && *expected_size != t.received) {
    return AttemptError{fmt::format("{}: got {} bytes of {}", url, t.received, *expected_size),
                        true};
  }
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int raw_size = 0;
  if (EVP_DigestFinal_ex(digest.get(), raw, &raw_size) != 1) {
    return AttemptError{"sha256 unavailable", false};
  }
  std::string actual;
  // Each digest byte as two lower-case hex digits, the same form sha256_of_etag returns.
  for (unsigned int i = 0; i < raw_size; ++i) actual += fmt::format("{:02x}", raw[i]);
  // The linked tag is preferred over the plain one; when neither names a sha256, nothing is
  // compared and result.sha256 stays empty.
  const auto announced = sha256_of_etag(t.linked_etag.empty() ? t.etag : t.linked_etag);
  if (!announced.empty() && announced != actual) {
    return AttemptError{fmt::format("{}: sha256 {} does not match {}", url, actual, announced),
                        true};
  }
  // Flushed and synced before success, so the part file is complete on disk when the caller moves
  // it.
  if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0) {
    return AttemptError{fmt::format("cannot write {}", part.string()), false};
  }
  // finish runs only on success; after a failed attempt the display's destructor ends its terminal
  // line.
  if (progress) progress->finish();
  result.repo_commit = t.repo_commit;
  result.sha256 = announced;
  result.size = t.received;
  return std::nullopt;
}

}  // namespace

Result<DownloadedFile> download_to_part(const std::string& url,
                                        const std::filesystem::path& part_file,
                                        const DownloadLimits& limits,
                                        const std::string& progress_name) {
  init_curl_once();
  // With the defaults, four attempts are separated by pauses of 1, 2 and 4 seconds.
  auto pause = limits.first_retry_pause;
  std::string last_error = "no attempt made";
  for (int attempt_number = 1; attempt_number <= std::max(1, limits.attempts); ++attempt_number) {
    DownloadedFile result;
    const auto error = attempt(url, part_file, limits, progress_name, result);
    if (!error) return result;
    std::error_code ignored;
    // Removed after every failed attempt; errors while removing are ignored.
    std::filesystem::remove(part_file, ignored);
    last_error = error->message;
    // A permanent failure or the last attempt ends the loop with the last message.
    if (!error->transient || attempt_number == limits.attempts) break;
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
  return fail(fmt::format("download failed: {}", last_error));
}

}  // namespace qm::ai
