// Scratch folders of tests: made with mkdtemp under the temporary folder
// ($TMPDIR, else /tmp), never in the source or build tree, and removed with
// everything in them by std::filesystem (no shell, so no path is ever
// parsed as a command).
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

// Set to the folder of the outermost test process that made one, so that a
// test process it starts (a death test's re-run of the binary, say) makes
// its folder inside, and a child that dies leaves nothing behind: the
// outermost removes the whole tree.
inline constexpr const char* kScratchEnv = "ZOM_TEST_SCRATCH";

// Owns a fresh folder "<stem>.XXXXXX" until the object goes; then the folder
// and all below it are removed. Only the process that made it removes it: a
// forked child that exits leaves its parent's folder alone. Throws
// std::system_error when the folder cannot be made.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view stem = "zomtest") : owner_(::getpid()) {
    std::string pattern = base() + "/" + std::string(stem) + ".XXXXXX";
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
  // Inside an enclosing test process's folder when there is one, else the
  // temporary folder.
  static std::string base() {
    for (const char* var : {kScratchEnv, "TMPDIR"}) {
      const char* v = std::getenv(var);
      if (v && *v && std::filesystem::is_directory(v)) return v;
    }
    return "/tmp";
  }

  std::string path_;
  pid_t owner_;
};

// The test process's own scratch folder, made on first use and removed
// when the process ends normally. Test processes it starts make theirs
// inside it.
inline const ScratchDir& process_scratch_dir() {
  struct ProcessDir : ScratchDir {
    ProcessDir() { ::setenv(kScratchEnv, path().c_str(), 1); }
  };
  static const ProcessDir dir;
  return dir;
}

}  // namespace testsupport
