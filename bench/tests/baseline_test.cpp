// The C versions of the frame computations must draw what the programs draw,
// or the benchmarks compare different work.
#include <gtest/gtest.h>

#include "bench/checks.h"
#include "video/video.h"

namespace bench {
namespace {

TEST(Baselines, DrawWhatTheProgramsDraw) {
  InitVideo();
  const auto checks = AllChecks();
  ASSERT_FALSE(checks.empty());
  for (const auto& check : checks) {
    std::string why;
    EXPECT_TRUE(check.run(&why)) << check.program << ": " << why;
  }
}

// The comparison itself must see a difference and say where it is.
TEST(Baselines, SameSurfaceNamesTheFirstDifference) {
  static pc::Surface a{}, b{};
  std::string why;
  EXPECT_TRUE(SameSurface(a, b, "frame 1", &why));
  b[320 * 7 + 5] = 3;
  b[63999] = 1;
  EXPECT_FALSE(SameSurface(a, b, "frame 1", &why));
  EXPECT_EQ(why, "frame 1: byte 2245 (x 5, y 7) is 3, want 0");
}

}  // namespace
}  // namespace bench
