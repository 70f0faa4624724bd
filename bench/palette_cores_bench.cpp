// plasma-palette's exact parallel renderer over several cores for one
// frame: the frame is cut into pieces of whole rows, the cores take them in
// turn, each draws its piece and settles what it can, and the heads of the
// pieces (the pixels before a piece's first decided one) are settled in
// order at the end. The workers wait by spinning, so that a frame of some
// microseconds is not lost to waking threads.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench/bench_common.h"
#include "plasma-palette/bracketed.h"
#include "plasma-palette/plasma_palette.h"

namespace bench {
namespace {

namespace br = plasma_palette::bracketed;

AlignedSurface g_surface;

constexpr std::uint8_t kPortByte = 0x9C;

// A spin that gives the core away now and then: on a machine shared with
// other work a spinning thread may have been taken off its core.
inline void Pause(int& spins) {
#if defined(__x86_64__)
  _mm_pause();
#endif
  if (++spins % 4096 == 0) std::this_thread::yield();
}

// The cores the process may run on (taskset).
cpu_set_t AllowedCores() {
  cpu_set_t all;
  CPU_ZERO(&all);
  pthread_getaffinity_np(pthread_self(), sizeof all, &all);
  return all;
}

// Pins the calling thread to the i-th (cyclically) of the cores `all`, so
// that the threads of a frame neither share a core nor move between cores.
void PinTo(const cpu_set_t& all, int i) {
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpus[static_cast<std::size_t>(i) % cpus.size()], &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

class SpanCores {
 public:
  // The threads on the first `cores` of the cores `all`, the calling one on
  // the first.
  SpanCores(int cores, const cpu_set_t& all) {
    // The pieces of a frame, one a core: after the first row, whole groups
    // of 32 rows (which the renderer draws a row to a lane, several groups
    // side by side), as even as they come, the last piece with the rows past
    // the groups too. Each thread takes the next piece not yet taken until
    // none is left, so that a thread that is late to start (another program
    // had its core) leaves its piece to one that is done.
    constexpr int kGroups = (200 - 1) / 32;
    const int pieces = std::min(cores, kGroups);
    for (int i = 0; i <= pieces; ++i) {
      bounds_.push_back(i == 0 ? br::kBlock : i == pieces ? 64000 : (1 + 32 * (kGroups * i / pieces)) * 320);
    }
    spans_.resize(bounds_.size() - 1);
    for (int i = 1; i < cores; ++i) {
      workers_.emplace_back([this, i, all] {
        PinTo(all, i);
        Work();
      });
    }
  }
  ~SpanCores() {
    stop_.store(true);
    generation_.fetch_add(1);
    for (auto& t : workers_) t.join();
  }

  std::uint16_t Frame(const plasma_palette::SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                      pc::Surface& surface) {
    terms_ = br::TermsOf(table, frame);
    surface_ = &surface;
    first_ = br::DrawFirstBlock(terms_, accumulator, kPortByte, surface);
    done_.store(0, std::memory_order_relaxed);
    next_.store(0, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    TakePieces();
    const int pieces = static_cast<int>(spans_.size());
    for (int spins = 0; done_.load(std::memory_order_acquire) != pieces;) Pause(spins);
    std::uint16_t last = spans_[0].last;
    for (std::size_t i = 1; i < spans_.size(); ++i) last = br::SettleHead(terms_, bounds_[i], spans_[i], last, surface);
    return last;
  }

 private:
  void TakePieces() {
    const int pieces = static_cast<int>(spans_.size());
    for (int k; (k = next_.fetch_add(1, std::memory_order_acq_rel)) < pieces;) {
      const auto i = static_cast<std::size_t>(k);
      spans_[i] = br::DrawSpan(terms_, bounds_[i], bounds_[i + 1], k == 0 ? &first_ : nullptr, *surface_);
      done_.fetch_add(1, std::memory_order_release);
    }
  }

  void Work() {
    int seen = 0;
    for (;;) {
      int now;
      for (int spins = 0; (now = generation_.load(std::memory_order_acquire)) == seen;) Pause(spins);
      seen = now;
      if (stop_.load()) return;
      TakePieces();
    }
  }

  std::vector<int> bounds_;
  std::vector<br::Span> spans_;
  std::vector<std::thread> workers_;
  br::FrameTerms terms_;
  std::uint16_t first_ = 0;
  pc::Surface* surface_ = nullptr;
  std::atomic<int> generation_{0}, next_{0}, done_{0};
  std::atomic<bool> stop_{false};
};

// Arg: the number of cores (threads; pin them with taskset for the curve).
void BM_PaletteFrameBracketedCores(benchmark::State& state) {
  const auto table = plasma_palette::BuildSineTable();
  const cpu_set_t all = AllowedCores();
  PinTo(all, 0);
  SpanCores cores(static_cast<int>(state.range(0)), all);
  // What the cores draw is what the program draws.
  {
    auto want = std::make_unique<pc::Surface>();
    std::uint16_t a = plasma_palette::kAccumulatorStart, b = a;
    for (int n = 1; n <= 50; ++n) {
      const auto frame = static_cast<std::uint16_t>(2 * n);
      a = plasma_palette::DrawFrame(table, frame, a, kPortByte, *want);
      b = cores.Frame(table, frame, b, g_surface.pixels);
      if (a != b || *want != g_surface.pixels) {
        state.SkipWithError("the cores draw another frame than the program");
        return;
      }
    }
  }
  std::uint16_t frame = 0, accumulator = plasma_palette::kAccumulatorStart;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    frame = static_cast<std::uint16_t>(frame + 2);
    accumulator = cores.Frame(table, frame, accumulator, g_surface.pixels);
  });
  pthread_setaffinity_np(pthread_self(), sizeof all, &all);
}
BENCHMARK(BM_PaletteFrameBracketedCores)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// What a hand-over costs: the main thread starts a waiting (spinning)
// worker on another core and waits until it says it is done, with no work
// between. A frame split over n cores pays this at least once, so it bounds
// what splitting can gain.
void BM_HandOver(benchmark::State& state) {
  std::atomic<int> generation{0}, done{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    int seen = 0;
    for (;;) {
      int now;
      for (int spins = 0; (now = generation.load(std::memory_order_acquire)) == seen;) Pause(spins);
      seen = now;
      if (stop.load()) return;
      done.fetch_add(1, std::memory_order_release);
    }
  });
  int expected = 0;
  for (auto _ : state) {
    generation.fetch_add(1, std::memory_order_release);
    ++expected;
    for (int spins = 0; done.load(std::memory_order_acquire) != expected;) Pause(spins);
  }
  stop.store(true);
  generation.fetch_add(1);
  worker.join();
}
BENCHMARK(BM_HandOver)->UseRealTime();

}  // namespace
}  // namespace bench
