// Whole-file operations over file-access objects.
//
// Each operation asks the object's location method first and falls back to
// a road built from open, read, write, close and delete when the location
// has no such method (-1) or refuses. Versions follow hfz_get_file_version
// (fileaccess/hfz_scan.h): mode 0 the object's own number, 1 the highest,
// 2 the next free, 3 every version. Codes are HFZ_E_* (fileaccess/hfz.h);
// the locations' own codes pass through unchanged.
#pragma once

#include <cstdint>

#include "fileaccess/hfz.h"

//   int hfz_copy(const VykFile* source, VykFile* destination);           (hfz.h)
//   int hfz_child_of_dir(const VykFile* dir, const char* entry, VykFile* destination);

// 0; 14 at the root (unless the location makes a parent); 2 the directory
// cannot be cut; 11. A file's parent is its directory (type -5, version 0).
int hfz_make_parent(VykFile* file, VykFile* destination);
// destination: a relative directory leading from one to the other. 0; 1
// when there is none; 11.
int hfz_relative_dir(const VykFile* from, const VykFile* to, VykFile* destination);

// Exactly count bytes from the current positions. 0; 1 a read or write
// failed; 11.
int hfz_copy_contents(VykFile* source, VykFile* destination, int64_t count);
// A block filter: copies in[0, length) to out (room for length bytes; a
// filter may not grow a block) and sets *out_length. 0 on success.
typedef int (*HfzBlockFilter)(const char* in, int length, char* out, int* out_length);
int strip_cr(const char* in, int length, char* out, int* out_length);
// Blocks of 4096 until the end; closes the source. 0 or the failing code.
int hfz_copy_stream(VykFile* source, VykFile* destination, HfzBlockFilter filter);
int hfz_copy_open_files(VykFile* source, VykFile* destination);  // 11 unless both open files
// source mode 0 as named, 1 highest; destination mode 0, 1, 2 (next free).
// 0; 1 the copy failed; 2 no source; 7 no access; 8 an open object; 11;
// 12 the destination exists read-only.
int hfz_copy_file(VykFile* source, int source_mode, VykFile* destination, int destination_mode);

// By the location's rename, else copy and delete. An open source hands
// its stream to the destination.
int hfz_rename_file(VykFile* source, VykFile* destination);
// mode 0 as named (a directory: its last component), 1 the highest
// version, 2 as the next version of the new name, 3 every version. 4 a
// name with a forbidden character; 9 a bad mode.
int hfz_rename_in_place(VykFile* file, const char* new_name, int mode);
// mode 0 as named, 1 highest, 3 every version (stops at the first
// failure). 8 open or not on this computer; 9 bad mode; 11.
int hfz_delete_file(VykFile* file, int mode);
int hfz_truncate_file(VykFile* file, int64_t length);  // 1 when not open

// The object names a new file (or, for type -5, directory) of unique name,
// made on disk so that nobody else takes it: beside the object when it is
// of a known type on this computer in a writable directory, else in the
// system's directory for temporary files. 0; 1 no name could be made.
int hfz_set_temp_name(VykFile* file, int type);

// The compress stream (.Z) through the data-file layer's encoder and
// decoder, looked up by name (lzw_compress_buffer, lzw_compress_finish,
// uncompress_buffer, lzw_decode_finish, lzw_decoder_free, lzw_mem_*).
// While those are not bound both answer 1.
int hfz_compress_file(VykFile* source, VykFile* destination);
// count -1: the rest of the source, plain bytes before the magic copied
// as they are. 0; 1 a decoder error; a read or write code.
int hfz_uncompress_file(VykFile* source, VykFile* destination, int64_t count);
int uncompress_thru_cookie(VykFile* source, VykFile* destination, int* end_of_data);
