// Test seam of svd.cpp: forget the kept "should_stabilize_sign" lookup so
// that the next decomposition fetches it again.
#pragma once

void svd_forget_sign_hook();
