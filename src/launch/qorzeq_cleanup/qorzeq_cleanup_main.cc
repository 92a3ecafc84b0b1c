// The cleanup program: qorzeq_cleanup.
#include "launch/qorzeq_cleanup/cleanup.h"

int main(int argc, char** argv) { return cleanup_main(argc, argv); }
