/*
 * Picks the recorder for a recording by the ending of its file name, as far as the build's
 * PLASMA_HAVE_ switches include that format; the settings are moved into it and its messages go to
 * the given stream.
 */
#include "platform/capture/recorders/recorder.h"

#include "platform/capture/capture_format.h"
#ifdef PLASMA_HAVE_GIF
#include "platform/capture/recorders/gif_recorder.h"
#endif
#ifdef PLASMA_HAVE_WEBP
#include "platform/capture/recorders/webp_recorder.h"
#endif
#ifdef PLASMA_HAVE_MP4
#include "platform/capture/recorders/mp4_recorder.h"
#endif

namespace pc {

std::unique_ptr<Recorder> MakeRecorder(RecorderSettings settings, std::FILE* messages) {
  // A name without a known format counts as PNG, which has no recorder, so it ends in the null
  // result.
  switch (FormatOfName(settings.path).value_or(CaptureFormat::kPng)) {
    case CaptureFormat::kGif:
#ifdef PLASMA_HAVE_GIF
      return std::make_unique<GifRecorder>(std::move(settings), messages);
#else
      break;
#endif
    case CaptureFormat::kWebp:
#ifdef PLASMA_HAVE_WEBP
      return std::make_unique<WebpRecorder>(std::move(settings), messages);
#else
      break;
#endif
    case CaptureFormat::kMp4:
#ifdef PLASMA_HAVE_MP4
      return std::make_unique<Mp4Recorder>(std::move(settings), messages);
#else
      break;
#endif
    case CaptureFormat::kPng: break;
  }
  (void)messages;
  return nullptr;
}

}  // namespace pc
