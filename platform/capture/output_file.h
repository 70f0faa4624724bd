// Files the host writes (screenshots, recordings), written in full before they
// take the place of what the name held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace pc {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons a file that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens for writing. For a regular file, or a name that is not there yet
  // (also the missing target of a symbolic link), the bytes go to a new file
  // in the same folder and nothing at `path` changes until Commit. Any other
  // existing file (a character device such as /dev/null) is written in place,
  // opened without blocking. On failure returns false and sets *error.
  bool Open(const std::string& path, std::string* error);

  std::FILE* file() const { return file_; }
  bool is_open() const { return file_ != nullptr; }
  // The file the bytes go to now: the new one beside the target, or the
  // target itself when it is written in place.
  const std::string& writing_path() const { return temp_.empty() ? target_ : temp_; }
  // Where the file ends up: `path`, or the file its symbolic links lead to.
  const std::string& target() const { return target_; }

  // Writes what is buffered to the disk, closes, and moves the new file into
  // place. On failure the new file is removed, the old one stays, and *error
  // says why.
  bool Commit(std::string* error);
  // Closes and removes the new file; the name keeps what it held.
  void Abandon() noexcept;

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;  // empty when written in place
};

// Removes the new file of every OutputFile that is neither committed nor
// abandoned, and calls `removed` with the target of each one it removed. Only
// async-signal-safe calls: for the handler of a crash, where no destructor
// runs and a new file would be left beside its target.
void RemoveUnfinishedFiles(void (*removed)(const char* target)) noexcept;

// Where the symbolic links at `path` lead, followed even to a name that is
// not there; `path` itself when it is no link.
std::string FollowLinks(const std::string& path);

// Where Open writes for `path`: FollowLinks, but refusing (empty, and *error
// says why) links that loop or lead on further than the kernel follows, and
// links the kernel itself would not follow for this user: one in a sticky
// folder that everyone may write to, owned neither by this user nor by the
// folder's owner.
std::string ResolveTarget(const std::string& path, std::string* error);

// Why a file at `path` cannot be written as Open and Commit write it, or "":
// tries what they will do (the links, opening a device, making the new file
// under its name beside the target) and leaves nothing behind.
std::string WhyNotWritable(const std::string& path);

// Bytes left for an unprivileged writer on the file system that holds the
// folder of `path`, or nothing when that cannot be found out.
std::optional<std::uint64_t> FreeBytes(const std::string& path);
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::string& path)>;

}  // namespace pc
