/*
 * Writes, reads, deletes, copies and packs named portions that follow a data file's main body or
 * stand in a file beside it. A write goes from ugc_start_write_tagstruct through the content to
 * ugc_finish_write_tagstruct, which adds the table-of-contents entry; a read runs between
 * ugc_tagstruct_begin_read and ugc_tagstruct_end_read. For outside files, create_external swaps
 * f->file and free_external swaps it back, so the same calls serve both. Raw portions can be
 * passed in pieces, start, continue, finish, with the order checked by ugc_set_cur_portion. In
 * files below release 960, user data after the end marker is set aside and put back around
 * changes.
 */
#include "ugc/ugc_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "basictk/baselib/ziz_fileops.h"
#include "coretools/ct_status.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_toc.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"
#include "ugc/ugc_xml.h"

namespace {

// Gates writing; a read follows the form stored in the entry, whatever this says.
int g_encipher_allowed = 1;
int g_binary_default = 1;
constexpr int64_t kPackThreshold = 51200;
constexpr int64_t kCopyPiece = 0x20000;

// Keeps the low byte of each unit, which loses nothing for tags that passed ugc_tag_is_valid,
// since those are printable ASCII. cap includes the terminator.
void narrow(const wchar16* w, char* out, int cap) {
  int i = 0;
  for (; w[i] && i < cap - 1; ++i) out[i] = static_cast<char>(w[i]);
  out[i] = 0;
}

// Entry positions count from here: add it to reach the file, subtract it when recording. With
// body_base 300, position 1000 is file offset 1300; below release 960 it is 1000 itself.
int64_t origin_of(const ugc_file* f) { return f->release >= 960 ? f->body_base : 0; }

bool update_mode(const ugc_file* f) { return std::strchr(f->mode, '+') != nullptr; }

// Loads the table unless it is already there with at least one block. 0 means it can be used.
int ensure_toc(ugc_file* f) {
  if (f->toc && f->toc->loaded && !f->toc->blocks.empty()) return 0;
  return ugc_load_toc(f);
}

// Path of a tag file: "<path>.<tag>.tag", or "<path>.tag" for the secondary
// file. The tag was checked (no separators, no "..").
bool tag_file_path(ugc_file* f, const wchar16* tag, int secondary, char* out, size_t cap) {
  char path[UGC_NAME_MAX], t[UGC_TAG_MAX + 1];
  if (!f->main_file && f->stream_mode) return false;
  // While an outside file is swapped in, f->file is that file, so the path has to come from
  // main_file.
  VykFile* v = static_cast<VykFile*>(f->main_file ? f->main_file : f->file);
  if (!v || hfz_get_path(v, path) != 0 || !path[0]) return false;
  narrow(tag, t, sizeof t);
  int n = secondary ? std::snprintf(out, cap, "%s.tag", path)
                    : std::snprintf(out, cap, "%s.%s.tag", path, t);
  // snprintf returns the full length it wanted, so a path that would be cut is refused instead of
  // naming some other file.
  return n > 0 && static_cast<size_t>(n) < cap;
}

// Makes the tag's outside file the current one until free_external. Only one level is possible,
// because main_file and saved_main_pos hold a single file.
int create_external(ugc_file* f, const wchar16* tag, int writing, int secondary) {
  if (f->main_file) {
    dbg_err_crash("ugc_create_external_tag_file", secondary ? "unexpected secondary" : "unexpected external");
    return E_ERROR;
  }
  char path[UGC_NAME_MAX + 64];
  if (!tag_file_path(f, tag, secondary, path, sizeof path)) return 11;
  // Pending bytes belong to the main file and must go out before f->file changes.
  ugc_flush(f);
  VykFile* ext = nullptr;
  // A secondary file stays open in external_file after its portion, and later portions use it
  // again.
  if (secondary && f->external_file) {
    ext = f->external_file;
  } else {
    ext = hfz_new_from_path(path);
    if (!ext) return 11;
    // The secondary file collects many portions, so writing appends; an external file holds one
    // portion and is started afresh.
    const char* mode = writing ? (secondary ? "ab+" : "wb+") : "rb";
    if (hfz_open(ext, 0, mode) != 0) {
      hfz_free_vyk_file(&ext);
      return E_CANT_OPEN;
    }
  }
  f->saved_main_pos = ugc_tell64(f);
  f->main_file = static_cast<VykFile*>(f->file);
  f->file = ext;
  f->external_is_secondary = secondary;
  f->flags |= UGC_F_EXTERNAL;
  // The buffer still describes the main file; its position restarts at 0 for the new one.
  ugc_reset_buffer(f);
  f->buf_pos = 0;
  return 0;
}

// Does nothing when no file is swapped in, which lets error paths and portions of the main file
// call it without a test.
void free_external(ugc_file* f) {
  if (!f->main_file) return;
  // Has to run while f->file is still the outside file, or its last bytes would land in the main
  // file.
  ugc_flush(f);
  auto* ext = static_cast<VykFile*>(f->file);
  if (f->external_is_secondary) {
    f->external_file = ext;
  } else {
    hfz_close_and_free(&ext);
  }
  f->file = f->main_file;
  f->main_file = nullptr;
  f->flags &= ~UGC_F_EXTERNAL;
  ugc_reset_buffer(f);
  f->buf_pos = f->saved_main_pos;
  ugc_raw_setpos(f, f->saved_main_pos);
}

int form_of(int compressed, int enciphered) {
  if (compressed && enciphered) return UGC_FORM_BOTH;
  if (enciphered) return UGC_FORM_ENCIPHERED;
  if (compressed) return UGC_FORM_COMPRESSED;
  return UGC_FORM_PLAIN;
}

// The key table's own portion gets a key from ugc_make_portion_key, since it cannot be looked up
// in the table it carries. Any other portion gets a new random key on writing, stored under its
// tag first, and the stored one on reading.
void install_key(ugc_file* f, const wchar16* tag, int encipher) {
  uint32_t words[8];
  int bits;
  if (wstr_cmp(tag, kUgcKeyTableTag) == 0) {
    ugc_make_portion_key(f, words);
    bits = 256;
  } else if (encipher) {
    ugc_random_key(128, words);
    ugc_put_portion_key(f, tag, words);
    bits = 128;
  } else {
    if (!ugc_get_portion_key(f, tag, words)) std::memset(words, 0, sizeof words);
    bits = 128;
  }
  unsigned char key[32];
  // Bytes are taken lowest first by shifting, so 0x11223344 gives 44 33 22 11 on any processor and
  // files stay portable.
  for (int i = 0; i < bits / 32; ++i)
    for (int k = 0; k < 4; ++k) key[i * 4 + k] = static_cast<unsigned char>(words[i] >> (8 * k));
  ugc_set_cipher_key(f, bits, key, encipher);
}

}  // namespace

// A tag becomes part of a file name and of a "#tag" line, so blanks, control characters,
// separators and ".." are refused. Exactly UGC_TAG_MAX characters still pass; "a.b" passes and
// "a..b" does not.
int ugc_tag_is_valid(const wchar16* tag) {
  if (!tag || !tag[0]) return 0;
  int n = 0;
  for (const wchar16* p = tag; *p; ++p, ++n) {
    if (n >= UGC_TAG_MAX) return 0;
    wchar16 c = *p;
    if (c <= ' ' || c >= 0x7F || c == '/' || c == '\\') return 0;
    if (c == '.' && p[1] == '.') return 0;
  }
  return 1;
}

int ugc_set_encipher_allowed(int on) {
  int old = g_encipher_allowed;
  g_encipher_allowed = on;
  return old;
}
int ugc_get_encipher_allowed() { return g_encipher_allowed; }
int ugc_set_binary_default(int on) {
  int old = g_binary_default;
  g_binary_default = on;
  return old;
}
int ugc_get_binary_default() { return g_binary_default; }

// Asks the file's location for extra write options. The answer is ORed into the caller's options,
// so anything but 0, 64 or 128 is reported and counts as 0.
int ugc_get_tag_control(ugc_file* f, const wchar16* tag) {
  if (!f || f->stream_mode || !f->file) return 0;
  auto* v = static_cast<VykFile*>(f->main_file ? f->main_file : f->file);
  if (!hfzloc_supports_method(v, HfzLocUGCTagControl)) return 0;
  int r = hfzloc_call_FP(v, HfzLocUGCTagControl, const_cast<wchar16*>(tag));
  if (r != 0 && r != 64 && r != 128) {
    dbg_err_crash("ugc_get_tag_control", "invalid result %d", r);
    return 0;
  }
  return r;
}

// ---- User data of files below release 960 ----

namespace {

constexpr char kUserDataStart[] = "#UGC_USER_DATA";
constexpr char kUserDataEnd[] = "#END_OF_USER_DATA\n";
constexpr char kEndMarker[] = "#END_OF_UGC\n";
constexpr int64_t kUserDataPiece = 4096;

// Moves the file position; the callers of user_data_start save and restore it. A short read counts
// as no match.
bool bytes_at(ugc_file* f, int64_t at, const char* text, size_t n) {
  char buf[32];
  return n <= sizeof buf && ugc_seek(f, at) &&
         ugc_read_bytes(f, buf, static_cast<int64_t>(n), 0) == static_cast<int64_t>(n) &&
         std::memcmp(buf, text, n) == 0;
}

// Start of the section (the line after the end marker), -1 when none.
int64_t user_data_start(ugc_file* f) {
  // Bytes still in the buffer would be missing from the raw size used below.
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  int64_t end = 0, size = 0;
  if (ensure_toc(f) != 0 || ugc_end_of_data(f, &end) != 0 || ugc_raw_size(f, &size) != 0)
    return -1;
  const size_t marker = sizeof kEndMarker - 1, head = sizeof kUserDataStart - 1,
               tail = sizeof kUserDataEnd - 1;
  // Layout: end marker (12 bytes), the section's first line, its content, its last line. With the
  // data ending at 1000 the section starts at 1012, and the file needs at least 1012 + 14 + 18 =
  // 1044 bytes.
  int64_t at = end + static_cast<int64_t>(marker);
  if (size < at + static_cast<int64_t>(head + tail)) return -1;
  // All three texts must match, the last one at the very end of the file, before the bytes count
  // as a section.
  if (!bytes_at(f, end, kEndMarker, marker) || !bytes_at(f, at, kUserDataStart, head) ||
      !bytes_at(f, size - static_cast<int64_t>(tail), kUserDataEnd, tail))
    return -1;
  return at;
}

// Clearing the record makes a second call harmless, so error paths need not track whether a copy
// exists.
void discard_user_data(UgcUserData* s) {
  if (!s || !s->copy) return;
  std::fclose(static_cast<FILE*>(s->copy));
  unlink(s->path);
  *s = UgcUserData{};
}

}  // namespace

// Answers 105 when there is a section and -1 when there is none, and leaves the file position as
// it was.
int ugc_has_user_data(ugc_file* f) {
  if (!f || !f->mode[0]) return -1;
  if (f->release >= 960) return E_NOT_VALID;
  int64_t saved = ugc_tell64(f);
  int64_t at = user_data_start(f);
  ugc_seek(f, saved);
  return at >= 0 ? 105 : -1;
}

// Moves a copy of the section to a temporary file, because a new portion is written over the place
// where it stands. 0 also means there was nothing to save; s->copy tells the two apart.
int ugc_save_user_data(ugc_file* f, UgcUserData* s) {
  *s = UgcUserData{};
  if (!f || f->release >= 960 || f->stream_mode) return 0;
  int64_t saved = ugc_tell64(f);
  int64_t at = user_data_start(f);
  int64_t size = 0;
  if (at < 0 || ugc_raw_size(f, &size) != 0) {
    ugc_seek(f, saved);
    return 0;
  }
  std::snprintf(s->path, sizeof s->path, "%s/zomudataXXXXXX", zizTempFolder().c_str());
  // mkstemp replaces the X's in s->path with the real name, which discard_user_data later needs to
  // remove the file.
  int fd = mkstemp(s->path);
  FILE* copy = fd >= 0 ? fdopen(fd, "wb+") : nullptr;
  if (!copy) {
    if (fd >= 0) {
      close(fd);
      unlink(s->path);
    }
    ugc_seek(f, saved);
    return E_ERROR;
  }
  s->copy = copy;
  s->size = size - at;
  bool ok = ugc_seek(f, at);
  char piece[kUserDataPiece];
  for (int64_t done = 0; ok && done < s->size;) {
    int64_t n = s->size - done < kUserDataPiece ? s->size - done : kUserDataPiece;
    int64_t got = ugc_read_bytes(f, piece, n, 0);
    // A short read is fine and the loop goes on from there; a read of nothing counts as a failure,
    // which also keeps the loop from running on.
    ok = got > 0 && std::fwrite(piece, 1, static_cast<size_t>(got), copy) == static_cast<size_t>(got);
    done += got;
  }
  // Brings delayed write errors out now, while the section in the original file is still
  // untouched.
  ok = ok && std::fflush(copy) == 0;
  ugc_seek(f, saved);
  if (!ok) {
    discard_user_data(s);
    return E_ERROR;
  }
  return 0;
}

// Writes the copy back at the current position, so call it right after the new end marker is
// written. A record without a copy is a quiet success.
int ugc_restore_user_data(ugc_file* f, UgcUserData* s) {
  if (!s || !s->copy) return 0;
  auto* copy = static_cast<FILE*>(s->copy);
  ugc_flush(f);
  int64_t at = ugc_tell64(f);
  bool ok = std::fseek(copy, 0, SEEK_SET) == 0;
  char piece[kUserDataPiece];
  int64_t done = 0;
  while (ok && done < s->size) {
    size_t n = std::fread(piece, 1, sizeof piece, copy);
    if (n == 0) break;
    ugc_put_bytes(f, piece, static_cast<int64_t>(n));
    done += static_cast<int64_t>(n);
  }
  // Flushed before f->error is looked at, so that a late write failure is counted.
  ugc_flush(f);
  int64_t size = 0;
  ok = ok && done == s->size && !f->error;
  // The section stays the file's last line.
  if (ok && ugc_raw_size(f, &size) == 0 && size > at + done) ok = ugc_truncate_file(f, at + done) == 0;
  if (!ok) {
    // The temporary file is closed but left on disk and its path reported, since it may now hold
    // the last full copy; clearing the record keeps a later discard from removing it.
    dbg_err_crash("ugc_restore_user_data", "user data kept in %s", s->path);
    std::fclose(copy);
    *s = UgcUserData{};
    return E_ERROR;
  }
  discard_user_data(s);
  ugc_seek(f, at + done);
  return 0;
}

// Opens a portion for writing: checks, file swap, seek to the start, tag line, then compression
// and cipher. A 0 result must be followed by ugc_finish_write_tagstruct, which restores what is
// changed here.
int ugc_start_write_tagstruct(ugc_file* f, const wchar16* tag, uint32_t options) {
  if (!f || !f->mode[0]) return E_NOT_VALID;
  if (!ugc_tag_is_valid(tag)) {
    dbg_err_crash("ugc_start_write_tagstruct", "TagName is > %d \n", 32);
    return E_INVALID_INPUT;
  }
  int external = (options & UGC_TAG_EXTERNAL) ? 1 : 0;
  int secondary = (options & UGC_TAG_SECONDARY) ? 1 : 0;
  // A portion in the main file needs a file open for update; an outside file is opened with its
  // own mode.
  if (!update_mode(f) && !external && !secondary) return E_NOT_VALID;
  if (!(f->flags & UGC_F_HEADER_DONE)) return E_ERROR;
  if (ensure_toc(f) != 0) return E_NOT_VALID;
  if (f->compressing) ugc_finish_blocks(f, 0);
  int64_t start = 0;
  if (external || secondary) {
    int rc = create_external(f, tag, 1, secondary);
    if (rc != 0) return rc;
  }
  if (secondary) {
    if (!ugc_seek_end(f)) {
      free_external(f);
      return E_ERROR;
    }
    start = ugc_tell64(f);
  } else if (!external) {
    // Must come before the seek: the portion begins at the end of the data and overwrites the old
    // end marker and the section behind it.
    if (ugc_save_user_data(f, &f->user_data) != 0) return E_ERROR;
    if (!ugc_seek_end_of_data(f)) {
      discard_user_data(&f->user_data);
      return E_ERROR;
    }
    start = ugc_tell64(f);
  }
  f->portion_start = start;
  bool raw = (options & UGC_TAG_RAW) != 0;
  // A raw external file holds the bare data, so that other programs can use it; any other portion
  // starts with its "#tag" line.
  if (!(raw && external)) {
    char t[UGC_TAG_MAX + 1];
    narrow(tag, t, sizeof t);
    ugc_comment(f, t);
  }
  // Sent out before compression starts, so the tag line is stored plain and a reader can compare
  // it before it sets up any decoding.
  ugc_flush(f);
  // Explicit options win, compress before no-compress. Otherwise setting 1 always compresses, and
  // setting 2 does so when enciphering was asked for.
  int compress;
  if (options & UGC_TAG_COMPRESS)
    compress = 1;
  else if (options & UGC_TAG_NO_COMPRESS)
    compress = 0;
  else
    compress = lzw_compression_enabled() == 1 ||
               (lzw_compression_enabled() == 2 && (options & UGC_TAG_ENCIPHER));
  int encipher = g_encipher_allowed && (options & UGC_TAG_ENCIPHER) && f->release > 1061;
  // A structure portion asked for in binary is written in the binary body;
  // the table of contents says so only when it is.
  int binary = (options & UGC_TAG_BINARY) && !raw ? 1 : 0;
  f->portion_opts = (options & ~UGC_TAG_BINARY) | (binary ? +UGC_TAG_BINARY : 0);
  f->portion_compress = compress;
  f->portion_encipher = encipher;
  if (compress || encipher) {
    // Enciphering works through the same block writer, so it is started with compress 0 when only
    // a cipher is wanted.
    ugc_start_compress_write(f, compress);
    if (encipher) install_key(f, tag, 1);
  }
  if (raw) f->flags |= UGC_F_RAW;
  // Reset after the tag line, so the sums that go into the entry leave it out.
  f->sum_a = f->sum_b = 0;
  return 0;
}

// Closes the portion in a fixed order: last block, end position, end marker, return to the main
// file, user data, entry. The first error is kept and the remaining steps still run.
int ugc_finish_write_tagstruct(ugc_file* f, const wchar16* tag, uint32_t options) {
  int compressed = 0;
  int factor = -1;
  int rc = 0;
  if (f->compressing && f->zctx) {
    rc = ugc_write_final_block(f);
    if (f->zctx) {
      // Both values live in the compression context and must be read before ugc_end_compress.
      compressed = f->zctx->compress;
      factor = f->zctx->max_ratio;
    }
    ugc_end_compress(f, 0);  // the key table is saved by the close, not here
  }
  ugc_flush(f);
  int external = (options & UGC_TAG_EXTERNAL) ? 1 : 0;
  int secondary = (options & UGC_TAG_SECONDARY) ? 1 : 0;
  // Taken before the end marker is written, so the marker is not part of the portion's length.
  int64_t end = ugc_tell64(f);
  if (!external) ugc_write_end_marker(f, 1);
  if (f->error) rc = rc ? rc : 100;
  free_external(f);
  // Follows free_external because the section belongs to the main file; the position is then just
  // behind the new end marker.
  if (!external && !secondary && ugc_restore_user_data(f, &f->user_data) != 0) rc = rc ? rc : 100;
  f->flags &= ~UGC_F_RAW;
  UgcTocEntry e{};
  wstr_ncopy(e.tag, tag, UGC_TAG_MAX);
  // In an outside file the position counts from that file's start. In the main file the origin is
  // taken off: start 1300 with base 300 is stored as 1000.
  e.position = secondary || external ? f->portion_start : f->portion_start - origin_of(f);
  // Includes the tag line when there is one; readers and ugc_binary_tag_size take it off again.
  e.length = end - f->portion_start;
  e.level = 1;
  e.release = UGC_CURRENT_RELEASE;
  e.flags = form_of(compressed, f->portion_encipher) |
            ((f->portion_opts & UGC_TAG_BINARY) ? UGC_TOC_BINARY : 0) |
            ((options & UGC_TAG_RAW) ? UGC_TOC_RAW : 0) | (external ? UGC_TOC_EXTERNAL : 0) |
            (secondary ? UGC_TOC_SECONDARY : 0);
  if ((e.flags & UGC_TOC_BINARY) && (e.flags & UGC_TOC_RAW)) e.flags &= ~UGC_TOC_BINARY;
  // The reader decompresses when the factor is above 0, so a compressed portion gets at least 2
  // and an uncompressed one -1.
  e.factor = compressed ? (factor < 2 ? 2 : factor) : -1;
  e.sum_b = f->sum_b;
  e.sum_a = f->sum_a;
  int wr = ugc_write_toc_entry(f, &e, -1);
  f->struct_written = 0;
  return rc ? rc : wr;
}

int ugc_write_tagstruct(ugc_file* f, const wchar16* tag, DD_TABLE* dd, void* data,
                        uint32_t options) {
  int control = ugc_get_tag_control(f, tag);
  options |= static_cast<uint32_t>(control);
  int rc = ugc_start_write_tagstruct(f, tag, options);
  if (rc != 0) return rc;
  ugc_set_cur_portion(f, UGC_PORTION_WRITING, tag);
  // The entry records the current release, so the structure has to be written under it even when
  // the file itself is older.
  int saved_release = ugc_set_file_release(UGC_CURRENT_RELEASE);
  uint32_t saved_binary = f->flags & UGC_F_BINARY;
  // The binary flag holds for this portion alone; the file's own setting comes back below.
  if (f->portion_opts & UGC_TAG_BINARY) f->flags |= UGC_F_BINARY;
  rc = ugc_writestruct(f, 0, dd, data, 0);
  f->flags = (f->flags & ~UGC_F_BINARY) | saved_binary;
  ugc_set_file_release(saved_release);
  // Runs even when the structure failed, because the file swap, the saved user data and the flags
  // still have to be undone. The structure's error goes first in the result.
  int fin = ugc_finish_write_tagstruct(f, tag, options);
  ugc_set_cur_portion(f, 0, tag);
  return rc ? rc : fin;
}

// Finds the portion, checks its tag line and sets up decoding. After a 0 result the content can be
// read until ugc_tagstruct_end_read; on failure the main file is current again.
int ugc_tagstruct_begin_read(ugc_file* f, const wchar16* tag, int* compressed) {
  if (compressed) *compressed = 0;
  if (!f || !f->mode[0]) return E_NOT_VALID;
  if (ensure_toc(f) != 0) return E_NOT_FOUND;
  UgcTocEntry* e = ugc_find_toc_entry(f, tag);
  if (!e) return E_NOT_FOUND;
  // A copy, so nothing below relies on the pointer into the table staying valid.
  UgcTocEntry entry = *e;
  int external = (entry.flags & UGC_TOC_EXTERNAL) != 0;
  int secondary = (entry.flags & UGC_TOC_SECONDARY) != 0;
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  if (external || secondary) {
    if (f->stream_mode) {
      dbg_err_crash("ugc_tagstruct_begin_read", "not supported");
      return E_ERROR;
    }
    // An external file holds a single portion, which therefore starts at 0.
    if (external && entry.position != 0) {
      dbg_err_crash("ugc_tagstruct_begin_read", "nonzero offset");
      return E_ERROR;
    }
    if (create_external(f, tag, 0, secondary) != 0) return E_NOT_FOUND;
  }
  int64_t at = (external || secondary) ? entry.position : origin_of(f) + entry.position;
  if (!ugc_seek_exact(f, at)) {
    free_external(f);
    return E_NOT_VALID;
  }
  int64_t left = entry.length;
  bool raw = (entry.flags & UGC_TOC_RAW) != 0;
  if (!(raw && external)) {
    // The tag line, read exactly so that no portion byte enters the buffer.
    int64_t tl = wstr_len(tag) + 2;
    char line[UGC_TAG_MAX + 3] = {};
    // Limits the read to the line itself: tag "Abc" is "#Abc\n", 5 bytes. What follows may be
    // compressed and is left for the block reader.
    f->portion_left = tl;
    int64_t n = ugc_read_bytes(f, line, tl, 0);
    char want[UGC_TAG_MAX + 3];
    char t[UGC_TAG_MAX + 1];
    narrow(tag, t, sizeof t);
    std::snprintf(want, sizeof want, "#%s\n", t);
    // The table of contents points at another text than the tag: damage.
    if (n != tl || std::memcmp(line, want, static_cast<size_t>(tl)) != 0) {
      ugc_debug(f, "looking for tag, found another line", t);
      ugc_set_error(UGC_E_DAMAGED);
      // -1 lifts the limit again, as ugc_tagstruct_end_read does after a normal read.
      f->portion_left = -1;
      free_external(f);
      return E_NOT_VALID;
    }
    left -= tl;
    ugc_seek_exact(f, at + tl);
  }
  if (left < 0) left = 0;
  f->portion_left = left;
  // The low three bits hold the form. The tests rely on the order plain, compressed, then the
  // enciphered forms.
  int form = entry.flags & 7;
  if (form >= UGC_FORM_COMPRESSED) {
    // An enciphered portion that was not compressed still goes through the block reader, with -1
    // for no decompression.
    int decompress = (form == UGC_FORM_COMPRESSED || form == UGC_FORM_BOTH) && entry.factor > 0;
    ugc_start_compress_read(f, decompress ? entry.factor : -1);
    if (form >= UGC_FORM_ENCIPHERED) install_key(f, tag, 0);
    if (compressed) *compressed = 1;
  }
  if (raw) f->flags |= UGC_F_RAW;
  ugc_text_reset_reader(f);
  // Only asks for read-ahead here; ugc_tagstruct_end_read stops the thread if it came to run.
  f->ra_state = UGC_RA_WANTED;
  return 0;
}

int ugc_tagstruct_end_read(ugc_file* f, int /*compressed*/) {
  // The thread may be decoding: stop it before its context goes.
  if (f->ra_state == UGC_RA_RUNNING) ugc_stop_read_ahead(f);
  if (f->compressing) ugc_end_compress(f, 0);
  f->ra_state = UGC_RA_NONE;
  free_external(f);
  f->flags &= ~UGC_F_RAW;
  f->portion_left = -1;
  f->read_size = UGC_READ_SIZE;
  ugc_seek_exact(f, ugc_tell64(f));
  return 0;
}

// Reads a whole structure under the release stored in its entry, which can differ from the file's,
// and puts release and flags back on both good and bad results.
int ugc_read_tagstruct(ugc_file* f, DD_TABLE* dd, const wchar16* tag, void* data) {
  int compressed = 0;
  int rc = ugc_tagstruct_begin_read(f, tag, &compressed);
  if (rc != 0) return rc;
  ugc_set_cur_portion(f, UGC_PORTION_READING, tag);
  UgcTocEntry* e = ugc_find_toc_entry(f, tag);
  int level = 1;  // members of the portion's record
  int saved_release = ugc_get_file_release();
  if (e && e->release > 0) ugc_set_file_release(e->release);
  uint32_t saved_binary = f->flags & UGC_F_BINARY;
  if (e && (e->flags & UGC_TOC_BINARY)) f->flags |= UGC_F_BINARY;
  // The record's own line first; its members stand one level deeper.
  const char* first = nullptr;
  if (!(f->flags & UGC_F_BINARY) && ugc_read_level_line(f, level - 1, &first) != 0) {
    rc = ugc_get_error() ? ugc_get_error() : 100;
  } else if (!(f->flags & UGC_F_BINARY) && !ugc_is_xml_file(f) &&
             !ugc_line_has_name(f, first, dd_target(dd)->name)) {
    ugc_set_error(UGC_E_DAMAGED);  // the portion's first line names another record
    rc = UGC_E_DAMAGED;
  } else
    rc = ugc_readstruct(f, level, dd, data);
  // The read-ahead thread reads the flags and the file: it ends first.
  if (f->ra_state == UGC_RA_RUNNING) ugc_stop_read_ahead(f);
  f->flags = (f->flags & ~UGC_F_BINARY) | saved_binary;
  ugc_set_file_release(saved_release);
  // The positions of outside portions do not lie in the main file, so the check against its table
  // is left out for them.
  if (rc != 0 && e && !(e->flags & (UGC_TOC_EXTERNAL | UGC_TOC_SECONDARY))) {
    int64_t from = origin_of(f) + e->position;
    ugc_check_toc_error(f, tag, rc, from, from + e->length);
  }
  ugc_tagstruct_end_read(f, compressed);
  ugc_set_cur_portion(f, 0, tag);
  return rc;
}

// The result of the delete is not looked at, so a tag that does not exist yet is simply written.
int ugc_replace_tagstruct(ugc_file* f, const wchar16* tag, DD_TABLE* dd, void* data) {
  ugc_delete_tagstruct(f, tag);
  return ugc_write_tagstruct(f, tag, dd, data, 0);
}

// ---- Current portion ----

namespace {

constexpr int kCurTagMax = 35;
// The tag in work on this thread; empty means none.
thread_local wchar16 t_cur_tag[kCurTagMax + 1];

}  // namespace

// Checks each step of a portion and records it; 0 means idle. A wrong step is reported and
// answered with 0, yet the new state is stored all the same.
int ugc_set_cur_portion(ugc_file* f, int state, const wchar16* tag) {
  int prev = f && f->toc ? f->toc->state : 0;
  bool legal = true;
  auto crash = [&legal](const char* why) {
    dbg_err_crash("ugc_set_cur_portion", "%s", why);
    legal = false;
  };
  // Compared before the tag is cleared, so even the closing call must name the tag the portion was
  // opened with.
  if (t_cur_tag[0] && tag && wstr_cmp(t_cur_tag, tag) != 0) crash("tag mismatch");
  if (state == 0) {
    t_cur_tag[0] = 0;
  } else if (!t_cur_tag[0] && tag) {
    int n = 0;
    for (; tag[n] && n < kCurTagMax; ++n) t_cur_tag[n] = tag[n];
    t_cur_tag[n] = 0;
  }
  if (state != 0 && !(state & (UGC_PORTION_READING | UGC_PORTION_WRITING))) crash("invalid state");
  if ((state & UGC_PORTION_WRITING) && (prev & UGC_PORTION_READING)) crash("writing while reading");
  if ((state & UGC_PORTION_READING) && (prev & UGC_PORTION_WRITING)) crash("reading while writing");
  // The low two bits are the phase. Start, continue, finish, idle passes; start followed by start
  // is reported, and so is continue from idle.
  int prev_phase = prev & 3, phase = state & 3;
  if (prev != 0 && (prev_phase == UGC_PHASE_START || prev_phase == UGC_PHASE_CONTINUE)) {
    // Going idle in the middle of a portion is allowed and gives just a message.
    if (state == 0)
      dbg_err_info("ugc_set_cur_portion", "reset encountered");
    else if (phase != UGC_PHASE_CONTINUE && phase != UGC_PHASE_FINISH)
      crash("supposed to be working");
  } else if (prev != 0) {
    // After a whole or finish step the next one has to be idle.
    if (state != 0) crash("supposed to be finishing");
  } else if (state != 0 && (phase == UGC_PHASE_CONTINUE || phase == UGC_PHASE_FINISH)) {
    crash("can't start in the middle");
  }
  if (f && f->toc) f->toc->state = state;
  return legal ? 1 : 0;
}

namespace {

// A portion operation refused before it began: back to idle, quietly.
void portion_idle(ugc_file* f) {
  // Sets the state directly, since ugc_set_cur_portion would report the reset of a portion that
  // never began.
  if (f && f->toc) f->toc->state = 0;
  t_cur_tag[0] = 0;
}

}  // namespace

// ---- Raw portions ----

int ugc_write_binary_tag_low(ugc_file* f, const wchar16* tag, const void* data, int64_t length,
                             int phase, int compress) {
  if (!f || !tag || !tag[0] || (!data && length > 0) || phase < 0 || phase > 3) return E_INVALID_INPUT;
  // Built again for each piece. The finish uses just its raw, external and secondary bits;
  // compression was settled by the start.
  uint32_t options = UGC_TAG_RAW | UGC_TAG_TEXT_UNLESS_COMPRESSED |
                     (compress ? UGC_TAG_COMPRESS : UGC_TAG_NO_COMPRESS);
  options |= static_cast<uint32_t>(ugc_get_tag_control(f, tag));
  if (ensure_toc(f) != 0) return E_NOT_VALID;
  // Must be read before ugc_set_cur_portion stores the new state, or each call would look like
  // part of a running portion.
  bool from_idle = f->toc->state == 0;
  ugc_set_cur_portion(f, UGC_PORTION_WRITING | phase, tag);
  // Data with no portion started would have no tag line: refused.
  if (from_idle && (phase == UGC_PHASE_CONTINUE || phase == UGC_PHASE_FINISH)) {
    portion_idle(f);
    return E_ERROR;
  }
  if (phase == UGC_PHASE_WHOLE || phase == UGC_PHASE_START) {
    int rc = ugc_start_write_tagstruct(f, tag, options);
    if (rc != 0) {
      portion_idle(f);
      return rc;
    }
  }
  // A finish may come without data, to close what is there; in the other phases missing data is
  // reported and the portion goes on.
  if (length > 0)
    ugc_put_bytes(f, data, length);
  else if (phase != UGC_PHASE_FINISH)
    dbg_err_crash("ugc_write_binary_tag_low", "No data for %s", "tag");
  // The portion stays open and the file stays in its write state until a finish call comes.
  if (phase == UGC_PHASE_START || phase == UGC_PHASE_CONTINUE) return 0;
  int rc = ugc_finish_write_tagstruct(f, tag, options);
  ugc_set_cur_portion(f, 0, tag);
  return rc;
}

// Returns the number of bytes read, -1 when refused. Pieces continue where the last one stopped,
// and near the end a call can give fewer bytes than asked.
int64_t ugc_read_binary_tagstruct_low(ugc_file* f, const wchar16* tag, void* buffer,
                                      int64_t length, int phase) {
  if (!f || !tag || phase < 0 || phase > 3 || length < 0) return -1;
  if (phase == UGC_PHASE_WHOLE || phase == UGC_PHASE_START) {
    if (ensure_toc(f) != 0) return -1;
    UgcTocEntry* e = ugc_find_toc_entry(f, tag);
    if (!e) return -1;
    // Structure portions have to go through ugc_read_tagstruct, which knows their release and
    // form.
    if (!(e->flags & UGC_TOC_RAW)) {
      dbg_err_crash("ugc_read_binary_tagstruct_low", "%s has no nonugc flag", "tag");
      return -1;
    }
    if (ugc_tagstruct_begin_read(f, tag, nullptr) != 0) return -1;
    ugc_set_cur_portion(f, UGC_PORTION_READING | phase, tag);
  } else {
    bool from_idle = !f->toc || f->toc->state == 0;
    ugc_set_cur_portion(f, UGC_PORTION_READING | phase, tag);
    if (from_idle) {
      portion_idle(f);
      return -1;
    }
  }
  int64_t got = 0;
  if (buffer && length > 0)
    got = ugc_read_bytes(f, buffer, length, 0);
  else if (phase != UGC_PHASE_FINISH)
    dbg_err_crash("ugc_read_binary_tagstruct_low", "No buffer for %s", "tag");
  // Ends the read even if bytes of the portion are left over.
  if (phase == UGC_PHASE_WHOLE || phase == UGC_PHASE_FINISH) {
    ugc_tagstruct_end_read(f, 0);
    ugc_set_cur_portion(f, 0, tag);
  }
  return got;
}

// The stored length without the tag line: a length of 105 with a three-letter tag gives 100. A raw
// external portion has no such line.
int64_t ugc_binary_tag_size(ugc_file* f, const wchar16* tag) {
  if (!f || ensure_toc(f) != 0) return -1;
  UgcTocEntry* e = ugc_find_toc_entry(f, tag);
  if (!e || !(e->flags & UGC_TOC_RAW)) return -1;
  int64_t tl = (e->flags & UGC_TOC_EXTERNAL) ? 0 : wstr_len(tag) + 2;
  return e->length - tl;
}

// ---- Maintenance ----

int ugc_delete_tagstruct(ugc_file* f, const wchar16* tag) {
  if (!f || !update_mode(f)) return E_NOT_VALID;
  if (ensure_toc(f) != 0) return E_ERROR;
  UgcTocEntry* e = nullptr;
  // Runs to the end without stopping, so the last entry with this tag and a length above 0 is the
  // one deleted.
  for (UgcTocEntry& x : f->toc->entries)
    if (wstr_cmp(x.tag, tag) == 0 && x.length > 0) e = &x;
  if (!e) return E_NOT_FOUND;
  if (e->flags & UGC_TOC_SECONDARY) {
    dbg_err_crash("ugc_delete_tagstruct", "not supported yet");
    return E_ERROR;
  }
  if (e->flags & UGC_TOC_EXTERNAL) {
    char path[UGC_NAME_MAX + 64];
    if (e->position != 0) dbg_err_crash("ugc_delete_tagstruct", "only supports one tag per file");
    if (tag_file_path(f, tag, 0, path, sizeof path)) std::remove(path);
    // The data goes with its own file, so no free entry is needed and the row is simply taken out.
    f->toc->entries.erase(f->toc->entries.begin() + (e - f->toc->entries.data()));
    f->toc_changed = 1;
    f->flags |= UGC_F_WRITE_TOC;
    return 0;
  }
  if (!ugc_seek(f, origin_of(f) + e->position)) return E_NOT_VALID;
  int64_t rem = e->length;
  char line[90];
  while (rem > 0) {
    // Filler lines are 81 bytes with the newline. A rest of 82 is written as one line, as 81 would
    // leave an empty line of one byte: 163 becomes 81 + 82. The bytes written equal the old
    // length, so no later portion moves.
    int64_t n = (rem >= 81 && rem != 82) ? 81 : rem;
    std::memset(line, '#', static_cast<size_t>(n - 1));
    line[n - 1] = '\n';
    ugc_put_bytes(f, line, n);
    rem -= n;
  }
  ugc_flush(f);
  // The entry keeps its position and length under the free tag; ugc_pack_ugc_file uses them to
  // find the gap.
  wstr_copy(e->tag, kUgcFreeTag);
  e->level = 0;
  e->release = UGC_CURRENT_RELEASE;
  e->flags = 1;
  e->factor = -1;
  e->sum_a = e->sum_b = 0;
  f->toc_changed = 1;
  f->flags |= UGC_F_WRITE_TOC;
  return 0;
}

// Copies the stored bytes as they are, without decompressing or deciphering, so form, factor, sums
// and release of the entry stay true for the copy.
int ugc_copy_tagstruct(ugc_file* from, const wchar16* tag, ugc_file* to, const wchar16* new_tag) {
  if (!from || !to || from == to || !from->mode[0] || !to->mode[0]) return E_NOT_VALID;
  if (!new_tag) new_tag = tag;
  if (!ugc_tag_is_valid(new_tag)) return E_INVALID_INPUT;
  if (ensure_toc(from) != 0) return E_NOT_FOUND;
  UgcTocEntry* e = ugc_find_toc_entry(from, tag);
  if (!e) return E_NOT_FOUND;
  UgcTocEntry entry = *e;
  if (entry.flags & (UGC_TOC_SECONDARY | UGC_TOC_EXTERNAL)) {
    dbg_err_crash("ugc_copy_tagstruct", "not supported yet");
    return E_ERROR;
  }
  if (!update_mode(to) || ensure_toc(to) != 0) return E_NOT_VALID;
  UgcUserData saved{};
  if (ugc_save_user_data(to, &saved) != 0) return E_ERROR;
  if (!ugc_seek_end_of_data(to)) {
    discard_user_data(&saved);
    return E_ERROR;
  }
  int64_t start = ugc_tell64(to);
  // The copy's tag line names the new tag, so the entry and the line agree.
  int64_t old_tl = wstr_len(tag) + 2;
  char t[UGC_TAG_MAX + 1];
  narrow(new_tag, t, sizeof t);
  ugc_comment(to, t);
  if (!ugc_seek(from, origin_of(from) + entry.position + old_tl)) return E_ERROR;
  // The old tag line is skipped and a new one written above, so the lengths differ when the two
  // tags do.
  int64_t left = entry.length - old_tl;
  std::vector<unsigned char> piece(static_cast<size_t>(kCopyPiece));
  while (left > 0) {
    int64_t n = left < kCopyPiece ? left : kCopyPiece;
    int64_t got = ugc_read_bytes(from, piece.data(), n, 0);
    if (got <= 0) break;
    ugc_put_bytes(to, piece.data(), got);
    left -= got;
  }
  ugc_flush(to);
  int64_t end = ugc_tell64(to);
  ugc_write_end_marker(to, 1);
  int restored = ugc_restore_user_data(to, &saved);
  int form = entry.flags & 7;
  // The bytes are still enciphered with the source's key, so that key has to be stored in the
  // target under the new tag.
  if (form >= UGC_FORM_ENCIPHERED) {
    uint32_t key[4];
    if (!ugc_get_portion_key(from, tag, key))
      dbg_err_crash("ugc_copy_tagstruct", "failed copying %s", t);
    else
      ugc_put_portion_key(to, new_tag, key);
  }
  wstr_ncopy(entry.tag, new_tag, UGC_TAG_MAX);
  // Measured from the target's own origin, which can differ from the source's.
  entry.position = start - origin_of(to);
  entry.length = end - start;
  int rc = ugc_write_toc_entry(to, &entry, -1);
  return rc ? rc : (restored ? 100 : 0);
}

// Packs when more than 51200 bytes would be gained or fewer than 51200 have to move. Free 1000 and
// move 2000 is done; free 1000 and move 60000 is not.
int ugc_pack_worthwhile(int64_t free_bytes, int64_t move_bytes) {
  return free_bytes > kPackThreshold || move_bytes < kPackThreshold;
}

// Closes the gaps left by deleted portions: moves later ones down, cuts the file, then writes the
// table anew. 0 also means that nothing needed doing.
int ugc_pack_ugc_file(ugc_file* f) {
  if (!f || f->stream_mode || ensure_toc(f) != 0) return 0;
  auto& entries = f->toc->entries;
  bool any_free = false;
  for (const UgcTocEntry& e : entries) {
    if (e.flags & UGC_TOC_SECONDARY) {
      dbg_err_crash("ugc_pack_ugc_file", "Not supported yet");
      return 0;
    }
    if (!wstr_cmp(e.tag, kUgcFreeTag)) any_free = true;
  }
  if (!any_free) return 0;
  // Sorted by position, external entries last, because moving down works only when the portions
  // are taken from front to back.
  std::vector<UgcTocEntry> sorted(entries);
  std::stable_sort(sorted.begin(), sorted.end(), [](const UgcTocEntry& a, const UgcTocEntry& b) {
    bool ea = a.flags & UGC_TOC_EXTERNAL, eb = b.flags & UGC_TOC_EXTERNAL;
    if (ea != eb) return eb;
    return a.position < b.position;
  });
  int64_t first_free = -1, free_bytes = 0, move_bytes = 0;
  for (const UgcTocEntry& e : sorted) {
    if (e.flags & UGC_TOC_EXTERNAL) continue;
    if (!wstr_cmp(e.tag, kUgcFreeTag)) {
      free_bytes += e.length;
      // Only portions behind the first gap have to move, so those before it do not count as work.
      if (first_free < 0) first_free = e.position;
    } else if (first_free >= 0) {
      move_bytes += e.length;
    }
  }
  if (!ugc_pack_worthwhile(free_bytes, move_bytes)) return 0;
  int64_t o = origin_of(f);
  int64_t target = o + first_free;
  // Further blocks of the table are dropped below and the table is written again, so their space
  // can be used as well.
  if (f->toc->blocks.size() > 1 && f->toc->blocks[1].start < target) target = f->toc->blocks[1].start;
  int64_t first_end = ugc_toc_block_end(f->toc->blocks[0]);
  // The section after the end marker moves with it.
  UgcUserData saved{};
  if (ugc_save_user_data(f, &saved) != 0) return E_ERROR;
  // The first block stays where it is, and no portion may be moved over it.
  if (target < first_end) target = first_end;
  std::vector<UgcTocEntry> kept;
  std::vector<unsigned char> piece(static_cast<size_t>(kCopyPiece));
  for (UgcTocEntry e : sorted) {
    if (!wstr_cmp(e.tag, kUgcFreeTag)) continue;
    // With a gap at 1000 and a portion of 300 bytes at 1500, the portion goes to 1000 and the next
    // target is 1300. Portions at or before the target stay.
    if (!(e.flags & UGC_TOC_EXTERNAL) && o + e.position > target) {
      // Source and target can overlap. The target lies lower, so copying upwards and flushing each
      // piece overwrites only bytes that were already read.
      for (int64_t done = 0; done < e.length;) {
        int64_t n = e.length - done < kCopyPiece ? e.length - done : kCopyPiece;
        if (!ugc_seek(f, o + e.position + done)) return discard_user_data(&saved), 100;
        int64_t got = ugc_read_bytes(f, piece.data(), n, 0);
        if (got <= 0) return discard_user_data(&saved), 100;
        if (!ugc_seek(f, target + done)) return discard_user_data(&saved), 100;
        ugc_put_bytes(f, piece.data(), got);
        ugc_flush(f);
        done += got;
      }
      e.position = target - o;
    }
    if (!(e.flags & UGC_TOC_EXTERNAL)) target = o + e.position + e.length;
    kept.push_back(e);
  }
  // The cut must lie behind the first block and behind the end of each portion kept, moved or not.
  int64_t cut = target > first_end ? target : first_end;
  for (const UgcTocEntry& e : kept)
    if (!(e.flags & UGC_TOC_EXTERNAL) && o + e.position + e.length > cut)
      cut = o + e.position + e.length;
  ugc_flush(f);
  ugc_truncate_file(f, cut);
  f->direct_end = 0;
  entries = kept;
  f->toc->blocks.resize(1);
  ugc_seek(f, cut);
  ugc_write_end_marker(f, 1);
  int restored = ugc_restore_user_data(f, &saved);
  // Written last, when the portions are at the positions the entries name.
  int rc = ugc_write_toc_to_disk(f, 0, 0);
  return rc ? rc : (restored ? 100 : 0);
}

// ---- Self-test of raw portions ----

int ugc_test_write_binary(ugc_file* f) {
  // The three pieces make 10 + 13 + 6 = 29 bytes; the last count takes in the string's terminator,
  // so the joined bytes read as text.
  const wchar16* tag = u"Fussbudget";
  int rc = ugc_write_binary_tag_low(f, tag, "What a tan", 10, UGC_PHASE_START, 0);
  if (rc == 0) rc = ugc_write_binary_tag_low(f, tag, "gled web we w", 13, UGC_PHASE_CONTINUE, 0);
  if (rc == 0) rc = ugc_write_binary_tag_low(f, tag, "eave\n", 6, UGC_PHASE_FINISH, 0);
  return rc == 0 ? 0 : 100;
}

int ugc_test_read_binary(ugc_file* f) {
  char buf[64] = {};
  const wchar16* tag = u"Fussbudget";
  // The pieces are cut elsewhere than on writing, 15 and 10 bytes and then the 4 that are left of
  // the 10 asked for, so reads cross the borders of the writes.
  int64_t a = ugc_read_binary_tagstruct_low(f, tag, buf, 15, UGC_PHASE_START);
  int64_t b = a > 0 ? ugc_read_binary_tagstruct_low(f, tag, buf + a, 10, UGC_PHASE_CONTINUE) : -1;
  int64_t c = b > 0 ? ugc_read_binary_tagstruct_low(f, tag, buf + a + b, 10, UGC_PHASE_FINISH) : -1;
  if (a > 0 && b > 0 && c > 0) {
    dbg_err_info("ugc_test_read_binary", "Result is %s", buf);
    return 0;
  }
  return E_ERROR;
}
