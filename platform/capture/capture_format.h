// The kinds of file the host writes, told by the end of the name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc {

enum class CaptureFormat { kPng, kGif, kWebp, kMp4 };

// By the extension, in any case: .png, .gif, .webp, .mp4.
std::optional<CaptureFormat> FormatOfName(std::string_view path);
std::string_view Extension(CaptureFormat format);   // ".webp"
std::string_view FormatName(CaptureFormat format);  // "WebP"
// Whether this build can write it.
bool FormatBuiltIn(CaptureFormat format);

// One line that says why `path` cannot take a screenshot or a recording, or
// "" when it can: a name whose extension is not one of that kind (or one this
// build lacks), a folder that is not there or cannot be written in, a folder
// of that name, a pipe or anything else that is not a file (a character
// device such as /dev/null is written as it is), a file that may not be
// written. The folder is tried by making a file in it and removing it again.
std::string CheckScreenshotPath(const std::string& path);
std::string CheckRecordPath(const std::string& path);

// Whether two names lead to the same file (links followed; either may not
// be there yet).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace pc

namespace pc {

// The files of a run, checked before the program starts: the screenshot,
// the recording, that the two are not one file, and that the hot key's
// format is built in. One line naming the first problem, or "".
std::string CheckCaptureFiles(const std::string& screenshot, const std::string& record,
                              std::optional<CaptureFormat> hotkey_format);

}  // namespace pc
