#include "platform/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace pc {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error != 0 ? error : EIO); }

// The folder a file of this name goes into ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The name the new file is made under, beside the one it replaces.
std::string TempPattern(const std::string& target) {
  return FolderOf(target) + "/." + fs::path(target).filename().string() + ".XXXXXX";
}

// Why the new file could not be made beside `target`.
std::string TempError(int error, const std::string& target) {
  if (error != ENAMETOOLONG) return Reason(error);
  const long longest = pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
  const std::size_t extra =
      TempPattern(target).size() - FolderOf(target).size() - 1 - fs::path(target).filename().string().size();
  return Reason(error) + ": the file is written first under a name " + std::to_string(extra) +
         " characters longer, so here it may have at most " +
         std::to_string((longest > 0 ? static_cast<std::size_t>(longest) : std::size_t{NAME_MAX}) - extra);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The new files being written, for a crash's handler: a slot is taken (1),
// filled and listed (2), and freed (0) once its file was moved into place or
// removed.
constexpr std::size_t kPathRoom = 4096;
struct Unfinished {
  std::atomic<int> state{0};
  char temp[kPathRoom];
  char target[kPathRoom];
};
Unfinished g_unfinished[8];

void List(const std::string& temp, const std::string& target) {
  if (temp.size() >= kPathRoom || target.size() >= kPathRoom) return;
  for (Unfinished& u : g_unfinished) {
    int free = 0;
    if (!u.state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(u.temp, temp.c_str(), temp.size() + 1);
    std::memcpy(u.target, target.c_str(), target.size() + 1);
    u.state = 2;
    return;
  }
}

void Unlist(const std::string& temp) {
  for (Unfinished& u : g_unfinished) {
    if (u.state == 2 && temp == u.temp) {
      u.state = 0;
      return;
    }
  }
}

}  // namespace

void RemoveUnfinishedFiles(void (*removed)(const char* target)) noexcept {
  for (Unfinished& u : g_unfinished) {
    int listed = 2;
    if (!u.state.compare_exchange_strong(listed, 1)) continue;
    // Gone already: moved into place or removed just before the crash.
    if (unlink(u.temp) == 0 && removed) removed(u.target);
    u.state = 0;
  }
}

std::string FollowLinks(const std::string& path) {
  fs::path p = path;
  std::error_code ec;
  // As many links as the kernel follows in one name.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p.string();
}

std::string ResolveTarget(const std::string& path, std::string* error) {
  fs::path p = path;
  // As many links as the kernel follows in one name.
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return p.string();
    if (hops == 40) {
      *error = Reason(ELOOP);
      return "";
    }
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    struct stat dir {};
    if (stat(folder.c_str(), &dir) == 0 && (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
        link.st_uid != geteuid() && link.st_uid != dir.st_uid) {
      *error = Reason(EACCES) + ": '" + p.string() +
               "' is a symbolic link of another user in a folder that everyone may write to";
      return "";
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) {
      *error = Reason(ec.value());
      return "";
    }
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
}

std::string WhyNotWritable(const std::string& path) {
  std::string error;
  const std::string target = ResolveTarget(path, &error);
  if (target.empty()) return error;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
    if (S_ISCHR(st.st_mode)) {
      // Opened as Open opens it: a terminal device with no terminal behind
      // it, for one, cannot be.
      const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return Reason(errno);
      close(fd);
      return "";
    }
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (access(target.c_str(), W_OK) != 0) return Reason(errno);
  }
  // The new file goes beside the target: make it there and remove it.
  std::string temp = TempPattern(target);
  const int fd = mkstemp(temp.data());
  if (fd < 0) return TempError(errno, target);
  close(fd);
  unlink(temp.c_str());
  return "";
}

std::optional<std::uint64_t> FreeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(FolderOf(FollowLinks(path)).c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  target_ = ResolveTarget(path, error);
  if (target_.empty()) return false;
  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = Reason(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is no file to replace: write to it as it is, and
    // never wait for a reader.
    const int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      *error = Reason(errno);
      return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
      *error = Reason(errno);
      close(fd);
      return false;
    }
    return true;
  }
  std::string temp = TempPattern(target_);
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = TempError(errno, target_);
    return false;
  }
  // The new file gets the permissions of the one it replaces, or those a new
  // file would have been given.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(fd, mode) != 0) {
    // Not fatal: the file is the user's either way.
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    *error = Reason(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  temp_ = std::move(temp);
  List(temp_, target_);
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (!file_) {
    *error = Reason(EBADF);
    return false;
  }
  errno = 0;
  int failure = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failure = errno ? errno : EIO;
  if (failure == 0 && !temp_.empty() && fsync(fileno(file_)) != 0) failure = errno;
  errno = 0;
  if (std::fclose(file_) != 0 && failure == 0) failure = errno ? errno : EIO;
  file_ = nullptr;
  if (failure == 0 && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    if (!temp_.empty()) unlink(temp_.c_str());
    Unlist(temp_);
    temp_.clear();
    *error = Reason(failure);
    return false;
  }
  Unlist(temp_);
  temp_.clear();
  return true;
}

void OutputFile::Abandon() noexcept {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    Unlist(temp_);
    temp_.clear();
  }
}

}  // namespace pc
