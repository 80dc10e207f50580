/*
 * Wraps one ONNX Runtime session for a BERT-style encoder. open creates the environment, the
 * options and the session in that order. It checks that the model's inputs are a subset of
 * input_ids, attention_mask and token_type_ids with input_ids present, and that last_hidden_state
 * is an output, then keeps the input names. run feeds one tensor per kept name and copies the [1,
 * tokens, width] float output out. Each runtime object is held by an owning handle as soon as it
 * is created, so each early return releases what was made before it.
 */
#include "ai/onnx_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/console.h"

namespace qm::ai {
namespace {

constexpr const char* kInputIds = "input_ids";
constexpr const char* kAttentionMask = "attention_mask";
constexpr const char* kTokenTypeIds = "token_type_ids";
constexpr const char* kOutput = "last_hidden_state";

// The names of the session's inputs or outputs.
Result<std::vector<std::string>> names_of(const OrtSession* session, bool inputs) {
  const OrtApi* api = ort::api();
  OrtAllocator* allocator = nullptr;
  if (auto e = ort::error_of(api->GetAllocatorWithDefaultOptions(&allocator)); !e.empty()) {
    return fail(e);
  }
  std::size_t count = 0;
  auto e = ort::error_of(inputs ? api->SessionGetInputCount(session, &count)
                                : api->SessionGetOutputCount(session, &count));
  if (!e.empty()) return fail(e);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    e = ort::error_of(inputs ? api->SessionGetInputName(session, i, allocator, &name)
                             : api->SessionGetOutputName(session, i, allocator, &name));
    if (!e.empty()) return fail(e);
    // Each name is allocated by the runtime's default allocator, copied into a std::string and
    // handed straight back to that allocator.
    names.emplace_back(name);
    ort::error_of(api->AllocatorFree(allocator, name));
  }
  return names;
}

// The runtime's own messages reach standard error through the console writer, whole
// lines like every other.
void log_runtime_message(void*, OrtLoggingLevel, const char*, const char*, const char*,
                         const char* message) {
  console::err("ONNX Runtime: {}", message);
}

}  // namespace

OnnxSession::OnnxSession(ort::EnvPtr env, ort::SessionPtr session, ort::MemoryInfoPtr memory,
                         std::vector<std::string> input_names)
    : env_(std::move(env)),
      session_(std::move(session)),
      memory_(std::move(memory)),
      input_names_(std::move(input_names)) {}

Result<OnnxSession> OnnxSession::open(const std::filesystem::path& model, int intra_op_threads) {
  const OrtApi* api = ort::api();
  if (api == nullptr) return fail("the ONNX Runtime library is older than its headers");

  OrtEnv* raw_env = nullptr;
  auto e = ort::error_of(api->CreateEnvWithCustomLogger(
      log_runtime_message, nullptr, ORT_LOGGING_LEVEL_ERROR, "quillmark", &raw_env));
  // The handle is built before the status check: on failure the pointer stays null and the
  // releaser skips it.
  ort::EnvPtr env(raw_env);
  if (!e.empty()) return fail(e);

  OrtSessionOptions* raw_options = nullptr;
  e = ort::error_of(api->CreateSessionOptions(&raw_options));
  const ort::SessionOptionsPtr options(raw_options);
  if (!e.empty()) return fail(e);
  // The intra-op count is clamped to at least 1, so a caller passing 0 still gets one worker.
  for (OrtStatus* status : {api->SetIntraOpNumThreads(options.get(), std::max(1, intra_op_threads)),
                            api->SetInterOpNumThreads(options.get(), 1),
                            api->SetSessionExecutionMode(options.get(), ORT_SEQUENTIAL),
                            api->SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_ALL)}) {
    // error_of takes over each status, and the first failure returns its message.
    if (e = ort::error_of(status); !e.empty()) return fail(e);
  }

  OrtSession* raw_session = nullptr;
  e = ort::error_of(api->CreateSession(env.get(), model.c_str(), options.get(), &raw_session));
  ort::SessionPtr session(raw_session);
  if (!e.empty()) return fail(fmt::format("cannot load {}: {}", model.string(), e));

  auto inputs = names_of(session.get(), true);
  if (!inputs) return fail(inputs.error().message);
  for (const auto& name : *inputs) {
    // Any input outside the three that run can fill is refused, since run would have no data for
    // it.
    if (name != kInputIds && name != kAttentionMask && name != kTokenTypeIds) {
      return fail(fmt::format("{}: unexpected model input {}", model.string(), name));
    }
  }
  // attention_mask and token_type_ids are optional, but input_ids is required.
  if (std::find(inputs->begin(), inputs->end(), kInputIds) == inputs->end()) {
    return fail(fmt::format("{}: the model has no input {}", model.string(), kInputIds));
  }
  auto outputs = names_of(session.get(), false);
  if (!outputs) return fail(outputs.error().message);
  if (std::find(outputs->begin(), outputs->end(), kOutput) == outputs->end()) {
    return fail(fmt::format("{}: the model has no output {}", model.string(), kOutput));
  }

  OrtMemoryInfo* raw_memory = nullptr;
  e = ort::error_of(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_memory));
  ort::MemoryInfoPtr memory(raw_memory);
  if (!e.empty()) return fail(e);

  return OnnxSession(std::move(env), std::move(session), std::move(memory), std::move(*inputs));
}

Result<HiddenStates> OnnxSession::run(std::span<const TokenId> ids) const {
  const OrtApi* api = ort::api();
  const std::size_t count = ids.size();
  if (count == 0) return fail("no tokens to embed");
  // All three buffers are built on every run, whatever the model takes: the ids widened to int64,
  // attention all ones and segments all zero, each shaped [1, count].
  std::vector<std::int64_t> token_ids(ids.begin(), ids.end());
  std::vector<std::int64_t> mask(count, 1);
  std::vector<std::int64_t> segments(count, 0);
  const std::array<std::int64_t, 2> shape{1, static_cast<std::int64_t>(count)};

  std::vector<ort::ValuePtr> values;
  std::vector<const OrtValue*> value_views;
  std::vector<const char*> names;
  for (const auto& name : input_names_) {
    // Any name that is neither input_ids nor attention_mask gets the zero segments; open has
    // already ensured that it is token_type_ids.
    std::vector<std::int64_t>& data =
        name == kInputIds ? token_ids : (name == kAttentionMask ? mask : segments);
    OrtValue* raw = nullptr;
    // The tensor wraps the vector's memory without copying it, so the three vectors must live
    // until Run returns, which they do as locals.
    const auto e = ort::error_of(api->CreateTensorWithDataAsOrtValue(
        memory_.get(), data.data(), data.size() * sizeof(std::int64_t), shape.data(), shape.size(),
        ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &raw));
    // The value is stored before the error check so that a partly built set of tensors is still
    // released on return.
    values.emplace_back(raw);
    if (!e.empty()) return fail(e);
    value_views.push_back(raw);
    names.push_back(name.c_str());
  }

  OrtValue* raw_output = nullptr;
  const char* output_name = kOutput;
  // Only last_hidden_state is requested; the runtime allocates the output, and the handle below
  // releases it.
  auto e = ort::error_of(api->Run(session_.get(), nullptr, names.data(), value_views.data(),
                                  names.size(), &output_name, 1, &raw_output));
  const ort::ValuePtr output(raw_output);
  if (!e.empty()) return fail(fmt::format("inference failed: {}", e));

  OrtTensorTypeAndShapeInfo* raw_info = nullptr;
  e = ort::error_of(api->GetTensorTypeAndShape(output.get(), &raw_info));
  const ort::TensorInfoPtr info(raw_info);
  if (!e.empty()) return fail(e);
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::size_t rank = 0;
  if (e = ort::error_of(api->GetTensorElementType(info.get(), &type)); !e.empty()) return fail(e);
  if (e = ort::error_of(api->GetDimensionsCount(info.get(), &rank)); !e.empty()) return fail(e);
  std::array<std::int64_t, 3> dims{};
  // The rank is checked before GetDimensions so that the call never writes more than the three
  // slots of dims.
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || rank != dims.size()) {
    return fail("the model's output is not a [1, tokens, width] float tensor");
  }
  if (e = ort::error_of(api->GetDimensions(info.get(), dims.data(), rank)); !e.empty()) {
    return fail(e);
  }
  // The token axis must match the input length; for example, 5 ids must give [1, 5, w] with w at
  // least 1.
  if (dims[0] != 1 || dims[1] != shape[1] || dims[2] <= 0) {
    return fail(fmt::format("the model's output has shape [{}, {}, {}] for {} tokens", dims[0],
                            dims[1], dims[2], count));
  }
  void* data = nullptr;
  if (e = ort::error_of(api->GetTensorMutableData(output.get(), &data)); !e.empty()) {
    return fail(e);
  }
  HiddenStates states;
  states.tokens = count;
  states.width = static_cast<std::size_t>(dims[2]);
  const auto* first = static_cast<const float*>(data);
  // The floats are copied because the output tensor is released when this function returns; 5
  // tokens of width 8 give 40 values, row by row.
  states.values.assign(first, first + states.tokens * states.width);
  return states;
}

}  // namespace qm::ai
