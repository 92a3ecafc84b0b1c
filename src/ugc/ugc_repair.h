// Data files whose line ends were changed to CR LF: the header probe, the
// repair copy and the correction tool; and the test for a compress stream
// after the banner line of a file.
//
// The probes take an open file-access object and leave it rewound (except
// after a failed first read). The repair copy writes the next free version
// of the target's name, so the damaged file stays until the caller deletes
// it.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct VykFile;

enum {
  UGC_PROBE_RELEASE_ROOM = 5,  // the release text: at most 4 characters
};

// OUT *position: 0 when the file starts with the magic 1F 9D, else the
// position after the banner line ("#Vyk/" or "#QV/"). 1 when the magic is
// there; 0 when not, or no banner line came before the end; 11 for a null
// argument.
int lzw_probe_magic(VykFile* file, int64_t* position);

// OUT *status: the status of the first line's read. OUT release
// (UGC_PROBE_RELEASE_ROOM, may be null): the ninth field of a "#UGC" first
// line (two words and six integers before it), empty for another form.
// 1 when the line ends are CR LF (the first line's, else the product line's
// "#Drovikcad"), else 0.
int probe_ugc_header_dos(VykFile* file, int* status, char* release);

// Opens source (closed on return) and, when the probe finds CR LF line
// ends, writes the next free version of target with every CR LF made LF (a
// lone CR stays; a CR that ends the file is dropped). OUT *status: 0 at the
// end of the source, else the failing read's or write's status, or the
// status of the failed open. OUT release as for the probe. 1 when a copy was
// written; 0 when the source could not be opened, the probe found no CR LF,
// or the target could not be opened.
int ugc_undos_copy(VykFile* source, VykFile* target, int* status, char* release);
int ugc_undos_path(const char* source, const char* target, int* status, char* release);

// 1 when the directory of file can be written and has room for size more
// bytes, else 0.
int ugc_check_disk_space(const char* file, int64_t size);

// The correction tool: a file, or every entry of a directory (files only,
// or also its subdirectories, followed to a depth of 32, links never
// followed). Reports to standard error; with check_only nothing changes,
// else each damaged file is replaced by its repaired next version.
void ugc_correct_files(const char* path, int check_only, int with_dirs);
