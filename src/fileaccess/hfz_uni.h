// The universal file-system location (location type 2, UniFilesystem): the
// registered drives of the universal file layer (basictk/unifiles) as
// locations of file-access objects. A path "drive:local" is claimed by the
// drive whose prefix it carries; every method of such an object converts
// names and arguments and calls the universal layer's C functions, turning
// their 1/0 answers into HFZ_E_* codes. The location keeps no storage of
// its own: the open stream (a uni_fopen file) or the open listing sits in
// the object's handle slot, the claiming drive in an attachment.
//
// Slices of a universal object: 0 empty, 1 the drive name, 2 the folder
// path ("mem://a/b.txt": "mem", "//a/", name "b", extension "txt"); its
// location text is slice 1, ":" and slice 2.
//
// Nothing here locks; like the rest of the layer it runs on the host's thread.
#pragma once

#include "fileaccess/hfz.h"

// Registers location type 2 with its methods; 0 (the start-up code calls
// it once, before the drives are registered; a second call is refused by
// the registry and answers 1).
int unifs_register_location();

// Fills the object's location slices from a universal text. 0 claimed
// (with *consumed the length of the location part when asked); 9 for a
// text without colon or one no drive claims; 1 when the split failed.
int unifs_claim_location(VykFile* file, const char* text, const char* first_colon, int* consumed);

// The attachment kind that keeps an object's drive handle (made on first use).
int unifs_handle_kind();

// The object's drive handle; with create, made (and attached) when missing.
// Null when there is none or it cannot be made.
struct uniHandle;
uniHandle* unifs_get_uni_handle(VykFile* file, int create);

// The bits of the file dialog's box object, asked through the functions the
// host binds ("OpenBoxIsForWriting" 0x01, "OpenBoxIsForDirSelection" 0x02,
// "OpenBoxIsForBackup" 0x04, "OpenBoxIsSaveAs" 0x08, 0x10 for plain
// writing, "OpenBoxWantsDiskOnly" 0x20). 0 for a null box.
int unifs_open_box_flags(void* box);

// Retrieval-mode bits for the universal layer (values above 7 are reported).
int hfz_to_uni_retrmode(int mode);

// Asks every registered drive to finish; unifs_terminate also answers 0.
void unifs_shutdown();
int unifs_terminate();
