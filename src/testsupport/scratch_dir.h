// Scratch folders of tests: made with mkdtemp under the temporary folder
// ($TMPDIR, else /tmp), never in the source or build tree, and removed with
// everything in them by std::filesystem (no shell, so no path is ever
// parsed as a command).
//
// Every test process has one folder of its own, made when it starts and
// removed when it ends normally; each ScratchDir lies inside it.
// A test process started by another (a death test's re-run of the binary)
// makes its folder inside its parent's, so one that dies leaves nothing
// once the outermost ends.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

// Names the folder of the test process to the processes it starts.
inline constexpr const char* kScratchEnv = "ZOM_TEST_SCRATCH";

// Where a test process's own folder goes: inside the folder of the test
// process that started it, else in $TMPDIR, else in /tmp (a variable that
// names no folder counts as unset).
inline std::string scratch_base() {
  for (const char* var : {kScratchEnv, "TMPDIR"}) {
    const char* v = std::getenv(var);
    std::error_code ec;
    if (v && *v && std::filesystem::is_directory(v, ec)) return v;
  }
  return "/tmp";
}

// Owns a fresh folder "<stem>.XXXXXX" inside the process's folder until the
// object goes; then the folder and all below it are removed. Only the
// process that made it removes it: a forked child that exits leaves its
// parent's folder alone. Throws std::system_error when the folder cannot be
// made.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view stem = "zomtest");
  // The same inside a folder of the test's choosing (another file system):
  // a process that dies leaves this one behind.
  ScratchDir(const std::string& parent, std::string_view stem) : owner_(::getpid()) {
    std::string pattern = parent + "/" + std::string(stem) + ".XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
  }
  ~ScratchDir() {
    if (::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // A name inside the folder (not made).
  std::string at(std::string_view rel) const { return path_ + "/" + std::string(rel); }
  // A folder inside, made with its parents when missing; its path.
  std::string subdir(std::string_view rel) const {
    std::string d = at(rel);
    std::filesystem::create_directories(d);
    return d;
  }

 private:
  std::string path_;
  pid_t owner_;
};

// The test process's own folder, made on first use (see the top).
inline const ScratchDir& process_scratch_dir() {
  struct ProcessDir : ScratchDir {
    ProcessDir() : ScratchDir(scratch_base(), "zomtest") { ::setenv(kScratchEnv, path().c_str(), 1); }
  };
  static const ProcessDir dir;
  return dir;
}

inline ScratchDir::ScratchDir(std::string_view stem) : ScratchDir(process_scratch_dir().path(), stem) {}

// Made when the program starts, before any test can start another test
// process: a death test whose statement makes the first scratch folder then
// makes it inside this one, not beside it.
inline const ScratchDir& process_scratch_dir_at_start = process_scratch_dir();

}  // namespace testsupport
