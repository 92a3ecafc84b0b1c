// The file-access layer's calls handed down to the reporting layer and the
// core runtime, which sit under it (basictk/report/dbg_err.h,
// coretools/ct_file.h). Made once, when the first file-access object is
// made; start-up may call it earlier.
#pragma once

void hfz_install_core_hooks();
