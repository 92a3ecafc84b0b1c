// Message files addressed by numeric message IDs.
//
// A message ID holds the message index in bits 0-11, the class letter in
// bits 12-19 and the file ID in bits 20-31. An ID-based file ("#ID-based"
// header) is registered under its file ID when the catalogue loads; its
// offset index and narrow text area are read into memory on first use.
// msg_translate hands out one shared static buffer for every call.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

enum {
  MSG_ID_TEXT_MAX = 4095,      // longest message (bytes); longer ones are cut
  MSG_ID_BUFFER = 4098,        // units of the shared result buffer
  MSG_ID_INDEX_BASE_ADD = 91,  // index base = header value + this
};

inline int msg_id_file(uint32_t id) { return static_cast<int>(id >> 20); }
inline int msg_id_class(uint32_t id) { return static_cast<int>((id >> 12) & 0xFF); }
inline int msg_id_index(uint32_t id) { return static_cast<int>(id & 0xFFF); }
inline uint32_t msg_id_make(int file, int letter, int index) {
  return (static_cast<uint32_t>(file) << 20) | ((static_cast<uint32_t>(letter) & 0xFF) << 12) |
         (static_cast<uint32_t>(index) & 0xFFF);
}

// Registers the file at path (name: for reports) and reads it. 1, 0 on failure.
int msg_load_ID_file(const char* path, const wchar16* name);
// Read an entry's index and text: 1 on success, 0 otherwise.
int msg_read_ID_file(int file_id);
int msg_id_file_read(int file_id);
// 1 and the message in the shared buffer, or 0 with an error text there.
int msg_translate(uint32_t id, const wchar16** text);
int msg_translate_status(uint32_t id, const wchar16** text);  // 0 / -1
int msg_id_table_count();                                     // entries of the ID-file table
void msg_id_table_reset();                                    // forgets every ID-based file
