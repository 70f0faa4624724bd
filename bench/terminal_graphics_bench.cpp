// The terminal's pictures, one frame each: the sharp mosaic (fit and cells),
// today's area-averaged half blocks beside it, sixel and kitty graphics, each
// for two terminal sizes, with the bytes it sends per frame. The frames are
// consecutive plasma-tricks frames, so the mosaics send the cells that change
// as the backend does; the pixel pictures are sent whole every frame. The
// same pictures from libchafa are measured for the choice of library.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plasma-tricks/plasma_tricks.h"
#include "platform/display/terminal/cell_encoder.h"
#include "platform/display/terminal/kitty.h"
#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/pixel_box.h"
#include "platform/display/terminal/sixel.h"
#include "platform/pc/default_palette.h"

#ifdef PLASMA_BENCH_CHAFA
#include <chafa.h>
#endif
#ifdef PLASMA_BENCH_LIBSIXEL
#include <sixel/sixel.h>
#endif

namespace {

using namespace pc::terminal;

// Cells of 10 x 20 pixels, as in a terminal with a 15-point font.
constexpr int kCellWidth = 10, kCellHeight = 20;

// The 16 frames are drawn inside the static's initialiser, on the first call only, and every later
// call returns the same vector. Element 0 holds frame 1 and element 15 holds frame 16.
const std::vector<pc::Surface>& Frames() {
  static const std::vector<pc::Surface> frames = [] {
    const auto table = plasma_tricks::BuildSineTable();
    std::vector<pc::Surface> f(16);
    for (std::size_t i = 0; i < f.size(); ++i) plasma_tricks::DrawFrame(table, static_cast<std::uint16_t>(i + 1), f[i]);
    return f;
  }();
  return frames;
}

const std::vector<Rgb>& Colours() {
  static const std::vector<Rgb> colours = PaletteColours(pc::DefaultPalette());
  return colours;
}

// Call it after the timed loop: the total over all iterations is divided by the iteration count,
// so 3 iterations that sent 600 bytes report 200.
void Count(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// The fitter turns a frame into one MosaicCell per terminal cell, and the encoder turns those
// cells into the output string. Both steps are timed together.
void Mosaic(benchmark::State& state, MosaicPattern pattern, ColourMode mode) {
  const Placement p = FitPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pc::Aspect::kCrt);
  MosaicFitter fitter(pattern, mode, p);
  MosaicEncoder encoder(pattern, mode);
  // Reset once, outside the loop: the encoder has to remember the previous frame between
  // iterations, or each frame would be sent whole.
  encoder.Reset(p);
  // The placement's height counts half cells, two to a terminal row, hence the division: 80 wide
  // and 48 high would make 1920 cells.
  std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * p.height / 2));
  std::string out;
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    out.clear();
    // The index wraps after 16 frames, so frame 16 is followed by frame 1, the one step in the
    // round that is not between neighbours.
    fitter.Fit(Frames()[i++ % Frames().size()], Colours(), cells);
    encoder.Encode(cells, &out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, bytes);
}

void Average(benchmark::State& state, ColourMode mode) {
  const Placement p = FitPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pc::Aspect::kCrt);
  Resampler resampler(pc::kScreenWidth, pc::kScreenHeight, p.width, p.height);
  CellEncoder encoder(mode);
  encoder.Reset(p);
  // One colour for each half cell, so the product is not halved here as it is for the mosaic's
  // cells.
  std::vector<Rgb> pixels(static_cast<std::size_t>(p.width * p.height));
  std::string out;
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    out.clear();
    resampler.Run(Frames()[i++ % Frames().size()], Colours(), pixels);
    encoder.Encode(pixels, &out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, bytes);
}

// Turns the benchmark's two arguments, columns and rows, into a box that carries its size both in
// pixels (width, height) and in cells (columns, rows). Callers pick the unit their encoder takes.
PixelBox Box(benchmark::State& state) {
  return FitPixels(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kCellWidth, kCellHeight,
                   pc::Aspect::kCrt, 1);
}

void Sixel(benchmark::State& state) {
  const PixelBox box = Box(state);
  SixelEncoder encoder;
  std::string out;
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    out.clear();
    // The encoder is handed the unscaled frame and the size wanted, so bringing the picture to the
    // box's size is part of the measured time.
    encoder.Encode(Frames()[i++ % Frames().size()], Colours(), box.width, box.height, 256, &out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, bytes);
  // A plain value rather than a rate: the area of the picture sent, to set the time and bytes
  // against.
  state.counters["pixels"] = box.width * box.height;
}

void Kitty(benchmark::State& state) {
  const PixelBox box = Box(state);
  KittyEncoder encoder;
  std::string out;
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    out.clear();
    // Kitty is given the box in cells, where sixel is given it in pixels.
    encoder.Encode(Frames()[i++ % Frames().size()], Colours(), box.columns, box.rows, &out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, bytes);
}

void MosaicSextant(benchmark::State& s) { Mosaic(s, MosaicPattern::kSextant, ColourMode::kTrueColour); }
void MosaicSextant256(benchmark::State& s) { Mosaic(s, MosaicPattern::kSextant, ColourMode::k256); }
void MosaicSextant16(benchmark::State& s) { Mosaic(s, MosaicPattern::kSextant, ColourMode::k16); }
void MosaicQuadrant(benchmark::State& s) { Mosaic(s, MosaicPattern::kQuadrant, ColourMode::kTrueColour); }
void MosaicHalf(benchmark::State& s) { Mosaic(s, MosaicPattern::kHalf, ColourMode::kTrueColour); }
void MosaicHalf16(benchmark::State& s) { Mosaic(s, MosaicPattern::kHalf, ColourMode::k16); }
void AverageHalf(benchmark::State& s) { Average(s, ColourMode::kTrueColour); }

// Pasted after BENCHMARK(...), whose result is a pointer that these calls chain on. Each Args pair
// reaches the function as state.range(0), the columns, and state.range(1), the rows.
#define SIZES ->Args({80, 24})->Args({200, 60})->Unit(benchmark::kMicrosecond)
BENCHMARK(MosaicSextant) SIZES;
BENCHMARK(MosaicSextant256) SIZES;
BENCHMARK(MosaicSextant16) SIZES;
BENCHMARK(MosaicQuadrant) SIZES;
BENCHMARK(MosaicHalf) SIZES;
BENCHMARK(MosaicHalf16) SIZES;
BENCHMARK(AverageHalf) SIZES;
BENCHMARK(Sixel) SIZES;
BENCHMARK(Kitty) SIZES;

#ifdef PLASMA_BENCH_LIBSIXEL
// libsixel's encoder given the same scaled picture in the frame's palette:
// what our own sixel encoder was chosen against.
int Append(char* data, int size, void* out) {
  // libsixel hands back the pointer given to sixel_output_new, here the string. It may write one
  // picture in many pieces, so they are appended, by length because the data has no terminating
  // zero.
  static_cast<std::string*>(out)->append(data, static_cast<std::size_t>(size));
  return size;
}

void LibSixel(benchmark::State& state) {
  const PixelBox box = Box(state);
  std::string out;
  sixel_output_t* output = nullptr;
  // The output keeps the address of the string, so the string must live until the output is
  // released after the loop.
  sixel_output_new(&output, Append, &out, nullptr);
  sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
  sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_FAST);
  std::vector<unsigned char> colours;
  // Flattens the palette to r, g, b bytes, three for each colour. The dither below is made for 256
  // colours and so reads 768 bytes.
  for (const Rgb& c : Colours()) colours.insert(colours.end(), {c.r, c.g, c.b});
  std::vector<std::uint8_t> scaled;
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    out.clear();
    // Scaling stays inside the timed loop because our own encoder's time includes it too.
    ScaleIndices(Frames()[i++ % Frames().size()], box.width, box.height, &scaled);
    sixel_dither_t* dither = nullptr;
    sixel_dither_new(&dither, 256, nullptr);
    sixel_dither_set_palette(dither, colours.data());
    // PAL8 says that each byte is already an index into the palette just set, so libsixel has no
    // colours to choose.
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_encode(scaled.data(), box.width, box.height, 0, dither, output);
    // A dither is made for every frame, so its reference is dropped in the same iteration or
    // memory would grow with the iteration count.
    sixel_dither_unref(dither);
    bytes += out.size();
  }
  sixel_output_unref(output);
  Count(state, bytes);
}
BENCHMARK(LibSixel) SIZES;
#endif

#ifdef PLASMA_BENCH_CHAFA
// libchafa given the frame as 24-bit pixels, as a caller without a palette
// would: its own scaling, colour choice and encoding.
void Chafa(benchmark::State& state, ChafaPixelMode pixel_mode) {
  const PixelBox box = Box(state);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // A new symbol map is empty, so sextants are the only symbols added for the canvas to choose
  // from.
  chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SEXTANT);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, pixel_mode);
  chafa_canvas_config_set_cell_geometry(config, kCellWidth, kCellHeight);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // Symbols get the same placement as our mosaics, with its half-cell height turned into rows. The
  // pixel modes get the box that Sixel and Kitty use, so each comparison covers the same area.
  if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) {
    const Placement p =
        FitPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pc::Aspect::kCrt);
    chafa_canvas_config_set_geometry(config, p.width, p.height / 2);
  } else {
    chafa_canvas_config_set_geometry(config, box.columns, box.rows);
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  // The fallback description is used instead of detecting a terminal, so the result does not
  // depend on where the benchmark runs.
  ChafaTermInfo* term = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  std::vector<std::vector<std::uint8_t>> rgb;
  // The frames are expanded to three bytes a pixel before the loop, which keeps that conversion
  // out of the time. The row stride passed below is therefore the width times 3.
  for (const auto& f : Frames()) {
    std::vector<std::uint8_t> v;
    for (std::uint8_t i : f) v.insert(v.end(), {Colours()[i].r, Colours()[i].g, Colours()[i].b});
    rgb.push_back(std::move(v));
  }
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb[i++ % rgb.size()].data(), pc::kScreenWidth,
                                 pc::kScreenHeight, pc::kScreenWidth * 3);
    GString* s = chafa_canvas_print(canvas, term);
    bytes += s->len;
    // The caller owns the printed string, and TRUE frees its characters along with the GString
    // itself.
    g_string_free(s, TRUE);
  }
  Count(state, bytes);
  chafa_term_info_unref(term);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
}

void ChafaSymbols(benchmark::State& s) { Chafa(s, CHAFA_PIXEL_MODE_SYMBOLS); }
void ChafaSixel(benchmark::State& s) { Chafa(s, CHAFA_PIXEL_MODE_SIXELS); }
void ChafaKitty(benchmark::State& s) { Chafa(s, CHAFA_PIXEL_MODE_KITTY); }
BENCHMARK(ChafaSymbols) SIZES;
BENCHMARK(ChafaSixel) SIZES;
BENCHMARK(ChafaKitty) SIZES;
#endif

}  // namespace
