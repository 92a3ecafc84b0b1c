/*
 * Opens, converts and closes the files behind a ugc_file record, over VykFile objects or host
 * streams. An output open writes the header and leaves the body to the caller. An input open
 * unpacks compressed data into a temporary copy where needed, reads the header, follows a link and
 * hands back a record ready for reading. The record carries the file pointer, mode, flags, release
 * and the paths of temporary copies, which are deleted on release. The release, real encoding,
 * legacy name and last error are set outside the record, so one open can affect the next. A failed
 * open frees its record and returns null.
 */
#include "ugc/ugc_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/ct_status.h"
#include "coretools/lang.h"
#include "coretools/udata.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/dbmsop.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_hooks.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_subtype.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc22_body.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_toc.h"
#include "ugc/ugc_walk.h"

namespace {

// Nonzero asks for compressed output. decide_compression reads it once the header is written, so a
// change reaches later opens only.
int g_compression_setting = 0;

// Valid only for a file-mode record: in stream mode the same pointer holds the host's stream.
VykFile* vf(ugc_file* f) { return static_cast<VykFile*>(f->file); }

// File names cross to the OS by the process's code set, the rule of file
// access, so that a name the layer hands on (a link's target, a copy's
// place) is the one file access opens. Cut at cap - 1 bytes (units).
void to_narrow(const wchar16* w, char* out, int cap) {
  // cap must be at least 1, because cap - 1 is turned into an unsigned size and the closing zero
  // needs a place.
  const std::string s = wchar16_to_narrow(w);
  const size_t n = std::min(s.size(), static_cast<size_t>(cap - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

void to_wide(const char* s, wchar16* out, int cap) {
  const std::u16string w = wchar16_from_narrow(s);
  const size_t n = std::min(w.size(), static_cast<size_t>(cap - 1));
  std::copy_n(w.data(), n, out);
  out[n] = 0;
}

// Files of these types carry a legacy name line after the header in old releases: write_header
// puts it there below 708, and ugc_get_header looks for it from 165 to 707.
bool is_legacy_type(int type) { return type == 1 || type == 2 || type == 50 || type == 51; }

// A temporary file in the temporary folder, opened "wb+".
// The file at path (which exists) opened for writing and reading; null
// when it cannot be.
VykFile* open_made(const char* path) {
  VykFile* v = hfz_new_from_path(path);
  // The free goes through &v and is relied on to leave v null, which is how the caller learns of
  // the failure.
  if (v && hfz_open(v, 0, "wb+") != 0) hfz_free_vyk_file(&v);
  return v;
}

// The caller owns both the returned object and the file on disk, which it must delete by the name
// in path_out once it is done or has failed.
VykFile* make_temp(char* path_out, size_t cap) {
  std::snprintf(path_out, cap, "%s/zomugcXXXXXX", zizTempFolder().c_str());
  int fd = mkstemp(path_out);
  if (fd < 0) return nullptr;
  // mkstemp has created the file and so claimed the name. Its descriptor is not needed, since
  // open_made opens the file again through file access.
  close(fd);
  VykFile* v = open_made(path_out);
  if (!v) unlink(path_out);
  return v;
}

// Order matters here: ugc_release_file works on the whole record first, then the file objects are
// closed, then the lists and buffers go, and the record itself last. In stream mode f->file is
// left alone, since ending a stream is the work of the delete_stream hook. On POSIX a temporary
// copy can be unlinked while it is still open, so deleting it before the close does no harm.
void release_and_free(ugc_file* f) {
  if (!f) return;
  ugc_release_file(f);
  if (!f->stream_mode && f->file) {
    VykFile* v = vf(f);
    hfz_close_and_free(&v);
    f->file = nullptr;
  }
  if (f->external_file) hfz_close_and_free(&f->external_file);
  ugc_comment_list_free(&f->old_comments[0]);
  ugc_comment_list_free(&f->old_comments[1]);
  ugc_free_buffers(f);
  rlsmem(f);
}

int open_read(ugc_file* f, const char* mode) {
  if (f->stream_mode) {
    dbg_err_crash("ugc_open_read", "STREAM MODE NOT SUPPORTED");
    return -1;
  }
  // The mode is kept because ugc_close_edit later looks in it for a '+' to tell an edited file
  // from one that was only read.
  std::snprintf(f->mode, sizeof f->mode, "%s", mode);
  VykFile* v = vf(f);
  if (hfz_open(v, 0, mode) != 0) {
    // When the second way fails too, the first one's cause is the reason: a
    // server lost in the middle of the first is merely out of reach for the
    // second.
    const ZizFailure first = zizFailure();
    // The second way is tried only for an object with version 0. For any other version the first
    // failure is final.
    if (v->version != 0 || hfz_open(v, 1, mode) != 0) {
      if (first.failed()) {
        zizReasonClear();
        zizFailurePut(first);
      }
      return -1;
    }
  }
  // A name that is already set stays, such as the one ugc_open_read_remote stores. Otherwise the
  // object's path is taken, which resolve_link needs later to find a link's folder.
  if (!f->name[0]) {
    char path[UGC_NAME_MAX];
    if (hfz_get_path(v, path) == 0) to_wide(path, f->name, UGC_NAME_MAX);
  }
  return 0;
}

// Looks for 0x1F 0x9D, the two bytes that begin Unix compress data. The seek moves the file, so a
// caller that needs its old place must save it first. Fewer than two bytes at that position give
// false.
bool peek_magic(ugc_file* f, int64_t at) {
  if (!ugc_seek(f, at)) return false;
  unsigned char m[2] = {};
  return ugc_read_bytes(f, m, 2, 1) == 2 && m[0] == 0x1F && m[1] == 0x9D;
}

// Line level: decimal digits at the start, -1 when none.
int line_level(const char* line) {
  if (line[0] < '0' || line[0] > '9') return -1;
  long v = std::strtol(line, nullptr, 10);
  // The limit also keeps the long within the range of int. "12 abc" gives 12, while "2000000"
  // gives -1, and so does a number too long for strtol, which then returns its largest value.
  return v > 1000000 ? -1 : static_cast<int>(v);
}

// Reads to the first record line, which stays pending in the line buffer.
int skip_to_body(ugc_file* f) {
  // Returns 0 with the record line in f->line and its level in f->level. Returns -1 when the end
  // marker or the end of the file comes first, or when the line has no level; here only that last
  // case sets an error.
  int changed = 0;
  int64_t old = 0;
  // The smaller buffer serves this scan alone. The loop is left by break and not by return, so
  // that the restore at the end is reached.
  ugc_temp_set_buffer_size(f, 1024, &changed, &old);
  int rc = -1;
  for (;;) {
    int eof = 0;
    int64_t n = 0;
    int got = ugc_bgets(f, &eof, &n);
    // A zero result with n above 0 is still handled as a line; only a zero result without bytes
    // ends the scan.
    if (!got && n == 0) break;
    f->line_no++;
    const char* line = f->line;
    if (line[0] == '#') {
      // The end marker is itself a line that begins with '#', so it has to be tested before the
      // line is passed over as a comment.
      if (ugc_line_has_end_marker(line)) break;
      // Comment lines are gathered only for releases below 956, into two lists that
      // release_and_free frees.
      if (f->release < 956) ugc_collect_old_comment_lines(line, &f->old_comments[0], &f->old_comments[1]);
      continue;
    }
    if (line[0] == '@') {
      ugc_text_field_name_line(f, line);
      continue;
    }
    int level = line_level(line);
    if (level < 0) {
      ugc_debug(f, "No level found in ugc_file-", line);
      ugc_set_error(UGC_E_DAMAGED);
      break;
    }
    f->level = level;
    rc = 0;
    break;
  }
  ugc_temp_restore_buffer_size(f, 1024, changed, old);
  return rc;
}

// stat follows symbolic links, so one that leads to a regular file passes, while a folder, device
// or pipe does not.
bool regular_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Target of a link file, resolved against the link's folder.
bool resolve_link(const ugc_file* link, const wchar16* target, char* out, size_t cap) {
  char t[UGC_NAME_MAX];
  to_narrow(target, t, sizeof t);
  if (!t[0]) return false;
  // A link named /a/b/x with target y gives /a/b/y, and with target /c/y it gives /c/y. When the
  // link's own name has no slash, y is used as it is, relative to the process's current folder.
  if (t[0] == '/') {
    std::snprintf(out, cap, "%s", t);
  } else {
    char self[UGC_NAME_MAX];
    to_narrow(link->name, self, sizeof self);
    const char* slash = std::strrchr(self, '/');
    if (slash)
      std::snprintf(out, cap, "%.*s/%s", static_cast<int>(slash - self), self, t);
    else
      std::snprintf(out, cap, "%s", t);
  }
  return regular_file(out);
}

// Counts the links being followed on this thread. open_input_object refuses a link once the count
// reaches UGC_LINK_DEPTH, so links that point at each other end in null and not in endless
// recursion.
thread_local int t_link_depth = 0;

ugc_file* open_input_object(VykFile* object, int type, int* language, void* meta,
                            UgcCheckFn check, UgcInputHeaderFn header_fn, int check_keys,
                            void* op, int* subtype);

}  // namespace

int ugc_get_compression_setting() { return g_compression_setting; }
// Returns the former value, so that a caller can change the setting for a while and put it back.
int ugc_set_compression_setting(int value) {
  int old = g_compression_setting;
  g_compression_setting = value;
  return old;
}
int ugc_get_protect_setting() { return 1; }

// Starts the record in stream mode; a nonzero file_mode adds an empty VykFile and switches stream
// mode off. level begins at -1 because 0 is a real level. Fields not set here are expected to be
// zero: later code tests name[0], the copy paths and toc without setting them first. UGC_F_TAIL
// permits write_tail to add the end marker.
ugc_file* ugc_alloc_record(int file_mode) {
  auto* f = static_cast<ugc_file*>(getmem(sizeof(ugc_file)));
  f->flags = UGC_F_TAIL;
  f->level = -1;
  f->obj_type = -1;
  f->portion_left = -1;
  f->stream_mode = 1;
  f->meta_word = -1;
  f->pending_count = -1;
  if (file_mode) {
    VykFile* v = nullptr;
    if (hfz_alloc_vyk_file(&v) != 0 || !v) {
      rlsmem(f);
      return nullptr;
    }
    f->file = v;
    f->stream_mode = 0;
  }
  return f;
}

int ugc_is_stream_mode(const ugc_file* f) { return f && f->stream_mode ? 1 : 0; }
// A stream counts as open for as long as its record exists. A file must also have the open flag
// that file access keeps in the object.
int ugc_is_open(const ugc_file* f) {
  if (!f) return 0;
  if (f->stream_mode) return 1;
  return f->file && (static_cast<VykFile*>(f->file)->flags & HFZ_FLAG_OPEN) ? 1 : 0;
}
int ugc_is_inst_type(int type) { return type == 50 || type == 51; }
int ugc_text_file_at_least_958(const ugc_file* f) {
  return f && f->release >= 958 && f->body_mode != 2;
}

// "ws||obj" gives workspace "ws" and name "obj". The first bar decides, so "a|b||c" is not of this
// form. workspace needs room for 33 units and name for UGC_NAME_MAX; either may be null when only
// the test is wanted.
int is_parse_workspace_temp(const wchar16* path, wchar16* workspace, wchar16* name) {
  if (!path) return 0;
  const wchar16* a = wstr_chr(path, u'|');
  if (!a || a[1] != u'|') return 0;
  int wl = static_cast<int>(a - path);
  if (wl > 32) {
    // A workspace name over 32 units is cut with a warning and still accepted. The name part is
    // found from a, not from wl, so the cut does not shift it.
    dbg_err_warn("is_parse_workspace_temp", "name of wspace too long :  %d ", wl);
    wl = 32;
  }
  if (workspace) {
    wstr_ncopy(workspace, path, wl);
    workspace[wl] = 0;
  }
  if (name) wstr_ncopy(name, a + 2, UGC_NAME_MAX - 1);
  return 1;
}

// The buffer is emptied before the record is looked at, so a null or stream record leaves an empty
// string. No size is passed, so the buffer must hold whatever file access can write.
int ugc_get_path_text(const ugc_file* f, char* buffer) {
  if (!buffer) return 0;
  buffer[0] = 0;
  if (!f || f->stream_mode || !f->file) return 0;
  const auto* v = static_cast<const VykFile*>(f->file);
  int type = 0;
  const int rc = v->location == HfzStdFilesystem ? hfz_get_location_string(v, buffer, &type)
                                                 : hfz_get_path(v, buffer);
  return rc == 0 ? 1 : 0;
}

// Doubt counts as local: a host that cannot be read or is empty gives 0, and so does an answer
// other than 0 from hfz_is_local_host. open_input_object then opens the file directly and does not
// fetch a copy.
int ugc_is_remote_location(const VykFile* object) {
  if (!object || object->location != HfzStdFilesystem) return 0;
  char host[HFZ_NAME_FIELD] = "";
  if (hfz_get_host(object, host) != 0 || !host[0]) return 0;
  return hfz_is_local_host(object) == 0 ? 1 : 0;
}

// Must run before the open, as it attaches hints to the object. Under a valid retrieve operation
// the name and flags come from that operation; otherwise the name is the object's base name and
// the flags start at 1.
int ugc_set_hfz_context(ugc_file* f, VykFile* object, int use_retrieval_mode) {
  if (!f || !object) return 0;
  const auto* op = static_cast<const DbmsOp_Info*>(f->dbms_op);
  const bool retrieval = op && dbmsop_info_is_valid(op) && op->action == DBMSOP_RETRIEVE;
  int flags = 1;
  const wchar16* name = nullptr;
  // Declared outside the branch because name may point into it until hfz_set_content_hints has
  // been called.
  wchar16 base[HFZ_PATH_MAX] = {};
  if (retrieval) {
    dbmsop_info_get_hints(op, &flags, &name);
  } else {
    char narrow[HFZ_PATH_MAX] = "";
    if (hfz_get_base_name(object, narrow) == 0) to_wide(narrow, base, HFZ_PATH_MAX);
    name = base;
  }
  // The amounts are added to the flags, not or-ed in: starting from 1, an external file gives 11.
  if (f->flags & UGC_F_EXTERNAL) flags += 0xA;
  if (f->flags & UGC_F_TAG_CONTROL) {
    dbg_err_info("ugc_set_hfz_context", "How did I get here?");
    flags += 8;
  }
  const int mode = use_retrieval_mode && retrieval ? dbmsop_retr_get_retrmode(op) : 0;
  return hfz_set_content_hints(object, name, mode, flags);
}

// ---- Output ----

namespace {

// The order of the writes is the layout of the file: header lines, whatever the set_uobjid hook
// adds, the legacy name, the caller's header part, the banner, then the table. Returns -1 when the
// type has no name or a write failed; the caller then frees the record.
int write_header(ugc_file* f, void* arg, void* meta, UgcOutputHeaderFn header_fn) {
  const char* tname = ugc_type_name(f->data_type);
  if (!tname) return -1;
  // ugc_get_header reads these back by position: the first is held against the highest number the
  // reader accepts, then come the language, the real encoding and the body mode. A change of order
  // here must be made there as well.
  int numbers[4] = {get_long_term_comp_num_out(f->data_type), lang_get_mode(), f->real_encoding,
                    f->body_mode};
  int len = 0;
  char* text = make_file_header_lines("#UGC", 2, tname, f->release, numbers, 0, nullptr, nullptr,
                                      &len);
  if (!text) return -1;
  f->header_version = 2;
  ugc_put_bytes(f, text, len);
  // The next writer starts at once, so the header has to end its own line.
  if (len == 0 || text[len - 1] != '\n') ugc_put_bytes(f, "\n", 1);
  const char* nl = std::strchr(text, '\n');
  // The record keeps only the first header line, with its newline; a text without a newline is
  // kept whole.
  size_t first = nl ? static_cast<size_t>(nl - text + 1) : static_cast<size_t>(len);
  f->header_line = static_cast<char*>(getmem(static_cast<int>(first + 1)));
  std::memcpy(f->header_line, text, first);
  rlsmem(text);
  f->flags |= UGC_F_HEADER_DONE;
  if (meta && ugc_hooks().set_uobjid) ugc_hooks().set_uobjid(f, meta);
  // The reader takes the first line after the header that does not begin with '#' as this name, so
  // it has to come before the caller's header part.
  if (f->release < 708 && is_legacy_type(f->data_type)) {
    wchar16 legacy[UGC_NAME_MAX];
    ugc_get_legacy_name(legacy);
    char n[UGC_NAME_MAX];
    to_narrow(legacy, n, sizeof n);
    ugc_put_text(f, n);
    ugc_put_bytes(f, "\n", 1);
  }
  if (header_fn) header_fn(f, arg);
  bool table = f->body_mode != 2 && !ugc_is_no_table_type(f->data_type) &&
               !(f->flags & UGC_F_TAG_CONTROL);
  if (table) {
    // Taken before the banner is written, so that body_base marks the place where the banner
    // begins.
    f->body_base = ugc_tell64(f);
    f->header_patched = 0;
  }
  ugc_comment(f, ugc_get_banner());
  // The flush comes before the error test, so that a failure in writing the buffered header shows
  // here and not at some later write.
  ugc_flush(f);
  if (f->error) return -1;
  // The condition is not the same as the one for table above: tag control does not prevent the
  // table here, but a file below release 956 gets none, while a stream gets one at whatever
  // release.
  if (f->body_mode != 2 && !ugc_is_no_table_type(f->data_type) &&
      (f->stream_mode || f->release >= 956))
    ugc_start_toc(f);
  return f->error ? -1 : 0;
}

// Must follow write_header, so that the header stays readable without decompression. The flush
// sends the buffered plain bytes out before the compressing writer takes over. A legacy name that
// is set keeps the output plain whatever the setting says.
void decide_compression(ugc_file* f) {
  if (g_compression_setting && ugc_legacy_name_is_null()) {
    ugc_flush(f);
    ugc_start_compress_write(f, 1);
  } else {
    f->compressing = 0;
  }
}

}  // namespace

ugc_file* ugc_hfz_open_output(VykFile* object, int type, int release, void* arg, void* meta,
                              UgcOutputHeaderFn header_fn, void* op) {
  if (!object) return nullptr;
  // These overrides have to come before the take calls below; set any later, they would reach a
  // following open and not this one.
  if (dbg_code_is(-4847)) ugc_set_next_real_encoding(0);
  if (dbg_code_is(-5264)) {
    ugc_set_next_real_encoding(0);
    ugc_set_next_body_mode(0);
  }
  ugc_file* f = ugc_alloc_record(1);
  if (!f) return nullptr;
  // The record works on its own copy of the object, so the caller keeps its object and must free
  // it.
  hfz_copy(object, vf(f));
  // Memory-mapped output replaces a body mode the caller had chosen for the next file. In
  // write_header, body mode 2 means that no table is started.
  if ((type == 1 || type == 2) && ugc_get_memmap_output()) ugc_set_next_body_mode(2);
  f->real_encoding = ugc_take_next_real_encoding();
  f->body_mode = ugc_take_next_body_mode();
  ugc_set_real_encoding(f->real_encoding);
  f->data_type = type;
  f->obj_type = ugc_type_obj_type(type);
  f->dbms_op = op;
  if (f->body_mode == 1) ugc_take_field_id_count(f);
  char path[UGC_NAME_MAX];
  if (hfz_get_path(vf(f), path) != 0 || !path[0]) {
    release_and_free(f);
    return nullptr;
  }
  to_wide(path, f->name, UGC_NAME_MAX);
  // The conditional covers the whole chain of or's: a skipped size check, an object without a type
  // or one with a version opens with 0, the rest with 2. When 2 fails, 0 is tried as well, but a
  // failed 0 is not repeated.
  int kind = ugc_get_skip_size_check() || vf(f)->type == HFZ_TYPE_NONE || vf(f)->version != 0 ? 0 : 2;
  std::snprintf(f->mode, sizeof f->mode, "wb+");
  if (hfz_open(vf(f), kind, "wb+") != 0 && (kind == 0 || hfz_open(vf(f), 0, "wb+") != 0)) {
    release_and_free(f);
    return nullptr;
  }
  f->release = release;
  ugc_set_file_release(release);
  if (!ugc_alloc_buffer(f)) {
    release_and_free(f);
    return nullptr;
  }
  // Cleared so that the error test in write_header sees only what goes wrong from here on.
  f->error = 0;
  if (type != UGC_TYPE_NO_HEADER && write_header(f, arg, meta, header_fn) != 0) {
    release_and_free(f);
    return nullptr;
  }
  decide_compression(f);
  return f;
}

ugc_file* ugc_open_output_ex(const wchar16* path, int type, int release, void* arg, void* meta,
                             UgcOutputHeaderFn header_fn, void* op) {
  // A bar belongs to workspace names, which this function does not open, so one anywhere in the
  // path refuses it.
  if (!path || wstr_chr(path, u'|')) return nullptr;
  VykFile* v = hfz_new_from_cpath(path);
  if (!v) return nullptr;
  ugc_file* f = ugc_hfz_open_output(v, type, release, arg, meta, header_fn, op);
  // The open made its own copy, so this object is freed whether or not it succeeded.
  hfz_free_vyk_file(&v);
  // decide_compression runs after the last error test inside the open, so a failure while
  // compression starts is caught here.
  if (f && f->error) {
    release_and_free(f);
    return nullptr;
  }
  if (f && !f->name[0]) wstr_ncopy(f->name, path, UGC_NAME_MAX - 1);
  return f;
}

ugc_file* ugc_open_output(const wchar16* path, int type, int release, void* arg, void* meta,
                          UgcOutputHeaderFn header_fn) {
  return ugc_open_output_ex(path, type, release, arg, meta, header_fn, nullptr);
}

ugc_file* ugc_open_memory_stream(const wchar16* container, const wchar16* name, int type,
                                 int release, void* arg, void* meta, UgcOutputHeaderFn header_fn,
                                 int memory) {
  (void)container;
  // Without a bound stream factory there is no stream to write to.
  const UgcHooks& hooks = ugc_hooks();
  if (!memory || !hooks.create_stream_in_memory || !hooks.write_stream) return nullptr;
  ugc_file* f = ugc_alloc_record(0);
  f->real_encoding = ugc_take_next_real_encoding();
  f->body_mode = ugc_take_next_body_mode();
  ugc_set_real_encoding(f->real_encoding);
  f->data_type = type;
  f->obj_type = ugc_type_obj_type(type);
  std::snprintf(f->mode, sizeof f->mode, "wb+");
  f->release = release;
  ugc_set_file_release(release);
  ugc_alloc_buffer(f);
  if (name) wstr_ncopy(f->name, name, UGC_NAME_MAX - 1);
  // The hook gets a record that is already filled in, with buffer, name, type and mode. It must
  // both return 0 and set f->file, or the open fails.
  if (hooks.create_stream_in_memory(f) != 0 || !f->file) {
    release_and_free(f);
    return nullptr;
  }
  if (type != UGC_TYPE_NO_HEADER && write_header(f, arg, meta, header_fn) != 0) {
    release_and_free(f);
    return nullptr;
  }
  decide_compression(f);
  return f;
}

// ---- Header step ----

int ugc_check_dossed(ugc_file* f) {
  // The answer is kept in two flags, one for "checked" and one for "damaged", so a later call
  // reads nothing. Both the file position and the buffer size are put back after the first check.
  if (f->flags & UGC_F_DOS_CHECKED) return (f->flags & UGC_F_DOSSED) ? 1 : 0;
  f->flags |= UGC_F_DOS_CHECKED;
  int64_t saved = ugc_tell64(f);
  int changed = 0;
  int64_t old = 0;
  ugc_temp_set_buffer_size(f, 256, &changed, &old);
  bool damaged = false;
  char line[UGC_LINE_MAX + 1];
  int64_t n = 0;
  // n > 1 protects line[n - 2]. For "x\r\n" n is 3, line[2] is the newline and line[1] the
  // carriage return, so the file counts as damaged. When the first line is in order, the banner
  // line gets the same test.
  if (ugc_seek(f, 0) && ugc_gets(f, line, sizeof line, &n) && n > 1 && line[n - 1] == '\n' &&
      line[n - 2] == '\r') {
    damaged = true;
  } else {
    char banner[UGC_LINE_MAX + 1];
    if (ugc_find_banner_line(f, banner, 0) == 0) {
      size_t bl = std::strlen(banner);
      damaged = bl >= 2 && banner[bl - 1] == '\n' && banner[bl - 2] == '\r';
    }
  }
  ugc_temp_restore_buffer_size(f, 256, changed, old);
  ugc_seek(f, saved);
  if (damaged) f->flags |= UGC_F_DOSSED;
  return damaged ? 1 : 0;
}

// Copies src to dst and drops a carriage return that stands directly before a newline. One
// followed by another byte is kept. Returns 0 or the code of the read or write that failed.
int ugc_copy_undos_status(VykFile* src, VykFile* dst) {
  // The output needs one byte more than the input: a carriage return held over from the previous
  // piece may have to go out ahead of 32768 ordinary bytes.
  std::vector<char> in(32768), out(32768 + 1);
  bool pending_cr = false;  // decided by the next piece's first byte
  for (;;) {
    int got = 0;
    int rc = hfz_read_file(src, static_cast<int>(in.size()), &got, in.data());
    size_t o = 0;
    for (int i = 0; i < got; ++i) {
      char c = in[static_cast<size_t>(i)];
      // The held byte is settled before the new one is looked at, so CR CR LF becomes CR LF: the
      // second CR releases the first, and the newline then swallows the second.
      if (pending_cr) {
        pending_cr = false;
        if (c != '\n') out[o++] = '\r';
      }
      if (c == '\r') {
        pending_cr = true;
        continue;
      }
      out[o++] = c;
    }
    if (o) {
      int wrc = hfz_write_file(dst, static_cast<int>(o), out.data());
      if (wrc != 0) return wrc;
    }
    // The end is tested only after the write, because the end code can arrive together with a
    // last, partly filled piece.
    if (rc == HFZ_E_QUIT || (rc == 0 && got <= 0)) break;
    if (rc != 0) return rc;
  }
  return hfz_fflush(dst);
}

int ugc_copy_undos(VykFile* src, VykFile* dst) {
  return ugc_copy_undos_status(src, dst) == 0 ? 0 : -1;
}

// Returns 1 when f has been switched to a repaired copy and 0 when nothing was replaced. The
// correctfile_main hook decides: unless it exists, returns 0 and sets the flag, the file is not
// repaired and ugc_get_header refuses it.
int ugc_undos_file(ugc_file* f) {
  if (dbg_code_is_9029_family()) {
    dbg_err_crash("ugc_undos_file", "corrupt UGC file (NT CR's)");
    return 0;
  }
  if (dbg_code_is(-151)) dbg_err_info("ugc_undos_file", "corrupt UGC file (NT CR's)");
  int flag = 0;
  const auto correct = ugc_hooks().correctfile_main;
  if (!correct || correct(f, &flag) != 0 || !flag) return 0;
  if (f->stream_mode) {
    dbg_err_crash("ugc_undos_file", "can't fix DOSed files in workspace");
    return 0;
  }
  char tmp[UGC_NAME_MAX];
  VykFile* copy = make_temp(tmp, sizeof tmp);
  if (!copy) return 0;
  VykFile* old = vf(f);
  // Reading the header has moved the file, and the copy must start at its first byte.
  hfz_set_file_position(old, 0);
  int rc = ugc_copy_undos(old, copy);
  if (rc != 0) {
    hfz_close_and_free(&copy);
    unlink(tmp);
    return 0;
  }
  // The original is closed only once the copy is complete, so up to this point a failure leaves f
  // with its old file object.
  hfz_close_and_free(&old);
  f->file = copy;
  hfz_set_file_position(copy, 0);
  // A fetched remote file already reads from a local copy. The record has room for one such path,
  // so the earlier copy must be deleted before its path is overwritten, or it would stay on disk.
  if (f->local_copy[0]) {
    char prev[UGC_NAME_MAX];
    to_narrow(f->local_copy, prev, sizeof prev);
    unlink(prev);
  }
  to_wide(tmp, f->local_copy, UGC_NAME_MAX);
  std::snprintf(f->mode, sizeof f->mode, "rb");
  // The buffered bytes and body_base belong to the old file, where each dropped carriage return
  // shifted the positions. The flags are set to "checked, not damaged" so that the new copy is not
  // examined again.
  ugc_reset_buffer(f);
  f->buf_pos = 0;
  f->flags |= UGC_F_DOS_CHECKED;
  f->flags &= ~UGC_F_DOSSED;
  f->body_base = 0;
  return 1;
}

int ugc_get_header(ugc_file* f, int type, int* language, void* meta, UgcInputHeaderFn header_fn,
                   wchar16* link_name, int* subtype, int compress_test, int from_buffer) {
  (void)from_buffer;
  // Returns the length of the header, -1 for a link with its target in link_name, or 0 on failure.
  // The outputs are set to -1 at once, so a caller that gets 0 does not see old values.
  if (language) *language = -1;
  if (subtype) *subtype = -1;
  // Two rounds at most: the second reads the header again from the repaired copy, since the
  // positions found in the first no longer hold.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ugc_seek(f, 0)) return 0;
    char text[UGC_HEADER_MAX + 1];
    UgcHeaderFields h{};
    int cr = 0;
    char msg[160] = "";
    int len = ugc_read_header_lines(f, UGC_HEADER_MAX, text, &h, link_name, msg, &cr);
    if (len == -1) return -1;  // a link
    if (len <= 0) return 0;
    if (h.version > 2 && std::strcmp(h.kind, "#UGC") == 0) {
      // A header form this reader does not know.
      ugc_set_error(UGC_E_TOO_NEW);
      return 0;
    }
    // The header reader has already met a carriage return, so ugc_check_dossed will answer from
    // these flags without reading the file.
    if (cr) f->flags |= UGC_F_DOS_CHECKED | UGC_F_DOSSED;
    const char* nl = std::strchr(text, '\n');
    size_t first = nl ? static_cast<size_t>(nl - text + 1) : std::strlen(text);
    rlsmem(f->header_line);
    f->header_line = static_cast<char*>(getmem(static_cast<int>(first + 1)));
    std::memcpy(f->header_line, text, first);
    f->release = h.release;
    f->header_version = h.version;
    // A number is used only if the header held it: numbers[k] needs converted to be at least 4 +
    // k. With a shorter header the record keeps the value it had.
    if (h.converted > 4 && h.numbers[1] >= 0) {
      if (language) *language = h.numbers[1];
    }
    if (h.converted > 5) f->real_encoding = h.numbers[2];
    if (h.converted > 6) f->body_mode = h.numbers[3];
    f->header_word = h.extra[0];
    if (h.toc_pos > 0) f->body_base = h.toc_pos;
    f->meta_word = h.key_word;
    f->flags |= UGC_F_HEADER_DONE;
    char tname[72];
    // A type field of the form name/subtype is split at the slash, and the type checks below see
    // only the part before it.
    std::snprintf(tname, sizeof tname, "%s", h.type);
    char* slash = std::strchr(tname, '/');
    if (slash) {
      *slash = 0;
      if (subtype) *subtype = ugc_subtype_from_name(slash + 1);
    }
    // Line-end damage: repair once, then read the header again.
    if (type != UGC_TYPE_ANY && !(f->flags & UGC_F_TAG_CONTROL) && attempt == 0 &&
        ugc_check_dossed(f)) {
      // attempt == 0 keeps the second round from repairing again. A damaged file that cannot be
      // repaired is refused and not read with its carriage returns.
      if (!ugc_undos_file(f)) return 0;
      continue;
    }
    if (type != UGC_TYPE_ANY && type != UGC_TYPE_ANY_CHECKED) {
      int file_type = ugc_type_from_name(tname);
      const char* known = ugc_type_name(file_type);
      // A spelling that differs from the type's own name still passes when it maps to a nonzero
      // type that has a name; a type without a name is refused.
      if (!known || std::strcmp(known, tname) != 0) {
        if (!(known && ugc_type_from_name(tname) == file_type && file_type != 0)) return 0;
      }
      if (type != UGC_TYPE_ANY_NAME && file_type != type) return 0;
      int lt = h.converted >= 4 ? h.numbers[0] : -1;
      if (lt > get_long_term_comp_num_in(file_type)) {
        ugc_set_error(UGC_E_TOO_NEW);
        dbg_err_message_hook("14962713", reinterpret_cast<uintptr_t>(f->name));
        return 0;
      }
      f->data_type = file_type;
    } else {
      f->data_type = ugc_type_from_name(tname);
    }
    ugc_set_file_release(f->release);
    ugc_set_real_encoding(f->real_encoding);
    // For body mode 2 the work ends at the header: the legacy name, the compression test and the
    // table are all passed over.
    if (f->body_mode == 2) {
      if (header_fn) header_fn(f, nullptr, f->release, meta);
      return len;
    }
    // A type 1 file of release 700 is searched for its legacy name, the first line without a '#'.
    // Other files clear the name, so that one read from an earlier file does not reach
    // finish_input or decide_compression.
    if (is_legacy_type(f->data_type) && f->release >= 165 && f->release <= 707) {
      int changed = 0;
      int64_t old = 0;
      ugc_temp_set_buffer_size(f, 4096, &changed, &old);
      char line[UGC_LINE_MAX + 1];
      int64_t n = 0;
      while (ugc_gets(f, line, sizeof line, &n)) {
        if (line[0] == '#') continue;
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        wchar16 w[UGC_NAME_MAX];
        to_wide(line, w, UGC_NAME_MAX);
        ugc_set_legacy_name(w);
        break;
      }
      ugc_temp_restore_buffer_size(f, 4096, changed, old);
    } else {
      ugc_set_legacy_name(nullptr);
    }
    if (compress_test && (!ugc_type_has_tags(f->data_type) || f->release < 1066)) {
      // at can be used again after an expansion, because the bytes before the compressed part are
      // copied unchanged and keep their positions in the new file.
      int64_t at = ugc_tell64(f);
      int64_t off = 0;
      if (ugc_is_old_compressed(f, &off, 2)) {
        if (!ugc_expand_to_temp(f, f->data_type, off)) return 0;
      }
      ugc_seek(f, at);
    }
    bool table = ugc_file_has_toc(f);
    if (table && ugc_get_tag_control(f, nullptr)) f->flags |= UGC_F_TAG_CONTROL;
    if (header_fn) header_fn(f, nullptr, f->release, meta);
    // UGC_F_TAG_CONTROL is up while header_fn runs, which lets that function see it, and is
    // lowered right after. Such a file has its table loaded, while others step over it.
    if (f->flags & UGC_F_TAG_CONTROL) {
      f->flags &= ~UGC_F_TAG_CONTROL;
      if (table) ugc_load_toc(f);
    } else if (table) {
      if (ugc_skip_toc(f) != 0) return 0;
    }
    return len;
  }
  return 0;
}

// ---- Compressed files ----

namespace {

// A file compressed after its older-form table has an empty table: the
// first line after the banner that holds a "#" is a free row, its third
// word begins with "#".
bool old_toc_is_empty(ugc_file* f) {
  int changed = 0;
  int64_t old = 0;
  ugc_temp_set_buffer_size(f, 260, &changed, &old);
  bool empty = false;
  if (ugc_find_banner_line(f, nullptr, 0) == 0) {
    char line[UGC_LINE_MAX + 1];
    int64_t n = 0;
    for (int i = 0; i < 4 && ugc_gets(f, line, sizeof line, &n); ++i) {
      if (!std::strchr(line, '#')) continue;
      char word[9] = "";
      // For a row such as "a b #" the two %*s pass over the first words and the third begins with
      // '#', so the table counts as empty. Only the first line with a '#' among the next four
      // decides. The width 8 leaves the ninth byte of word for the closing zero.
      empty = std::sscanf(line, "%*s %*s %8s", word) == 1 && word[0] == '#';
      break;
    }
  }
  ugc_temp_restore_buffer_size(f, 260, changed, old);
  return empty;
}

}  // namespace

// kind chooses where to look: 1 at the start of the file, 2 after the banner, 3 after the table, 4
// and 5 at the current position, and 0 tries 1 and then 2. offset receives the place found, or -1.
// The file is left wherever the search ended, so a caller must save its position if it needs it.
int ugc_is_old_compressed(ugc_file* f, int64_t* offset, int kind) {
  if (offset) *offset = -1;
  auto at_here = [&](int64_t pos) -> int {
    if (peek_magic(f, pos)) {
      if (offset) *offset = pos;
      return 1;
    }
    return 0;
  };
  switch (kind) {
    case 0:
      return ugc_is_old_compressed(f, offset, 1) || ugc_is_old_compressed(f, offset, 2);
    case 1:
      return at_here(0);
    case 2:
      if (ugc_find_banner_line(f, nullptr, 0) != 0) return 0;
      return at_here(ugc_tell64(f));
    case 3:
      if (f->release < 956) return 0;
      // An older-form table with rows in use rules compression out, so the bytes after it are not
      // examined.
      if (ugc_old_toc_form(f->release) && !old_toc_is_empty(f)) return 0;
      if (ugc_skip_toc(f) != 0) return 0;
      return at_here(ugc_tell64(f));
    case 4:
    case 5:
      return at_here(ugc_tell64(f));
    default:
      dbg_err_crash("ugc_is_old_compressed", "Unsupported Compression Type");
      return 0;
  }
}

// Builds a temporary file from the plain bytes before offset and the decompressed rest, then makes
// it the record's file. An offset of 0 means that the whole file is compressed. On failure it
// returns 0, deletes the copy and leaves f with its old file or stream, though at another
// position.
int ugc_expand_to_temp(ugc_file* f, int type, int64_t offset) {
  (void)type;
  char tmp[UGC_NAME_MAX];
  VykFile* copy = make_temp(tmp, sizeof tmp);
  if (!copy) return 0;
  bool ok = true;
  std::vector<unsigned char> piece(UGC_READ_SIZE);
  if (!ugc_seek(f, 0)) ok = false;
  for (int64_t done = 0; ok && done < offset;) {
    int64_t n = offset - done < UGC_READ_SIZE ? offset - done : int64_t{UGC_READ_SIZE};
    int64_t got = ugc_read_bytes(f, piece.data(), n, 0);
    if (got <= 0 || hfz_write_file(copy, static_cast<int>(got), piece.data()) != 0) ok = false;
    done += got > 0 ? got : n;
  }
  if (ok) {
    // The plain part was read through the record's buffer, which may already hold bytes past
    // offset. Dropping it and setting the raw position makes the decoder start at exactly the
    // first compressed byte.
    ugc_reset_buffer(f);
    ok = ugc_raw_setpos(f, offset) == 0;
  }
  // The copy may grow to a bound relative to the compressed bytes; the
  // decoder takes small pieces, so that its output block stays small too.
  int64_t size = 0;
  // When the size cannot be had or is not above offset, the bound is worked out from kLzwExpandCap
  // in place of the compressed size.
  const int64_t bound =
      lzw_expansion_bound(ugc_raw_size(f, &size) == 0 && size > offset ? size - offset : kLzwExpandCap);
  int64_t written = 0;
  unsigned char* out = static_cast<unsigned char*>(lzw_mem_realloc(nullptr, 0x180000, nullptr));
  std::vector<unsigned char*> table(65537);
  unsigned char* memory = nullptr;
  LzwDecoder* dec = nullptr;
  // written grows before it is compared, so a refusal for size leaves it above bound. The test
  // after the loop uses this to tell damaged data from a plain write failure. A negative m, the
  // decoder's failure, leaves written unchanged.
  auto put = [&](int64_t m) {
    if (m < 0 || (written += m) > bound) return false;
    return m == 0 || hfz_write_file(copy, static_cast<int>(m), out) == 0;
  };
  while (ok) {
    int64_t got = ugc_raw_read(f, piece.data(), UGC_READ_SIZE);
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (int64_t at = 0; ok && at < got; at += kLzwDecodePiece) {
      const int64_t n = got - at < kLzwDecodePiece ? got - at : kLzwDecodePiece;
      ok = put(uncompress_buffer(piece.data() + at, n, &out, &dec, table.data(), &memory,
                                 lzw_mem_release, lzw_mem_realloc, nullptr));
    }
  }
  // Called even after a failure, since it is handed the decoder's state and the release function.
  // Its last output is written only if all went well so far.
  int64_t last = lzw_decode_finish(&out, &dec, table.data(), &memory, lzw_mem_release,
                                   lzw_mem_realloc, nullptr);
  if (ok && !put(last)) ok = false;
  if (!ok && written > bound) ugc_set_error(UGC_E_DAMAGED);
  lzw_mem_free(&out);
  if (ok && hfz_fflush(copy) != 0) ok = false;
  if (!ok) {
    hfz_close_and_free(&copy);
    unlink(tmp);
    return 0;
  }
  // The old source is given up only now that the copy is complete. A stream is ended through its
  // hook, and the record goes on in file mode.
  if (f->stream_mode) {
    if (ugc_hooks().delete_stream) ugc_hooks().delete_stream(f);
    f->stream_mode = 0;
  } else {
    VykFile* old = vf(f);
    hfz_close_and_free(&old);
  }
  f->file = copy;
  // UGC_F_EXPANDED and expanded_from tell ugc_close_edit to compress the file again and from which
  // offset. expanded_copy holds the path that ugc_release_file will delete.
  f->flags |= UGC_F_EXPANDED;
  f->flags &= ~UGC_F_TAIL;
  f->compressing = 0;
  f->expanded_from = offset;
  to_wide(tmp, f->expanded_copy, UGC_NAME_MAX);
  ugc_reset_buffer(f);
  f->buf_pos = 0;
  hfz_set_file_position(copy, 0);
  return 1;
}

// ---- Input ----

namespace {

// Brings a record whose header has been read to the place where reading begins. On failure it
// frees f and returns null, so a caller must use only the result.
ugc_file* finish_input(ugc_file* f, int type, int check_keys) {
  if (type == UGC_TYPE_ANY || type == UGC_TYPE_ANY_CHECKED || f->body_mode == 2) return f;
  if (is_legacy_type(f->data_type) && !ugc_legacy_name_is_null()) return f;
  bool table = !ugc_is_no_table_type(f->data_type);
  // Release 1251 takes this branch and 1250 the older one below, where the body has to be tested
  // for compression.
  if (table && f->release > 1250) {
    if (check_keys) {
      // Loading the keys moves the file, so the position after the header step is saved and put
      // back.
      int64_t at = ugc_tell64(f);
      int ok = ugc_load_keys(f);
      ugc_seek(f, at);
      if (!ok) {
        release_and_free(f);
        return nullptr;
      }
    }
    return f;
  }
  if (table && f->release >= 956) {
    // The older table form: the body may be compressed after the table.
    int64_t at = ugc_tell64(f);
    if (check_keys && !ugc_load_keys(f)) {
      release_and_free(f);
      return nullptr;
    }
    int64_t off = 0;
    if (!ugc_is_old_compressed(f, &off, 3)) {
      ugc_seek(f, at);
      return f;
    }
    // After the expansion the record stands at the start of the new file, so the table has to be
    // skipped once more to reach the body.
    if (!ugc_expand_to_temp(f, f->data_type, off) || ugc_skip_toc(f) != 0) {
      release_and_free(f);
      return nullptr;
    }
    return f;
  }
  // An XML body's records are the host's document: no line to skip to.
  if (f->body_mode == 4) return f;
  if (skip_to_body(f) != 0) {
    release_and_free(f);
    return nullptr;
  }
  return f;
}

ugc_file* open_input_object(VykFile* object, int type, int* language, void* meta,
                            UgcCheckFn check, UgcInputHeaderFn header_fn, int check_keys,
                            void* op, int* subtype) {
  // The common path of the file inputs. The caller keeps its object, as the record opens a copy.
  // check, when given, sees that copy before it is opened and refuses it by returning 0.
  if (!object) return nullptr;
  ugc_set_error(0);
  ugc_file* f = ugc_alloc_record(1);
  if (!f) return nullptr;
  f->data_type = type;
  f->obj_type = ugc_type_obj_type(type);
  f->dbms_op = op;
  hfz_copy(object, vf(f));
  // Whatever open state came over with the copy is dropped, so that the record opens a handle of
  // its own and does not end up closing the caller's.
  vf(f)->flags &= ~HFZ_FLAG_OPEN;
  vf(f)->handle = nullptr;
  if (check && check(vf(f)) == 0) {
    release_and_free(f);
    return nullptr;
  }
  ugc_set_hfz_context(f, vf(f), 1);
  const int opened = ugc_is_remote_location(vf(f)) ? ugc_open_read_remote(f) : open_read(f, "rb");
  if (opened != 0 || !ugc_alloc_buffer(f)) {
    release_and_free(f);
    return nullptr;
  }
  int compress_test = type != UGC_TYPE_ANY && type != UGC_TYPE_ANY_CHECKED;
  f->flags |= UGC_F_NO_POSITION;
  int64_t off = 0;
  // A file compressed from its first byte has no readable header, so this test must come before
  // ugc_get_header. Once the whole file is expanded, the later test after the banner is not needed
  // and compress_test is cleared.
  if (ugc_is_old_compressed(f, &off, 1)) {
    f->flags &= ~UGC_F_NO_POSITION;
    if (!ugc_expand_to_temp(f, type, 0)) {
      release_and_free(f);
      return nullptr;
    }
    compress_test = 0;
  }
  f->flags &= ~UGC_F_NO_POSITION;
  f->line_no = 0;
  wchar16 link[UGC_NAME_MAX] = {};
  int rc = ugc_get_header(f, type, language, meta, header_fn, link, subtype, compress_test, 1);
  // The target is resolved before the release, because resolve_link reads the link's name from f.
  // With UGC_TYPE_ANY a link is not followed: -1 falls through to the test below and gives null.
  if (rc == -1 && type != UGC_TYPE_ANY) {
    char target[UGC_NAME_MAX * 2];
    bool ok = t_link_depth < UGC_LINK_DEPTH && resolve_link(f, link, target, sizeof target);
    release_and_free(f);
    if (!ok) return nullptr;
    // The target is already in the OS's form.
    VykFile* next = hfz_new_from_path(target);
    if (!next) return nullptr;
    // The count is raised only around the nested open, so a chain of links adds up while separate
    // opens start again from the same count.
    ++t_link_depth;
    ugc_file* r = open_input_object(next, type, language, meta, nullptr, header_fn, check_keys,
                                    op, subtype);
    --t_link_depth;
    hfz_free_vyk_file(&next);
    return r;
  }
  if (rc <= 0) {
    release_and_free(f);
    return nullptr;
  }
  return finish_input(f, type, check_keys);
}

// Opens the object made from a name (null: none made) and frees it. A name
// whose type has no extension of its own is opened as given.
ugc_file* open_named(VykFile* made, int type, int* language, void* meta, UgcCheckFn check,
                     UgcInputHeaderFn header_fn, int* subtype, void* op) {
  if (!made) return nullptr;
  const char* ext = obj_type_get_extension(made->type);
  // Types 627 and 833 are exempt and keep their type even without an extension.
  if (made->type != 627 && made->type != 833 && (!ext || !ext[0])) made->type = -6;
  ugc_file* f = open_input_object(made, type, language, meta, check, header_fn, 1, op, subtype);
  hfz_free_vyk_file(&made);
  return f;
}

}  // namespace

ugc_file* ugc_hfz_open_input(VykFile* object, int type, int* language, void* meta,
                             UgcCheckFn check, UgcInputHeaderFn header_fn, int check_keys,
                             void* op, int* subtype) {
  return open_input_object(object, type, language, meta, check, header_fn, check_keys, op,
                           subtype);
}

ugc_file* ugc_open_input_by_name(const wchar16* path, int type, int* language, void* meta,
                                 UgcCheckFn check, UgcInputHeaderFn header_fn, int* subtype,
                                 void* op) {
  if (!path) return nullptr;
  wchar16 workspace[40];
  wchar16 name[UGC_NAME_MAX];
  // The workspace form is tested first, because the check after it refuses every name with a bar.
  // What is left is either a bare name under an operation or an ordinary path.
  if (is_parse_workspace_temp(path, workspace, name))
    return ugc_open_workspace_input(workspace, name, type, subtype);
  if (wstr_chr(path, u'|')) return nullptr;
  // A bare name under a retrieval is the file the retrieval fetched.
  const auto* info = static_cast<const DbmsOp_Info*>(op);
  VykFile* object = info && !wstr_chr(path, u'/') ? dbmsop_retr_get_hfz(info) : nullptr;
  // An object from the retrieval is not freed here, unlike one made from the path, which
  // open_named frees.
  if (object) return open_input_object(object, type, language, meta, check, header_fn, 1, op, subtype);
  return open_named(hfz_new_from_cpath(path), type, language, meta, check, header_fn, subtype, op);
}

ugc_file* ugc_open_input_path(const HfzPath& path, int type, int* language, void* meta,
                              UgcInputHeaderFn header_fn, int* subtype) {
  if (path.empty()) return nullptr;
  // A '|' byte may be the second byte of a character of a double-byte code
  // set: only a '|' character refuses the name.
  if (std::strchr(path.c_str(), '|') && path.wide().find(u'|') != std::u16string::npos) return nullptr;
  return open_named(hfz_new_from_path(path.c_str()), type, language, meta, nullptr, header_fn, subtype,
                    nullptr);
}

ugc_file* ugc_open_input(const wchar16* path, int type, int* language, void* meta,
                         UgcInputHeaderFn header_fn, int* subtype) {
  return ugc_open_input_by_name(path, type, language, meta, nullptr, header_fn, subtype, nullptr);
}

ugc_file* ugc_open_workspace_input(const wchar16*, const wchar16*, int, int*) {
  // A workspace entry would give the stream; nothing here registers one.
  ugc_set_error(0);
  return nullptr;
}

// Fetches the file through the copy_remote_file hook into a temporary file and turns the record's
// object into that local file. Without the hook a remote file cannot be opened.
int ugc_open_read_remote(ugc_file* f) {
  if (!f || f->stream_mode) {
    dbg_err_crash("ugc_open_read_remote", "STREAM MODE NOT SUPPORTED");
    return -1;
  }
  const auto copy = ugc_hooks().copy_remote_file;
  if (!copy) return -1;
  char tmp[UGC_NAME_MAX];
  VykFile* local = make_temp(tmp, sizeof tmp);
  if (!local) return -1;
  // The hook is given the temporary closed, and with the type of the remote file.
  hfz_close(local);
  local->type = vf(f)->type;
  int rc = copy(vf(f), local);
  // After the copy, local is only a spare description of the file and is freed. The file on disk
  // stays until ugc_release_file deletes it through local_copy.
  if (rc == 0) rc = hfz_copy(local, vf(f));
  hfz_free_vyk_file(&local);
  if (rc != 0) {
    unlink(tmp);
    return -1;
  }
  vf(f)->flags &= ~HFZ_FLAG_OPEN;
  vf(f)->handle = nullptr;
  to_wide(tmp, f->local_copy, UGC_NAME_MAX);
  to_wide(tmp, f->name, UGC_NAME_MAX);
  return open_read(f, "rb");
}

int ugc_read_tagstruct_file(const wchar16* path, int type, const wchar16* tag, DD_TABLE* dd,
                            void* data, UgcInputHeaderFn header_fn, int release_limit,
                            int* release) {
  // A file that cannot be opened gives -333 and a release of -1. Below release_limit the body is
  // read as one record and tag is not used; from the limit on, the record is found by its tag.
  ugc_file* f = ugc_open_input(path, type, nullptr, nullptr, header_fn, nullptr);
  if (!f) {
    if (release) *release = -1;
    return -333;
  }
  if (release) *release = f->release;
  int rc;
  if (f->release < release_limit) {
    // The whole body is the one record: its own line, then its members.
    const char* first = nullptr;
    // When the read fails without setting an error, UGC_E_DAMAGED takes its place, so that the
    // failure cannot be returned as 0.
    if (ugc_read_level_line(f, 0, &first) != 0)
      rc = ugc_get_error() ? ugc_get_error() : UGC_E_DAMAGED;
    else
      rc = ugc_readstruct(f, 1, dd, data);
  } else {
    rc = ugc_read_tagstruct(f, dd, tag, data);
  }
  ugc_close(f);
  return rc;
}

// On success the record takes the stream over, and ugc_close ends it through the delete_stream
// hook. If the open fails before an expansion, the stream is left as it is for the caller.
ugc_file* ugc_open_stream_input_on(const wchar16* name, int type, void* stream, int* subtype) {
  const UgcHooks& hooks = ugc_hooks();
  if (!stream || !hooks.read_stream || !hooks.getpos_stream || !hooks.seek_stream) return nullptr;
  ugc_set_error(0);
  ugc_file* f = ugc_alloc_record(0);
  ugc_alloc_buffer(f);
  f->data_type = type;
  f->obj_type = ugc_type_obj_type(type);
  if (name) wstr_ncopy(f->name, name, UGC_NAME_MAX - 1);
  std::snprintf(f->mode, sizeof f->mode, "rb");
  f->file = stream;
  int64_t off = 0;
  // Kind 0 covers both the start of the stream and the place after the banner, which is why
  // ugc_get_header is called with its own compression test off.
  if (ugc_is_old_compressed(f, &off, (type == UGC_TYPE_ANY || type == UGC_TYPE_ANY_CHECKED) ? 1 : 0)) {
    if (!ugc_expand_to_temp(f, type, off)) {
      release_and_free(f);
      return nullptr;
    }
  }
  int rc = ugc_get_header(f, type, nullptr, nullptr, nullptr, nullptr, subtype, 0, 0);
  // -1 marks a link, which is not followed from a stream; it is reported and then fails like the
  // other bad headers.
  if (rc == -1) dbg_err_crash("ugc_open_stream_input", "bogus data!");
  if (rc <= 0) {
    release_and_free(f);
    return nullptr;
  }
  return finish_input(f, type, 1);
}

// Opens an existing file for update, with its table loaded and its keys too when check_keys is
// set. A compressed file is edited in its expanded copy, which ugc_close_edit compresses back.
ugc_file* ugc_hfz_open_edit(VykFile* object, int type, int check_keys) {
  if (!object) return nullptr;
  ugc_set_error(0);
  ugc_file* f = ugc_alloc_record(1);
  if (!f) return nullptr;
  f->real_encoding = ugc_take_next_real_encoding();
  f->body_mode = ugc_take_next_body_mode();
  f->flags &= ~(UGC_F_EXPANDED | UGC_F_TAIL);
  f->data_type = type;
  f->obj_type = ugc_type_obj_type(type);
  hfz_copy(object, vf(f));
  vf(f)->flags &= ~HFZ_FLAG_OPEN;
  vf(f)->handle = nullptr;
  if (open_read(f, "rb+") != 0 || !ugc_alloc_buffer(f)) {
    release_and_free(f);
    return nullptr;
  }
  int64_t off = 0;
  if (ugc_is_old_compressed(f, &off, 1) && !ugc_expand_to_temp(f, type, 0)) {
    release_and_free(f);
    return nullptr;
  }
  // The header step's own compression test is off, because the tests below also look behind the
  // table.
  if (ugc_get_header(f, type, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0) <= 0) {
    dbg_err_warn("ugc_hfz_open_edit", "Unable to read the header !!! \n");
    release_and_free(f);
    return nullptr;
  }
  // When the first test succeeds the second is not run, so off keeps the place that was found;
  // each call begins by resetting it to -1.
  if ((ugc_is_old_compressed(f, &off, 2) || ugc_is_old_compressed(f, &off, 3)) &&
      !ugc_expand_to_temp(f, type, off)) {
    release_and_free(f);
    return nullptr;
  }
  if (ugc_file_has_toc(f) && ugc_load_toc(f) != 0) {
    release_and_free(f);
    return nullptr;
  }
  if (check_keys && !ugc_load_keys(f)) {
    release_and_free(f);
    return nullptr;
  }
  return f;
}

// ---- Closing ----

int ugc_release_file(ugc_file* f) {
  // Frees what hangs from the record but neither closes f->file nor frees f, which is left to
  // release_and_free. The copy paths are emptied once deleted, so a second call does not delete
  // them again.
  if (!f) return 0;
  // Read-ahead is stopped first, before the table, keys and other state of the record are taken
  // away.
  ugc_stop_read_ahead(f);
  ugc_drop_toc(f);
  if (f->user_data.copy) {
    // A portion write that never finished: its user data stays in the copy.
    dbg_err_crash("ugc_release_file", "user data kept in %s", f->user_data.path);
    std::fclose(static_cast<FILE*>(f->user_data.copy));
    f->user_data = UgcUserData{};
  }
  int rc = 0;
  f->mode[0] = 0;
  char path[UGC_NAME_MAX];
  if (f->expanded_copy[0]) {
    to_narrow(f->expanded_copy, path, sizeof path);
    unlink(path);
    f->expanded_copy[0] = 0;
  }
  if (f->local_copy[0]) {
    to_narrow(f->local_copy, path, sizeof path);
    unlink(path);
    f->local_copy[0] = 0;
  }
  ugc_text_release_state(f);
  ugc22_release_state(f);
  ugc_walk_release_cache(f);
  rlsmem_and_null(&f->header_line);
  ugc_free_keys(f);
  udata_free_all(&f->attachments);
  return rc;
}

// Ends a record without writing a tail or table; output that needs them must go through
// ugc_close_write. The result is that of the delete_stream hook for a stream and 0 for a file.
int ugc_close(ugc_file* f) {
  if (!f) return 0;
  ugc_stop_read_ahead(f);
  if (f->compressing || f->zctx) ugc_end_compress(f, 0);
  int rc = 0;
  if (f->stream_mode) {
    if (ugc_hooks().delete_stream) rc = ugc_hooks().delete_stream(f);
    f->file = nullptr;
  }
  release_and_free(f);
  return rc;
}

namespace {

void write_tail(ugc_file* f) {
  if (!(f->flags & UGC_F_TAIL) || !ugc_is_open(f)) return;
  if (!f->buf) {
    dbg_err_crash("ugc_write_tail", "no buffer");
    return;
  }
  // With a table and no struct written, the tail belongs after the last data, which need not be
  // the current place. Otherwise the current place is the end and is kept in direct_end. The flush
  // comes first in both cases, so that buffered bytes land where they were meant to.
  if (f->toc && !f->struct_written) {
    ugc_flush(f);
    ugc_seek_end_of_data(f);
  } else {
    ugc_flush(f);
    f->direct_end = ugc_tell64(f);
  }
  ugc_write_end_marker(f, 1);
  if (ugc_hooks().load_user_data)
    ugc_hooks().load_user_data(f, f->stream_mode ? nullptr : vf(f));
  ugc_flush(f);
}

// A file written or edited through a local copy sends the copy back to
// where its name lies: "rem_fcopy" (local copy, 0, the file's own name, 0),
// 0 when copied. Without the function the copy cannot be sent, which fails
// the close. True when there was nothing to send or it went.
bool send_local_copy(ugc_file* f) {
  // Must be called after the file is closed, so that the copy on disk is complete, and before
  // release_and_free, which deletes it.
  if (f->stream_mode || !f->local_copy[0]) return true;
  char local[UGC_NAME_MAX];
  char remote[UGC_NAME_MAX];
  to_narrow(f->local_copy, local, sizeof local);
  to_narrow(f->name, remote, sizeof remote);
  const auto copy = ugc_hooks().rem_fcopy;
  return copy && copy(local, 0, remote, 0) == 0;
}

// The edited working copy of a compressed file compressed again into a new
// file, which then replaces the original: the bytes before the offset where
// the compress stream began plain, the rest as one compress stream. The
// working copy is closed. True on success.
bool compress_back(ugc_file* f) {
  char dst[UGC_NAME_MAX];
  to_narrow(f->expanded_copy[0] ? f->name : f->local_copy, dst, sizeof dst);
  // Crash-safe, beside the original: a power loss leaves the old file or
  // the whole new one, never an empty one.
  const std::string target(dst);
  // The temporary sits in the target's folder: for /a/b.x the prefix is "/a/". Without a slash,
  // find_last_of gives npos, adding 1 wraps it to 0, and the prefix is empty.
  zizReplacement replacement(target, target.substr(0, target.find_last_of('/') + 1) + ".zomugcXXXXXX");
  VykFile* out = replacement.ok() ? open_made(replacement.temporary().c_str()) : nullptr;
  VykFile* work = vf(f);
  bool ok = out != nullptr && hfz_set_file_position(work, 0) == 0;
  std::vector<char> piece(4096);
  // An expanded_from of 5000 is copied as 4096 and then 904 bytes; with 0 the loop does not run
  // and the whole file is compressed. The offset dates from the open, so the split is right only
  // while the plain part keeps its length.
  for (int64_t done = 0; ok && done < f->expanded_from;) {
    const int want = static_cast<int>(std::min<int64_t>(f->expanded_from - done, 4096));
    int got = 0;
    const int rc = hfz_read_file(work, want, &got, piece.data());
    if ((rc != 0 && rc != HFZ_E_QUIT) || got <= 0 || hfz_write_file(out, got, piece.data()) != 0)
      ok = false;
    done += got;
  }
  if (ok) ok = hfz_set_file_position(work, f->expanded_from) == 0 && hfz_compress_file(work, out) == 0;
  // A close can be the first to report that data did not reach the disk, so its failure must
  // prevent the commit that replaces the original.
  if (out && hfz_close(out) != 0) ok = false;
  if (out) hfz_free_vyk_file(&out);
  if (hfz_close(work) != 0) ok = false;
  // The temporary goes with the replacement when the copy failed.
  return ok && replacement.commit();
}

}  // namespace

// Finishes an output file: last block, tail, table, close, and the return of a local copy. Returns
// 0 or -1 and frees f in either case. With finish_stream 0 the stream itself is left for the
// caller to go on using.
int ugc_close_write_ex(ugc_file* f, int finish_stream) {
  if (!f) return -1;
  // The write-failed mark is shared between files. Its earlier state is set aside so that rc
  // speaks for this file alone, and is put back at the end.
  int had_failed = ugc_get_write_failed();
  ugc_clear_write_failed();
  int rc = 0;
  ugc_flush(f);
  if (!f->struct_written && f->compressing) ugc_write_final_block(f);
  bool tag_control = (f->flags & UGC_F_TAG_CONTROL) != 0;
  if (!tag_control && ugc_get_close_option()) write_tail(f);
  ugc_finish_blocks(f, 1);
  if (f->flags & UGC_F_WRITE_TOC) {
    if (ugc_write_toc_to_disk(f, 0, 0) != 0) rc = -1;
  }
  // Under tag control the tail is written after the table, while for other files it went out
  // before it. The flag is read once at the start, so just one of the two calls runs.
  if (tag_control && ugc_get_close_option()) {
    write_tail(f);
    f->flags &= ~UGC_F_TAG_CONTROL;
  }
  ugc_flush(f);
  if (f->error || ugc_get_write_failed()) rc = -1;
  if (f->stream_mode) {
    if (finish_stream && ugc_hooks().delete_stream)
      rc = ugc_hooks().delete_stream(f) == 0 ? rc : -1;
    f->file = nullptr;
  } else if (f->file) {
    if (hfz_close(vf(f)) != 0) rc = -1;
  }
  if (!send_local_copy(f)) rc = -1;
  release_and_free(f);
  if (had_failed) ugc_set_write_failed();
  return rc;
}

int ugc_close_write(ugc_file* f) { return ugc_close_write_ex(f, 1); }
int ugc_close_write_keep_stream(ugc_file* f) { return ugc_close_write_ex(f, 0); }

int ugc_close_edit(ugc_file* f) {
  // Returns 1 on success and 0 on failure, the reverse of ugc_close_write_ex. A null or stream
  // record gives E_NOT_VALID and is not freed.
  if (!f || f->stream_mode) return E_NOT_VALID;
  ugc_flush(f);
  ugc_finish_blocks(f, 1);
  int ok = 1;
  if (f->flags & UGC_F_WRITE_TOC) {
    if (ugc_write_toc_to_disk(f, 0, 0) != 0) ok = 0;
  }
  ugc_flush(f);
  // Only a file open for update was edited; any other stays open.
  if (!std::strchr(f->mode, '+')) return 0;
  const int had_failed = ugc_get_write_failed();
  ugc_clear_write_failed();
  if (f->error) ok = 0;
  // compress_back closes the working copy itself, so only the other branch closes the file here.
  if (f->flags & UGC_F_EXPANDED) {
    if (!compress_back(f)) {
      char work[UGC_NAME_MAX];
      to_narrow(f->expanded_copy, work, sizeof work);
      dbg_err_warn("ugc_close_edit", "Could not compress the file %s\n", work);
      ok = 0;
    }
  } else if (hfz_close(vf(f)) != 0) {
    ok = 0;
  }
  if (ugc_get_write_failed()) ok = 0;
  if (!send_local_copy(f)) ok = 0;
  release_and_free(f);
  if (had_failed) ugc_set_write_failed();
  return ok;
}

int ugc_close2(ugc_file* f) { return ugc_close(f); }

int ugc_update_file(ugc_file* f) {
  if (!f || f->stream_mode) return 0;
  // Turns 0 for success into 1 for success.
  return ugc_update_hfz_file(f) == 0 ? 1 : 0;
}

// Writes a small file that holds a header and, on the next line, the target's path; ugc_get_header
// reports such a file as -1 and open_input_object then opens the target.
int ugc_write_link_file(const wchar16* path, int type, const wchar16* target) {
  if (!path || !target) return -1;
  VykFile* v = hfz_new_from_cpath(path);
  if (!v) return -1;
  if (hfz_open(v, 0, "wb") != 0) {
    hfz_free_vyk_file(&v);
    return -1;
  }
  const char* tname = ugc_type_name(type);
  // A type without a name is written with an empty name and a first number of 0 in place of -1.
  int numbers[4] = {tname ? -1 : 0, -1, 0, 0};
  int len = 0;
  char* text = make_file_header_lines("#UGC", 1, tname ? tname : "", -2, numbers, 0, nullptr,
                                      nullptr, &len);
  int rc = text ? hfz_write_header_text(v, text) : -1;
  rlsmem(text);
  char t[UGC_NAME_MAX];
  to_narrow(target, t, sizeof t);
  if (rc == 0 && hfz_fprintf(v, "%s\n", t) < 0) rc = -1;
  // A failed close counts as a failed write, since buffered text may reach the disk only then.
  if (hfz_close(v) != 0) rc = -1;
  hfz_free_vyk_file(&v);
  return rc;
}

int ugc_probe_hfz_type(VykFile* object, int* subtype) {
  if (!object || !subtype) return 0;
  *subtype = -2;
  // UGC_TYPE_ANY accepts a file of whatever type and does not follow links. A subtype still at -2
  // means that the header step was not reached, as that step begins by setting it to -1.
  ugc_file* f = open_input_object(object, UGC_TYPE_ANY, nullptr, nullptr, nullptr, nullptr, 0,
                                  nullptr, subtype);
  if (!f) return 0;
  ugc_close(f);
  return 1;
}
