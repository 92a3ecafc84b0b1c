// The launcher program: qorzeq <location>.
#include "launch/qorzeq/launcher.h"

int main(int argc, char** argv) { return qorzeq_main(argc, argv); }
