// The dictionary the text-body fuzz target reads and its seeds are written
// with: every field kind, arrays in place and through pointers, a linked list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "basictk/baselib/wchar16.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_walk.h"

// One record type is described to the file walkers by static tables, so reading, writing, copying,
// comparing and freeing all follow the same description. The sample function fills a record for
// seeds, and the write-again function sends a record that was read through the writer, the copier
// and the comparer. Records must start zeroed, because freeing follows their pointers even after a
// read that stopped early. A change to a struct has to be matched in its table.
struct FuzzNode {
  int32_t id;
  FuzzNode* next;
};

// The member table below mirrors this layout by offset. n is the element count of values, so the
// two must change together, while nodes is an expandable array that carries its own length.
struct FuzzRec {
  int32_t i;
  double d[2][3];
  float fl;
  char name[16];
  wchar16* label;
  int16_t n;
  int32_t* values;
  FuzzNode* list;
  FuzzNode* nodes;  // expandable array
  uint8_t b;
};

// The table is static, so the pointer stays valid for the whole process and all users share it.
inline DD_TABLE* fuzz_node_members() {
  static DD_TABLE m[2] = {
      {.name = "id", .flags = DD_INT, .default_text = "0", .offset = offsetof(FuzzNode, id)},
      {.name = "next", .flags = DD_RECORD | DD_POINTER | DD_LINKED, .default_text = "NULL",
       .size = sizeof(FuzzNode), .member_count = 2, .offset = offsetof(FuzzNode, next)},
  };
  // The next member points back to this same table, so a walker can follow a chain of any length
  // with one description.
  m[1].members = m;
  return m;
}

inline DD_TABLE* fuzz_rec_dd() {
  static DD_TABLE members[] = {
      {.name = "i", .flags = DD_INT, .default_text = "0", .offset = offsetof(FuzzRec, i)},
      {.name = "d", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0", .dims = {2, 3},
       .offset = offsetof(FuzzRec, d)},
      {.name = "fl", .flags = DD_FLOAT, .default_text = "0.0", .offset = offsetof(FuzzRec, fl)},
      {.name = "name", .flags = DD_STRING | DD_FIXED, .default_text = "", .dims = {16},
       .offset = offsetof(FuzzRec, name)},
      {.name = "label", .flags = DD_WSTRING | DD_POINTER, .default_text = "NULL",
       .offset = offsetof(FuzzRec, label)},
      {.name = "n", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(FuzzRec, n)},
      {.name = "values", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "n",
       .offset = offsetof(FuzzRec, values)},
      {.name = "list", .flags = DD_RECORD | DD_POINTER, .default_text = "NULL",
       .size = sizeof(FuzzNode), .members = fuzz_node_members(), .member_count = 2,
       .offset = offsetof(FuzzRec, list)},
      {.name = "nodes", .flags = DD_RECORD | DD_XAR, .dims = {4}, .size = sizeof(FuzzNode),
       .members = fuzz_node_members(), .member_count = 2, .offset = offsetof(FuzzRec, nodes)},
      {.name = "b", .flags = DD_BYTE, .default_text = "0", .offset = offsetof(FuzzRec, b)},
  };
  // member_count must equal the number of entries in members, now 10; an added field needs both
  // changed.
  static DD_TABLE rec = {.name = "FuzzRec", .flags = DD_RECORD, .size = sizeof(FuzzRec),
                         .members = members, .member_count = 10};
  return &rec;
}

inline void fuzz_rec_sample(FuzzRec* r) {
  std::memset(r, 0, sizeof *r);
  r->i = -7;
  // Gives rows {0, 0.75, 1.5} and {2.25, 3, 3.75}, values that binary floating point holds
  // exactly.
  for (int k = 0; k < 6; ++k) r->d[k / 3][k % 3] = k * 0.75;
  r->fl = 0.1f;
  // 10 characters and the terminator fit the 16-byte field; the comma and the star put punctuation
  // inside a string value.
  std::strcpy(r->name, "seed,*name");
  // Three 16-bit units and a terminator make 8 bytes.
  r->label = static_cast<wchar16*>(getmem(8));
  std::memcpy(r->label, u"abc", 8);
  // Must match the block below: 4 values of 4 bytes are 16 bytes.
  r->n = 4;
  r->values = static_cast<int32_t*>(getmem(16));
  // Gives 9, 9, 9, 1: a run of equal values followed by a different one.
  for (int k = 0; k < 4; ++k) r->values[k] = k < 3 ? 9 : 1;
  auto* a = static_cast<FuzzNode*>(getmem(sizeof(FuzzNode)));
  auto* b = static_cast<FuzzNode*>(getmem(sizeof(FuzzNode)));
  a->id = 1;
  a->next = b;
  b->id = 2;
  r->list = a;
  r->nodes = static_cast<FuzzNode*>(xar_alloc(0, sizeof(FuzzNode), 4));
  FuzzNode n{5, nullptr};
  XAR_APPEND(&r->nodes, 1, &n);
  // Above 127, so it comes back right only if the byte is treated as unsigned.
  r->b = 200;
}

// Frees what the record points to, as its table describes it; the record itself belongs to the
// caller.
inline void fuzz_rec_free(FuzzRec* r) { ugc_free_struct(fuzz_rec_dd(), r, 0); }

// What a read gave is written again (text or binary body) and copied: the
// walks over a record read from a damaged file stay inside its blocks.
inline void fuzz_rec_write_again(FuzzRec* r, const std::string& path, bool binary) {
  std::u16string w(path.begin(), path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 7, ugc_current_release(), nullptr, nullptr, nullptr);
  if (!f) return;
  if (binary) {
    // Written before the flag is set, so this line goes out as text ahead of the binary records.
    ugc_put_text(f, "0 binary\n");
    f->flags |= UGC_F_BINARY;
  }
  ugc_writestruct(f, 0, fuzz_rec_dd(), r, 0);
  f->flags &= ~UGC_F_BINARY;
  ugc_close_write(f);
  // Zeroed so that the free at the end is valid even when the copy fails part way.
  FuzzRec copy{};
  // The comparison runs only on a complete copy.
  if (ugc_copystruct(r, nullptr, fuzz_rec_dd(), &copy) == 0) ugc_diff_structs(fuzz_rec_dd(), r, &copy, 1, 0);
  fuzz_rec_free(&copy);
}
