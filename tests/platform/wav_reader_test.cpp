#include "platform/wav_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put_id(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}
// push_back, not insert: GCC 12 warns wrongly about inserting into an empty vector.
void append(Bytes& b, const Bytes& more) {
  for (const std::uint8_t byte : more) b.push_back(byte);
}

struct Fmt {
  std::uint16_t tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 48'000;
  std::uint16_t bits = 16;
  std::int32_t block_align = -1;       // -1: the right value
  std::int64_t bytes_per_second = -1;  // -1: the right value
};

Bytes fmt_chunk(const Fmt& f) {
  const auto align = f.block_align >= 0 ? static_cast<std::uint16_t>(f.block_align)
                                        : static_cast<std::uint16_t>(f.channels * f.bits / 8);
  Bytes b;
  put_id(b, "fmt ");
  put32(b, 16);
  put16(b, f.tag);
  put16(b, f.channels);
  put32(b, f.rate);
  put32(b,
        f.bytes_per_second >= 0 ? static_cast<std::uint32_t>(f.bytes_per_second) : f.rate * align);
  put16(b, align);
  put16(b, f.bits);
  return b;
}

Bytes chunk(const char* id, const Bytes& body, bool pad = true) {
  Bytes b;
  put_id(b, id);
  put32(b, static_cast<std::uint32_t>(body.size()));
  append(b, body);
  if (pad && body.size() % 2 == 1) b.push_back(0);
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes inner;
  put_id(inner, "WAVE");
  for (const auto& c : chunks) append(inner, c);
  Bytes b;
  put_id(b, "RIFF");
  put32(b, static_cast<std::uint32_t>(inner.size()));
  append(b, inner);
  return b;
}

const Bytes kFrames(16, 0x11);  // four 16-bit stereo frames

TEST(ReadWav, WellFormedFiles_GiveTheirFormatAndSamplesInPlace) {
  struct Case {
    const char* what;
    Bytes wav;
    SampleEncoding encoding;
    std::uint16_t channels;
    std::size_t samples_at;
  };
  const Case cases[] = {
      {"canonical", riff({fmt_chunk({}), chunk("data", kFrames)}), SampleEncoding::S16LE, 2, 44},
      {"odd chunk before data is padded",
       riff({fmt_chunk({}), chunk("LIST", Bytes(3, 'x')), chunk("data", kFrames)}),
       SampleEncoding::S16LE, 2, 56},
      {"8-bit mono", riff({fmt_chunk({.channels = 1, .bits = 8}), chunk("data", Bytes(5, 0x80))}),
       SampleEncoding::U8, 1, 44},
      {"24-bit", riff({fmt_chunk({.bits = 24}), chunk("data", Bytes(12, 0))}),
       SampleEncoding::S24LE, 2, 44},
      {"32-bit", riff({fmt_chunk({.bits = 32}), chunk("data", Bytes(16, 0))}),
       SampleEncoding::S32LE, 2, 44},
  };
  for (const auto& c : cases) {
    const auto sound = read_wav(c.wav);
    ASSERT_TRUE(sound.has_value()) << c.what << ": " << sound.error().message;
    EXPECT_EQ(sound->format.encoding, c.encoding) << c.what;
    EXPECT_EQ(sound->format.channels, c.channels) << c.what;
    EXPECT_EQ(sound->format.frames_per_second, 48'000u) << c.what;
    EXPECT_EQ(sound->samples.data(), c.wav.data() + c.samples_at) << c.what;
  }
}

TEST(ReadWav, MalformedFiles_AreRefused) {
  const Bytes good = riff({fmt_chunk({}), chunk("data", kFrames)});
  auto with = [&](const std::function<void(Bytes&)>& change) {
    Bytes b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes wav;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 11)},
      {"not RIFF", with([](Bytes& b) { b[0] = 'X'; })},
      {"not WAVE", with([](Bytes& b) { b[8] = 'X'; })},
      {"RIFF size past the end", with([](Bytes& b) { b[4] = 0xff; })},
      {"truncated data", Bytes(good.begin(), good.end() - 2)},
      {"no data chunk", riff({fmt_chunk({})})},
      {"data before fmt", riff({chunk("data", kFrames), fmt_chunk({})})},
      {"two fmt chunks", riff({fmt_chunk({}), fmt_chunk({}), chunk("data", kFrames)})},
      {"fmt too short", riff({chunk("fmt ", Bytes(14, 0)), chunk("data", kFrames)})},
      {"float samples", riff({fmt_chunk({.tag = 3, .bits = 32}), chunk("data", kFrames)})},
      {"no channels", riff({fmt_chunk({.channels = 0}), chunk("data", kFrames)})},
      {"33 channels", riff({fmt_chunk({.channels = 33}), chunk("data", Bytes(66, 0))})},
      {"rate 0", riff({fmt_chunk({.rate = 0}), chunk("data", kFrames)})},
      {"12-bit samples", riff({fmt_chunk({.bits = 12}), chunk("data", kFrames)})},
      {"wrong block alignment", riff({fmt_chunk({.block_align = 2}), chunk("data", kFrames)})},
      {"wrong byte rate", riff({fmt_chunk({.bytes_per_second = 1}), chunk("data", kFrames)})},
      {"partial frame", riff({fmt_chunk({}), chunk("data", Bytes(6, 0))})},
  };
  for (const auto& c : cases) EXPECT_FALSE(read_wav(c.wav).has_value()) << c.what;
}

}  // namespace
}  // namespace qm::platform
