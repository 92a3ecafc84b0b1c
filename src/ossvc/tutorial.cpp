// Registration of the tutorial resource bundle's MIME type and extension.
#include "ossvc/tutorial.h"

#include <cstdlib>
#include <cstring>

#include "coretools/msg_fmt.h"
#include "fileaccess/fname.h"
#include "ossvc/reg_svc.h"

namespace {

constexpr int kInvalidInput = 92;
constexpr int kRegistryFailed = 355;
constexpr int kPathRoom = 260;

bool append(char* buffer, const char* text) {
  size_t used = std::strlen(buffer), n = std::strlen(text);
  if (used + n >= kPathRoom) return false;
  std::memcpy(buffer + used, text, n + 1);
  return true;
}

// A delimiter at the end unless there is one; false when it does not fit.
bool delimit(char* buffer) {
  add_dir_delim(buffer, kPathRoom, '/', 0);
  size_t n = std::strlen(buffer);
  return n > 0 && (buffer[n - 1] == '/' || buffer[n - 1] == '\\');
}

// $VYK_DIRECTORY/bin/vyknethelper.bat; false when unset or too long.
bool helper_path(char* buffer) {
  buffer[0] = 0;
  const char* dir = std::getenv("VYK_DIRECTORY");
  if (dir == nullptr || dir[0] == 0) return false;
  return append(buffer, dir) && delimit(buffer) && append(buffer, "bin") && delimit(buffer) &&
         append(buffer, "vyknethelper") && append(buffer, ".bat");
}

}  // namespace

int tutorial_bundle_register() {
  static const char kExtensions[][4] = {"trb"};
  char program[kPathRoom];
  int rc = kInvalidInput;
  if (helper_path(program))
    rc = reg_register_mime_type("application/x-drovik-tutorial", program,
                                "Drovikcad Tutorial Resource Bundle", "drovikTutorial", nullptr,
                                kExtensions, 1);
  if (rc == kRegistryFailed)
    msg_print(TUTORIAL_MSG_REGISTRY_FAILED);
  else if (rc != 0)
    msg_print(TUTORIAL_MSG_FAILED);
  return rc;
}
