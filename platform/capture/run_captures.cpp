#include "platform/capture/run_captures.h"

#include <filesystem>
#include <utility>

#include "platform/base/messages.h"
#include "platform/capture/png_writer.h"
#include "platform/capture/recorders/recorder.h"
#include "platform/capture/screenshot.h"

namespace pc {
namespace {

bool NameTaken(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// A stamped name in the folder, as a whole path; the folder is made if it is
// not there yet (a failure shows when the file is written).
std::string StampedPathNow(const std::string& folder, std::string_view program, std::string_view extension) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec);
  fs::create_directories(dir, ec);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string prefix = dir.lexically_normal().string();
  const std::string base = prefix.ends_with('/') ? prefix : prefix + "/";
  return base + StampedName(program, local, extension, [&](const std::string& name) { return NameTaken(base + name); });
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

class ScreenCaptures final : public Captures {
 public:
  ScreenCaptures(CapturesSettings settings, std::FILE* messages)
      : settings_(std::move(settings)), messages_(messages) {}

  RecordingStart StartRecording(const std::string& path, bool progress) override {
    RecorderSettings recorder_settings{path, settings_.program, settings_.fps, progress, settings_.capture_aspect};
    recorder_settings.square = settings_.square_pixels;
    recording_note_.clear();
    recorder_settings.comment = [this] { return recording_note_; };
    auto recorder = MakeRecorder(std::move(recorder_settings), messages_);
    if (!recorder) return RecordingStart::kUnsupported;
    if (!recorder->recording()) return RecordingStart::kNotWritten;
    recorder_ = std::move(recorder);
    return RecordingStart::kRecording;
  }

  bool recording() const override { return recorder_ != nullptr; }

  std::optional<std::uint64_t> HotKeyRecordingFrames() const override {
    if (!recorder_ || !hot_key_recording_) return std::nullopt;
    return recorder_->frames();
  }

  void FrameComplete(const Machine& machine) override {
    ++frames_in_mode_;
    if (!recorder_) return;
    // A recording names the numbers of its frames, however they changed.
    if (settings_.note) {
      if (std::string note = settings_.note(); !note.empty()) recording_note_ = std::move(note);
    }
    recorder_->FrameComplete(machine);
    if (!recorder_->recording()) StopRecording();  // stopped by a write error
  }

  void LeavingGraphics(const Machine& machine) noexcept override {
    SaveScreenshot(machine);
    frames_in_mode_ = 0;
  }

  void BeforeConsoleLine() override {
    if (recorder_) recorder_->EndProgressLine();
  }

  std::string SaveStampedScreenshot(const Machine& machine) override {
    const std::string name = StampedPathNow(settings_.screenshot_folder, settings_.program, ".png");
    std::string error;
    if (WritePng(name, Picture(machine), &error)) {
      Report("screenshot saved to '" + name + "'");
      return "screenshot saved: " + FileName(name);
    }
    Report("cannot write screenshot '" + name + "': " + error);
    return "screenshot not saved";
  }

  std::string ToggleRecording() override {
    if (recorder_) {
      const std::string path = recorder_->path();
      const auto frames = recorder_->frames();
      StopAndReport();
      if (frames == 0) return "recording stopped: no frames";
      return "recording saved: " + FileName(path);
    }
    const CaptureFormat format = HotKeyFormat();
    const std::string name = StampedPathNow(settings_.recording_folder, settings_.program, Extension(format));
    switch (StartRecording(name, false)) {
      case RecordingStart::kRecording:
        hot_key_recording_ = true;
        Report("recording to '" + name + "'");
        return "recording: " + FileName(name);
      case RecordingStart::kNotWritten: break;  // the recorder said why
      case RecordingStart::kUnsupported:
        Report("cannot record: this build has no " + std::string(FormatName(format)) + " support");
        break;
    }
    return "recording not started";
  }

  // A recording started by its hot key and still running is reported as
  // when its key stops it: it was not asked for on the command line.
  void Finish(const Machine& machine) noexcept override {
    if (machine.graphics()) SaveScreenshot(machine);
    if (recorder_ && hot_key_recording_) {
      try {
        StopAndReport();
      } catch (...) {
      }
    }
    StopRecording();
  }

 private:
  void StopAndReport() {
    const std::string path = recorder_->path();
    const auto frames = recorder_->frames();
    StopRecording();
    if (frames > 0) Report("recorded " + std::to_string(frames) + " frames to '" + path + "'");
  }

  void StopRecording() noexcept {
    if (!recorder_) return;
    hot_key_recording_ = false;
    recorder_->Finish();
    // Not reset(): inlined into FrameComplete, its temporary would give every
    // frame a stack frame of its own under AddressSanitizer's use-after-return
    // check, and long runs there would not keep flat memory.
    delete recorder_.release();
  }

  void SaveScreenshot(const Machine& machine) noexcept {
    if (settings_.screenshot.empty()) return;
    if (frames_in_mode_ == 0) {
      // Nothing was drawn: an empty screen over what the name held is no
      // screenshot.
      ReportLine(settings_.program, {"no frame was drawn: screenshot '", settings_.screenshot, "' not written"},
                 messages_);
      return;
    }
    std::string error;
    try {
      if (WritePng(settings_.screenshot, Picture(machine), &error)) return;
    } catch (...) {
      error = "out of memory";
    }
    ReportLine(settings_.program, {"cannot write screenshot '", settings_.screenshot, "': ", error}, messages_);
  }

  // Mode 13h in the shape asked for, or the text screen as the window shows it.
  IndexedPicture Picture(const Machine& machine) const {
    IndexedPicture picture = machine.graphics()
                                 ? ScreenPicture(machine.frame_buffer, machine.palette(), settings_.capture_aspect)
                                 : TextPicture(machine.text, settings_.square_pixels);
    if (settings_.note) picture.comment = settings_.note();
    return picture;
  }

  CaptureFormat HotKeyFormat() const {
    if (settings_.record_format) return *settings_.record_format;
    return FormatBuiltIn(CaptureFormat::kWebp) ? CaptureFormat::kWebp : CaptureFormat::kGif;
  }

  void Report(const std::string& message) const { ReportLine(settings_.program, message, messages_); }

  CapturesSettings settings_;
  std::FILE* messages_;
  std::unique_ptr<Recorder> recorder_;
  std::string recording_note_;        // the newest note of a recorded frame
  bool hot_key_recording_ = false;    // the recording was started by its hot key
  std::uint64_t frames_in_mode_ = 0;  // frames completed since mode 13h was set
};

}  // namespace

std::unique_ptr<Captures> MakeCaptures(CapturesSettings settings, std::FILE* messages) {
  return std::make_unique<ScreenCaptures>(std::move(settings), messages);
}

std::string StampedName(std::string_view program, const std::tm& local_time, std::string_view extension,
                        const std::function<bool(const std::string&)>& exists) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
  const std::string base = std::string(program) + "-" + stamp;
  std::string name = base + std::string(extension);
  for (int n = 2; exists(name); ++n) name = base + "-" + std::to_string(n) + std::string(extension);
  return name;
}

}  // namespace pc
