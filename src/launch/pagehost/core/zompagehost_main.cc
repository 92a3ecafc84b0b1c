// The page host program (run.h): the browser on this machine. It links the
// browser control, which serves its class from this program, so that the
// page's control and the two core calls share one viewer core.
#include "basictk/life/zom_life.h"
#include "launch/pagehost/core/core_calls.h"
#include "launch/pagehost/run.h"

// Mesa keeps a few blocks of its own until the process ends, and its
// rasteriser threads synchronise in code the thread checker does not see.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libOSMesa.so\ncalled_from_lib:libLLVM-15.so.1\ndeadlock:libLLVM\ndeadlock:__register_frame_info_bases\nrace:libOSMesa.so\n"; }

int main(int argc, char** argv) {
  const int rc = pagehost_main(argc, argv, pagehost_core_calls());
  // The host's end: the start-up table that the page's control ran stops
  // here, on the host's thread, before anything of the process is destroyed.
  zom_life_stop();
  return rc;
}
