// Opening and closing data files.
//
// An open answers a new record or null; a failed open releases everything
// it built, and the reason is left in the UGC error status (ugc_settings.h).
// A record is ended by exactly one close: ugc_close for input,
// ugc_close_write for output, ugc_close_edit for edit opens.
//
// Names from outside are opened as files only: a name holding "|" (the form
// of workspace temporary names) is refused; workspace and memory streams are
// opened by their own calls. Link files are followed to regular files only,
// resolved against the link's folder, at most UGC_LINK_DEPTH deep.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_pathname.h"

struct ugc_file;
struct VykFile;
struct UgcMeta;
struct DD_TABLE;

enum { UGC_LINK_DEPTH = 8 };

typedef int (*UgcOutputHeaderFn)(ugc_file* file, void* arg);
typedef int (*UgcInputHeaderFn)(ugc_file* file, UgcMeta* meta, int release, void* meta_data);
typedef int (*UgcCheckFn)(VykFile* file);

int ugc_get_compression_setting();
int ugc_set_compression_setting(int value);  // previous
int ugc_get_protect_setting();

ugc_file* ugc_alloc_record(int file_mode);

ugc_file* ugc_hfz_open_output(VykFile* object, int type, int release, void* arg, void* meta,
                              UgcOutputHeaderFn header_fn, void* op);
ugc_file* ugc_open_output_ex(const wchar16* path, int type, int release, void* arg, void* meta,
                             UgcOutputHeaderFn header_fn, void* op);
ugc_file* ugc_open_output(const wchar16* path, int type, int release, void* arg, void* meta,
                          UgcOutputHeaderFn header_fn);
// Stream output through "CreateStreamInMemory" (memory flag) or a workspace
// entry; null when no stream function is bound.
ugc_file* ugc_open_memory_stream(const wchar16* container, const wchar16* name, int type,
                                 int release, void* arg, void* meta, UgcOutputHeaderFn header_fn,
                                 int memory);

ugc_file* ugc_hfz_open_input(VykFile* object, int type, int* language, void* meta,
                             UgcCheckFn check, UgcInputHeaderFn header_fn, int check_keys,
                             void* op, int* subtype);
ugc_file* ugc_open_input(const wchar16* path, int type, int* language, void* meta,
                         UgcInputHeaderFn header_fn, int* subtype);
ugc_file* ugc_open_stream_input_on(const wchar16* name, int type, void* stream, int* subtype);
// Input open by path. A workspace temporary name ("workspace||name") goes
// to the workspace open; any other name holding "|" is refused. With a
// retrieval operation whose path has no folder, the operation's retrieved
// object is opened; otherwise one made from the path. The key table is
// checked.
ugc_file* ugc_open_input_by_name(const wchar16* path, int type, int* language, void* meta,
                                 UgcCheckFn check, UgcInputHeaderFn header_fn, int* subtype,
                                 void* op);
// Input open of a name already in the OS's form (no retrieval): as
// ugc_open_input, a name holding "|" refused.
ugc_file* ugc_open_input_path(const HfzPath& path, int type, int* language, void* meta,
                              UgcInputHeaderFn header_fn, int* subtype);
// A workspace entry's stream: no workspace in this system registers an
// open function, so this answers null (UGC error status 4) for every name.
ugc_file* ugc_open_workspace_input(const wchar16* container, const wchar16* name, int type,
                                   int* subtype);
// Fetches the record's remote file into a local temporary copy through
// "vykrem_copy_update_file" (remote object, local object; 0 copied) and
// opens the copy "rb" (local_copy and name become its path). 0; -1 when the
// function is not bound, refuses, or the copy does not open.
int ugc_open_read_remote(ugc_file* file);
// Opens path for input, reads the record: a file of a release below
// release_limit as one whole record, else the portion of the tag; closes.
// The read status; -333 and *release -1 when the open fails.
int ugc_read_tagstruct_file(const wchar16* path, int type, const wchar16* tag, DD_TABLE* dd,
                            void* data, UgcInputHeaderFn header_fn, int release_limit,
                            int* release);
ugc_file* ugc_hfz_open_edit(VykFile* object, int type, int check_keys);

int ugc_close(ugc_file* file);
int ugc_close2(ugc_file* file);  // ugc_close
int ugc_close_write_ex(ugc_file* file, int finish_stream);
int ugc_close_write(ugc_file* file);
int ugc_close_write_keep_stream(ugc_file* file);
// 1 when the edits are in the file: a file read through its decompressed
// copy is compressed back from where its stream began and replaces the
// original; a local copy is sent back. 0 on a failure, and for a file not
// open for update, which stays open. 99 for null or a stream.
int ugc_close_edit(ugc_file* file);
int ugc_release_file(ugc_file* file);

int ugc_is_stream_mode(const ugc_file* file);
int ugc_is_open(const ugc_file* file);
int ugc_is_inst_type(int type);
int ugc_text_file_at_least_958(const ugc_file* file);
int is_parse_workspace_temp(const wchar16* path, wchar16* workspace, wchar16* name);
// The file's path text into buffer (UGC_NAME_MAX bytes): on a standard
// file-system location its location string (the folder), else the path.
// 1; 0 with "" for a stream or no file.
int ugc_get_path_text(const ugc_file* file, char* buffer);
// 1 when the object lies on a standard file-system location that names a
// host other than this computer.
int ugc_is_remote_location(const VykFile* object);
// Content hints for the object's location: flags and model name from the
// record's retrieval operation, else flags 1 and the base name; an external
// tag file adds 0xA, tag control 8; the retrieval mode goes with them when
// asked. The hints call's status.
int ugc_set_hfz_context(ugc_file* file, VykFile* object, int use_retrieval_mode);
// Makes the file writable in place (ugc_update_hfz_file): 1; 0 on failure
// and in stream mode.
int ugc_update_file(ugc_file* file);

// Header of an open record (the header step of the opens).
int ugc_get_header(ugc_file* file, int type, int* language, void* meta,
                   UgcInputHeaderFn header_fn, wchar16* link_name, int* subtype, int compress_test,
                   int from_buffer);
int ugc_check_dossed(ugc_file* file);  // 1 damaged (CR LF line ends)
int ugc_undos_file(ugc_file* file);    // 1 repaired, 0 refused
// Copies src to dst turning each CR LF into LF (a lone CR stays; a CR that
// ends the data is dropped). 0 on success.
int ugc_copy_undos(VykFile* src, VykFile* dst);
// The same; 0 at the end of src, else the failing read's or write's status.
int ugc_copy_undos_status(VykFile* src, VykFile* dst);
int ugc_is_old_compressed(ugc_file* file, int64_t* offset, int kind);
int ugc_expand_to_temp(ugc_file* file, int type, int64_t offset);

int ugc_write_link_file(const wchar16* path, int type, const wchar16* target);
int ugc_probe_hfz_type(VykFile* object, int* subtype);
