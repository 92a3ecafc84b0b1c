// Message files addressed by numeric message IDs.
#include "coretools/msg_idfile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/lang.h"
#include "coretools/msg_cat.h"
#include "coretools/msg_int.h"
#include "coretools/msg_trans.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"

namespace {

enum { kIdLine = 260, kMaxFileId = 0xFFF, kMaxIndex = 0xFFF };

struct IdFile {
  bool used = false;
  std::string path;  // where the file was found
  int count = 0;     // highest message index
  long base = 0;
  long text_size = 0;
  std::vector<long> index;  // empty until read
  std::vector<char> text;   // text_size + 1 bytes once read
};

std::vector<IdFile> g_files;
thread_local wchar16 t_buffer[MSG_ID_BUFFER];

void set_error(const char* format, int a, int b = 0) {
  char narrow[200];
  std::snprintf(narrow, sizeof narrow, format, a, b);
  strtows(t_buffer, narrow);
}

}  // namespace

int msg_load_ID_file(const char* path, const wchar16* name) {
  static const char* const kFn = "msg_load_ID_file:";
  MsgFile* f = msg_file_open(path, "rb");
  MsgHeader h;
  bool ok = f && msg_read_header(f, &h) && msg_header_is(&h, "#ID-based");
  msg_file_close(f);
  // The file ID and count address 12-bit fields of message IDs.
  if (!ok || h.field70 < 0 || h.field70 > kMaxFileId || h.field10 < 0 || h.field10 > kMaxIndex ||
      h.field30 < 0 || h.field50 < 0) {
    report_fatal_error(kFn, "Can't find, open, and/or read message file %ws", name);
    return 0;
  }
  if (!msg_version_ok(h.version)) {
    msg_version_refuse(kFn, name);
    return 0;
  }
  int id = static_cast<int>(h.field70);
  int size = static_cast<int>(g_files.size());
  if (id >= size) {
    int incr = id + 1 - size;
    if (dbg_code_is(1958))
      out_printf("msg_load_ID_file:: fileID = %d : file-tbl-size = %d : incr = %d\n", id, size,
                 incr);
    g_files.resize(static_cast<size_t>(id) + 1);
  }
  if (dbg_code_is(1958)) out_printf("msg_load_ID_file:: File with ID %d being loaded\n", id);
  IdFile& e = g_files[static_cast<size_t>(id)];
  if (!e.index.empty() && !e.text.empty())
    report_fatal_error(kFn, "The file with ID == [%d] is already loaded\n", id);
  e = IdFile();
  e.used = true;
  e.path = path;
  e.count = static_cast<int>(h.field10);
  e.base = h.field50 + MSG_ID_INDEX_BASE_ADD;
  e.text_size = h.field30;
  return msg_id_file_read(id);
}

int msg_read_ID_file(int file_id) {
  static const char* const kFn = "msg_read_ID_file:";
  int total = static_cast<int>(g_files.size());
  if (file_id < 0 || file_id >= total) {
    report_fatal_error(kFn, "fileID %d is out of range :: Total Files == %d", file_id, total);
    return 0;
  }
  IdFile& e = g_files[static_cast<size_t>(file_id)];
  if (!e.index.empty() && !e.text.empty()) return 1;
  if (!e.used) {
    report_fatal_error(kFn, "file with ID %d cannot be open", file_id);
    return 0;
  }
  MsgFile* f = msg_file_open(e.path.c_str(), "rb");
  if (!f) {
    report_fatal_error(kFn, "file with ID %d cannot be open", file_id);
    return 0;
  }
  long fsize = msg_file_size(f);
  if (fsize >= 0 && e.text_size > fsize) {  // a text area the file cannot hold
    msg_file_close(f);
    report_fatal_error(kFn, "There is not enogh memory for file %d", file_id);
    return 0;
  }
  std::vector<long> index(static_cast<size_t>(e.count) + 1);
  std::vector<char> text(static_cast<size_t>(e.text_size) + 1, 0);
  if (msg_file_seek(f, MSG_HEADER_SIZE) != 0)
    report_fatal_error(kFn, "Problem with setting position in file %d", file_id);
  char line[kIdLine];
  for (long& off : index) {
    char* end = nullptr;
    long v = msg_file_gets(f, line, sizeof line) ? std::strtol(line, &end, 10) : -1;
    off = v - e.base;
    // Every message must start inside the text area.
    if (!end || end == line || off < 0 || off > e.text_size) {
      msg_file_close(f);
      report_fatal_error(kFn, "Problem with reading index from file %d", file_id);
      return 0;
    }
  }
  if (msg_file_read(f, text.data(), static_cast<size_t>(e.text_size)) !=
      static_cast<size_t>(e.text_size)) {
    msg_file_close(f);
    report_fatal_error(kFn, "Problem with reading text from file %d", file_id);
    return 0;
  }
  msg_file_close(f);
  e.index.swap(index);
  e.text.swap(text);
  return 1;
}

int msg_id_file_read(int file_id) { return msg_read_ID_file(file_id); }

int msg_translate(uint32_t id, const wchar16** text) {
  int file = msg_id_file(id), index = msg_id_index(id);
  bool found = false;
  int ok_file = msg_id_file_read(file);
  if (!ok_file && (file >= static_cast<int>(g_files.size()) || !g_files[file].used)) {
    set_error("msg_translate: ERROR: message file %d not found", file);
  } else if (!ok_file || g_files[file].count < index) {
    set_error("msg_translate: ERROR: message %d not found in message file %d", index, file);
  } else {
    const IdFile& e = g_files[static_cast<size_t>(file)];
    const char* m = e.text.data() + e.index[static_cast<size_t>(index)];
    size_t len = strnlen(m, static_cast<size_t>(e.text_size - e.index[static_cast<size_t>(index)]));
    // A longer message is cut: the shared buffer holds 4095 units.
    if (len > MSG_ID_TEXT_MAX) len = MSG_ID_TEXT_MAX;
    std::string narrow(m, len);
    strtows(t_buffer, narrow.c_str());
    if (dbg_code_is(1) || dbg_code_is(744) || dbg_code_is(44729)) {
      int room = msg_pseudo_room_get();
      if (room < 0 || room > MSG_ID_TEXT_MAX) room = MSG_ID_TEXT_MAX + 1;
      std::basic_string<wchar16> copy(t_buffer);
      msg_piglatin_translate(t_buffer, copy.c_str(), room);
    }
    found = true;
  }
  if (!found && !dbg_code_is_off()) {
    vyk_printf("%ws. ", t_buffer);
    if (dbg_code_is_9029_family()) {
      if (lang_get_mode() == 0)
        serious_error_exit();
      else
        vyk_printf("Run the foreign_merge scripts!\n");
    } else {
      vyk_printf("\n");
    }
  }
  if (text) *text = t_buffer;
  return found ? 1 : 0;
}

int msg_translate_status(uint32_t id, const wchar16** text) {
  return msg_translate(id, text) ? 0 : -1;
}

int msg_id_table_count() { return static_cast<int>(g_files.size()); }

void msg_id_table_reset() { g_files.clear(); }
