// Test seam of fracstr.cpp: forget the kept host lookup so that the next
// call looks it up again.
#pragma once

void fracstr_forget_host_function();
