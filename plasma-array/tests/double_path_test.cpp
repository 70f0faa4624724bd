// The double path of the real arithmetic (the web build's) draws what the x87
// path draws: the same table and the same 65536 frames.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "plasma-array/tests/frame_digests.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "video/video.h"

namespace plasma_array {
namespace {

TEST(DoublePath, DrawsTheSameTableAndAllFramesAsTheX87Path) {
  if (!REAL40_EXTENDED) GTEST_SKIP() << "this build has no x87 extended path to compare with";
  // The other build works while this one does.
  testing_support::Process other(PLASMA_ARRAY_DOUBLE_BIN, {});
  InitVideo();
  const auto table = BuildSineTable();
  std::vector<std::uint64_t> here(kFrameValues + 1);
  ForEachFrame(table, [&](int n, std::uint64_t d) { here[n] = d; });

  const auto result = other.Wait(std::chrono::minutes(10));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto lines = testing_support::Lines(result.out);
  ASSERT_EQ(lines.size(), 2u + kFrameValues);
  EXPECT_EQ(lines[0], "working format: double");
  EXPECT_EQ(lines[1], TableHex(table));
  int differing = 0;
  for (int n = 1; n <= kFrameValues; ++n) {
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016" PRIx64, here[n]);
    if (lines[1 + n] != expected && ++differing <= 5) ADD_FAILURE() << "frame " << n << " differs";
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace plasma_array
