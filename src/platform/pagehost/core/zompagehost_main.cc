// The page host program (run.h): the browser on this machine.
#include "platform/pagehost/core/core_calls.h"
#include "platform/pagehost/run.h"

int main(int argc, char** argv) { return pagehost_main(argc, argv, pagehost_core_calls()); }
