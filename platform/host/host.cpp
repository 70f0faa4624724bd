#include "platform/host/host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/exit.h"
#include "platform/base/messages.h"
#include "platform/base/numbers.h"
#include "platform/capture/capture_folders.h"
#include "platform/capture/capture_format.h"
#include "platform/capture/run_captures.h"
#include "platform/host/backend_choice.h"
#include "platform/host/controls.h"
#include "platform/host/fatal_signals.h"
#include "platform/host/options.h"
#include "platform/host/pacer.h"
#include "platform/host/services.h"
#include "version.h"

namespace pc {
namespace {

using namespace std::chrono_literals;

// Longest single wait, so that a signal is acted on promptly.
constexpr auto kWaitSlice = 20ms;

volatile std::sig_atomic_t g_pending_signal = 0;

// The restart key: the program is left at once and started again on a fresh
// machine.
struct ProgramRestart {};

extern "C" void OnStopSignal(int sig) {
  if (g_pending_signal == 0) g_pending_signal = sig;
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // SIGQUIT too, so that a recording is completed and a screenshot saved;
  // the run then ends by the signal itself (see RunProgram).
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // A closed standard output shows up as failing writes, not as a kill; so
  // does a file grown past the size limit of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

class RunHost final : public Host {
 public:
  // `speed` is the starting speed the controls show and step from; a
  // backend that paces frames itself is paced by the host only away from it.
  RunHost(Machine& machine, const ProgramInfo& info, HostOptions options, Backend& backend, Captures& captures, int fps,
          int speed)
      : machine_(machine),
        info_(info),
        options_(std::move(options)),
        backend_(backend),
        captures_(captures),
        pacer_(fps),
        controls_(speed, options_.paused, options_.pause_on_focus_loss) {
    ShowStatus();
  }

  // The program starts again from its first step: the machine as at power-on
  // with the keys of the start typed again, and the frames counted anew.
  void Restarted() {
    graphics_polls_ = 0;
    frames_completed_ = 0;
    stop_typed_ = false;
    backend_.ModeSet(machine_);
  }

  std::string_view program() const override { return info_.name; }

  // A signal, also one that the input raised (Ctrl+C three times), is acted
  // on at the next poll, mode set or line, before the program goes on.
  void SetMode(std::uint8_t mode) override {
    CheckSignals();
    if (machine_.graphics() && mode != kModeGraphics) captures_.LeavingGraphics(machine_);
    machine_.SetMode(mode);
    if (mode == kModeGraphics) {
      graphics_polls_ = 0;
      pacer_.Start();
    }
    backend_.ModeSet(machine_);
  }

  void WriteLine(std::string_view text) override {
    CheckSignals();
    captures_.BeforeConsoleLine();
    machine_.text.WriteLine(text);
    const ConsoleStatus status = backend_.ConsoleLine(machine_, text);
    if (status.written()) return;
    if (status.error == EPIPE) throw ProgramExit{kClosedOutputExitCode};
    ReportLine(info_.name, {"cannot write to standard output: ", std::strerror(status.error)});
    std::fflush(stdout);
    throw ProgramExit{kOutputFailedExitCode};
  }

  void FramePoll(PollKind kind) override {
    if (machine_.graphics() && graphics_polls_++ > 0) {
      ++frames_completed_;
      backend_.Present(machine_);
      captures_.FrameComplete(machine_);
      ShowStatus();
      ShowRecordingCount();
      pacer_.AwaitFrame([this](std::chrono::milliseconds left) {
        CheckSignals();
        backend_.WaitForInput(machine_, std::min<std::chrono::milliseconds>(left, kWaitSlice));
      });
      HoldWhilePaused();
    }
    CheckSignals();
    backend_.PumpInput(machine_);
    // A signal the input raised (three Ctrl+C in the terminal) ends the run
    // before the program sees the keys that came with it.
    CheckSignals();
    HandleCommands();
    if (machine_.graphics() && options_.frames && frames_completed_ == *options_.frames && !stop_typed_) {
      stop_typed_ = true;
      if (kind == PollKind::kQueue) {
        machine_.Key({keys::kSpace, true});
        machine_.Key({keys::kSpace, false});
      } else {
        machine_.Key({keys::kEsc, true});  // and held
      }
    }
    if (backend_.CloseRequested()) SeeEsc(kind);
  }

  std::uint8_t GetKey() override {
    for (;;) {
      CheckSignals();
      backend_.PumpInput(machine_);
      CheckSignals();
      HandleCommands();
      if (backend_.CloseRequested()) SeeEsc(PollKind::kQueue);
      if (auto c = machine_.TakeKey()) return *c;
      backend_.WaitForInput(machine_, kWaitSlice);
    }
  }

  // Every way out ends here, once; `ended_by_itself`: by the program, not
  // by a signal or a failure.
  void Finish(bool ended_by_itself) noexcept {
    captures_.Finish(machine_);
    if (ended_by_itself) HoldClosingScreen();
    backend_.Restore();
    std::fflush(stdout);
  }

 private:
  void CheckSignals() {
    if (const int sig = g_pending_signal) throw ProgramExit{SignalExitCode(sig)};
  }

  // Where the display holds it, the text screen stays until a key that comes
  // from now on, a close or a signal.
  void HoldClosingScreen() noexcept {
    try {
      if (!backend_.HoldsClosingScreen()) return;
      backend_.PumpInput(machine_);
      while (machine_.TakeKey()) {
      }
      for (;;) {
        if (g_pending_signal || backend_.CloseRequested()) return;
        backend_.WaitForInput(machine_, kWaitSlice);
        backend_.PumpInput(machine_);
        backend_.TakeCommands();  // the program is over: nothing to capture
        if (machine_.TakeKey()) return;
      }
    } catch (...) {
    }
  }

  // Once the host asked to stop, every poll of the keyboard sees Esc.
  void SeeEsc(PollKind kind) {
    const bool seen =
        kind == PollKind::kQueue ? machine_.KeyAvailable() : machine_.PortIn(kPortKeyboardData) == kEscMake;
    if (!seen) machine_.Key({keys::kEsc, true});
  }

  // A paused program stays in the poll that completed its frame, before it
  // sees any key of the poll: what it reads next is what it would have read
  // without the pause. The host's own keys, the signals and a closed window
  // are still acted on.
  void HoldWhilePaused() {
    if (!controls_.Hold()) return;
    do {
      CheckSignals();
      backend_.WaitForInput(machine_, kWaitSlice);
      CheckSignals();
      HandleCommands();
      if (backend_.CloseRequested()) break;
    } while (controls_.Hold());
    pacer_.Start();
  }

  // The hot keys of the host.
  void HandleCommands() {
    for (const HostCommand command : backend_.TakeCommands()) {
      std::string notice;
      switch (command) {
        case HostCommand::kScreenshot: notice = captures_.SaveStampedScreenshot(machine_); break;
        case HostCommand::kToggleRecording: notice = captures_.ToggleRecording(); break;
        case HostCommand::kRestart: backend_.ShowNotice("restarted"); throw ProgramRestart{};
        case HostCommand::kSlower:
        case HostCommand::kFaster:
        case HostCommand::kDefaultSpeed:
          notice = controls_.Apply(command);
          pacer_.SetFps(
              backend_.PacesFrames() && controls_.fps() == options_.fps.value_or(kDefaultFps) ? 0 : controls_.fps());
          break;
        case HostCommand::kTogglePause:
        case HostCommand::kStep:
        case HostCommand::kFocusLost:
        case HostCommand::kFocusGained: notice = controls_.Apply(command); break;
        case HostCommand::kNextNumber:
        case HostCommand::kNumberDown:
        case HostCommand::kNumberUp: notice = NudgeNumber(command); break;
      }
      if (!notice.empty()) backend_.ShowNotice(notice);
      ShowStatus();
    }
  }

  // While a recording of the hot key runs, the count of its frames now and
  // then (the clock is read only then).
  void ShowRecordingCount() {
    const auto frames = captures_.HotKeyRecordingFrames();
    const std::string count =
        recording_count_.Tick(frames, frames ? RecordingCount::Clock::now() : RecordingCount::Clock::time_point{});
    if (!count.empty()) backend_.ShowNotice(count);
  }

  // The numbers' hot keys act from the next frame on.
  std::string NudgeNumber(HostCommand command) {
    if (!info_.numbers) return "this program has no numbers to change";
    const NumberKey key = command == HostCommand::kNextNumber ? NumberKey::kNext
                          : command == HostCommand::kNumberUp ? NumberKey::kUp
                                                              : NumberKey::kDown;
    return pc::NudgeNumber(*info_.numbers, &picked_number_, key);
  }

  // The window title says "recording" while a recording runs, "paused" while
  // paused, and the speed when it is not the start's.
  void ShowStatus() {
    std::string status = controls_.Status();
    if (captures_.recording()) status = status.empty() ? "recording" : "recording, " + status;
    // A run with changed numbers is never taken for the original.
    if (info_.numbers && info_.numbers->changed()) {
      const std::string changed = "changed numbers: " + info_.numbers->ChangedText();
      status = status.empty() ? changed : changed + ", " + status;
    }
    if (status == status_ && controls_.paused() == status_paused_) return;
    status_ = status;
    status_paused_ = controls_.paused();
    backend_.SetStatus(status, status_paused_);
  }

  Machine& machine_;
  const ProgramInfo& info_;
  HostOptions options_;
  Backend& backend_;
  Captures& captures_;
  Pacer pacer_;
  Controls controls_;
  RecordingCount recording_count_;
  std::string status_;
  bool status_paused_ = false;
  std::uint64_t graphics_polls_ = 0;
  std::uint64_t frames_completed_ = 0;
  bool stop_typed_ = false;
  std::size_t picked_number_ = ~std::size_t{0};  // of the numbers' hot keys: none yet
};

}  // namespace

void EarlyStart() noexcept {
  InstallSignalHandlers();
  SecureStandardStreams();
}

int RunProgram(Machine& machine, int argc, char** argv, const ProgramInfo& info,
               std::initializer_list<StartupStep> startup, MainSequence main_sequence) {
  // Done already before the libraries' start-up in a program (see
  // early_start.cpp); here for a process that started otherwise.
  EarlyStart();
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  std::string error;
  auto options = ParseOptions(args, &error);
  if (!options) {
    // One pointer to the help: an error that names it already needs none.
    if (error.find("--help") == std::string::npos) error += " (try --help)";
    ReportLine(info.name, error);
    return kUsageExitCode;
  }
  if (options->help) {
    std::fputs(HelpText(info.name, info.summary, info.stops_on_esc ? StopKey::kEsc : StopKey::kAnyKey).c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::puts(VersionLine(info.name).c_str());
    return 0;
  }
  if (!info.numbers && (!options->settings.empty() || options->list_numbers)) {
    ReportLine(info.name, "this program has no numbers to change");
    return kUsageExitCode;
  }
  for (const std::string& setting : options->settings) {
    if (!info.numbers->Set(setting, &error)) {
      ReportLine(info.name, error);
      return kUsageExitCode;
    }
  }
  if (options->list_numbers) {
    std::fputs(NumbersListing(info.name, *info.numbers).c_str(), stdout);
    return 0;
  }

  // Started by xscreensaver: its window, named in the environment.
  if (!TakeScreensaverWindow(&*options, std::getenv("XSCREENSAVER_WINDOW"), &error)) {
    ReportLine(info.name, error);
    return kUsageExitCode;
  }

  // The files are checked before anything is set up: a run that cannot
  // write them is not started.
  if (const std::string why = CheckCaptureFiles(options->screenshot, options->record, options->record_format);
      !why.empty()) {
    ReportLine(info.name, why);
    return kUsageExitCode;
  }
  if (!options->capture_dir.empty()) {
    if (const std::string why = CheckCaptureFolder(options->capture_dir); !why.empty()) {
      ReportLine(info.name, why);
      return kUsageExitCode;
    }
  }

  Display chosen = Display::kNone;
  // The signal handlers are in place since the start: a signal before the
  // backend changes the terminal or opens a window is acted on at the first
  // poll, through the one way out that gives everything back.
  InstallFatalSignalHandler(info.name);
  auto backend = MakeBackend(*options, info, &chosen, &error);
  if (!backend) {
    ReportLine(info.name, error);
    return kUsageExitCode;
  }
  // After the display's own line of --verbose, before the first frame.
  if (info.frame_form) {
    std::string line, note;
    info.frame_form(&line, &note);
    if (!note.empty()) ReportLine(info.name, note);
    // A changed number is drawn by the plain form that takes the numbers;
    // the program's own forms know only its own values.
    if (options->verbose && info.numbers && info.numbers->changed()) {
      line = "frame function: plain form, with the numbers as parameters (a number is changed)";
    }
    if (options->verbose) ReportLine(info.name, line);
  }
  if (options->verbose && info.numbers && info.numbers->changed()) ReportLine(info.name, ChangedNote(*info.numbers));
  const bool headless = chosen == Display::kNone;
  // Headless, nothing could ever let a paused run go on.
  if (headless && options->paused) {
    ReportLine(info.name, "--paused needs a window, a terminal or the page to go on from: not headless");
    backend->Restore();
    return kUsageExitCode;
  }
  // Headless by request (tests, benchmarks) runs as fast as it can; headless
  // because nothing else was there runs at a display's pace, and says so.
  const bool fallback = headless && options->display == Display::kAuto;
  const int fps = backend->PacesFrames() ? 0 : options->fps.value_or(headless && !fallback ? 0 : kDefaultFps);
  if (fallback && !options->frames) {
    ReportLine(info.name, "no window or terminal to show it: running headless until Ctrl+C (or give --frames N)");
  }
  if (options->keys) {
    for (const auto& e : *options->keys) machine.Key(e);
  } else if (headless || IntoOtherWindow(*options)) {  // no one at the keyboard to answer the prompt
    machine.Key({keys::kEnter, true});
    machine.Key({keys::kEnter, false});
  }

  const CaptureFolders folders = ChooseCaptureFolders(options->capture_dir, kProjectName);
  auto captures = MakeCaptures({std::string(info.name), options->screenshot, fps, options->capture_aspect,
                                options->aspect == Aspect::kSquare, options->record_format, folders.screenshots,
                                folders.recordings, [&info] {
                                  // The files of a run with changed numbers name them.
                                  return info.numbers ? ChangedNote(*info.numbers) : std::string();
                                }});
  const std::string record = options->record;
  // Headless, a long recording shows how far it got, on a terminal only.
  if (!record.empty() &&
      captures->StartRecording(record, headless && isatty(STDERR_FILENO)) == RecordingStart::kRecording &&
      !options->frames) {
    ReportLine(info.name, {"recording to '", record,
                           "' until the program ends or is interrupted (--frames N stops it after N frames)"});
  }
  const int speed = backend->PacesFrames() ? options->fps.value_or(kDefaultFps) : fps;
  const std::optional<std::vector<KeyEvent>> start_keys = options->keys;
  RunHost host(machine, info, std::move(*options), *backend, *captures, fps, speed);
  SetRunningHost(&host);
  int code = 0;
  try {
    for (;;) {
      try {
        for (auto step : startup) step();
        main_sequence();
        break;
      } catch (const ProgramRestart&) {
        machine = Machine();
        if (start_keys) {
          for (const auto& e : *start_keys) machine.Key(e);
        } else if (headless) {
          machine.Key({keys::kEnter, true});
          machine.Key({keys::kEnter, false});
        }
        host.Restarted();
      }
    }
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    ReportLine(info.name, e.what());
    code = 1;  // an exception that no step caught
  }
  // A signal that came after the program's last line or poll still decides
  // the code of its own end: it was sent to a running program.
  if (code == 0 && g_pending_signal) code = SignalExitCode(g_pending_signal);
  host.Finish(code == 0);
  SetRunningHost(nullptr);
  // After the closing screen, which stays as the program left it.
  if (info.numbers && info.numbers->changed()) ReportLine(info.name, ChangedNote(*info.numbers));
  // Also one that came while the closing screen was held.
  if (code == 0 && g_pending_signal) code = SignalExitCode(g_pending_signal);
  if (g_pending_signal == SIGQUIT) {
    // The files are complete and the terminal is back: now the signal's own
    // effect.
    std::signal(SIGQUIT, SIG_DFL);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    sigprocmask(SIG_UNBLOCK, &quit, nullptr);
    std::raise(SIGQUIT);
  }
  return code;
}

int HostMain(int argc, char** argv, const ProgramInfo& info, std::initializer_list<StartupStep> startup,
             MainSequence main_sequence) {
  return RunProgram(ServicesMachine(), argc, argv, info, startup, main_sequence);
}

}  // namespace pc
