// The open data-file record and its flag bits.
//
// One record is made by an open (ugc_open.h) and ended by exactly one close.
// All bytes pass through its buffer (ugc_buf.h). Positions and sizes are
// 64-bit; format fields that are 32-bit are range-checked where written.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "ugc/ugc_header.h"

struct VykFile;
struct UdataPair;
struct LzwEncoder;
struct LzwDecoder;
struct UgcZctx;
struct UgcKeyTable;
struct UgcToc;
struct UgcMeta;
class ZomThread;  // basictk/life/zom_life.h
struct UgcReadAhead;
struct UgcWalkCache;

enum : uint32_t {
  UGC_F_EXPANDED = 0x2,       // replaced by its decompressed temporary copy
  UGC_F_DIRTY = 0x4,          // write buffer holds bytes not yet written
  UGC_F_TAIL = 0x8,           // end marker to be written at close
  UGC_F_HEADER_DONE = 0x10,   // header written or read
  UGC_F_DOS_CHECKED = 0x20,
  UGC_F_DOSSED = 0x80,        // line ends were CR LF
  UGC_F_TAG_CONTROL = 0x40,   // the location takes over tag control
  UGC_F_WRITE_TOC = 0x100,    // table of contents to be written at close
  UGC_F_BINARY = 0x200,       // binary body active: positions kept in cur
  UGC_F_EXTERNAL = 0x400,     // an external tag file is in use
  UGC_F_EXTERNAL_KEPT = 0x800,
  UGC_F_NO_POSITION = 0x1000, // position queries of the file layer skipped
  UGC_F_RAW = 0x2000,         // current portion holds raw bytes
};

// Read-ahead of a file: none; wanted for the next portion (the thread, if
// any, waits for one); a thread fills the ring ahead of the caller.
enum { UGC_RA_NONE = 0, UGC_RA_WANTED = 1, UGC_RA_RUNNING = 2 };

enum {
  UGC_READ_SIZE = 0x20000,
  UGC_BUF_SIZE = 0x20400,
  UGC_GUARD = 1600,
  UGC_LINE_MAX = 1024,
  UGC_NAME_MAX = 260,
};

// User-data section of a file below release 960, set aside while portions
// or table blocks are written over it (ugc_tag.h).
struct UgcUserData {
  void* copy;  // FILE* of the temporary copy, null when nothing is set aside
  char path[UGC_NAME_MAX];
  int64_t size;
};

struct ugc_file {
  void* file;  // VykFile* in file mode; the stream object in stream mode
  uint32_t flags;
  int level;
  int release;
  int header_word;
  int body_mode;      // 0 named, 1 numbered, 2 memory-map, 4 XML
  int real_encoding;  // 1 exact hexadecimal reals
  char mode[8];
  int obj_type;
  int data_type;
  int error;  // -1 once a buffer write failed
  int header_version;
  wchar16 name[UGC_NAME_MAX];
  wchar16 local_copy[UGC_NAME_MAX];
  wchar16 expanded_copy[UGC_NAME_MAX];
  int compressing;
  int meta_word;  // key word: second UOBJ_ID number of the header, -1 none
  LzwEncoder* lzw_enc;
  LzwDecoder* lzw_dec;
  UgcZctx* zctx;
  UgcKeyTable* keys;
  char* header_line;  // first header line as written
  UgcToc* toc;
  int64_t portion_left;  // -1 no limit
  // An input's size as a seek to its end told it (inputs without a file
  // the system can look at): asked once, -1 when it can not tell.
  int size_asked;
  int64_t told_size;
  int struct_written;
  int line_no;
  char* line;  // current text line (grows: lines of any length)
  int64_t line_cap;
  int64_t line_len;
  int64_t buf_pos;
  int64_t buf_end;
  unsigned char* buf;
  int64_t buf_cur;
  int64_t read_size;
  int64_t buf_size;
  int64_t cur;    // binary body cursor (index into buf)
  int64_t guard;  // binary body refill threshold (index)
  void* body_state;  // text body state (name tables)
  void* bin_state;   // binary body state (field states, reader window)
  int max_field_id, last_field_id, cur_field_id;
  // The walks' own generation on this file (a new one for each top-level
  // read or write) and what they remember about dictionary entries in it
  // (ugc_walk_util.h): never kept in the shared dictionaries.
  uint32_t walk_gen;
  UgcWalkCache* walk_cache;
  uint16_t sum_b, sum_a;
  // Read-ahead.
  int ra_state;  // UGC_RA_*
  ZomThread* ra_thread;  // the read-ahead thread, or null
  struct UgcReadAhead* ra;  // the thread's ring of blocks (ugc_buf.cpp)
  // Whether the portion's data ends with the buffer: set by the fill that
  // brought it (by the thread, for a block it hands over).
  int buf_done;
  // Portions and external tag files.
  int64_t portion_start;
  int64_t saved_buf_pos;
  VykFile* main_file;      // the data file while an external file is switched in
  VykFile* external_file;  // open secondary tag file kept for the next portion
  int external_is_secondary;
  int raw_portion;
  int stream_mode;
  void* dbms_op;
  UdataPair* attachments;
  int64_t body_base;
  int toc_changed;
  int header_patched;
  int legacy_read;
  uint32_t portion_opts;  // outcome of the portion being written
  int portion_compress;
  int portion_encipher;
  int64_t saved_main_pos;
  int64_t direct_end;  // end of records written directly (before the tail)
  // "##" and "#!" lines after the header of a file below release 956.
  UgcCommentList old_comments[2];
  UgcUserData user_data;  // set aside by the portion being written
  // Offset where the compress stream of a file replaced by its decompressed
  // copy began (the close after editing compresses from there again).
  int64_t expanded_from;
  // Element count an old text body gives the next expandable array on a
  // line of its own; -1 when none is pending.
  int32_t pending_count;
};

struct UgcZctx {
  unsigned char* out;
  int64_t out_size;
  int compress;  // 1 compressed stretch, 0 scrambled only
  int64_t block;
  int max_ratio;
  void* cipher;  // libgcrypt handle
  int cipher_on;
  int cipher_dir;  // 1 encipher, 0 decipher
  int64_t total;   // bytes collected for the first enciphered block
  int first;
  unsigned char** dec_table;
  unsigned char* dec_memory;
  unsigned char* dec_out;  // decoder output block (lzw_mem_realloc)
  unsigned char* in;       // compressed bytes read and not yet decoded
  int64_t in_len, in_pos;
  int dec_done;
  int64_t dec_total, dec_bound;  // decoded so far; most the stretch may give (0: not yet known)
  LzwEncoder* enc;
  LzwDecoder* dec;
};
