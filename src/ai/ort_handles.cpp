/*
 * Provides the process-wide function table and turns call statuses into messages, releasing each
 * status.
 */
#include "ai/ort_handles.h"

namespace qm::ai::ort {

const OrtApi* api() noexcept {
  // The table is resolved once on first use and cached for every later call.
  static const OrtApi* const table = OrtGetApiBase()->GetApi(ORT_API_VERSION);
  return table;
}

std::string error_of(OrtStatus* status) {
  const StatusPtr owned(status);
  if (!owned) return {};
  std::string message = api()->GetErrorMessage(owned.get());
  return message.empty() ? std::string("unknown ONNX Runtime error") : message;
}

}  // namespace qm::ai::ort
