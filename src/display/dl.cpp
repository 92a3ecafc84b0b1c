/*
 * Manages the memory of display lists and opens the data files they are read from. Tokens are
 * carved from a list's blocks and joined by next, the first token at the first byte of the first
 * block, while their variable parts are allocated apart. Clearing therefore goes in a fixed order:
 * index items, token parts, blocks. Deleting a clump moves it to the free list and, when no clump
 * is left, empties the list. The stream functions turn a name into a data-file type, then open and
 * close the file under the process-wide read lock.
 */
#include "display/dl.h"

#include <algorithm>
#include <cstring>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/ct_status.h"
#include "coretools/ptr_array.h"
#include "coretools/wstr.h"
#include "display/dl_read.h"
#include "fileaccess/fname.h"
#include "fileaccess/ftype.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_toc.h"

// The box starts inside out, low corner near +1e9 and high corner near -1e9, so the first point
// taken in by minimum and maximum sets both corners.
void tvri_dl_set_empty_outline(double outline[2][3]) {
  for (int i = 0; i < 3; ++i) {
    outline[0][i] = 999999999.9999999;
    outline[1][i] = -999999999.9999999;
  }
}

namespace {

// Steps along a token chain and ends it where the chain comes back on
// itself (Brent's cycle check), so that a damaged chain is walked once.
class ChainWalk {
 public:
  explicit ChainWalk(dl_token* first) : t_(first), mark_(first) {}
  dl_token* get() const { return t_; }
  // Needs a current token, so callers test get() first. The link is read after the caller has
  // handled the token: a handler may free the token's parts but not the block it lies in. For a
  // chain A, B, C and back to B, the first step marks B, the second reaches C and the third meets
  // B again and ends the walk.
  void next() {
    t_ = t_->next;
    if (t_ == mark_) {
      t_ = nullptr;
      return;
    }
    // The mark moves up to the current token after 1, 2, 4, 8 steps and so on, so it ends up
    // inside a loop that leaves out the first token, and the span grows past the loop's length.
    if (++steps_ == power_) {
      mark_ = t_;
      power_ *= 2;
      steps_ = 0;
    }
  }

 private:
  dl_token* t_;
  dl_token* mark_;
  uint64_t power_ = 1, steps_ = 0;
};

}  // namespace

dl_token* tvri_dl_first_token(const disp_list_head* head) {
  if (!head || !head->blocks || XAR_COUNT(&head->blocks) == 0) return nullptr;
  return static_cast<dl_token*>(head->blocks[0].memory);
}

// The clump ends, the free list and the outline are not set here; tvri_dl_reset sets them.
void tvri_dl_init(disp_list_head* head, int block_size) {
  if (!head) return;
  head->status_mask = DL_VISIBLE;
  // The first tvri_dl_reset raises this to 0.
  head->disp_list_version = -1;
  head->dl_block_mem_size = block_size;
  head->visibility = 16;
  head->blocks = nullptr;
  head->last_token = nullptr;
  head->clump_index = nullptr;
  head->clump_index_count = 0;
  head->token_contents = 0;
  head->children = nullptr;
  head->keep_on_empty = 0;
}

// Variable parts of tokens live outside the blocks; they go with the list.
static void free_token_parts(disp_list_head* head) {
  for (ChainWalk w(tvri_dl_first_token(head)); w.get(); w.next()) tvri_dl_token_free_parts(w.get());
}

static void free_blocks(disp_list_head* head) {
  if (!head->blocks) return;
  // The parts are reached through the tokens, so they go before the blocks that hold those tokens.
  free_token_parts(head);
  for (int i = 0, n = XAR_COUNT(&head->blocks); i < n; ++i) rlsmem(head->blocks[i].memory);
  XAR_FREE(&head->blocks);
  head->last_token = nullptr;
}

// A list record left by a read that stopped part-way: its tokens, blocks
// and record.
static void free_list_record(disp_list_head* head) {
  // take_list in dl_read.cpp moves the blocks to the head and drops this record, so a record found
  // here still owns its blocks.
  dl_list* l = head->list;
  if (!l) return;
  if (l->memory_block && XAR_COUNT(&l->memory_block) > 0) {
    for (ChainWalk w(static_cast<dl_token*>(l->memory_block[0].memory)); w.get(); w.next())
      tvri_dl_token_free_parts(w.get());
    for (int i = 0, n = XAR_COUNT(&l->memory_block); i < n; ++i) rlsmem(l->memory_block[i].memory);
  }
  if (l->memory_block) XAR_FREE(&l->memory_block);
  if (l->ptr) XAR_FREE(&l->ptr);
  rlsmem_and_null(&head->list);
}

// Index items point at clumps inside the blocks, so the index table goes before free_blocks. The
// children array is released but not the child records, and disp_list_version is kept.
int tvri_dl_clear(disp_list_head* head) {
  if (!head) return 0;
  free_list_record(head);
  head->status_mask &= ~DL_VALID;
  tvri_release_dl_index_table(head);
  free_blocks(head);
  if (head->children) XAR_FREE(&head->children);
  head->keep_on_empty = 0;
  return 0;
}

// Leaves the list empty, visible and open for building, with the version one higher than before: 4
// becomes 5.
int tvri_dl_reset(disp_list_head* head) {
  if (!head) return 0;
  tvri_dl_clear(head);
  head->disp_list_version += 1;
  head->status_mask = DL_VISIBLE | DL_VALID | DL_BUILDING;
  head->last_token = nullptr;
  tvri_dl_set_empty_outline(head->outline);
  head->clump_index = nullptr;
  head->clump_index_count = 0;
  head->free_clumps = nullptr;
  head->first_clump = head->last_clump = nullptr;
  head->visibility = 16;
  return 0;
}

void tvri_dl_free_children(disp_list_head* head) {
  if (!head || !head->children) return;
  for (int i = 0, n = XAR_COUNT(&head->children); i < n; ++i) tvri_dl_data_free(head->children[i]);
  XAR_FREE(&head->children);
}

void tvri_dl_data_free(vyk_dl_data* child) {
  if (!child) return;
  // Must come before the clear, which drops the array and with it the pointers to the child
  // records.
  tvri_dl_free_children(&child->dl_hdr);
  tvri_dl_clear(&child->dl_hdr);
  rlsmem(child->key_list);
  rlsmem(child);
}

void tvri_dl_for_each_token(dl_token* first, int count, const dl_token_handler* table) {
  if (!table || count < 1) return;
  // Entries run in table order for a token, so a -1 entry placed last sees what the earlier
  // handlers did. Handler results are ignored.
  for (ChainWalk w(first); w.get(); w.next()) {
    dl_token* t = w.get();
    for (int i = 0; i < count; ++i)
      if (table[i].kind == -1 || table[i].kind == t->header.type) table[i].handler(t, table[i].user);
  }
}

void* tvri_dl_carve(dl_memory_block** blocks, int n, int block_size) {
  if (n < 0 || n > DL_BLOCK_SIZE * 16) return nullptr;
  n = (n + 7) & ~7;  // tokens hold pointers
  int size = block_size > 0 ? block_size : DL_BLOCK_SIZE;
  // With a block size of 65435, a carve of 70000 bytes asks for a block of 70012.
  if (size < n + DL_RESERVE) size = n + DL_RESERVE;  // one large token gets a block of its own
  return block_getmem(blocks, n, size, DL_RESERVE);
}

// ---- Clumps ----

int clump_already_free(disp_list_head* head, dl_clump* clump) {
  if (!head || !clump) return 0;
  int met = 0;
  for (dl_clump* c = head->free_clumps; c; c = c->next)
    if (c == clump) {
      out_printf("clump_already_free: already in free list!\n");
      met = 1;
    }
  return met;
}

int tvri_dl_append_to_free_list(disp_list_head* head, dl_clump* clump) {
  if (!clump || !head) return 0;
  if (dbg_code_is(23) && clump_already_free(head, clump))
    dbg_err_crash("tvri_dl_append_to_free_list", "Bad clump to append to list");
  // The link is cut first, so adding a clump that is already in the list cannot close it into a
  // loop; the search for the tail stops in front of the clump if it meets it.
  clump->next = nullptr;
  if (!head->free_clumps) {
    head->free_clumps = clump;
    clump->prev = nullptr;
  } else {
    dl_clump* tail = head->free_clumps;
    int guard = 0;
    while (tail->next && tail->next != clump && ++guard < (1 << 24)) tail = tail->next;
    if (tail != clump) {
      tail->next = clump;
      clump->prev = tail;
    }
  }
  for (int& k : clump->keys) k = -1;
  return 1;
}

int tvri_dl_empty(disp_list_head* head) {
  if (!head) return 0;
  // A list kept on empty holds on to its version, status and children; otherwise the reset raises
  // the version and drops the children array.
  if (!head->keep_on_empty) return tvri_dl_reset(head);
  tvri_release_dl_index_table(head);
  free_blocks(head);
  head->first_clump = head->last_clump = nullptr;
  return 0;
}

// Takes the clump out of the clump list and the index; the token chain is not changed. The item is
// released, and the blocks go too when no clump is left, so neither the item nor its clump may be
// used afterwards.
int tvri_dl_delete_clump(disp_list_head* head, dl_index_item* item, int by_identity) {
  if (!head || !item || !item->clump) return 0;
  dl_clump* c = item->clump;
  if (head->last_clump == c) {
    head->last_clump = c->prev;
    if (c->next) dbg_err_crash("tvri_dl_delete_clump", "last clump has a next one!");
  }
  if (head->first_clump == c) head->first_clump = c->next;
  if (c->prev) c->prev->next = c->next;
  if (c->next) c->next->prev = c->prev;
  // The item leaves the index before it is released, so nothing indexes it.
  tvri_remove_dl_index_item(head, item, by_identity);
  // The removal above may search by the clump's keys, so it has to come before this call sets them
  // to -1. The call also overwrites the clump's next and prev, which the relinking needed.
  tvri_dl_append_to_free_list(head, c);
  rlsmem(item);
  if (!head->first_clump && !head->last_clump) {
    // A reset inside tvri_dl_empty would take version 7 to 8; this puts 7 back. The reset also
    // sets DL_BUILDING, which is cleared again below.
    int version = head->disp_list_version;
    tvri_dl_empty(head);
    head->status_mask &= ~DL_BUILDING;
    head->disp_list_version = version;
  }
  return 0;
}

// ---- Streams ----

tvr_stream* tvri_tvr_stream_create(const wchar16* file_name) {
  auto* s = static_cast<tvr_stream*>(getmem(sizeof(tvr_stream)));
  s->file_name = wstr_dup(file_name);
  // -1 means not resolved yet; tvri_tvr_stream_open resolves it when needed.
  s->ugc_type = -1;
  return s;
}

tvr_stream* tvri_tvr_stream_create_at(const wchar16* file_name, const HfzPath& os_name) {
  tvr_stream* s = tvri_tvr_stream_create(file_name);
  s->os_name = os_name;
  return s;
}

tvr_stream* tvri_tvr_stream_create_from_ugc(const wchar16* file_name, ugc_file* file) {
  tvr_stream* s = tvri_tvr_stream_create(file_name);
  s->file = file;
  s->from_ugc = 1;
  return s;
}

// Closes nothing: an open file has to go through tvri_tvr_stream_close first.
void tvri_tvr_stream_free(tvr_stream** stream) {
  if (!stream || !*stream) return;
  rlsmem((*stream)->file_name);
  rlsmem(*stream);
  *stream = nullptr;
}

// On a type of -1 from the extension the out values are still written; on -2 they are not. At most
// three version digits are read, so 12 gives 12 and no digits give 0.
int tvri_ugc_type_of_name(const wchar16* file_name, wchar16* name, wchar16* extension, int* version) {
  if (!file_name) return -1;
  wchar16 location[260], nm[66], ext[260], ver[4];
  if (parse_filename_copy(file_name, location, nm, ext, ver) != 0 || !nm[0] || !ext[0]) return -2;
  if (name) wstr_ncopy(name, nm, 66);
  if (extension) wstr_ncopy(extension, ext, 260);
  if (version) {
    int v = 0;
    for (int i = 0; ver[i] >= u'0' && ver[i] <= u'9' && i < 3; ++i) v = v * 10 + (ver[i] - u'0');
    *version = v;
  }
  int obj = obj_type_from_extension_w(ext);
  int t = obj_type_get_file_ugc_type(obj);
  return t > 0 ? t : -1;
}

int tvri_tvr_stream_resolve(tvr_stream* stream, wchar16* name, wchar16* extension, int* version) {
  if (!stream) return 1;
  wchar16 nm[66] = {}, ext[260] = {};
  int v = 0;
  int t = tvri_ugc_type_of_name(stream->file_name, nm, ext, &v);
  if (t == -2) return 1;
  stream->ugc_type = t;
  if (name) wstr_ncopy(name, nm, 66);
  if (extension) wstr_ncopy(extension, ext, 260);
  if (version) *version = v;
  return 0;
}

const wchar16* tvri_tvr_stream_get_name(const tvr_stream* stream) {
  return stream ? stream->file_name : nullptr;
}

namespace {

// Opens a data file for its display data; a file whose portions reach past
// its end was cut short: it is closed again (error status 99), since the
// portions read first may be whole while the rest is lost.
// os: name's OS form when the caller holds it, else null.
ugc_file* open_whole(const wchar16* name, const HfzPath* os, int type) {
  ugc_file* f = os ? ugc_open_input_path(*os, type, nullptr, nullptr, nullptr, nullptr)
                   : ugc_open_input(name, type, nullptr, nullptr, nullptr, nullptr);
  UgcToc* toc = nullptr;
  int64_t end = 0, size = 0;
  // The size test applies only where ugc_file_has_toc holds; if one of the queries fails, the file
  // is handed out as opened. With data ending at 5000 and a raw size of 4096 the file is refused.
  if (f && ugc_file_has_toc(f) && ugc_get_toc(f, &toc) == 0 && ugc_end_of_data(f, &end) == 0 &&
      ugc_raw_size(f, &size) == 0 && end > size) {
    ugc_close(f);
    ugc_set_error(UGC_E_DAMAGED);
    return nullptr;
  }
  return f;
}

}  // namespace

// Takes the lock itself, and the lock is not recursive, so the caller must not hold
// tvri_dl_read_lock(). A stream made from an open file counts as open already; once closed, it
// cannot be opened again.
int tvri_tvr_stream_open(tvr_stream* stream) {
  if (!stream) return 1;
  if (stream->from_ugc) {
    if (stream->file) return 0;
    dbg_err_warn("tvri_tvr_stream_open", "from_ugc streams are one shot");
    return 1;
  }
  if (stream->file) {
    dbg_err_crash("tvri_tvr_stream_open", "trying to reopen stream");
    return 1;
  }
  if (stream->ugc_type < 0) tvri_tvr_stream_resolve(stream, nullptr, nullptr, nullptr);
  if (stream->ugc_type < 0) return E_NOT_FOUND;
  // The data-file layer's open and close use its process-wide state too.
  std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
  stream->file = open_whole(stream->file_name, stream->os_name.empty() ? nullptr : &stream->os_name,
                            stream->ugc_type);
  return stream->file ? 0 : 4;
}

// Takes no lock. Display data is read into shared storage, so a caller reading it has to hold
// tvri_dl_read_lock() around the call.
int tvri_tvr_stream_read_tagged(tvr_stream* stream, const wchar16* tag, DD_TABLE* dd, void* record) {
  if (!stream || !stream->file) return E_NOT_FOUND;
  if (!ugc_file_has_toc(stream->file)) return E_NOT_FOUND;
  return ugc_read_tagstruct(stream->file, dd, tag, record) == 0 ? 0 : 4;
}

// Also closes a file handed over through tvri_tvr_stream_create_from_ugc. The caller must not hold
// the read lock.
int tvri_tvr_stream_close(tvr_stream* stream) {
  if (!stream) return 0;
  if (stream->file) {
    std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
    ugc_close(stream->file);
  }
  stream->file = nullptr;
  return 0;
}

// The caller has to close the file returned. Null covers a bad name, an unknown type and a failed
// open alike.
ugc_file* tvri_open_ugc_by_name(const wchar16* file_name) {
  int t = tvri_ugc_type_of_name(file_name, nullptr, nullptr, nullptr);
  if (t < 0) return nullptr;  // -2 no name or extension, -1 not a data-file type
  std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
  return open_whole(file_name, nullptr, t);
}
