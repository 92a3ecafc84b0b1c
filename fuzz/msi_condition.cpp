// Installer condition texts, as a package may hold them.
#include <string>

#include "platform/msi/msi.h"
#include "zom_fuzz.h"

namespace {

// Evaluates the input as a condition against one session, built on the first input and kept for
// the rest of the process. The properties and feature states set there are what names such as
// VersionNT and Complete refer to.
void seeds(ZomSeeds& out) {
  const char* kConditions[] = {
      "NOT Installed", "NOT VersionNT", "&Complete=2", "!Complete = 3 AND (A OR NOT B)",
      "Name = \"abc\" OR VersionNT <> 600", "((((Installed))))", "\"unterminated", "-5 = Neg",
  };
  int i = 0;
  for (const char* c : kConditions) out.add("cond" + std::to_string(i++), c);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const MSIHANDLE session = [] {
    MSIHANDLE h = zmsi_create_session();
    zmsi_set_property(h, "Installed", "1");
    zmsi_set_property(h, "VersionNT", "600");
    zmsi_set_property(h, "Name", "abc");
    zmsi_set_feature_states(h, "Complete", INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
    return h;
  }();
  // The input carries no terminator, so the copy supplies one; a zero byte within the input ends
  // the condition there.
  std::string text(reinterpret_cast<const char*>(data), size);
  zmsi_evaluate_condition(session, text.c_str());
  return 0;
}
