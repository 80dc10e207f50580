#pragma once

// Owning handles for the ONNX Runtime C objects; each is released exactly once by the
// library's own release function.

#include <onnxruntime/onnxruntime_c_api.h>

#include <memory>
#include <string>

namespace qm::ai::ort {

// The library's function table, or null when the library is older than our headers.
const OrtApi* api() noexcept;

template <class T, void (*OrtApi::*Release)(T*)>
struct Releaser {
  void operator()(T* handle) const noexcept {
    if (handle != nullptr) (api()->*Release)(handle);
  }
};

using EnvPtr = std::unique_ptr<OrtEnv, Releaser<OrtEnv, &OrtApi::ReleaseEnv>>;
using SessionOptionsPtr =
    std::unique_ptr<OrtSessionOptions, Releaser<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>>;
using SessionPtr = std::unique_ptr<OrtSession, Releaser<OrtSession, &OrtApi::ReleaseSession>>;
using MemoryInfoPtr =
    std::unique_ptr<OrtMemoryInfo, Releaser<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>>;
using ValuePtr = std::unique_ptr<OrtValue, Releaser<OrtValue, &OrtApi::ReleaseValue>>;
using TensorInfoPtr =
    std::unique_ptr<OrtTensorTypeAndShapeInfo,
                    Releaser<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>>;
using StatusPtr = std::unique_ptr<OrtStatus, Releaser<OrtStatus, &OrtApi::ReleaseStatus>>;

// The message of a failed call (taking over its status), or empty on success.
std::string error_of(OrtStatus* status);

}  // namespace qm::ai::ort
