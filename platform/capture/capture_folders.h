// Where the hot keys put their screenshots and recordings: a folder of the
// project's own under the user's pictures and videos folders, or one folder
// given for both.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// Reads an environment variable; null when unset.
using GetEnv = std::function<const char*(const char*)>;
// Reads a whole file; nothing when it cannot be read.
using ReadText = std::function<std::optional<std::string>(const std::string&)>;

// The user's folder of a kind ("PICTURES", "VIDEOS"): $XDG_<KIND>_DIR, else
// its line in $XDG_CONFIG_HOME/user-dirs.dirs (by default
// $HOME/.config/user-dirs.dirs), where "$HOME" stands for the home folder.
// Nothing when neither names one.
std::optional<std::string> UserFolder(std::string_view kind, const GetEnv& get_env, const ReadText& read_text);

struct CaptureFolders {
  std::string screenshots;
  std::string recordings;
};

// `capture_dir` (--capture-dir) for both when given; otherwise
// <PICTURES>/<project> and <VIDEOS>/<project>, each the current folder when
// the user has no such folder.
CaptureFolders ChooseCaptureFolders(const std::string& capture_dir, std::string_view project, const GetEnv& get_env,
                                    const ReadText& read_text);

// The same, from the process's environment and files.
CaptureFolders ChooseCaptureFolders(const std::string& capture_dir, std::string_view project);

// Whether the hot keys can save into `folder` (--capture-dir), checked
// before the program starts: a folder that can be written in, or one that
// can be made (the hot keys make it when they first save; the check makes it
// and removes it again). One line naming the problem, or "".
std::string CheckCaptureFolder(const std::string& folder);

}  // namespace pc
