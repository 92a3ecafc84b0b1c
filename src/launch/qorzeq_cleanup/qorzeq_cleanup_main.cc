// The cleanup program: qorzeq_cleanup (its arguments are not read).
#include "launch/qorzeq_cleanup/cleanup.h"

int main() { return cleanupWinMain(); }
