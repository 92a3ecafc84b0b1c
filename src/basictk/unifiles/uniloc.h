// C functions behind the file-access layer's universal location methods.
//
// Almost every function finds the drive of a universal name, calls one
// operation of it with the drive-local name and answers 1 (done / yes) or 0
// (failure / no, also when no drive claims the name). The rest keep small
// records for folder iteration, detail views, transactions and counted
// content hints.
//
// Every text copied into a caller's buffer is bounded by the size given
// with it (bytes, or 16-bit units for wide buffers, terminator included): a
// text that does not fit answers 0 (uni_dir_read_next skips such entries).
//
// The process-wide result lists (transactions, neutral data, shortcuts)
// belong to the host's thread and are not locked; pointers handed out from
// them stay valid until the next call of the same function. The
// content-hint counts are locked: files are freed on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_string.h"
#include "basictk/unifiles/unidrive.h"

// ---- Names ----
// Core text <-> the universal layer's narrow form, through 16-bit text:
// 0 when the result (with its terminator) fitted into size bytes, the
// bytes needed when it did not (nothing written), -1 for text that cannot
// be converted.
int32_t uni_name_to_native(const char* text, char* buffer, int32_t size);
int32_t uni_name_from_native(const char* text, char* buffer, int32_t size);

// The drive that claims a name, as a small malloc'd record (free it with uni_free).
struct uniHandle {
  uniDrive* drive;
};
// 1 when a drive claims the name; with out, a new handle there (0 when it
// cannot be made).
int32_t uni_get_handle(const char* name, uniHandle** out);
uniHandle* uni_copy_handle(const uniHandle* source);  // null for null

// ---- Files and names (drive operation in brackets) ----
int32_t uni_file_size(const char* name, int64_t* size);       // fileSize
int32_t uni_file_time(const char* name, int64_t times[3]);    // fileTimes
int32_t uni_delete_file(const char* name);                    // deleteFile
int32_t uni_access(const char* name, int32_t mode);           // access
int32_t uni_is_folder(const char* name);                      // isFolder
int32_t uni_is_virtual_folder(const char* name);              // isVirtualFolder
int32_t uni_make_dir(const char* name);                       // makeDir
int32_t uni_remove_dir(const char* name);                     // removeDir
// moveDir (local, last component of newName without one trailing "/").
int32_t uni_move_dir(const char* name, const char* newName);
int32_t uni_get_versioning(const char* name);                 // supportsVersions
int32_t uni_get_file_version(const char* name, int32_t mode, int32_t* version);
int32_t uni_quick_subclass_check(const char* name, void* kind);
int32_t uni_guarantees_type(const char* name);
int32_t uni_uses_inst_index(const char* name);
int32_t uni_is_transient(const char* name);  // 1 also when no drive claims the name
int32_t uni_properties_url(const char* name, char* buffer, int32_t size);
int32_t uni_transaction_owner(const char* name, char* buffer, int32_t size);
int32_t uni_library_search(const char* name, const char* object, const char* kind, char* buffer,
                           int32_t size);
// The result the drive stored (0 when it stored none or no drive claims the name).
int32_t uni_ugc_tag_control(const char* name, const wchar16* text);
int32_t uni_ugc_tag_hint(const char* name, int32_t count, const wchar16* const* texts);
// The universal name of the name's top-level folder.
int32_t uni_top_parent_name(const char* name, char* buffer, int32_t size);
// The name (a buffer of size bytes) becomes its parent's name; a top-level
// folder becomes empty. 0 leaves the name unchanged.
int32_t uni_make_parent(char* name, int32_t size);
// Folder information for the dialogs: 1 with *isDriveFolder 1 and the
// texts for a drive's top-level folder, 1 with empty texts for any other
// folder of a drive, 0 when no drive claims the name. Each buffer holds
// size bytes (label: size 16-bit units); any may be null.
int32_t uni_get_ui_info(const char* name, char* outName, wchar16* label, char* icon, int32_t size,
                        int32_t* isDriveFolder);
void uni_reset();  // uni_reset_drives

// ---- Location parts of file-access objects ----
// Stores the three location parts (host, drive, directory) into the
// caller's object; 0 on success.
typedef int32_t (*uniSetParts)(void* target, const char* host, const char* device, const char* path);
// Fills the three parts (each at most 255 bytes plus the terminator) from the object.
typedef void (*uniGetParts)(void* target, char* host, char* device, char* path);

// Splits a universal name into drive and folder path ("http://h/a/b.prt":
// "http", "//h/a/", file name "b.prt") and hands them to the setter. The
// claimed length is how much of the name is location: the whole name for
// a folder, else where the file name starts. With a handle, its drive must
// claim the name. 1 when split and stored.
int32_t uni_parse_name(const char* name, void* target, const uniHandle* handle, int32_t* claimed,
                       uniSetParts setter);
// device + ":" + path of the object into buffer; 0 when the device is
// empty or the text does not fit below size.
int32_t uni_location_string(char* buffer, void* target, int32_t size, int32_t* length,
                            uniGetParts getter);

// ---- Folders and detail views ----
struct uniDirIter {
  uniListingBase* listing;              // owned
  int32_t index;                        // the entry last returned; -1 before the first
  std::map<std::string, int32_t> names; // entry name -> index
};

struct uniDetailColumnText {
  zizCSBuf name;
  zizWSBuf title;
};

// Kept by the caller per open folder; made on demand, freed by uni_dir_rls_entry_info.
struct uniDetailRecord {
  std::vector<uniDetailColumnText>* columns = nullptr;
  int32_t columnCount = 0;
  zizWSBuf entryText;
  uniDirIter* iterator = nullptr;
  uint8_t ownsIterator = 0;
  int32_t openValue = 0;
};

// pattern (or "") + "*"; value 1 with a flag, 2 without, +4 with a detail
// record (detail and *detail non-null).
uniDirIter* uni_dir_open(const uniHandle* handle, const char* folder, const char* pattern,
                         uniDetailRecord** detail, int32_t flag);
int32_t uni_dir_reset(uniDirIter* iter);
// 0 at the end (and on every later call).
int32_t uni_dir_read_next(uniDirIter* iter, char* buffer, int32_t size, int32_t* folder);
void uni_dir_close(const uniHandle* handle, uniDirIter* iter);
uniDirIter* uni_top_level_folders(int32_t flags, int32_t set);

int32_t uni_dir_allowed_disp_modes(const uniHandle* handle, int32_t* detailList, int32_t* detailView);
int32_t uni_dir_has_detail_configs(const uniHandle* handle, uniDetailRecord** detail);
int32_t uni_dir_get_detail_configs(const uniHandle* handle);
int32_t uni_dir_detail_config_name(const uniHandle* handle, void* unused, int32_t index,
                                   char* name, wchar16* title, int32_t size);
int32_t uni_dir_current_detail_config(const uniHandle* handle, void* unused, int32_t* index);
int32_t uni_dir_set_detail_config(const uniHandle* handle, void* unused, const char* name);
int32_t uni_dir_num_detail_columns(const uniHandle* handle, uniDetailRecord** detail);
// Texts stay valid until uni_dir_rls_entry_info.
int32_t uni_dir_get_column_info(const uniHandle* handle, uniDetailRecord* detail, int32_t column,
                                int32_t* first, const char** name, const wchar16** title,
                                int32_t* second);
int32_t uni_dir_get_entry_info(const uniHandle* handle, uniDetailRecord* detail, const char* folder,
                               const char* entry, int32_t unused1, int32_t column, void* unused2,
                               const wchar16** text);
int32_t uni_dir_rls_entry_info(const uniHandle* handle, uniDetailRecord** detail);  // 1
// The shortcuts of all drives, as three arrays of texts (valid until the next call).
int32_t uni_browser_shortcuts(int32_t flags, const char* const** labels,
                              const char* const** targets, const char* const** names);

// ---- Transactions, neutral data and content hints ----
struct uniTxnRequest {
  int32_t kind;
  intptr_t value;
};
int32_t uni_open_transaction(const char* name, int32_t count, const uniTxnRequest* requests);
int32_t uni_test_transaction(const char* name, int32_t count, const uniTxnRequest* requests,
                             int32_t* resultCount, const uintptr_t** results);
// messages: uniTxnMessage pointers (free each with uni_txn_msg_free).
int32_t uni_close_transaction(const char* name, int32_t commit, int32_t* messageCount,
                              const uintptr_t** messages);
int32_t uni_txn_msg_get_info(const uniTxnMessage* message, int32_t* kind, intptr_t* value1,
                             intptr_t* value2);
int32_t uni_txn_msg_free(uniTxnMessage** message);
int32_t uni_get_neutral_data(const char* name, int32_t count, const int32_t* keys,
                             int32_t* dataCount, const uintptr_t** data);
int32_t uni_put_neutral_data(const char* name, int32_t count, const int32_t* items);
// Counted per universal name: only the first set reaches the drive, only
// the last free.
int32_t uni_set_content_hints(const char* name, const char* model, int32_t kind, int32_t retrieval);
int32_t uni_free_data(const char* name);
