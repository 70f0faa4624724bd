// The captures: what recording one frame costs in each format, and one
// screenshot, for consecutive full-screen plasma frames (every pixel changes,
// the most a recorder has to store), in wall time on the program's thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plasma-tricks/plasma_tricks.h"
#include "platform/capture/png_writer.h"
#include "platform/capture/recorders/recorder.h"
#include "platform/capture/screenshot.h"
#include "platform/pc/default_palette.h"
#include "platform/pc/machine.h"

namespace bench {
namespace {

// The process id in the name keeps two benchmark processes running at once from writing to the
// same file.
std::string ScratchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("plasma-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

// Runs the recorder over consecutive frames, one per iteration.
void Record(benchmark::State& state, const char* name, pc::CaptureAspect aspect, bool square = false) {
  const auto table = plasma_tricks::BuildSineTable();
  const std::string path = ScratchPath(name);
  pc::RecorderSettings settings{path, "bench", 70, false, aspect};
  settings.square = square;
  settings.free_space = {};
  auto machine = std::make_unique<pc::Machine>();
  machine->SetMode(pc::kModeGraphics);
  auto recorder = pc::MakeRecorder(settings, stderr);
  // Tested before the loop is entered, so a format that can't be recorded is reported as skipped,
  // not measured.
  if (!recorder || !recorder->recording()) {
    state.SkipWithError("this build cannot record that format");
    return;
  }
  std::uint16_t frame = 0;
  for (auto _ : state) {
    // The drawing is timed along with the recording, so the result is the cost of both. The frame
    // goes straight into the machine's own buffer, which is handed to the recorder on the next
    // line.
    plasma_tricks::DrawFrame(table, ++frame, machine->frame_buffer);
    recorder->FrameComplete(*machine);
  }
  const auto frames = recorder->frames();
  // The loop has ended, so the time Finish takes isn't measured. The file size is read only after
  // this call and before the file is removed.
  recorder->Finish();
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  std::filesystem::remove(path, ec);
  // Skipped when no frame was counted, which avoids a division by zero. The casts keep the
  // fraction: 100 bytes over 8 frames gives 12.5, not 12.
  if (frames > 0) state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}

void BM_CaptureGif(benchmark::State& state) { Record(state, "r.gif", pc::CaptureAspect::kExact); }
void BM_CaptureGifCrt(benchmark::State& state) { Record(state, "crt.gif", pc::CaptureAspect::kCrt); }
void BM_CaptureWebp(benchmark::State& state) { Record(state, "r.webp", pc::CaptureAspect::kExact); }
void BM_CaptureWebpCrt(benchmark::State& state) { Record(state, "crt.webp", pc::CaptureAspect::kCrt); }
void BM_CaptureMp4(benchmark::State& state) { Record(state, "r.mp4", pc::CaptureAspect::kExact); }

void BM_CaptureScreenshotPng(benchmark::State& state) {
  const auto table = plasma_tricks::BuildSineTable();
  const std::string path = ScratchPath("shot.png");
  auto frame = std::make_unique<pc::Surface>();
  std::uint16_t n = 0;
  for (auto _ : state) {
    plasma_tricks::DrawFrame(table, ++n, *frame);
    std::string error;
    // Making the picture and writing the PNG are both inside the timing, as is drawing the frame.
    if (!pc::WritePng(path, pc::ScreenPicture(*frame, pc::DefaultPalette(), pc::CaptureAspect::kExact), &error)) {
      state.SkipWithError(error.c_str());
      // SkipWithError doesn't leave the loop by itself, so the break has to follow it.
      break;
    }
  }
  std::error_code ec;
  // Each iteration writes to the same path, so this is the size of one screenshot and needs no
  // division by a frame count.
  state.counters["bytes_per_frame"] = static_cast<double>(std::filesystem::file_size(path, ec));
  std::filesystem::remove(path, ec);
}

// With UseRealTime the library goes by wall time for its rates and iteration counts; CPU time
// would leave out any waiting, such as for the disk.
BENCHMARK(BM_CaptureGif)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureGifCrt)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureWebp)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureWebpCrt)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureMp4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureScreenshotPng)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
