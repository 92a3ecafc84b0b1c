// The standard file-system location (type 1) and the UNC location (type 4).
//
// Paths follow this platform's model: '/' separators, no drives, no hosts
// in native names, case-sensitive names. The neutral form
// "/////host///device/dir/" is still claimed, and "hfzfs:drives" names the
// list of roots (here the one root "/"). "//x" is a plain rooted path, so
// the UNC location claims nothing; it keeps its row for server locations
// that inherit from it.
//
// Stream records live in the object's handle slot from open to close.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fileaccess/hfz.h"

// What an open standard file keeps in its handle slot (getmem, zero-filled).
struct HfzStdStream {
  int descriptor;  // -1 when the record holds a C stream
  FILE* stream;    // null when the record holds a descriptor
};

int hfzfs_register_std_filesystem();
int hfzfs_register_unc();
int hfz_register_stdio_location();

HfzStdStream* hfzfs_stream_new();  // descriptor -1, no stream
int hfzfs_get_stream(VykFile* file, void** slot, FILE** stream);  // 0; 3 no record
int hfzfs_set_stream(VykFile* file, FILE* stream, void** slot);   // 0; 9 no slot

// Claim of a path text (location parts empty on entry). 0; 9 refused.
int hfzfs_claim_location(VykFile* file, const char* text, const char* colon, int* consumed);
int hfzfs_is_drive_relative(const VykFile* file);  // never, here: 0
int hfzfs_drive_number(char c);                    // 1..26 for letters, else -1

// A directory listing, a snapshot taken at open.
struct HfzDirListing;
// Null only for a null path. pattern: names beginning with it.
HfzDirListing* hfzfs_dir_listing_create(const char* path, const char* pattern, int want_info);
const char* hfzfs_dir_listing_next(HfzDirListing* listing, int* is_directory);
void hfzfs_dir_listing_free(HfzDirListing* listing);

// Size and modification time of the entry object's position in an open
// directory listed with entry information. 1 and *status 0; else 0, -1.
struct HfzDirEntryInfo {
  int64_t size;
  int64_t time;  // seconds since 1970
};
int hfzfs_dir_entry_info(VykFile* dir, void** slot, VykFile* entry, int* status,
                         HfzDirEntryInfo* info);

// Attribute helpers (type 1, on the path without host).
int hfzfs_file_mode(VykFile* file, const char* path, int* mode);
int hfzfs_file_size(const char* path, int64_t* size);
