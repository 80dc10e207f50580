/*
 * Checks a RIFF/WAVE image in memory and finds its sound. read_wav checks the RIFF header, then
 * walks the chunks in order. It hands the body of the first "fmt " chunk to read_format, which
 * checks every PCM field against the others. The first "data" chunk then ends the walk, and the
 * returned span points into the caller's bytes, which must outlive it.
 */
#include "platform/wav_reader.h"

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace qm::platform {
namespace {

// A chunk header is a four-byte id followed by a 32-bit little-endian body size.
constexpr std::size_t kChunkHeaderBytes = 8;
// These are the PCM fields; any bytes beyond them in a longer format chunk are ignored.
constexpr std::size_t kPcmFormatBytes = 16;
constexpr std::uint16_t kFormatTagPcm = 1;

// `at` must hold at least two bytes; each caller checks the sizes first.
std::uint16_t le16(std::span<const std::uint8_t> at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Reads exactly four bytes; callers make sure they are there.
bool has_id(std::span<const std::uint8_t> at, std::string_view id) {
  return std::string_view(reinterpret_cast<const char*>(at.data()), 4) == id;
}

// Any other sample size, such as 12 bits, is rejected.
std::optional<SampleEncoding> encoding_of(std::uint16_t bits_per_sample) {
  switch (bits_per_sample) {
    case 8:
      return SampleEncoding::U8;
    case 16:
      return SampleEncoding::S16LE;
    case 24:
      return SampleEncoding::S24LE;
    case 32:
      return SampleEncoding::S32LE;
    default:
      return std::nullopt;
  }
}

struct FormatChunk {
  PcmFormat format;
  std::uint16_t block_align = 0;
};

// Reads the fields at offsets 0, 2, 4, 8, 12 and 14. For 2 channels of 16 bits at 44100 Hz,
// block_align must be 4 and the byte rate 176400.
Result<FormatChunk> read_format(std::span<const std::uint8_t> body) {
  if (body.size() < kPcmFormatBytes) return fail("format chunk too short");
  const std::uint16_t tag = le16(body.subspan(0));
  const std::uint16_t channels = le16(body.subspan(2));
  const std::uint32_t rate = le32(body.subspan(4));
  const std::uint32_t bytes_per_second = le32(body.subspan(8));
  const std::uint16_t block_align = le16(body.subspan(12));
  const std::uint16_t bits = le16(body.subspan(14));
  if (tag != kFormatTagPcm) return fail(fmt::format("format tag {} is not PCM", tag));
  if (channels == 0 || channels > kMaxChannels)
    return fail(fmt::format("unsupported channel count {}", channels));
  if (rate == 0) return fail("sample rate 0");
  const auto encoding = encoding_of(bits);
  if (!encoding) return fail(fmt::format("unsupported sample size {} bits", bits));
  // encoding_of has already limited bits to multiples of 8, so the division is exact.
  if (block_align != channels * (bits / 8))
    return fail(fmt::format("block alignment {} does not match the format", block_align));
  // Widened to 64 bits so that rate times block_align cannot wrap around.
  if (bytes_per_second != static_cast<std::uint64_t>(rate) * block_align)
    return fail(fmt::format("byte rate {} does not match the format", bytes_per_second));
  return FormatChunk{PcmFormat{*encoding, rate, channels}, block_align};
}

}  // namespace

// riff_size counts the bytes after its own field, "WAVE" included. The chunks therefore start at
// offset 12 and take riff_size - 4 bytes, and any bytes after them are ignored.
Result<PcmSound> read_wav(std::span<const std::uint8_t> wav) {
  if (wav.size() < 12 || !has_id(wav, "RIFF") || !has_id(wav.subspan(8), "WAVE"))
    return fail("not a RIFF/WAVE file");
  const std::uint32_t riff_size = le32(wav.subspan(4));
  // wav.size() is at least 12 here, so the subtraction cannot underflow.
  if (riff_size < 4 || riff_size > wav.size() - 8) return fail("RIFF size runs past the end");
  const auto chunks = wav.subspan(12, riff_size - 4);

  std::optional<FormatChunk> format;
  // Fewer than eight bytes left cannot hold a header; they are skipped and the result is "no data
  // chunk".
  for (std::size_t at = 0; at + kChunkHeaderBytes <= chunks.size();) {
    const auto header = chunks.subspan(at, kChunkHeaderBytes);
    const std::uint32_t size = le32(header.subspan(4));
    const std::size_t body_at = at + kChunkHeaderBytes;
    // Written as a subtraction so that body_at + size cannot overflow.
    if (size > chunks.size() - body_at) return fail("chunk runs past the end");
    const auto body = chunks.subspan(body_at, size);
    if (has_id(header, "fmt ")) {
      if (format) return fail("second format chunk");
      auto read = read_format(body);
      if (!read) return fail(read.error().message);
      format = *read;
    } else if (has_id(header, "data")) {
      if (!format) return fail("data chunk before the format chunk");
      // block_align is at least 1 here, because read_format requires one or more channels of eight
      // or more bits. With 4-byte frames, a data size of 10 fails.
      if (size % format->block_align != 0) return fail("data does not hold whole frames");
      // Returns at the first data chunk; any chunks after it are never examined.
      return PcmSound{format->format, body};
    }
    // A chunk of size 3 puts the next header at body_at + 4. A padding byte missing at the end
    // simply ends the loop.
    at = body_at + size + (size & 1);  // chunks are padded to an even size
  }
  return fail("no data chunk");
}

}  // namespace qm::platform
