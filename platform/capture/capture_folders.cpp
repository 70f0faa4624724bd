/*
 * Decides where screenshots and recordings are saved, and tests a folder named on the command
 * line. ChooseCaptureFolders takes a given folder as it is, or else asks UserFolder once for
 * pictures and once for videos. UserFolder reaches the environment and the settings file through
 * the two functions passed in, and the shorter overload passes the process's own.
 * CheckCaptureFolder stands apart from that lookup: it works on the real file system and takes
 * away again what it made there.
 */
#include "platform/capture/capture_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace pc {
namespace {

// The "\r" lets a file with CRLF line ends parse like any other; text of blanks alone gives "".
std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

// A value of user-dirs.dirs: "$HOME/Pictures" or "/abs/path", quoted.
std::optional<std::string> ExpandValue(std::string value, const char* home) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.starts_with("$HOME")) {
    if (!home || !*home) return std::nullopt;
    // 5 is the length of "$HOME": with home "/home/u", "$HOME/Pictures" becomes
    // "/home/u/Pictures".
    value = std::string(home) + value.substr(5);
  }
  if (value.empty() || value.front() != '/') return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> UserFolder(std::string_view kind, const GetEnv& get_env, const ReadText& read_text) {
  const std::string variable = "XDG_" + std::string(kind) + "_DIR";
  // An empty variable counts as unset; a filled one ends the search before the file is read.
  if (const char* set = get_env(variable.c_str()); set && *set) return std::string(set);
  // Needed even when XDG_CONFIG_HOME is set, since values in the file may start with "$HOME".
  const char* home = get_env("HOME");
  std::string config;
  if (const char* c = get_env("XDG_CONFIG_HOME"); c && *c) {
    config = c;
  } else if (home && *home) {
    config = std::string(home) + "/.config";
  } else {
    return std::nullopt;
  }
  const auto text = read_text(config + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos || Trim(trimmed.substr(0, eq)) != variable) continue;
    // Assigned even when ExpandValue gives nothing, so a later unusable line cancels an earlier
    // good one.
    found = ExpandValue(Trim(trimmed.substr(eq + 1)), home);  // the last line wins
  }
  return found;
}

CaptureFolders ChooseCaptureFolders(const std::string& capture_dir, std::string_view project, const GetEnv& get_env,
                                    const ReadText& read_text) {
  if (!capture_dir.empty()) return {capture_dir, capture_dir};
  auto under = [&](std::string_view kind) -> std::string {
    const auto folder = UserFolder(kind, get_env, read_text);
    // With no user folder the project name is not added: the files go straight into the current
    // folder.
    if (!folder) return ".";
    std::string path = *folder;
    if (!path.ends_with('/')) path += '/';
    return path + std::string(project);
  };
  return {under("PICTURES"), under("VIDEOS")};
}

CaptureFolders ChooseCaptureFolders(const std::string& capture_dir, std::string_view project) {
  return ChooseCaptureFolders(
      capture_dir, project, [](const char* name) { return std::getenv(name); },
      [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path);
        if (!in) return std::nullopt;
        std::ostringstream text;
        // An empty file makes this insertion set failbit on `text`, yet str() still returns "", so
        // empty stays distinct from unreadable.
        text << in.rdbuf();
        return text.str();
      });
}

std::string CheckCaptureFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string named = "--capture-dir '" + folder + "' ";
  std::error_code ec;
  // Made absolute so that the climb below can go from parent to parent up to the root, even from a
  // relative name.
  const fs::path dir = fs::absolute(folder, ec);
  if (ec) return named + "cannot be used: " + ec.message();
  // The folders missing on the way, outermost first.
  std::vector<fs::path> missing;
  struct stat st {};
  fs::path at = dir;
  // lstat, unlike stat, finds a dangling link present, so the climb stops there and the link is
  // not listed as a folder to make. With only /a there, /a/b/c leaves /a/b and /a/b/c in the list.
  while (lstat(at.c_str(), &st) != 0 && errno == ENOENT && at.has_relative_path()) {
    missing.insert(missing.begin(), at);
    at = at.parent_path();
  }
  if (missing.empty()) {
    if (stat(dir.c_str(), &st) != 0) return named + "cannot be made: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return named + "is not a folder";
  }
  std::string why;
  std::vector<fs::path> made;
  for (const fs::path& p : missing) {
    if (mkdir(p.c_str(), 0777) != 0) {
      why = named + "cannot be made: " + std::strerror(errno);
      break;
    }
    // Only folders made here are recorded, so the cleanup cannot remove one that was there before.
    made.push_back(p);
  }
  if (why.empty()) {
    // A file made in it and removed: the one test that holds for root and
    // read-only file systems alike.
    std::string probe = (dir / ".plasma-XXXXXX").string();
    // mkstemp writes the name it chose into `probe`, which the unlink below relies on.
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
      why = named + "cannot be written in: " + std::strerror(errno);
    } else {
      close(fd);
      unlink(probe.c_str());
    }
  }
  // Innermost first, because rmdir removes only empty folders. It also runs after a failure
  // halfway, and `why` already holds its text, so a changed errno does no harm.
  for (auto p = made.rbegin(); p != made.rend(); ++p) rmdir(p->c_str());
  return why;
}

}  // namespace pc
