#include "monitor/alert_wavs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>

#include "platform/wav_reader.h"

namespace qm::monitor {
namespace {

std::uint32_t field(std::span<const std::uint8_t> wav, std::size_t offset, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{wav[offset + i]} << (8 * i);
  return value;
}

std::string id_at(std::span<const std::uint8_t> wav, std::size_t offset) {
  return {reinterpret_cast<const char*>(wav.data() + offset), 4};
}

std::int16_t sample_at(std::span<const std::uint8_t> wav, std::size_t i) {
  return static_cast<std::int16_t>(field(wav, 44 + 2 * i, 2));
}

// The tone rule, written out here once more: A * 32767 * envelope * sin(2 pi f t).
std::int16_t rule(std::size_t i, std::size_t n, double amplitude, double fade, double hz) {
  const double t = static_cast<double>(i) / 44100.0;
  const double envelope =
      std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - i) / fade});
  return static_cast<std::int16_t>(amplitude * 32767.0 * envelope *
                                   std::sin(2.0 * std::numbers::pi * hz * t));
}

int peak(std::span<const std::uint8_t> wav) {
  int highest = 0;
  for (std::size_t i = 0; i < (wav.size() - 44) / 2; ++i)
    highest = std::max(highest, std::abs(int{sample_at(wav, i)}));
  return highest;
}

TEST(AlertWavs, Sizes_AreThoseOfTheTable) {
  EXPECT_EQ(SHORT_ALERT_WAV.size(), 13'274u);
  EXPECT_EQ(LONG_ALERT_WAV.size(), 35'324u);
}

TEST(AlertWavs, HeaderFields_AgreeWithTheTable) {
  struct Field {
    std::size_t offset;
    std::size_t size;
    std::uint32_t short_value;
    std::uint32_t long_value;
  };
  const Field numbers[] = {
      {4, 4, 13'266, 35'316},   // RIFF chunk size
      {16, 4, 16, 16},          // format chunk size
      {20, 2, 1, 1},            // PCM
      {22, 2, 1, 1},            // channels
      {24, 4, 44'100, 44'100},  // samples per second
      {28, 4, 88'200, 88'200},  // bytes per second
      {32, 2, 2, 2},            // block alignment
      {34, 2, 16, 16},          // bits per sample
      {40, 4, 13'230, 35'280},  // data size
  };
  for (const auto& f : numbers) {
    EXPECT_EQ(field(SHORT_ALERT_WAV, f.offset, f.size), f.short_value) << "offset " << f.offset;
    EXPECT_EQ(field(LONG_ALERT_WAV, f.offset, f.size), f.long_value) << "offset " << f.offset;
  }
  for (const auto wav : {SHORT_ALERT_WAV, LONG_ALERT_WAV}) {
    EXPECT_EQ(id_at(wav, 0), "RIFF");
    EXPECT_EQ(id_at(wav, 8), "WAVE");
    EXPECT_EQ(id_at(wav, 12), "fmt ");
    EXPECT_EQ(id_at(wav, 36), "data");
  }
}

TEST(AlertWavs, Samples_FollowTheToneRule) {
  EXPECT_EQ(sample_at(SHORT_ALERT_WAV, 0), 0);
  EXPECT_EQ(sample_at(LONG_ALERT_WAV, 0), 0);
  EXPECT_EQ(peak(SHORT_ALERT_WAV), 4'915);
  EXPECT_EQ(peak(LONG_ALERT_WAV), 8'191);
  for (const std::size_t i : {1u, 57u, 440u, 441u, 442u, 3'000u, 6'174u, 6'614u})
    EXPECT_EQ(sample_at(SHORT_ALERT_WAV, i), rule(i, 6'615, 0.15, 441, 440.0)) << "sample " << i;
  for (const std::size_t i : {1u, 881u, 882u, 5'000u, 8'819u, 12'345u, 16'758u, 17'639u}) {
    const double hz = i < 8'820 ? 600.0 : 800.0;
    EXPECT_EQ(sample_at(LONG_ALERT_WAV, i), rule(i, 17'640, 0.25, 882, hz)) << "sample " << i;
  }
}

TEST(AlertWavs, LongAlert_ChangesPitchAtSample8820WithoutAFade) {
  // Both tones cross zero at t = 0.2 s.
  EXPECT_EQ(sample_at(LONG_ALERT_WAV, 8'820), 0);
  for (const std::size_t i : {8'819u, 8'821u, 8'830u}) {
    const double hz = i < 8'820 ? 600.0 : 800.0;
    const double other = i < 8'820 ? 800.0 : 600.0;
    EXPECT_EQ(sample_at(LONG_ALERT_WAV, i), rule(i, 17'640, 0.25, 882, hz)) << "sample " << i;
    EXPECT_NE(sample_at(LONG_ALERT_WAV, i), rule(i, 17'640, 0.25, 882, other)) << "sample " << i;
  }
}

TEST(AlertWavs, BothSounds_ReadAsSixteenBitMonoPcm) {
  for (const auto wav : {SHORT_ALERT_WAV, LONG_ALERT_WAV}) {
    const auto sound = platform::read_wav(wav);
    ASSERT_TRUE(sound.has_value()) << sound.error().message;
    EXPECT_EQ(sound->format.encoding, platform::SampleEncoding::S16LE);
    EXPECT_EQ(sound->format.frames_per_second, 44'100u);
    EXPECT_EQ(sound->format.channels, 1u);
    EXPECT_EQ(sound->samples.data(), wav.data() + 44);  // in place, not a copy
    EXPECT_EQ(sound->samples.size(), wav.size() - 44);
  }
}

}  // namespace
}  // namespace qm::monitor
