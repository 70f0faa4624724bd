/*
 * Tells capture formats by file name and finds out before a run whether its output files can be
 * written. CheckCaptureFiles leads: it checks the screenshot, then the recording, then the pair,
 * then the hot key's format, and stops at the first problem. The path checks look at the name and
 * the build's support before WhyNotWritable tries the disk. Throughout, an empty string means no
 * problem.
 */
#include "platform/capture/capture_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/capture/output_file.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<CaptureFormat> FormatOfName(std::string_view path) {
  // Only the last extension counts: "a.gif.PNG" is a PNG. A bare ".png" has no extension by the
  // rules of std::filesystem and gives nothing.
  const std::string ext = Lower(fs::path(path).extension().string());
  if (ext == ".png") return CaptureFormat::kPng;
  if (ext == ".gif") return CaptureFormat::kGif;
  if (ext == ".webp") return CaptureFormat::kWebp;
  if (ext == ".mp4") return CaptureFormat::kMp4;
  return std::nullopt;
}

std::string_view Extension(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::kPng: return ".png";
    case CaptureFormat::kGif: return ".gif";
    case CaptureFormat::kWebp: return ".webp";
    case CaptureFormat::kMp4: return ".mp4";
  }
  return "";
}

std::string_view FormatName(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::kPng: return "PNG";
    case CaptureFormat::kGif: return "GIF";
    case CaptureFormat::kWebp: return "WebP";
    case CaptureFormat::kMp4: return "MP4";
  }
  return "";
}

// PNG needs no build option; each of the others depends on its own PLASMA_HAVE_ macro.
bool FormatBuiltIn(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::kPng: return true;
    case CaptureFormat::kGif:
#ifdef PLASMA_HAVE_GIF
      return true;
#else
      return false;
#endif
    case CaptureFormat::kWebp:
#ifdef PLASMA_HAVE_WEBP
      return true;
#else
      return false;
#endif
    case CaptureFormat::kMp4:
#ifdef PLASMA_HAVE_MP4
      return true;
#else
      return false;
#endif
  }
  return false;
}

std::string CheckScreenshotPath(const std::string& path) {
  // An unknown extension yields nullopt, which also differs from kPng, so this one test refuses
  // both cases.
  if (FormatOfName(path) != CaptureFormat::kPng) {
    return "cannot write screenshot '" + path + "': a screenshot is a .png file";
  }
  const std::string why = WhyNotWritable(path);
  return why.empty() ? "" : "cannot write screenshot '" + path + "': " + why;
}

std::string CheckRecordPath(const std::string& path) {
  const auto format = FormatOfName(path);
  if (!format || format == CaptureFormat::kPng) {
    std::vector<std::string_view> built;
    // Only formats this build can write are offered in the message.
    for (auto f : {CaptureFormat::kGif, CaptureFormat::kWebp, CaptureFormat::kMp4}) {
      if (FormatBuiltIn(f)) built.push_back(Extension(f));
    }
    std::string kinds;
    for (std::size_t i = 0; i < built.size(); ++i) {
      // The first entry is tested before the last, so a single one gets no " or ". Three give
      // ".gif, .webp or .mp4", two give ".gif or .mp4".
      kinds += i == 0 ? "" : i + 1 == built.size() ? " or " : ", ";
      kinds += built[i];
    }
    if (kinds.empty()) return "cannot record: this build has no recording support";
    return "cannot record to '" + path + "': a recording is a " + kinds + " file";
  }
  if (!FormatBuiltIn(*format)) {
    return "cannot record to '" + path + "': this build has no " + std::string(FormatName(*format)) + " support";
  }
  const std::string why = WhyNotWritable(path);
  return why.empty() ? "" : "cannot record to '" + path + "': " + why;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists and tidies the rest, so names of
  // files not yet made can still match.
  const fs::path pa = fs::weakly_canonical(FollowLinks(a), ec);
  const fs::path pb = fs::weakly_canonical(FollowLinks(b), ec);
  if (pa == pb) return true;
  struct stat sa {
  }, sb{};
  // Device and inode numbers also catch hard links, whose paths differ; this needs both files to
  // exist.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace pc

namespace pc {

std::string CheckCaptureFiles(const std::string& screenshot, const std::string& record,
                              std::optional<CaptureFormat> hotkey_format) {
  if (!screenshot.empty()) {
    if (auto why = CheckScreenshotPath(screenshot); !why.empty()) return why;
  }
  if (!record.empty()) {
    if (auto why = CheckRecordPath(record); !why.empty()) return why;
  }
  // The checks above leave the two names with different extensions, so a match comes from
  // something like shot.png being a link to clip.gif.
  if (!screenshot.empty() && !record.empty() && SameFile(screenshot, record)) {
    return "--screenshot and --record name the same file '" + record + "'";
  }
  if (hotkey_format && !FormatBuiltIn(*hotkey_format)) {
    return "cannot record " + std::string(FormatName(*hotkey_format)) + ": this build has no " +
           std::string(FormatName(*hotkey_format)) + " support";
  }
  return "";
}

}  // namespace pc
