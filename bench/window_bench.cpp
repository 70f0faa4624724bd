// The window: one presented frame of the full-screen plasma, as the window
// does it: the indices through the palette into a streaming texture, the
// texture scaled into a 960 x 720 window, and the present. SDL's offscreen
// video driver stands in for a desktop, so the renderer is SDL's own.
#include <SDL.h>

#include <vector>

#include "bench/bench_common.h"
#include "plasma-tricks/plasma_tricks.h"
#include "platform/display/shared/argb_picture.h"
#include "platform/pc/default_palette.h"

namespace bench {
namespace {

void BM_WindowPresent(benchmark::State& state) {
  SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 960, 720, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                      pc::kScreenWidth, pc::kScreenHeight)
                                  : nullptr;
  if (!texture) {
    state.SkipWithError(SDL_GetError());
  } else {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    state.SetLabel(info.name);
    const auto table = plasma_tricks::BuildSineTable();
    const auto colours = pc::display::ToArgb(pc::DefaultPalette());
    static pc::Surface frame;
    std::vector<pc::display::Argb> pixels(pc::kScreenBytes);
    std::uint16_t f = 0;
    for (auto _ : state) {
      state.PauseTiming();
      plasma_tricks::DrawFrame(table, ++f, frame);
      state.ResumeTiming();
      pc::display::DrawGraphics(frame, colours, pixels);
      SDL_UpdateTexture(texture, nullptr, pixels.data(), pc::kScreenWidth * sizeof(pc::display::Argb));
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    state.counters["us_per_frame"] =
        benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_WindowPresent)->UseRealTime();

}  // namespace
}  // namespace bench
