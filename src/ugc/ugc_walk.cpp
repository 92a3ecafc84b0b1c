/*
 * Walks records in memory by their DD_TABLE dictionaries and, from the same member flags, writes
 * them as levelled text lines, reads them back, copies, compares and frees them. The text walks
 * take a member as an array, a value, a pointed record or an embedded record and recurse for the
 * last two, while the entry points further down hand binary bodies to the ugc22 routines instead.
 * Writers pass failures up as return values, but the readers leave theirs in the status behind
 * ugc_get_error, which has to be tested after each nested read. Freeing trusts the counts stored
 * in a record, so a read settles its counted arrays before hooks or callers see them. Lists linked
 * through a member are followed by a loop when written and read, so their length does not use up
 * the depth cap.
 */
#include "ugc/ugc_walk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "coretools/chunk_array.h"
#include "coretools/ct_status.h"
#include "coretools/mem_debug.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/dbmsop.h"
#include "fileaccess/hfz.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc22_body.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_toc.h"
#include "ugc/ugc_walk_util.h"
#include "ugc/ugc_xml.h"

// Entries whose once-per-generation prepare ran, with the walk generation.
struct UgcWalkCache {
  std::unordered_map<const DD_TABLE*, uint32_t> prepared;
};

namespace ugc_walk_util {

// A DD_PREPARE_ONCE entry is stamped with the file's walk generation: stamped 5, it is passed over
// while walk_gen is 5 and prepared again once it is 6. Without a file there is nowhere to keep the
// stamp, so the hook runs at each call.
void run_prepare(DD_TABLE* e, ugc_file* f) {
  if (!e->prepare) return;
  if ((e->flags & DD_PREPARE_ONCE) && f) {
    if (!f->walk_cache) f->walk_cache = new UgcWalkCache();
    auto [it, fresh] = f->walk_cache->prepared.try_emplace(e, f->walk_gen);
    if (!fresh && it->second == f->walk_gen) return;
    // The stamp is set before the hook is called, so a hook that led back to the same entry would
    // not start it again.
    it->second = f->walk_gen;
  }
  e->prepare(e, f);
}

// Raising the number makes all stamps in the cache stale at once, with no need to empty the map.
// The pass is counted even without a file.
void new_walk_generation(ugc_file* f, int pass) {
  ugc_count_pass(pass);
  if (f) ++f->walk_gen;
}

}  // namespace ugc_walk_util

// The pointer is cleared as well, since run_prepare creates a new cache when it finds none.
void ugc_walk_release_cache(ugc_file* f) {
  delete f->walk_cache;
  f->walk_cache = nullptr;
}

namespace {

using namespace ugc_walk_util;

int write_walk(ugc_file* f, int level, DD_TABLE* entry, void* data, void* parent, int depth);

// Extents {3, 4} become "[3][4]", the form a reader takes apart again with ugc_parse_array_shape.
std::string shape_text(const int32_t* ext, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "[" + std::to_string(ext[i]) + "]";
  return s;
}

// Writes one member at the given level, array elements one level deeper. The next-record pointer
// of a linked list is not written here but handed back in link_entry and link_data, for write_walk
// to go on with after the record is finished. Returns 0 also when there is nothing to write, -1 on
// failure.
int write_member(ugc_file* f, int level, DD_TABLE* rec, DD_TABLE* m, void* data, int depth,
                 DD_TABLE** link_entry, void** link_data) {
  DD_TABLE* mt = const_cast<DD_TABLE*>(dd_target(m));
  if (is_array(m)) {
    int32_t ext[4];
    int nd = stored_shape(rec, m, data, ext);
    // An empty array gets no line at all, so on reading the member simply keeps its default.
    if (nd == 0 || ext[0] <= 0) return 0;
    if (ugc_putfield_text(f, level, m, shape_text(ext, nd)) != 0) return -1;
    int64_t count = ext[0];
    bool packed = is_value_kind(m) && !is_string_ptr(m) && (count > 1 || nd > 1 || count == 1);
    int rc = 0;
    // Numbers and in-place strings are written together by one call, while records and string
    // pointers go element by element. read_array makes the same split with per_line, so the two
    // have to change together.
    if (packed) {
      rc = ugc_write_text_array(f, level + 1, m, data, ext, nd);
    } else {
      for (int64_t i = 0; i < count && rc == 0; ++i) {
        void* at = ugc_get_elem_addr(m, data, i, nullptr, nullptr, 0);
        if (!at) break;
        if (is_value_kind(m)) {
          std::string v;
          ugc_format_value(&v, m->flags, at, string_capacity(m));
          rc = ugc_putfield_text(f, level + 1, m, v);
        } else {
          void* elem = (m->flags & DD_POINTER) ? *static_cast<void**>(at) : at;
          rc = write_walk(f, level + 1, m, elem, data, depth + 1);
        }
      }
    }
    // An XML body closes the array's element.
    if (ugc_is_xml_file(f)) xmldoc_pop_active_node(f);
    return rc != 0 ? -1 : 0;
  }
  void* at = dd_field_address(m, data);
  if (!at) return 0;
  if (is_value_kind(m)) {
    std::string v;
    ugc_format_value(&v, m->flags, at, is_single_string(m) ? string_capacity(m) : 1);
    return ugc_putfield_text(f, level, m, v);
  }
  // For a pointer member the address found is that of the slot, and the record is what the slot
  // holds; an embedded record starts at the address itself.
  void* elem = (m->flags & DD_POINTER) ? *static_cast<void**>(at) : at;
  // Sharing the member table is what tells a next record of the same kind from any other linked
  // member. Recursing here instead would spend one level of depth for each record of the list.
  if ((m->flags & DD_LINKED) && mt->members == rec->members) {
    *link_entry = m;
    *link_data = elem;
    return 0;
  }
  // Only an optional null pointer is left out; any other null pointer goes on to write_walk, which
  // writes its line with "NULL".
  if ((m->flags & DD_OPTIONAL) && (m->flags & DD_POINTER) && !elem) return 0;
  return write_walk(f, level, m, elem, data, depth + 1);
}

// Writes a record's own line at level and its members at level + 1, then goes round again for the
// next record of a linked list, whose line stands at the same level. data may be null for a
// pointer entry; parent is passed to the variant chooser.
int write_walk(ugc_file* f, int level, DD_TABLE* entry, void* data, void* parent, int depth) {
  if (depth > UGC_WALK_DEPTH) return -1;
  // An XML body takes only the top-level records registered for it.
  if (!check_if_xml_ddt_entry_registered(f, entry, depth > 0 || level > 0, 0)) return -1;
  const bool xml = ugc_is_xml_file(f);
  for (;;) {
    if (entry->flags & DD_TRANSIENT) return 0;
    DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(entry));
    DD_TABLE* line_entry = entry;
    // The chooser picks the dictionary that describes this data. The line carries the
    // alternative's name, with the variant member's own name set as prefix, so that the reader can
    // find both; without an alternative nothing is written.
    if (entry->flags & DD_VARIANT) {
      DD_TABLE* alt = entry->chooser ? entry->chooser(data, parent) : nullptr;
      if (!alt) return 0;
      ugc_set_variant_prefix(f, entry->name);
      line_entry = alt;
      rec = const_cast<DD_TABLE*>(dd_target(alt));
    }
    // A numbered file's level-0 record is a new write generation: names are
    // declared afresh and prepare hooks that run once per generation run.
    if (level == 0 && f->body_mode == 1) {
      ugc_text_new_generation(f);
      new_walk_generation(f, UGC_PASS_BIN_WRITE);
    }
    run_prepare(rec, f);
    bool pointer_record = (entry->flags & DD_POINTER) && dd_kind(entry) == DD_RECORD;
    if (ugc_putfield_text(f, level, line_entry, pointer_record ? (data ? "->" : "NULL") : "") != 0)
      return -1;
    // The line has already been written at this point, and in an XML body it opened an element,
    // which must be closed before leaving.
    if (!data) {
      if (xml) xmldoc_pop_active_node(f);
      return 0;
    }
    // The hook runs between the record's line and its members and is given the members' level, so
    // lines it writes at that level come out as part of the record.
    if (rec->before_write) rec->before_write(data, rec, f, level + 1);
    DD_TABLE* link_entry = nullptr;
    void* link_data = nullptr;
    for (int i = 0; i < rec->member_count; ++i) {
      DD_TABLE* m = &rec->members[i];
      const DD_TABLE* mt = dd_target(m);
      if ((m->flags & (DD_NO_WALK | DD_TRANSIENT)) || !mt->name) continue;
      if ((m->flags & DD_OPTIONAL) && m->present && !m->present(data)) continue;
      // The linked member has to be the last one written, because the next record's line follows
      // directly after this record's members; a further member would end up behind it.
      if (link_entry) dbg_err_crash("ugc_write_structure", "LINKLIST PROCESSING ERROR\n");
      // The member before an array with a length member is that length: the
      // reader restores it from the array.
      if (i + 1 < rec->member_count && (rec->members[i + 1].flags & DD_LENGTH_ARRAY) &&
          rec->members[i + 1].length_field && m->name &&
          std::strcmp(rec->members[i + 1].length_field, m->name) == 0)
        continue;
      if (write_member(f, level + 1, rec, m, data, depth, &link_entry, &link_data) != 0) return -1;
    }
    if (rec->after_write) rec->after_write(data, rec, f, level + 1);
    if (xml) xmldoc_pop_active_node(f);
    // The end of the list. A write error kept on the file fails the walk here even if each call
    // returned 0.
    if (!link_entry) return f->error ? -1 : 0;
    // The next record takes the current one as its parent and keeps level and depth. With the
    // record's line at level 2 and its members at 3, the next record's line is at 2 again, which
    // is where read_walk_records looks for it.
    parent = data;
    entry = link_entry;
    data = link_data;
  }
}

// ---- Reading ----

int read_walk(ugc_file* f, int level, DD_TABLE* entry, void* dest, void* record, int depth);

// A record's line holds "->", "NULL" or nothing: anything else is a
// damaged line (false, with the damaged status).
bool record_value_ok(const char* value) {
  // Surrounding blanks are dropped first, so " -> " passes as "->", and a missing value counts as
  // empty.
  std::string v = value ? value : "";
  const size_t from = v.find_first_not_of(' ');
  v = from == std::string::npos ? "" : v.substr(from, v.find_last_not_of(' ') + 1 - from);
  if (v.empty() || v == "->" || v == "NULL") return true;
  ugc_set_error(UGC_E_DAMAGED);
  return false;
}

// The elements of an array read one per line (records, string pointers).
void read_elements(ugc_file* f, int level, DD_TABLE* rec, DD_TABLE* m, void* mem, int64_t total,
                   int depth) {
  // Element lines stand at level + 1. When they run out early the loop just ends, and an
  // expandable array is cut to what was found: with room for 999 and 12 lines present it is
  // resized to 12.
  for (int64_t i = 0; i < total; ++i) {
    const char* text = nullptr;
    if (ugc_read_level_line(f, level + 1, &text) != 0) {
      if (m->flags & DD_XAR) {
        void* holder = dd_field_address(m, mem);
        XAR_RESIZE(holder, static_cast<int>(i));
      }
      return;
    }
    const char* v = nullptr;
    DD_TABLE* variant = nullptr;
    DD_TABLE* named = ugc_get_entry_and_name(f, text, rec, &variant, &v);
    void* at = ugc_get_elem_addr(m, mem, i, nullptr, nullptr, 0);
    if (!at) return;
    bool null = v && std::strcmp(v, "NULL") == 0;
    // Elements of a variant array name their alternative, which describes
    // (and allocates) the element; one without a known alternative is left.
    DD_TABLE* elem_entry = m;
    if (dd_kind(m) == DD_RECORD && (m->flags & DD_VARIANT)) {
      if (variant != m || !named) continue;
      elem_entry = named;
    }
    // The only values that arrive here are string pointers, since read_array reads the other kinds
    // packed; parse_value gets null for "NULL".
    if (is_value_kind(m)) {
      ugc_parse_value(null ? nullptr : v, m->flags, at, 1);
    } else if (!record_value_ok(v)) {
      return;
    } else if ((m->flags & DD_POINTER) && null) {
      *static_cast<void**>(at) = nullptr;
    } else {
      // The element's own line is at level + 1, hence its members are at level + 2.
      read_walk(f, level + 2, elem_entry, at, nullptr, depth + 1);
      if (ugc_get_error()) return;
    }
  }
}

// Settles the shape first, from the line, a pending count or the dictionary, then limits it to the
// room there is, allocates if the array is behind a pointer, and reads the elements. The return
// value is 0 in all cases: damage is reported through ugc_set_error, so callers must look there.
int read_array(ugc_file* f, int level, DD_TABLE* rec, DD_TABLE* m, const char* value, void* mem,
               int depth, CountedExtents* counted) {
  int32_t ext[4] = {};
  int nd = 0;
  // An XML body gives the shape as the element's array-length attribute.
  const bool shaped = ugc_is_xml_file(f) ? xmldoc_get_active_arrlen_attr(f, ext) != 0
                                         : value && ugc_parse_array_shape(value, ext);
  // The extents end at the first one that is not positive: "[3][0]" is taken as one extent of 3,
  // and "[0]" as an empty array, for which nothing is allocated.
  if (shaped) {
    while (nd < 4 && ext[nd] > 0) ++nd;
    if (nd == 0) return 0;
  } else if (m->flags & (DD_XAR | DD_CHUNKED)) {
    // No shape: old files gave the count on a line of its own before the
    // array, and the oldest none at all (the elements present are read into
    // room for 999, the array shrunk to them).
    int32_t count = 0;
    if (!(value && std::strcmp(value, "NULL") == 0)) {
      if (f->pending_count >= 0)
        count = f->pending_count;
      else if (f->release < 10)
        count = 999;
    }
    // The pending count is used up here even when the value was "NULL", so it cannot be applied to
    // a later array.
    f->pending_count = -1;
    if (count <= 0) return 0;
    ext[0] = count;
    nd = 1;
  } else {
    nd = array_shape(rec, m, mem, ext);
    if (nd == 0) return 0;
  }
  if (m->flags & (DD_FIXED | DD_COUNTED)) {
    // In place: never more than the declared room.
    int dn = declared_dims(m) - (is_string_in_place(m) ? 1 : 0);
    if (nd > dn) nd = dn;
    for (int i = 0; i < nd; ++i)
      if (ext[i] > m->dims[i]) ext[i] = m->dims[i];
  }
  if (m->flags & DD_ROOM_PTR) {
    int64_t room = dd_room(m, mem);
    if (ext[0] > room) ext[0] = static_cast<int32_t>(room);
  }
  // The shape has to pass before product multiplies the extents and before the count is stored or
  // memory is asked for.
  if (!shape_ok(m, ext, nd)) {
    ugc_set_error(UGC_E_DAMAGED);
    return 0;
  }
  int64_t count = ext[0];
  // For "[3][4]" count is 3 and total is 12: count is what length members and expandable arrays go
  // by, total is the number of elements to read.
  int64_t total = product(ext, nd);
  // write_walk leaves out a length member that stands directly before its array, so it is restored
  // from the shape here. For releases up to 27 it is left untouched, and settle_counted_arrays
  // compares it with the array later.
  if ((m->flags & DD_LENGTH_ARRAY) && f->release > 27) ugc_upd_arrl_dd(rec, m, mem, count);
  if (m->flags & DD_PTR_ARRAY) {
    int64_t alloc = (m->flags & (DD_XAR | DD_CHUNKED)) ? count
                    : (m->flags & (DD_FIXED_PTR | DD_ROOM_PTR)) ? dd_room(m, mem) : total;
    // The claimed size is held against the input before anything is allocated, using the larger of
    // room and elements, so that a damaged count ends in a status rather than in a huge request.
    if (!ugc_array_fits_lazy(f->buf_end - f->buf_cur, std::max(alloc, total), dd_element_size(m),
                             [f] { return ugc_input_bound(f); })) {
      ugc_set_error(UGC_E_DAMAGED);
      return 0;
    }
    void** slot = static_cast<void**>(dd_field_address(m, mem));
    if (slot && *slot) {
      // The array given again: what the first one's elements own goes too.
      if (m->flags & DD_LENGTH_ARRAY) release_array_elements(m, mem, 0, counted->allocated(m));
      if (m->flags & DD_XAR) XAR_FREE(slot);
      else if (m->flags & DD_CHUNKED) har_free(slot);
      else rlsmem_and_null(slot);
    }
    // The old storage is gone, so the noted extent drops to 0 before the new allocation. Should
    // that fail, settle_counted_arrays finds 0 elements and not the former count; on success the
    // real extent is noted below.
    if (m->flags & DD_LENGTH_ARRAY) counted->note(m, 0);
    if (!ugc_alloc_array(m, alloc, mem) && alloc > 0) {
      ugc_set_error(UGC_E_DAMAGED);
      return 0;
    }
    if (m->flags & DD_LENGTH_ARRAY) counted->note(m, alloc);
    // An expandable or chunked array holds the first extent's elements only,
    // whatever further extents a damaged file gives it.
    if (m->flags & (DD_FIXED_PTR | DD_ROOM_PTR | DD_XAR | DD_CHUNKED)) {
      if (total > alloc) total = alloc;
    }
  }
  bool per_line = dd_kind(m) == DD_RECORD || is_string_ptr(m);
  if (!per_line) {
    if (ugc_is_xml_file(f))
      xmldoc_visit_array_nodes(f, m, ext, mem);
    else
      ugc_read_text_array(f, m, ext, nd, level + 1, mem);
    // This hook runs for packed arrays only, and only when their values were read without error,
    // so it does not see half-filled data.
    if (!ugc_get_error() && (m->flags & DD_MEMBER_HOOK) && m->after_read_member)
      hook_status("after_read", m->after_read_member(dd_field_address(m, mem), mem, m, rec, f, level));
    return 0;
  }
  read_elements(f, level, rec, m, mem, total, depth);
  ugc_xml_leave_to(f, level);
  return 0;
}


int read_walk_records(ugc_file* f, int level, DD_TABLE* entry, void* dest, void* record, int depth);

// Files below release 20, and of release 25, give the element count of the
// next expandable array on a line "ugc_xar_len <count>[,...]" ("NULL":
// none); true when the line was one, its count then pending.
bool pending_count_line(ugc_file* f, const char* text) {
  if (!(f->release < 20 || f->release == 25)) return false;
  static constexpr char kName[] = "ugc_xar_len";
  constexpr size_t n = sizeof kName - 1;
  // The name must be followed by a blank or the end of the line, so that a longer name with the
  // same beginning is not mistaken for it.
  if (std::strncmp(text, kName, n) != 0 || (text[n] != ' ' && text[n] != 0)) return false;
  const char* v = text[n] == ' ' ? text + n + 1 : text + n;
  // The count is cleared before parsing. A line with an unusable number is still recognised and
  // consumed, but leaves no count pending. "12,3" gives 12, as strtol stops at the comma.
  f->pending_count = -1;
  if (std::strncmp(v, "NULL", 4) == 0) return true;
  char* end = nullptr;
  const long c = std::strtol(v, &end, 10);
  if (end != v && c >= 0 && c <= UGC_MAX_ELEMENTS) f->pending_count = static_cast<int32_t>(c);
  return true;
}

// The name is popped only if the push reported that it was counted; otherwise the pop would remove
// the name of an outer record.
int read_walk(ugc_file* f, int level, DD_TABLE* entry, void* dest, void* record, int depth) {
  int pushed = ugc_read_stack_push(dd_target(entry)->name);
  int rc = read_walk_records(f, level, entry, dest, record, depth);
  if (pushed) ugc_read_stack_pop();
  return rc;
}

// Reads the member lines at level into one record, then follows its linked list in the same loop.
// For a pointer entry dest is the slot that receives the record, otherwise it is the record
// itself. record may give storage to fill in place of a new allocation. Returns the error status.
int read_walk_records(ugc_file* f, int level, DD_TABLE* entry, void* dest, void* record, int depth) {
  if (depth > UGC_WALK_DEPTH) {
    ugc_set_error(UGC_E_DAMAGED);
    return ugc_get_error();
  }
  for (;;) {
    DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(entry));
    run_prepare(rec, f);
    void* mem = dest;
    // The slot is filled before any member is read, so a record whose read fails halfway can still
    // be reached, and freed, through it.
    if (entry->flags & DD_POINTER) {
      mem = record ? record : allocate_record(rec, entry);
      *static_cast<void**>(dest) = mem;
    }
    // Prepared storage serves the first record only; each further record of the list is allocated.
    record = nullptr;
    CountedExtents counted;
    // Defaults go in before the lines, since members without a line keep them. The after_alloc
    // hook comes next and may therefore change a default, while values from the file still
    // override both.
    ugc_set_defaults(rec, mem, nullptr);
    if (rec->after_alloc) hook_status("after_alloc", rec->after_alloc(mem, rec, f, level));
    const char* text = nullptr;
    while (ugc_read_level_line(f, level, &text) == 0) {
      DD_TABLE* variant = nullptr;
      const char* value = nullptr;
      DD_TABLE* m = ugc_get_entry_and_name(f, text, rec, &variant, &value);
      // Tried only after the dictionary lookup has failed, so a member that really has this name
      // takes precedence.
      if (!m && pending_count_line(f, text)) continue;
      // An unknown name is reported and passed over without an error, so a file with members this
      // dictionary lacks can still be read.
      if (!m) {
        ugc_debug(f, text, "-does not exist");
        continue;
      }
      // The range test makes sure that the entry found belongs to this record's own table, as only
      // then is the difference an index. The member at index 2 makes the last block's level id
      // text "2 3 ".
      if ((rec->flags & DD_TOC_LEVID) && m >= rec->members && m < rec->members + rec->member_count)
        ugc_set_toc_levid_str(f, static_cast<int>(m - rec->members));
      bool null = value && std::strcmp(value, "NULL") == 0;
      // A member found through a variant has its address taken from the variant entry, while its
      // kind and flags still come from m.
      DD_TABLE* place = variant ? variant : m;
      if (is_array(m)) {
        read_array(f, level, rec, m, value, mem, depth, &counted);
      } else if (is_value_kind(m)) {
        void* at = dd_field_address(place, mem);
        if (!at) continue;
        int cap = is_single_string(m) ? string_capacity(m) : 1;
        // The test counts bytes of the line's text against units that include the terminator: with
        // a capacity of 31, a value of 30 bytes is not flagged and one of 31 is. It must come
        // before the parse only in that value is still at hand; the parse gets the same text.
        if ((m->flags & DD_CUT_WSTRING) && dd_kind(m) == DD_WSTRING && value &&
            static_cast<int>(std::strlen(value)) >= cap)
          ugc_set_truncated(1);
        ugc_parse_value(null ? nullptr : value, m->flags, at, cap);
        if ((m->flags & DD_MEMBER_HOOK) && m->after_read_member)
          hook_status("after_read", m->after_read_member(at, mem, m, rec, f, level));
      } else {
        if (!record_value_ok(value)) break;
        void* at = dd_field_address(place, mem);
        if (!at) continue;
        if ((m->flags & DD_POINTER) && null) {
          *static_cast<void**>(at) = nullptr;
        } else {
          // The nested record's line is the one just read at level, so its members are expected at
          // level + 1.
          read_walk(f, level + 1, m, at, nullptr, depth + 1);
          const DD_TABLE* rt = dd_target(m);
          if (!ugc_get_error() && (m->flags & DD_VARIANT) && rt->after_read)
            hook_status("after_read", rt->after_read(at, const_cast<DD_TABLE*>(rt), f, level));
        }
      }
      // An error leaves the line loop but not yet the function, because the counted arrays must be
      // settled even for a record that failed.
      if (ugc_get_error()) break;
    }
    // Lengths may come after their arrays: checked once all fields are in,
    // before the record's hooks see it, and also when the read failed.
    settle_counted_arrays(f, rec, mem, counted);
    ugc_xml_leave_to(f, level - 1);
    if (ugc_get_error()) return ugc_get_error();
    if (rec->after_read) hook_status("after_read", rec->after_read(mem, rec, f, level));
    if (ugc_get_error()) return ugc_get_error();
    // Linked list: the next record's line stands at the record's own level.
    const char* next = nullptr;
    // The line is only looked at, since it may belong to the caller. It is consumed further down,
    // once it has proved to be this record's link member.
    int pl = ugc_peek_level(f, &next);
    if (pl < 0 || !(pl == level - 1 || ((rec->flags & DD_LINK_SAME_LEVEL) && pl == level)))
      return ugc_get_error();
    const char* value = nullptr;
    DD_TABLE* lm = ugc_get_entry_and_name(f, next, rec, nullptr, &value);
    if (!lm || !(lm->flags & DD_LINKED) || !(lm->flags & DD_POINTER)) return ugc_get_error();
    ugc_consume_line(f);
    if (value && std::strcmp(value, "NULL") == 0) return ugc_get_error();
    // The link slot of the record just read becomes the new destination, so the next round
    // allocates a record and hooks it onto the list. CountedExtents is created anew for it, as
    // extents belong to one record.
    dest = dd_field_address(lm, mem);
    entry = lm;
    if (!dest) return ugc_get_error();
  }
}

// ---- Copy, compare, free ----

int copy_walk(void* source, DD_TABLE* entry, void* dest, int depth);
int copy_members(DD_TABLE* rec, void* src, void* dst, int depth);

// An array through a pointer, its owned elements made deep. 0, 99.
int copy_array(DD_TABLE* rec, DD_TABLE* m, void* src, void* dst, int depth) {
  void* sa = dd_field_address(m, src);
  void* da = dd_field_address(m, dst);
  if (!sa || !da) return 0;
  void* sh = sa;
  if (!*static_cast<void**>(sh)) return 0;
  int64_t count;
  if (m->flags & DD_XAR) {
    count = XAR_COUNT(sh);
    *static_cast<void**>(da) = nullptr;
    xar_copy(sh, da);
  } else if (m->flags & DD_CHUNKED) {
    count = har_count(sh);
    *static_cast<void**>(da) = nullptr;
    har_copy(sh, da);
  } else {
    count = (m->flags & (DD_FIXED_PTR | DD_ROOM_PTR)) ? dd_room(m, src) : dd_length_value(rec, m, src);
    if (m->flags & DD_FIXED_PTR) count = product(m->dims, declared_dims(m));
    *static_cast<void**>(da) = nullptr;
    // A count of zero or less leaves the copy's pointer null and is no error; 99 is kept for a
    // positive count whose allocation failed.
    if (count < 0 || !ugc_alloc_array(m, count, dst)) {
      return count > 0 ? 99 : 0;
    }
    int64_t w = dd_element_size(m);
    // This also copies the pointers inside the elements, which still lead to the source's storage.
    // The loop below replaces them with copies; plain values are finished here.
    std::memcpy(*static_cast<void**>(da), *static_cast<void**>(sa), static_cast<size_t>(count * w));
  }
  // Owned elements are made deep.
  if (dd_kind(m) == DD_RECORD || is_string_ptr(m)) {
    for (int64_t e = 0; e < count; ++e) {
      void* se = ugc_get_elem_addr(m, src, e, nullptr, nullptr, 0);
      void* de = ugc_get_elem_addr(m, dst, e, nullptr, nullptr, 0);
      if (!se || !de) return E_NOT_VALID;
      if (is_string_ptr(m)) {
        if (!ugc_copy_field(se, m, de)) return E_NOT_VALID;
      } else if (m->flags & DD_POINTER) {
        *static_cast<void**>(de) = nullptr;
        void* child = *static_cast<void**>(se);
        // With a pointer entry copy_walk allocates the record and stores it in de, so the slot is
        // nulled first and stays null when there is no child.
        if (child && copy_walk(child, m, de, depth + 1) != 0) return E_NOT_VALID;
      } else if (copy_members(const_cast<DD_TABLE*>(dd_target(m)), se, de, depth + 1) != 0) {
        return E_NOT_VALID;
      }
    }
  }
  return 0;
}

// Expects dst to be a byte copy of src already, with its owned pointers cleared. Plain values are
// therefore done, and only what lies behind pointers is copied here.
int copy_members(DD_TABLE* rec, void* src, void* dst, int depth) {
  for (int i = 0; i < rec->member_count; ++i) {
    DD_TABLE* m = &rec->members[i];
    // DD_GLOBAL pointers keep the copied address, so both records share the target;
    // ugc_free_struct skips them for the same reason.
    if (m->flags & (DD_NO_WALK | DD_GLOBAL)) continue;
    void* sa = dd_field_address(m, src);
    void* da = dd_field_address(m, dst);
    if (!sa || !da) continue;
    if (m->flags & DD_PTR_ARRAY) {
      const int rc = copy_array(rec, m, src, dst, depth);
      if (rc != 0) return rc;
      continue;
    }
    if (is_value_kind(m)) {
      if (is_string_ptr(m) && !ugc_copy_field(sa, m, da)) return E_NOT_VALID;
      continue;
    }
    if (m->flags & DD_POINTER) {
      *static_cast<void**>(da) = nullptr;
      void* child = *static_cast<void**>(sa);
      if (child && copy_walk(child, m, da, depth + 1) != 0) return E_NOT_VALID;
    } else if (copy_members(const_cast<DD_TABLE*>(dd_target(m)), sa, da, depth + 1) != 0) {
      return E_NOT_VALID;
    }
  }
  return 0;
}

// Clears every owned pointer of a byte copy so that a failed copy can be
// freed without touching the source.
void clear_owned(DD_TABLE* rec, void* dst) {
  for (int i = 0; i < rec->member_count; ++i) {
    DD_TABLE* m = &rec->members[i];
    if (m->flags & DD_GLOBAL) continue;
    void* da = dd_field_address(m, dst);
    if (!da) continue;
    if ((m->flags & (DD_PTR_ARRAY | DD_POINTER)) && !(is_array(m) && !(m->flags & DD_PTR_ARRAY)))
      *static_cast<void**>(da) = nullptr;
    else if (dd_kind(m) == DD_RECORD && !(m->flags & DD_ANY_ARRAY))
      clear_owned(const_cast<DD_TABLE*>(dd_target(m)), da);
  }
}

// Copies the record's bytes, clears the owned pointers and then has copy_members fill them again.
// For a pointer entry dest is a slot and the record is allocated, otherwise dest is the storage
// itself. Going past the depth cap is an error, not a shortened copy.
int copy_walk(void* source, DD_TABLE* entry, void* dest, int depth) {
  if (depth > UGC_WALK_DEPTH) return E_NOT_VALID;
  DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(entry));
  if (entry->flags & DD_VARIANT) {
    // The alternative that describes the source describes the copy; one
    // without an alternative is not copied, as it is not written.
    DD_TABLE* alt = entry->chooser ? entry->chooser(source, nullptr) : nullptr;
    // dest is left as it is; the nested callers have already set their slot to null.
    if (!alt) return 0;
    rec = const_cast<DD_TABLE*>(dd_target(alt));
  }
  void* mem = dest;
  if (entry->flags & DD_POINTER) {
    mem = allocate_record(rec, entry);
    if (!mem) return E_ERROR;
  }
  // At depth 0 ugc_copystruct has counted the pass itself.
  if (depth > 0) ugc_count_pass(UGC_PASS_COPY);  // each nested record copy
  std::memcpy(mem, source, static_cast<size_t>(rec->size));
  clear_owned(rec, mem);
  int rc = copy_members(rec, source, mem, depth);
  if (rc != 0) {
    // What the copy owns is freed in either case, but the block only if it was allocated here;
    // other storage belongs to the caller.
    ugc_free_struct(rec, mem, 0);
    if (entry->flags & DD_POINTER) rlsmem(mem);
    return rc;
  }
  // The slot is set only after the whole copy has succeeded, so it never holds a freed record.
  if (entry->flags & DD_POINTER) *static_cast<void**>(dest) = mem;
  return 0;
}

int diff_walk(DD_TABLE* entry, void* a, void* b, int deep, int level, int first_only, int depth);

// One element of a member on both sides: values, pointed records or
// embedded records (records only when deep).
int diff_element(DD_TABLE* m, void* xa, void* xb, int deep, int level, int first_only, int depth) {
  if (is_value_kind(m)) return ugc_compare_value(m, xa, xb);
  if (m->flags & DD_POINTER) {
    xa = *static_cast<void**>(xa);
    xb = *static_cast<void**>(xb);
    if (!xa || !xb) return xa ? 1 : (xb ? -1 : 0);
  }
  // Whether a pointer is set on one side only was compared just before, so even a shallow
  // comparison notices a missing record, though not a difference inside it.
  if (!deep) return 0;
  if (m->flags & DD_VARIANT) {
    // Each side is described by the alternative its chooser picks.
    DD_TABLE* ta = m->chooser ? m->chooser(xa, nullptr) : nullptr;
    DD_TABLE* tb = m->chooser ? m->chooser(xb, nullptr) : nullptr;
    // Different alternatives make the records unequal without a look at their contents; only the
    // same one on both sides is walked. With none on either side they count as equal.
    if (ta != tb) return ta ? 1 : -1;
    return ta ? diff_walk(ta, xa, xb, deep, level + 1, first_only, depth + 1) : 0;
  }
  return diff_walk(m, xa, xb, deep, level + 1, first_only, depth + 1);
}

// Returns 0 for equal records, else the result of the first difference in member order. A null
// side sorts below a set one. Whatever lies beyond the depth cap is taken as equal, which ends the
// recursion.
int diff_walk(DD_TABLE* entry, void* a, void* b, int deep, int level, int first_only, int depth) {
  if (a == b) return 0;
  if (!a || !b) return a ? 1 : -1;
  if (depth > UGC_WALK_DEPTH) return 0;
  DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(entry));
  if (entry->flags & (DD_TRANSIENT | DD_NO_COMPARE)) return 0;
  for (int i = 0; i < rec->member_count; ++i) {
    DD_TABLE* m = &rec->members[i];
    if (m->flags & (DD_NO_WALK | DD_NO_COMPARE | DD_TRANSIENT)) continue;
    if ((m->flags & DD_OPTIONAL) && m->present) {
      int pa = m->present(a), pb = m->present(b);
      if (pa != pb) return 1;
      if (!pa) continue;
    }
    if (is_array(m)) {
      int32_t ea[4], eb[4];
      int na = stored_shape(rec, m, a, ea), nb = stored_shape(rec, m, b, eb);
      // Shapes are compared before elements, so the loop below can use one count for both sides.
      // Extents [3] and [5] give -2.
      if (na != nb) return na - nb;
      for (int k = 0; k < na; ++k)
        if (ea[k] != eb[k]) return ea[k] - eb[k];
      int64_t count = product(ea, na);
      // Only the elements are cut to the first one: extents have been compared in full by now, and
      // arrays in nested records, at level 1 and deeper, are compared completely.
      if (first_only && level == 0 && count > 1) count = 1;
      for (int64_t e = 0; e < count; ++e) {
        void* xa = ugc_get_elem_addr(m, a, e, nullptr, nullptr, 0);
        void* xb = ugc_get_elem_addr(m, b, e, nullptr, nullptr, 0);
        if (!xa || !xb) return xa ? 1 : (xb ? -1 : 0);
        int d = diff_element(m, xa, xb, deep, level, first_only, depth);
        if (d) return d;
      }
      continue;
    }
    void* xa = dd_field_address(m, a);
    void* xb = dd_field_address(m, b);
    if (!xa || !xb) continue;
    int d = diff_element(m, xa, xb, deep, level, first_only, depth);
    if (d) return d;
  }
  return 0;
}

}  // namespace

// Negative, zero or positive as with strcmp. Kinds not listed here compare as equal.
int ugc_compare_value(const DD_TABLE* m, const void* a, const void* b) {
  switch (dd_kind(m)) {
    case DD_INT: case DD_INT2: case DD_UINT:
      return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
    case DD_DOUBLE: case DD_FLOAT: {
      double x = dd_kind(m) == DD_DOUBLE ? *static_cast<const double*>(a) : *static_cast<const float*>(a);
      double y = dd_kind(m) == DD_DOUBLE ? *static_cast<const double*>(b) : *static_cast<const float*>(b);
      // The tolerance grows with the values, and the small constant covers those at or near zero.
      // Around 1 it is about 2e-15, so 1 and 1 + 1e-15 are equal while 1 and 1 + 4e-15 give -10.
      double t = (std::fabs(x) + std::fabs(y)) * 1e-15 + 2e-30;
      if (x - y > t) return 10;
      if (x - y < -t) return -10;
      return 0;
    }
    case DD_CHAR: return *static_cast<const int8_t*>(a) - *static_cast<const int8_t*>(b);
    case DD_BYTE: return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
    case DD_SHORT: return *static_cast<const int16_t*>(a) - *static_cast<const int16_t*>(b);
    case DD_USHORT: return *static_cast<const uint16_t*>(a) - *static_cast<const uint16_t*>(b);
    case DD_STRING: {
      // With DD_POINTER the element holds the string's address, otherwise the characters
      // themselves. A null string equals an empty one.
      const char* x = (m->flags & DD_POINTER) ? *static_cast<char* const*>(a) : static_cast<const char*>(a);
      const char* y = (m->flags & DD_POINTER) ? *static_cast<char* const*>(b) : static_cast<const char*>(b);
      return std::strcmp(x ? x : "", y ? y : "");
    }
    case DD_WSTRING: {
      const wchar16* x = (m->flags & DD_POINTER) ? *static_cast<wchar16* const*>(a) : static_cast<const wchar16*>(a);
      const wchar16* y = (m->flags & DD_POINTER) ? *static_cast<wchar16* const*>(b) : static_cast<const wchar16*>(b);
      if (!x) x = u"";
      if (!y) y = u"";
      for (;; ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
        if (!*x) return 0;
      }
    }
    default:
      return 0;
  }
}

namespace {

// The dictionary of one element of a member: for a variant the alternative
// its chooser picks (none: the element has no members to free).
DD_TABLE* element_dd(DD_TABLE* m, void* elem, void* record) {
  if (!(m->flags & DD_VARIANT)) return const_cast<DD_TABLE*>(dd_target(m));
  DD_TABLE* alt = m->chooser && elem ? m->chooser(elem, record) : nullptr;
  return alt ? const_cast<DD_TABLE*>(dd_target(alt)) : nullptr;
}

// Frees a record a member points to, and what it owns.
void free_pointed(DD_TABLE* m, void* elem, void* record) {
  // A variant without a known alternative still has its block released, but nothing inside it, as
  // no dictionary describes the contents.
  if (!elem) return;
  DD_TABLE* d = element_dd(m, elem, record);
  if (d)
    ugc_free_struct(d, elem, 1);
  else
    rlsmem(elem);
}

}  // namespace

// Releases what the elements from from up to, but not including, to own, and leaves the array's
// storage to the caller. With 2 and 5 it takes elements 2, 3 and 4. Arrays of plain values own
// nothing and return at once.
void ugc_walk_util::release_array_elements(DD_TABLE* m, void* data, int64_t from, int64_t to) {
  if (dd_kind(m) != DD_RECORD && !is_string_ptr(m)) return;
  for (int64_t e = from < 0 ? 0 : from; e < to; ++e) {
    void* el = ugc_get_elem_addr(m, data, e, nullptr, nullptr, 0);
    if (!el) break;
    if (is_string_ptr(m)) {
      rlsmem_and_null(el);
    } else if (m->flags & DD_POINTER) {
      // The slot is nulled after the release, so a later pass over the same elements finds nothing
      // to free again.
      free_pointed(m, *static_cast<void**>(el), data);
      *static_cast<void**>(el) = nullptr;
    } else {
      ugc_free_struct(element_dd(m, el, data), el, 0);
    }
  }
}

namespace {

// The length member of an array, when the dictionary names one the walks
// can take a count from (the dictionary lookups report the others).
DD_TABLE* usable_length(DD_TABLE* rec, const DD_TABLE* m) {
  DD_TABLE* lf = m->length_field ? ugc_find_entry(rec, m->length_field) : nullptr;
  if (!lf || (lf->flags & DD_POINTER)) return nullptr;
  switch (dd_kind(lf)) {
    case DD_INT: case DD_CHAR: case DD_SHORT: case DD_BYTE: case DD_USHORT: case DD_UINT: return lf;
    default: return nullptr;
  }
}

// The count a usable length member holds (usable_length).
int64_t length_value(const DD_TABLE* lf, void* record) {
  const void* at = dd_field_address(lf, record);
  if (!at) return 0;
  switch (dd_kind(lf)) {
    case DD_CHAR: return *static_cast<const int8_t*>(at);
    case DD_BYTE: return *static_cast<const uint8_t*>(at);
    case DD_SHORT: return *static_cast<const int16_t*>(at);
    case DD_USHORT: return *static_cast<const uint16_t*>(at);
    case DD_UINT: return *static_cast<const uint32_t*>(at);
    default: return *static_cast<const int32_t*>(at);
  }
}

// The largest count a length member of this kind holds.
int64_t largest_count(uint32_t kind) {
  switch (kind) {
    case DD_CHAR: return INT8_MAX;
    case DD_BYTE: return UINT8_MAX;
    case DD_SHORT: return INT16_MAX;
    case DD_USHORT: return UINT16_MAX;
    default: return INT32_MAX;
  }
}

// An error that is already set stays, so the first cause is the one reported.
void mark_damaged() {
  if (!ugc_get_error()) ugc_set_error(UGC_E_DAMAGED);
}

}  // namespace

// Makes each length member agree with the storage its array got, since the later walks and
// ugc_free_struct go by that length. A length of 7 for 4 elements is damage and is cut to 4; a
// length of 3 for 5 is accepted, and for counted pointers the contents of elements 3 and 4 are
// released.
void ugc_walk_util::settle_counted_arrays(ugc_file*, DD_TABLE* rec, void* mem,
                                          const CountedExtents& counted) {
  if (!rec || !mem) return;
  for (int i = 0; i < rec->member_count; ++i) {
    DD_TABLE* m = &rec->members[i];
    if (!(m->flags & DD_LENGTH_ARRAY)) continue;
    DD_TABLE* lf = usable_length(rec, m);
    if (!lf) continue;
    void** slot = nullptr;
    int64_t allocated;
    if (m->flags & DD_COUNTED) {
      allocated = room_in_place(m);
    } else {
      slot = static_cast<void**>(dd_field_address(m, mem));
      if (!slot) continue;
      allocated = counted.allocated(m);
      // Negative means that no extent was noted for this array during the read. If its slot is
      // null as well, it has no elements, so any positive length is then damage.
      if (allocated < 0) {
        if (*slot) continue;  // storage the caller gave the record
        allocated = 0;
      }
    }
    const char* name = dd_target(rec)->name ? dd_target(rec)->name : "?";
    if ((m->flags & DD_ROOM_PTR) && *slot && dd_room(m, mem) > allocated) {
      // The room grew with a field read after the array: the walks would
      // take the new room.
      mark_damaged();
      zizReasonSetIfNone("damaged record %s: %s has room for %lld elements where %lld were read",
                         name, m->name ? m->name : "?", static_cast<long long>(dd_room(m, mem)),
                         static_cast<long long>(allocated));
      // The release uses the noted extent, because dd_room already gives the larger figure and
      // would lead past the allocated elements. The length then goes to 0 to match the null
      // pointer.
      release_array_elements(m, mem, 0, allocated);
      rlsmem_and_null(slot);
      ugc_upd_arrl_dd(rec, m, mem, 0);
      continue;
    }
    const int64_t length = length_value(lf, mem);
    int64_t keep = length;
    if (length < 0 || length > allocated) {
      mark_damaged();
      zizReasonSetIfNone("damaged record %s: its %s says %lld elements where %s has %lld", name,
                         lf->name ? lf->name : "?", static_cast<long long>(length),
                         m->name ? m->name : "?", static_cast<long long>(allocated));
      // The corrected count must also fit the length member's type: 300 elements counted by a
      // DD_CHAR are cut to 127.
      keep = std::min(allocated, largest_count(dd_kind(lf)));
      ugc_upd_arrl_dd(rec, m, mem, keep);
    }
    // Freeing goes by the length: what the elements past it own goes now.
    if ((m->flags & DD_COUNTED_PTR) && keep < allocated) release_array_elements(m, mem, keep, allocated);
  }
}

// Frees what the record owns and, with free_self, its block too. Counts come from the record
// itself, so length members must be right by now. Slots are nulled on the way, which leaves an
// embedded record reusable.
void ugc_free_struct(DD_TABLE* dd, void* data, int free_self) {
  if (!dd || !data) return;
  DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(dd));
  for (int i = 0; i < rec->member_count; ++i) {
    DD_TABLE* m = &rec->members[i];
    if (m->flags & DD_GLOBAL) continue;
    void* at = dd_field_address(m, data);
    if (!at) continue;
    if (m->flags & DD_PTR_ARRAY) {
      if (!*static_cast<void**>(at)) continue;
      int64_t count = 0;
      if (m->flags & DD_XAR) count = XAR_COUNT(at);
      else if (m->flags & DD_CHUNKED) count = har_count(at);
      else if (m->flags & (DD_FIXED_PTR | DD_ROOM_PTR)) count = dd_room(m, data);
      else count = dd_length_value(rec, m, data);
      // Elements go before the storage, because their addresses are found through it.
      release_array_elements(m, data, 0, count);
      if (m->flags & DD_XAR) XAR_FREE(at);
      else if (m->flags & DD_CHUNKED) har_free(at);
      else rlsmem_and_null(at);
      continue;
    }
    if (is_value_kind(m)) {
      if (is_string_ptr(m)) rlsmem_and_null(at);
      continue;
    }
    // In-place record arrays are visited over their declared dimensions whatever the length member
    // says, so unused elements must hold null pointers and not leftover bytes.
    if (m->flags & DD_ANY_ARRAY) {
      for (int64_t e = 0; e < product(m->dims, declared_dims(m)); ++e) {
        void* el = ugc_get_elem_addr(m, data, e, nullptr, nullptr, 0);
        if (m->flags & DD_POINTER) {
          free_pointed(m, *static_cast<void**>(el), data);
          *static_cast<void**>(el) = nullptr;
        } else {
          ugc_free_struct(element_dd(m, el, data), el, 0);
        }
      }
      continue;
    }
    if (m->flags & DD_POINTER) {
      free_pointed(m, *static_cast<void**>(at), data);
      *static_cast<void**>(at) = nullptr;
    } else {
      ugc_free_struct(element_dd(m, at, data), at, 0);
    }
  }
  if (free_self) rlsmem(data);
}

namespace {
// Names are kept as pointers and not copied, so they have to outlive the read that pushed them.
struct ReadStack {
  const char* names[UGC_READ_STACK_MAX];
  int depth = 0;  // may pass the names kept
};
thread_local ReadStack t_read_stack;
}  // namespace

// Returns 1 only when the depth was raised, and the caller must pop exactly then. Without the
// debug code nothing is recorded.
int ugc_read_stack_push(const char* name) {
  if (!dbg_code_is(UGC_DEBUG_READ_STACK) || !name) return 0;
  ReadStack& st = t_read_stack;
  // A name equal to the one on top is not pushed again, so directly nested records of one kind
  // show once. The upper bound keeps the comparison to names that were really stored.
  if (st.depth > 0 && st.depth <= UGC_READ_STACK_MAX && std::strcmp(st.names[st.depth - 1], name) == 0)
    return 0;
  if (st.depth < UGC_READ_STACK_MAX) st.names[st.depth] = name;
  // The depth rises even when the name no longer fits, so that pushes and pops stay balanced.
  ++st.depth;
  return 1;
}

void ugc_read_stack_pop() {
  if (t_read_stack.depth > 0) --t_read_stack.depth;
}

int ugc_read_stack_depth() { return t_read_stack.depth; }

void ugc_dump_read_stack() {
  const ReadStack& st = t_read_stack;
  int n = st.depth < UGC_READ_STACK_MAX ? st.depth : UGC_READ_STACK_MAX;
  for (int i = 0; i < n; ++i) out_printf("%*s%s\n", i < 32 ? i : 32, "", st.names[i]);
}

int ugc_writestruct(ugc_file* f, int level, DD_TABLE* dd, void* data, int /*extra*/) {
  if (!f || !dd) return E_INVALID_INPUT;
  if (f->body_mode == 2) {
    dbg_err_crash("ugc_writestruct", "memmap");
    return QOR_E_ABORT;
  }
  // Set before the walk starts, so it also holds after a write that failed.
  f->struct_written = 1;
  if (f->flags & UGC_F_BINARY) return ugc22_writestruct(f, dd, data);
  return write_walk(f, level, dd, data, nullptr, 0);
}

// Level 1 marks a top-level read: it is checked against the XML registrations and opens a new walk
// generation, so that once-only prepare hooks run again. The result is the error status, not the
// return value of read_walk.
int ugc_read_text_structure(ugc_file* f, int level, DD_TABLE* dd, void* dest, void* record) {
  if (level == 1) {
    // An XML body gives only the top-level records registered for it.
    if (!check_if_xml_ddt_entry_registered(f, dd, 0, 1)) {
      if (!ugc_get_error()) ugc_set_error(UGC_READ_FAULT);
      return ugc_get_error();
    }
    new_walk_generation(f, UGC_PASS_BIN_READ);
  }
  read_walk(f, level, dd, dest, record, 0);
  return ugc_get_error();
}

// ---- Read guard ----

namespace {

// Reads under way on this thread: the innermost's fault ends it.
struct ReadGuard {
  int depth = 0;
  // Counts the faults on this thread over all reads and is not reset between them.
  int faults = 0;
  bool faulted = false;
};
thread_local ReadGuard t_guard;
// 0 not yet decided, 1 on, 2 off for the rest of the process.
std::atomic<int> g_guard_state{0};

}  // namespace

int ugc_readstruct_signal_setup() {
  int st = g_guard_state.load(std::memory_order_acquire);
  if (st == 0) {
    const int off = dbg_code_is(-151) || dbg_code_is_9029_family();
    int want = off ? 2 : 1;
    // If two threads decide at the same time, the first exchange wins and the other takes over its
    // result by loading again, so all threads share one setting.
    g_guard_state.compare_exchange_strong(st, want, std::memory_order_acq_rel);
    st = g_guard_state.load(std::memory_order_acquire);
  }
  return st == 2 ? UGC_GUARD_OFF : 0;
}

void ugc_readstruct_cleanup() {
  if (t_guard.depth > 0) --t_guard.depth;
}

// Does not leave the read by itself: it reports the fault, marks the innermost guarded read if
// crash reports are off, and sets an error status. The walks stop when they next test that status.
// Always returns 1.
int ugc_readstruct_signal_handler(const char* name, const char* message) {
  ReadGuard& g = t_guard;
  ++g.faults;
  if (dbg_code_is_off() || !dbg_err_reports_enabled()) {
    if (g.depth == 0) {
      dbg_err_info("ugc_readstruct_signal_handler", "should never get here");
    } else {
      dbg_err_info("ugc_readstruct_signal_handler", "jumping to handler");
      dbg_err_info("ugc_readstruct_signal_handler", "removing ugc handlers");
      checkmem_chain();
      if (g.depth > 1) dbg_err_info("ugc_readstruct_signal_handler", "restoring ugc handlers");
      g.faulted = true;
    }
  } else {
    dbg_err_info("ugc_readstruct_signal_handler", "calling dbg_err_crash()");
    // The text is passed as an argument to "%s", so percent signs in it are not taken as format
    // directives.
    dbg_err_crash(name, "%s", message ? message : "");
    if (g.faults == 100) dbg_err_info("ugc_readstruct_signal_handler", "depth exceeded");
  }
  // The read stops at the fault whichever way it was reported.
  if (!ugc_get_error()) ugc_set_error(UGC_READ_FAULT);
  return 1;
}

int ugc_readstruct_crash_wrapper(const char* name, const char* message) {
  return ugc_readstruct_signal_handler(name, message);
}

int ugc_readstruct_fault() {
  return ugc_readstruct_signal_handler("ugc_readstruct_signal_handler", "corrupt data encountered");
}

// Reads one structure, binary or text, under the thread's guard. Reads may nest, for example when
// a hook starts another one, and each reports its own fault only.
int ugc_readstruct(ugc_file* f, int level, DD_TABLE* dd, void* dest) {
  if (!f || !dd || !dest) return E_INVALID_INPUT;
  if (f->body_mode == 2) {
    dbg_err_crash("ugc_readstruct", "memmap");
    return QOR_E_ABORT;
  }
  const bool guarded = ugc_readstruct_signal_setup() == 0;
  ReadGuard& g = t_guard;
  // The outer read's flag is put aside and restored at the end; otherwise a fault in an inner read
  // would also turn the outer result into UGC_READ_FAULT.
  const bool outer_faulted = g.faulted;
  if (guarded) {
    ++g.depth;
    g.faulted = false;
  }
  int rc = (f->flags & UGC_F_BINARY) ? ugc22_readstruct(f, dd, dest)
                                      : ugc_read_text_structure(f, level, dd, dest, nullptr);
  if (guarded) {
    if (g.faulted) rc = UGC_READ_FAULT;
    ugc_readstruct_cleanup();
    g.faulted = outer_faulted;
  }
  return rc;
}

// Text bodies only, and without the read guard. For a pointer entry, the record of a retrieval
// under way is filled in place of a newly allocated one.
int ugc_readstruct_toplevel(ugc_file* f, int level, DD_TABLE* dd, void* dest) {
  if (!f || !dd || !dest) return E_INVALID_INPUT;
  if (f->body_mode == 2) {
    dbg_err_crash("ugc_readstruct_toplevel", "memmap");
    return QOR_E_ABORT;
  }
  if (f->flags & UGC_F_BINARY) {
    dbg_err_crash("ugc_readstruct_toplevel", "UGC22 not supported here");
    return E_ERROR;
  }
  // A retrieval under way may have prepared the record to fill.
  DbmsOpRetrCurrent cur{};
  void* record = nullptr;
  if ((dd->flags & DD_POINTER) && dbmsop_retr_get_current(&cur)) record = cur.record;
  return ugc_read_text_structure(f, level, dd, dest, record);
}

int ugc_copystruct(void* source, void* /*parent*/, DD_TABLE* dd, void* dest) {
  if (!dest) {
    dbg_err_crash("ugc_copystruct", "Bad target pointer.");
    return E_INVALID_INPUT;
  }
  if (!source || !dd) return 0;
  ugc_count_pass(UGC_PASS_COPY);
  return copy_walk(source, dd, dest, 0);
}

// Starts at depth 1, so copy_walk counts the pass and this function does not. A null source or
// dictionary is no error, a null target gives 92.
int ugc_copystruct_nested(void* source, void* /*parent*/, DD_TABLE* dd, void* dest) {
  if (!source || !dd || !dest) return dest ? 0 : 92;
  return copy_walk(source, dd, dest, 1);
}

// Returns 1 for success and 0 for failure or missing arguments, the reverse of copy_array.
int ugc_copy_array(void* source, DD_TABLE* parent, DD_TABLE* member, void* dest) {
  if (!source || !parent || !member || !dest) return 0;
  if (!(member->flags & DD_PTR_ARRAY)) return 1;  // in place: the byte copy made it
  return copy_array(const_cast<DD_TABLE*>(dd_target(parent)), member, source, dest, 1) == 0;
}

// Returns 1 on success, 0 on failure. A pointed string gets storage of its own: declared with room
// for 20, a text of 5 still gets 20 units and one of 30 is cut to 19; without a declared dimension
// the room is the length plus one.
int ugc_copy_field(const void* source, const DD_TABLE* member, void* dest) {
  if (!source || !member || !dest) return 0;
  const uint32_t k = dd_kind(member);
  const bool string = k == DD_STRING || k == DD_WSTRING;
  const int unit = k == DD_WSTRING ? 2 : 1;
  if (string && (member->flags & (DD_POINTER | DD_GLOBAL))) {
    void* const* s = static_cast<void* const*>(source);
    void** d = static_cast<void**>(dest);
    *d = nullptr;
    if (!*s) return 1;
    size_t len = 0;
    if (k == DD_STRING) {
      len = std::strlen(static_cast<const char*>(*s));
    } else {
      const wchar16* w = static_cast<const wchar16*>(*s);
      while (w[len]) ++len;
    }
    // (An array's extents count its strings, not their room.)
    const int64_t room = declared_dims(member) && !is_array(member)
                             ? product(member->dims, declared_dims(member))
                             : static_cast<int64_t>(len) + 1;
    // Checked while still 64 bits wide, before the cast to int for getmem; a room below 1 would
    // also make room - 1 useless as a limit.
    if (room <= 0 || room > UGC_MAX_ELEMENTS) return 0;
    const size_t keep = std::min(len, static_cast<size_t>(room - 1));
    *d = getmem(static_cast<int>(room * unit));
    if (!*d) return 0;
    std::memcpy(*d, *s, keep * unit);
    std::memset(static_cast<char*>(*d) + keep * unit, 0, unit);
    return 1;
  }
  if (string) {
    // The whole capacity is copied, not just the text, and the last unit is then forced to zero,
    // so the copy is terminated even if the source fills its room.
    const int cap = string_capacity(member);
    std::memcpy(dest, source, static_cast<size_t>(cap) * unit);
    std::memset(static_cast<char*>(dest) + static_cast<size_t>(cap - 1) * unit, 0, unit);
    return 1;
  }
  const int size = dd_kind_size(k);
  if (k == DD_RECORD || size <= 0) {
    dbg_err_crash("ugc_copy_field", "Bad type.");
    return 0;
  }
  std::memcpy(dest, source, static_cast<size_t>(size));
  return 1;
}

int ugc_diff(DD_TABLE* dd, void* a, void* b, void* /*parent_a*/, void* /*parent_b*/, int deep,
             int level, int first_only) {
  // The level is passed a second time as the starting depth, so a comparison begun further down
  // has fewer levels left before the cap.
  return dd ? diff_walk(dd, a, b, deep, level, first_only, level) : 0;
}

// The file release is set to the current one for the comparison and put back afterwards, so code
// that asks for it meanwhile does not see that of a file read earlier.
int ugc_diff_structs(DD_TABLE* dd, void* a, void* b, int deep, int first_only) {
  int saved = ugc_set_file_release(ugc_current_release());
  ugc_count_pass(UGC_PASS_COMPARE);
  int d = ugc_diff(dd, a, b, nullptr, nullptr, deep, 0, first_only);
  ugc_set_file_release(saved);
  return d;
}

// Writes one structure at level 0 to a file without header, or to standard output when name is
// null. The optional hook runs before the structure.
int ugc_write_struct_file(const wchar16* name, DD_TABLE* dd, void* data, UgcStructFileHook hook) {
  if (!dd) return E_INVALID_INPUT;
  ugc_file* f = nullptr;
  if (name) {
    f = ugc_open_output(name, UGC_TYPE_NO_HEADER, ugc_current_release(), nullptr, nullptr, nullptr);
  } else {
    VykFile* out = hfz_new_from_path("stdio://out");
    if (out) {
      f = ugc_hfz_open_output(out, UGC_TYPE_NO_HEADER, ugc_current_release(), nullptr, nullptr,
                              nullptr, nullptr);
      hfz_free_vyk_file(&out);
    }
  }
  if (!f) return 13;
  int rc = hook ? hook(f) : 0;
  // A failing hook suppresses the structure, but the file is closed all the same. The first
  // failure is the one returned, and a close error shows only if all went well before it.
  if (rc == 0) rc = ugc_writestruct(f, 0, dd, data, 0);
  int closed = ugc_close_write(f);
  return rc != 0 ? rc : closed;
}
