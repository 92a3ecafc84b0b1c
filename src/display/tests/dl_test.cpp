/*
 * Builds display lists token by token in memory and checks how they are reset, walked, made
 * editable and released. Builder carves and chains the tokens. The editable-list tests copy its
 * list head by value into a child, work on that copy, and assign it back so that the builder's
 * destructor clears the current state. The last two tests stand apart: one sorts child records,
 * the other checks the return codes of resolving and opening streams.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "display/dl.h"
#include "display/dl_read.h"
#include "basictk/report/dbg_err.h"

namespace {

// A list built in memory: tokens carved in order and chained.
struct Builder {
  disp_list_head head{};
  dl_token* last = nullptr;
  Builder() {
    tvri_dl_init(&head, DL_BLOCK_SIZE);
    tvri_dl_reset(&head);
  }
  ~Builder() { tvri_dl_clear(&head); }
  template <class T>
  T* add(int kind) {
    auto* t = static_cast<T*>(tvri_dl_carve(&head.blocks, sizeof(T), head.dl_block_mem_size));
    std::memset(t, 0, sizeof(T));
    reinterpret_cast<dl_token*>(t)->header.type = static_cast<int16_t>(kind);
    reinterpret_cast<dl_token*>(t)->header.size = 12;
    if (last) last->next = reinterpret_cast<dl_token*>(t);
    last = reinterpret_cast<dl_token*>(t);
    // The end marker is chained like the other tokens but not recorded, so head.last_token stays
    // on the last token before it.
    if (kind != DL_END) head.last_token = last;
    return t;
  }
  // A negative status adds no status token; 0 or 1 puts one between the clump's start and its
  // point token. The tests use 1 for a deleted clump and 0 for a live one.
  dl_clump* clump(int k1, int status = -1) {
    auto* c = add<dl_clump>(DL_CLUMP);
    c->keys[0] = k1;
    if (status >= 0) add<dl_int_token>(DL_STATUS)->value_int = status;
    add<dl_point_token>(48);
    add<dl_token>(DL_CLUMP_END);
    return c;
  }
};

// Follows next until null, so the chain must not loop. Each type is written with a trailing space,
// which the expected strings include.
int kinds_of(const dl_token* t, std::string* out) {
  int n = 0;
  for (; t; t = t->next, ++n) *out += std::to_string(t->header.type) + " ";
  return n;
}

TEST(DisplayList, ResetTwiceCountsVersionsAndEmptiesTheBox) {
  disp_list_head h{};
  tvri_dl_init(&h, DL_BLOCK_SIZE);
  EXPECT_EQ(h.disp_list_version, -1);
  EXPECT_EQ(h.status_mask, DL_VISIBLE);
  tvri_dl_reset(&h);
  tvri_dl_reset(&h);
  // The version starts at -1 and each reset adds one: -1, 0, 1.
  EXPECT_EQ(h.disp_list_version, 1);
  EXPECT_EQ(h.status_mask, 0x23u);
  // An empty box is inverted, with its first corner above its second.
  EXPECT_GT(h.outline[0][0], h.outline[1][0]);
  EXPECT_EQ(h.visibility, 16);
  tvri_dl_clear(&h);
  EXPECT_EQ(h.status_mask & DL_VALID, 0u);
  EXPECT_EQ(tvri_dl_clear(nullptr), 0);
}

int count_handler(dl_token*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

TEST(DisplayList, TokenHandlersRunByKindInTableOrder) {
  Builder b;
  b.add<dl_int_token>(4);
  b.add<dl_point_token>(48);
  b.add<dl_int_token>(4);
  b.add<dl_token>(DL_END);
  int ints = 0, all = 0;
  // Kind -1 matches every token, the end marker included: the chain 4, 48, 4, DL_END gives ints 2
  // and all 4.
  const dl_token_handler table[] = {{4, count_handler, &ints}, {-1, count_handler, &all}};
  tvri_dl_for_each_token(tvri_dl_first_token(&b.head), 2, table);
  EXPECT_EQ(ints, 2);
  EXPECT_EQ(all, 4);
  tvri_dl_for_each_token(tvri_dl_first_token(&b.head), 0, table);
  EXPECT_EQ(all, 4);
}

// A chain that comes back on itself (a damaged list) is walked to where it
// closes, and its list is freed once.
TEST(DisplayList, ChainsThatComeBackOnThemselvesEnd) {
  for (int back_to : {0, 1, 3}) {
    SCOPED_TRACE(back_to);
    Builder b;
    dl_token* t[4];
    for (auto*& x : t) x = &b.add<dl_int_token>(4)->base;
    // With back_to 3 the last token points at itself; with 0 the whole chain is a ring.
    t[3]->next = t[back_to];
    int all = 0;
    const dl_token_handler table[] = {{-1, count_handler, &all}};
    tvri_dl_for_each_token(tvri_dl_first_token(&b.head), 1, table);
    EXPECT_GE(all, 4);
    // The bound leaves room for tokens visited again before the walk notices the loop.
    EXPECT_LE(all, 16);
  }
}

TEST(EditableList, ClumpsAreIndexedStatusTokensGoAndDeletedClumpsAreFreed) {
  Builder b;
  b.clump(1);
  b.clump(2, 1);  // marked deleted
  b.clump(3, 0);
  b.add<dl_token>(DL_END);
  vyk_dl_data child{};
  // Both heads now refer to the same blocks, but only the copy is updated by the reconstruction;
  // b.head is out of date until it is assigned back.
  child.dl_hdr = b.head;
  vyk_dl_data* lists[] = {&child};
  dl_child_container c{lists, 1};
  ASSERT_EQ(tvri_reconstruct_editable_dls(&c), 0);
  disp_list_head& h = child.dl_hdr;
  EXPECT_EQ(h.clump_index_count, 2);
  ASSERT_NE(tvri_dl_find_clump(&h, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(tvri_dl_find_clump(&h, 2, 0, 0, 0), nullptr);
  ASSERT_NE(h.free_clumps, nullptr);
  EXPECT_EQ(h.free_clumps->keys[0], -1);
  EXPECT_EQ(h.first_clump->next, h.last_clump);
  // Each clump is a segment of its own, without status tokens.
  std::string kinds;
  EXPECT_EQ(kinds_of(&h.last_clump->base, &kinds), 3) << kinds;
  EXPECT_EQ(kinds, "30 48 31 ");
  int at = -1;
  const int32_t big[4] = {99, 0, 0, 0}, none[4] = {0, 0, 0, 0};
  // Neither key is in the index, so the call returns 0 and gives the insertion place: 99 sorts
  // after clumps 1 and 3, at 2, and zeros sort before them, at 0.
  EXPECT_EQ(find_dl_segment_index(&h, big, &at), 0);
  EXPECT_EQ(at, h.clump_index_count);
  EXPECT_EQ(find_dl_segment_index(&h, none, &at), 0);
  EXPECT_EQ(at, 0);
  // The item names a listed clump but is not itself an entry of the index, so removal is refused.
  dl_index_item stray{h.first_clump, nullptr};
  EXPECT_EQ(tvri_remove_dl_index_item(&h, &stray, 1), 4);  // "Cannot find item"
  b.head = h;  // the builder releases the list
}

TEST(EditableList, DeletingTheOnlyClumpEmptiesTheListButKeepsItsVersion) {
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    Builder b;
    b.clump(5);
    b.add<dl_token>(DL_END);
    b.head.keep_on_empty = keep;
    b.head.visibility = 3;
    int version = b.head.disp_list_version;
    vyk_dl_data child{};
    child.dl_hdr = b.head;
    vyk_dl_data* lists[] = {&child};
    dl_child_container c{lists, 1};
    tvri_reconstruct_editable_dls(&c);
    disp_list_head& h = child.dl_hdr;
    ASSERT_EQ(h.clump_index_count, 1);
    tvri_dl_delete_clump(&h, h.clump_index[0], 1);
    EXPECT_EQ(h.disp_list_version, version);
    EXPECT_EQ(h.blocks, nullptr);
    EXPECT_EQ(h.first_clump, nullptr);
    // Without keep_on_empty the visibility falls back to 16, the value a reset gives; with it the
    // 3 set above survives.
    EXPECT_EQ(h.visibility, keep ? 3 : 16);
    // Hands back the emptied head, so the destructor does not work from the old block pointer.
    b.head = h;
  }
}

TEST(EditableList, ChildrenSortByTypeIdAndKeys) {
  int32_t ka[] = {1, 2}, kb[] = {1, 1};
  vyk_dl_data a{}, b{}, c{};
  a.appl_type = 2;
  b.appl_type = 1;
  b.dl_id = 5;
  b.num_keys = 2;
  b.key_list = ka;
  c.appl_type = 1;
  c.dl_id = 5;
  c.num_keys = 2;
  c.key_list = kb;
  vyk_dl_data* arr[] = {&a, &b, &c};
  // Type decides first, so a goes last despite its lower id; b and c tie on type and id, and keys
  // {1, 1} come before {1, 2}.
  tvri_sort_dl_children(arr, 3);
  EXPECT_EQ(arr[0], &c);
  EXPECT_EQ(arr[1], &b);
  EXPECT_EQ(arr[2], &a);
}

TEST(Streams, OneShotAndReopenRules) {
  tvr_stream* s = tvri_tvr_stream_create(u"/nonexistent/part.prt");
  wchar16 name[66], ext[260];
  int version = -1;
  // Resolving succeeds although the file does not exist; only the open reports that.
  ASSERT_EQ(tvri_tvr_stream_resolve(s, name, ext, &version), 0);
  EXPECT_EQ(std::u16string(name), u"part");
  EXPECT_EQ(s->ugc_type, 1);
  EXPECT_EQ(tvri_tvr_stream_open(s), 4);
  EXPECT_EQ(s->file, nullptr);
  tvri_tvr_stream_free(&s);
  EXPECT_EQ(s, nullptr);
  tvr_stream* bad = tvri_tvr_stream_create(u"noextension");
  EXPECT_EQ(tvri_tvr_stream_resolve(bad, nullptr, nullptr, nullptr), 1);
  tvri_tvr_stream_free(&bad);
  // A stream around a caller's file: one shot.
  tvr_stream* u = tvri_tvr_stream_create_from_ugc(u"x.prt", reinterpret_cast<ugc_file*>(&version));
  // The file pointer is really the address of an int, good only for being non-null, so it must not
  // be used as a file; the test sets it to null itself instead of closing the stream.
  EXPECT_EQ(tvri_tvr_stream_open(u), 0);
  EXPECT_EQ(tvri_tvr_stream_open(u), 0);
  u->file = nullptr;  // as a close leaves it
  EXPECT_EQ(tvri_tvr_stream_open(u), 1);
  tvri_tvr_stream_free(&u);
}

}  // namespace
