// The page host program (run.h): the browser on this machine. It links the
// browser control, which serves its class from this program, so that the
// page's control and the two core calls share one viewer core.
#include "platform/pagehost/core/core_calls.h"
#include "platform/pagehost/run.h"

// Mesa keeps a few blocks of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

int main(int argc, char** argv) { return pagehost_main(argc, argv, pagehost_core_calls()); }
