// The float's 16 digits by integer arithmetic must be those of the standard
// conversion wherever the integer way applies. A spread of every float is
// compared here; KVX_EVERY_FLOAT=1 compares all 2^31 of them (in parallel,
// about a minute), which was done when the integer way was written.
#include "text/float_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kvx {
namespace {

constexpr uint32_t kLargestFloat = 0x7f7fffff;

std::string text(const Digits& d) {
  return std::string(d.digit, static_cast<size_t>(d.count)) + "e" + std::to_string(d.point);
}

// Whether the integer way gives the conversion's digits for the float of
// `bits`; true when it does not apply.
bool agrees(uint32_t bits, std::string* shown = nullptr) {
  const float value = std::bit_cast<float>(bits);
  Digits fast;
  if (!digitsByIntegers(value, fast)) return true;
  const Digits exact = digitsByConversion(value);
  if (fast.count == exact.count && fast.point == exact.point &&
      std::equal(fast.digit, fast.digit + fast.count, exact.digit)) {
    return true;
  }
  if (shown != nullptr) *shown = text(fast) + " against " + text(exact);
  return false;
}

TEST(FloatDigits, IntegersGiveTheConversionsDigits) {
  std::vector<uint32_t> cases;
  // Around every power of ten and of two the integer way reaches, where
  // digits carry and halves tie.
  for (int k = -12; k <= 19; ++k) {
    const float power = std::pow(10.0f, static_cast<float>(k));
    const uint32_t bits = std::bit_cast<uint32_t>(power);
    for (uint32_t d = 0; d < 64; ++d) cases.insert(cases.end(), {bits - d, bits + d});
  }
  for (int k = -60; k <= 64; ++k) {
    const uint32_t bits = std::bit_cast<uint32_t>(std::ldexp(1.0f, k));
    cases.insert(cases.end(), {bits - 1, bits, bits + 1});
  }
  // 0.1 and its neighbours, 1/3, values as a frame's keys give them.
  for (float v : {0.1f, 1.0f / 3.0f, 2.0f / 3.0f, 12.5f, 99999.99f, 1234567.0f, 16777215.0f,
                  16777216.0f, 1e15f, 9.999999e15f, 1.8446743e19f}) {
    cases.push_back(std::bit_cast<uint32_t>(v));
  }
  // A spread of all floats.
  for (uint32_t bits = 1; bits <= kLargestFloat; bits += 4099) cases.push_back(bits);

  for (uint32_t bits : cases) {
    std::string shown;
    EXPECT_TRUE(agrees(bits, &shown))
        << std::hexfloat << std::bit_cast<float>(bits) << ": " << shown;
  }
}

TEST(FloatDigits, IntegersDoTheValuesOfAnAnimation) {
  Digits d;
  for (float v : {1e-9f, 0.001f, 0.5f, 1.0f, 360.0f, 1e6f, 1e12f, 9e18f}) {
    EXPECT_TRUE(digitsByIntegers(v, d)) << v;
  }
  for (float v : {1e-12f, 1e20f, 3.4e38f}) EXPECT_FALSE(digitsByIntegers(v, d)) << v;
}

TEST(FloatDigits, EveryFloatWhenAskedFor) {
  if (std::getenv("KVX_EVERY_FLOAT") == nullptr) GTEST_SKIP() << "set KVX_EVERY_FLOAT=1";
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<uint32_t> next{1};
  std::atomic<uint64_t> disagreements{0};
  std::atomic<uint32_t> firstBad{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      constexpr uint32_t kChunk = 1 << 16;
      for (;;) {
        const uint32_t from = next.fetch_add(kChunk);
        if (from > kLargestFloat) return;
        const uint32_t to = std::min<uint64_t>(uint64_t{from} + kChunk - 1, kLargestFloat);
        for (uint32_t bits = from; bits <= to; ++bits) {
          if (!agrees(bits)) {
            ++disagreements;
            uint32_t none = 0;
            firstBad.compare_exchange_strong(none, bits);
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::string shown;
  if (firstBad != 0) (void)agrees(firstBad, &shown);
  EXPECT_EQ(disagreements.load(), 0u) << "first: " << std::hex << firstBad.load() << " " << shown;
}

}  // namespace
}  // namespace kvx
