#include "video/video.h"

#include "platform/host/services.h"

std::array<std::uint16_t, pc::kScreenHeight> RowOffset{};

void InitVideo() {
  for (int y = 0; y < pc::kScreenHeight; ++y) RowOffset[y] = pc::UWord(y * pc::kScreenWidth);
}

void SetGraphicsMode() { BiosSetMode(pc::kModeGraphics); }

void SetTextMode() { BiosSetMode(pc::kModeText); }

namespace {

// pi rounded to nearest at a 64-bit significand: C90FDAA22168C235h * 2^-62
// (in the double stand-in, the nearest double).
#if REAL40_EXTENDED
constexpr long double kPi = 0xC90FDAA22168C235p-62L;
#else
constexpr double kPi = 0x1.921fb54442d18p+1;
#endif

}  // namespace

Real40 Rad(Real40 x) {
  const Real40::Working p = x.Load() * kPi;
  const Real40::Working q = p / 180;
  return Real40::Store(q);
}

Real40 Rad(int degrees) { return Rad(Real40::Store(static_cast<Real40::Working>(degrees))); }
