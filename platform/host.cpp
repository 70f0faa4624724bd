/*
 * Runs a program written against PC services (video mode, ports, keyboard, text lines) on one
 * global machine and a chosen backend. HostMain reads the options, queues the first keys,
 * publishes a Host through g_host and runs the start-up steps and the main sequence. The free
 * functions at the end reach the machine, mostly through that Host. A keyboard poll in graphics
 * mode marks the end of a frame: it presents, records and paces it. Signals and Terminate leave by
 * a ProgramExit exception, caught in HostMain, so that Finish runs before the exit code is
 * returned.
 */
#include "platform/host.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <vector>

#include "platform/backends.h"
#include "platform/png_writer.h"
#include "platform/services.h"
#ifdef PLASMA_HAVE_RECORDER
#include "platform/recorder/gif_recorder.h"
#endif

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Longest single wait, so that a signal is acted on promptly.
constexpr auto kWaitSlice = 20ms;

// Zero while no signal came. It is never cleared, so once it is set every later CheckSignals
// throws.
volatile std::sig_atomic_t g_pending_signal = 0;

// Only stores the number, as little else is allowed in a handler. The first signal wins: SIGINT
// followed by SIGTERM still ends with 128 + 2 = 130.
extern "C" void OnStopSignal(int sig) {
  if (g_pending_signal == 0) g_pending_signal = sig;
}

void InstallSignalHandlers() {
  // The flags stay zero, without SA_RESTART, so that a blocking read or poll returns with EINTR
  // instead of being resumed.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A closed standard output shows up as failing writes, not as a kill.
  std::signal(SIGPIPE, SIG_IGN);
}

// Outside Host because keys are queued into it before the Host is made, and the global FrameBuffer
// refers to its member.
Machine g_machine;

// Keeps the frame rate at the keyboard polls between frames.
class Pacer {
 public:
  // 50 frames a second give a period of 20 ms. Zero or less gives the zero period, which means
  // unpaced and keeps the division from meeting a zero.
  explicit Pacer(int fps) : period_(fps > 0 ? Clock::duration(1s) / fps : Clock::duration::zero()) {}

  bool active() const { return period_ != Clock::duration::zero(); }
  void Start() { next_ = Clock::now() + period_; }
  Clock::time_point deadline() const { return next_; }
  // After the wait: the next frame is due one period later, but a late frame
  // builds up no debt.
  void Advance() { next_ = std::max(next_ + period_, Clock::now()); }

 private:
  Clock::duration period_;
  Clock::time_point next_{};
};

// How the program asks for keys: through KeyAvailable and GetKey, or by reading the keyboard port.
// A stop has to be delivered the way the program looks for it.
enum class PollKind { kQueue, kPort };

// One program run. It holds references to the ProgramInfo and the backend, which must outlive it,
// and owns its options and sinks.
class Host {
 public:
  Host(const ProgramInfo& info, HostOptions options, Backend& backend, int fps)
      : info_(info), options_(std::move(options)), backend_(backend), fps_(fps), pacer_(fps) {}

  Machine& machine() { return g_machine; }

  void SetMode(std::uint8_t mode) {
    // Saved before the machine changes mode, while the picture is still the current screen. Going
    // from graphics to graphics saves nothing.
    if (machine().graphics() && mode != kModeGraphics) SaveScreenshot();
    machine().SetMode(mode);
    if (mode == kModeGraphics) {
      graphics_polls_ = 0;
      pacer_.Start();
    }
    backend_.ModeSet(machine());
  }

  void WriteLine(std::string_view text) {
#ifdef PLASMA_HAVE_RECORDER
    if (recorder_) recorder_->EndProgressLine();
#endif
    machine().text.WriteLine(text);
    backend_.ConsoleLine(machine(), text);
  }

  // A keyboard poll between frames: the frame before it is complete.
  void FramePoll(PollKind kind) {
    // The first poll after a mode set has no frame before it, so three polls complete two frames.
    // In text mode the count stands still.
    if (machine().graphics() && graphics_polls_++ > 0) {
      ++frames_completed_;
      backend_.Present(machine());
      for (auto& sink : sinks_) sink->FrameComplete(machine());
#ifdef PLASMA_HAVE_RECORDER
      // Done after the loop, because StopRecording erases from sinks_ and would invalidate the
      // iterators in use there.
      if (recorder_ && !recorder_->recording()) StopRecording();  // stopped by a write error
#endif
      Pace();
    }
    CheckSignals();
    backend_.PumpInput(machine());
    HandleCommands();
    // The count grows by at most one a poll, so equality cannot be jumped over, and stop_typed_
    // keeps the keys from being typed twice. A limit of 0 stops at the first graphics poll, before
    // a frame is presented.
    if (machine().graphics() && options_.frames && frames_completed_ == *options_.frames && !stop_typed_) {
      stop_typed_ = true;
      if (kind == PollKind::kQueue) {
        machine().Key({keys::kSpace, true});
        machine().Key({keys::kSpace, false});
      } else {
        machine().Key({keys::kEsc, true});  // and held
      }
    }
    // Comes last, so that the Esc is in the machine before the caller reads the queue or the port.
    if (backend_.CloseRequested()) SeeEsc(kind);
  }

  // Blocks without completing or pacing a frame. A close request is handled just before TakeKey,
  // so the wait can end in that same round; a signal ends it by throwing.
  std::uint8_t GetKey() {
    for (;;) {
      CheckSignals();
      backend_.PumpInput(machine());
      HandleCommands();
      if (backend_.CloseRequested()) SeeEsc(PollKind::kQueue);
      if (auto c = machine().TakeKey()) return *c;
      backend_.WaitForInput(machine(), kWaitSlice);
    }
  }

  void AddSink(std::unique_ptr<FrameSink> sink) { sinks_.push_back(std::move(sink)); }

#ifdef PLASMA_HAVE_RECORDER
  // Records the frames from the next one on into a GIF file. A file that
  // cannot be written is reported and the run goes on without it.
  void StartRecording(const std::string& path, bool progress) {
    auto recorder = std::make_unique<GifRecorder>(RecorderSettings{path, std::string(info_.name), fps_, progress});
    if (!recorder->recording()) return;
    // The pointer is taken before the move; sinks_ owns the recorder from then on, and its address
    // stays the same when the vector grows.
    recorder_ = recorder.get();
    AddSink(std::move(recorder));
    backend_.SetStatus("recording");
  }

  void StopRecording() noexcept {
    if (!recorder_) return;
    recorder_->Finish();
    // This destroys the recorder, so it must be finished before, and a caller that wants its path
    // or frame count has to copy them first, as ToggleRecording does.
    std::erase_if(sinks_, [this](const auto& sink) { return sink.get() == recorder_; });
    recorder_ = nullptr;
    backend_.SetStatus("");
  }
#endif

  // Every way out ends here, once.
  void Finish() noexcept {
    // Covers a program that ends in graphics; one that went back to text had its picture saved by
    // SetMode.
    if (machine().graphics()) SaveScreenshot();
    for (auto& sink : sinks_) sink->Finish();
    backend_.Restore();
    std::fflush(stdout);
  }

  const ProgramInfo& info() const { return info_; }

 private:
  void CheckSignals() {
    // The shell's convention for a death by signal: SIGTERM, 15, gives 143.
    if (const int sig = g_pending_signal) throw ProgramExit{static_cast<std::uint8_t>(128 + sig)};
  }

  // Once the host asked to stop, every poll of the keyboard sees Esc.
  void SeeEsc(PollKind kind) {
    // Adds Esc only when it is needed, so that repeated polls do not pile up keys. On the queue
    // any waiting key counts as seen, and Esc follows once that key is taken; on the port only the
    // Esc code itself counts.
    const bool seen = kind == PollKind::kQueue ? machine().KeyAvailable() : machine().PortIn(0x60) == 0x01;
    if (!seen) machine().Key({keys::kEsc, true});
  }

  void Pace() {
    if (!pacer_.active()) return;
    for (auto now = Clock::now(); now < pacer_.deadline(); now = Clock::now()) {
      CheckSignals();
      // Rounded up, since 0.4 ms cut down to 0 would make the loop spin. 33.3 ms left become a
      // wait of 20 ms, then one of 14 ms; the clock is read anew each time because a wait may end
      // early on input.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(pacer_.deadline() - now);
      backend_.WaitForInput(machine(), std::min<std::chrono::milliseconds>(left, kWaitSlice));
    }
    // With a 20 ms period and a deadline at 100 ms, waking at 101 sets the next one to 120, while
    // waking at 130 sets it to 130.
    pacer_.Advance();
  }

  // The hot keys of the host.
  void HandleCommands() {
    for (const HostCommand command : backend_.TakeCommands()) {
      switch (command) {
        case HostCommand::kScreenshot:
          SaveStampedScreenshot();
          break;
        case HostCommand::kToggleRecording:
          ToggleRecording();
          break;
      }
    }
  }

  // "<program>-<YYYYmmdd-HHMMSS><extension>" in the current directory, with
  // "-2", "-3", ... added when that file is there already.
  std::string StampedName(std::string_view extension) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string(info_.name) + "-" + stamp;
    std::string name = base + std::string(extension);
    std::error_code ec;
    // A check that fails counts as "not there" and ends the search, so the trouble shows up when
    // the file is written.
    for (int n = 2; std::filesystem::exists(name, ec); ++n) name = base + "-" + std::to_string(n) + std::string(extension);
    return name;
  }

  void Message(const std::string& text) const {
    // The name is a string_view and need not end in a null, hence the explicit length, which
    // printf takes as an int.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info_.name.size()), info_.name.data(), text.c_str());
  }

  void SaveStampedScreenshot() {
    if (!machine().graphics()) {
      Message("no screenshot: the screen is in text mode");
      return;
    }
    const std::string name = StampedName(".png");
    std::string error;
    if (WritePng(name, machine().frame_buffer, machine().palette(), &error)) {
      Message("screenshot saved to '" + name + "'");
    } else {
      Message("cannot write screenshot '" + name + "': " + error);
    }
  }

  void ToggleRecording() {
#ifdef PLASMA_HAVE_RECORDER
    if (recorder_) {
      const std::string path = recorder_->path();
      const auto frames = recorder_->frames();
      StopRecording();
      if (frames > 0) Message("recorded " + std::to_string(frames) + " frames to '" + path + "'");
      return;
    }
    const std::string name = StampedName(".gif");
    StartRecording(name, false);
    if (recorder_) Message("recording to '" + name + "'");
#else
    Message("cannot record: this build has no GIF support");
#endif
  }

  void SaveScreenshot() noexcept {
    if (options_.screenshot.empty()) return;
    std::string error;
    if (!WritePng(options_.screenshot, machine().frame_buffer, machine().palette(), &error)) {
      std::fprintf(stderr, "%.*s: cannot write screenshot '%s': %s\n", static_cast<int>(info_.name.size()),
                   info_.name.data(), options_.screenshot.c_str(), error.c_str());
    }
  }

  const ProgramInfo& info_;
  HostOptions options_;
  Backend& backend_;
  [[maybe_unused]] int fps_;  // for the recordings
  Pacer pacer_;
  std::vector<std::unique_ptr<FrameSink>> sinks_;
#ifdef PLASMA_HAVE_RECORDER
  GifRecorder* recorder_ = nullptr;  // one of the sinks
#endif
  std::uint64_t graphics_polls_ = 0;
  // Counted over the whole run: a mode set resets graphics_polls_ but not this, so the frame limit
  // spans all graphics phases together.
  std::uint64_t frames_completed_ = 0;
  bool stop_typed_ = false;
};

Host* g_host = nullptr;

Host& CurrentHost() {
  if (!g_host) {
    std::fputs("PC services called outside a program run\n", stderr);
    std::abort();
  }
  return *g_host;
}

}  // namespace

Machine& TheMachine() { return g_machine; }

int HostMain(int argc, char** argv, const ProgramInfo& info, std::initializer_list<StartupStep> startup,
             MainSequence main_sequence) {
  // Skips the program's name; with an argc of 0 the range is empty instead of starting past the
  // end.
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  std::string error;
  auto options = ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "%.*s: %s (try --help)\n", static_cast<int>(info.name.size()), info.name.data(),
                 error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(HelpText(info.name, info.summary).c_str(), stdout);
    return 0;
  }

  Display chosen = Display::kNone;
  auto backend = MakeBackend(*options, info, &chosen, &error);
  if (!backend) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info.name.size()), info.name.data(), error.c_str());
    return 2;
  }
  const bool headless = chosen == Display::kNone;
  // A backend that paces itself turns the Pacer off, even against an explicit fps option. Headless
  // runs are unpaced unless that option is given.
  const int fps = backend->PacesFrames() ? 0 : options->fps.value_or(headless ? 0 : kDefaultFps);
  if (options->keys) {
    for (const auto& e : *options->keys) g_machine.Key(e);
  } else if (headless) {
    // Nobody can type here, so one Enter stroke answers a program that first waits for a key.
    g_machine.Key({keys::kEnter, true});
    g_machine.Key({keys::kEnter, false});
  }

#ifndef PLASMA_HAVE_RECORDER
  if (!options->record.empty()) {
    std::fprintf(stderr, "%.*s: cannot record: this build has no GIF support\n", static_cast<int>(info.name.size()),
                 info.name.data());
    return 2;
  }
#else
  // Copied now, because the options are moved into the Host before the recording starts.
  const std::string record = options->record;
#endif

  InstallSignalHandlers();
  // Declared after the backend, so destroyed before it, and outside the try, so that Finish can be
  // called after a catch.
  Host host(info, std::move(*options), *backend, fps);
  g_host = &host;
#ifdef PLASMA_HAVE_RECORDER
  // Headless, a long recording shows how far it got, on a terminal only.
  if (!record.empty()) host.StartRecording(record, headless && isatty(STDERR_FILENO));
#endif
  int code = 0;
  try {
    for (auto step : startup) step();
    main_sequence();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info.name.size()), info.name.data(), e.what());
    code = 1;
  }
  host.Finish();
  // Cleared before the Host goes out of scope: a service called later then aborts with a message
  // instead of using a dead object.
  g_host = nullptr;
  return code;
}

}  // namespace pc

// The services, over the current host.

pc::Surface& FrameBuffer = pc::g_machine.frame_buffer;

void BiosSetMode(std::uint8_t mode) { pc::CurrentHost().SetMode(mode); }

void PortOut(std::uint16_t port, std::uint8_t value) { pc::g_machine.PortOut(port, value); }

std::uint8_t PortIn(std::uint16_t port) {
  // The poll comes first, so that the read below sees the keys it brought in. Other ports touch
  // only the machine and need no Host.
  if (port == pc::kPortKeyboardData) pc::CurrentHost().FramePoll(pc::PollKind::kPort);
  return pc::g_machine.PortIn(port);
}

void WriteLine(std::string_view text) { pc::CurrentHost().WriteLine(text); }

bool KeyAvailable() {
  // In graphics mode each call counts as a frame boundary, so a program that polls twice per
  // picture completes two frames.
  pc::CurrentHost().FramePoll(pc::PollKind::kQueue);
  return pc::g_machine.KeyAvailable();
}

std::uint8_t GetKey() { return pc::CurrentHost().GetKey(); }

void Terminate(std::uint8_t code) {
  std::fflush(stdout);
  // Unwinds the program's stack up to HostMain, so destructors on the way run, which exit would
  // skip.
  throw pc::ProgramExit{code};
}

void pc::FatalError(std::uint8_t code, std::string_view message) {
  const std::string_view name = g_host ? g_host->info().name : std::string_view("error");
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(message.size()),
               message.data());
  if (!g_host) std::exit(code);  // outside a program run (a unit test)
  Terminate(code);
}
