// Priority queues and trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ct_tree.h"
#include "basictk/report/dbg_err.h"

namespace {

// Keys are small integers stored in the data pointer itself.
void* key(intptr_t k) { return reinterpret_cast<void*>(k); }
intptr_t key_of(const void* d) { return reinterpret_cast<intptr_t>(d); }
// Compares with < and > instead of subtracting, so no pair of keys can overflow the result; the
// answer is -1, 0 or 1.
int key_compare(const void* a, const void* b) {
  intptr_t x = key_of(a), y = key_of(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Checks parent links, order, red children and equal black heights; returns
// the black height.
int check_rb(const BTreeNode* n, const BTreeNode* parent, intptr_t lo, intptr_t hi) {
  // A missing child counts as one black leaf, so an empty tree has height 1 and a lone black node
  // has height 2.
  if (!n) return 1;
  EXPECT_EQ(n->parent, parent);
  intptr_t k = key_of(n->data);
  // The bounds are exclusive: callers must pass lo below the smallest key and hi above the
  // largest. A repeated key would fail here too, so this check suits only trees with distinct
  // keys.
  EXPECT_GT(k, lo);
  EXPECT_LT(k, hi);
  if (n->colour == BTREE_RED) {
    EXPECT_TRUE(!n->left || n->left->colour == BTREE_BLACK);
    EXPECT_TRUE(!n->right || n->right->colour == BTREE_BLACK);
  }
  // The node's own key becomes the upper bound on the left and the lower bound on the right, so a
  // key is tested against each ancestor and not just its parent.
  int l = check_rb(n->left, n, lo, k);
  int r = check_rb(n->right, n, k, hi);
  EXPECT_EQ(l, r);
  return l + (n->colour == BTREE_BLACK ? 1 : 0);
}

// Collects the keys in the order next_btree_node gives them: a null node starts the walk and a
// null answer ends it. Mode 0 goes up from the smallest key, mode 1 down from the largest.
std::vector<intptr_t> walk(const BTree* t, int mode) {
  std::vector<intptr_t> out;
  for (BTreeNode* n = next_btree_node(t, nullptr, mode); n; n = next_btree_node(t, n, mode))
    out.push_back(key_of(n->data));
  return out;
}

TEST(RedBlackTree, RandomInsertDeleteAgreesWithMap) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(12345);
  BTree* t = btree_create(16);
  // The reference model maps each key in the tree to the node its insert returned, so node
  // identity is checked as well as membership.
  std::map<intptr_t, BTreeNode*> ref;
  for (int step = 0; step < 6000; ++step) {
    // Keys run from 1 to 700, few enough for 6000 steps to hit both present and absent keys often,
    // and inside the bounds 0 and 1000 given to check_rb.
    intptr_t k = static_cast<intptr_t>(rng() % 700) + 1;
    if (rng() % 3 != 0) {
      BTreeNode* n = btree_insert_balanced(t, key(k), key_compare);
      // Inserting a key that is already there must return null, and the model keeps the node it
      // recorded first.
      if (ref.count(k)) {
        EXPECT_EQ(n, nullptr);
      } else {
        ASSERT_NE(n, nullptr);
        ref[k] = n;
      }
    } else {
      // The delete answers 1 for a key that was present and 0 otherwise. The model is asked before
      // its own erase, or the expected answer would be 0 each time.
      EXPECT_EQ(btree_delete_key(t, key(k), key_compare), ref.count(k) ? 1 : 0);
      ref.erase(k);
    }
    // The whole tree is checked at steps 0, 500 and so on up to 5500; the check after the loop
    // covers the steps that follow the last of these.
    if (step % 500 == 0) {
      ASSERT_EQ(t->root ? t->root->colour : BTREE_BLACK, BTREE_BLACK);
      check_rb(t->root, nullptr, 0, 1000);
    }
  }
  check_rb(t->root, nullptr, 0, 1000);
  std::vector<intptr_t> expect;
  for (auto& [k, n] : ref) {
    expect.push_back(k);
    // Every node handed out still holds its own key: deletes never move data.
    EXPECT_EQ(key_of(n->data), k);
    // The find must return the very node recorded at insertion, which fails if a delete swaps
    // nodes or copies data between them.
    EXPECT_EQ(btree_find(t, key(k), key_compare), n);
  }
  EXPECT_EQ(walk(t, 0), expect);
  std::reverse(expect.begin(), expect.end());
  EXPECT_EQ(walk(t, 1), expect);
  btree_free(&t);
  EXPECT_EQ(t, nullptr);
}

TEST(RedBlackTree, OrderedInsertAndTwoChildDelete) {
  BTree* t = btree_create(0);
  // Slot 0 stays unused so that the index equals the key.
  std::vector<BTreeNode*> nodes(1001);
  // Rising keys are the worst order for a tree without balancing, which would become a single
  // chain.
  for (int k = 1; k <= 1000; ++k) nodes[k] = btree_insert_balanced(t, key(k), key_compare);
  check_rb(t->root, nullptr, 0, 1001);
  EXPECT_EQ(walk(t, 0).size(), 1000u);
  EXPECT_EQ(btree_insert_balanced(t, key(500), key_compare), nullptr);
  // A node with two children: its successor's node keeps the successor's key.
  BTreeNode* z = t->root;
  ASSERT_TRUE(z->left && z->right);
  intptr_t zk = key_of(z->data);
  // Keys are consecutive, so the in-order successor of zk is zk + 1. The index stays in range
  // because z has a right child, which means zk is below 1000.
  BTreeNode* succ = nodes[zk + 1];
  EXPECT_EQ(btree_delete_node(t, z), 1);
  EXPECT_EQ(key_of(succ->data), zk + 1);
  EXPECT_EQ(btree_find(t, key(zk), key_compare), nullptr);
  EXPECT_EQ(btree_find(t, key(zk + 1), key_compare), succ);
  check_rb(t->root, nullptr, 0, 1001);
  btree_free(&t);
}

TEST(RedBlackTree, NodePoolChunksDouble) {
  BTree* t = btree_create(0);
  // Exactly 512 inserts fill the first chunk without asking for a second; the next insert, key
  // 513, makes one of twice the size.
  for (int k = 1; k <= 512; ++k) btree_insert_balanced(t, key(k), key_compare);
  EXPECT_EQ(btree_chunk_count(t), 1);
  EXPECT_EQ(btree_chunk_capacity(t, 0), 512);
  btree_insert_balanced(t, key(513), key_compare);
  EXPECT_EQ(btree_chunk_count(t), 2);
  EXPECT_EQ(btree_chunk_capacity(t, 1), 1024);
  // Freed nodes are reused before new chunks are made.
  for (int k = 1; k <= 100; ++k) btree_delete_key(t, key(k), key_compare);
  for (int k = 2000; k < 2100; ++k) btree_insert_balanced(t, key(k), key_compare);
  EXPECT_EQ(btree_chunk_count(t), 2);
  btree_free(&t);
  // Here the first chunk is limited to 100 nodes instead of the 512 seen above.
  BTree* small = btree_create_pool(10000, 100, 1);
  EXPECT_EQ(btree_chunk_capacity(small, 0), 100);
  btree_free(&small);
}

TEST(PlainTree, ModesNeighboursAndWalks) {
  BTree* t = btree_create_plain(4);
  for (intptr_t k : {50, 20, 80, 10, 30}) insert_into_btree_new(t, key(k), key_compare, 0);
  // Mode 0 hands back the node that already holds an equal key; the walk below shows 20 once, so
  // nothing was added.
  BTreeNode* existing = insert_into_btree_new(t, key(20), key_compare, 0);
  EXPECT_EQ(key_of(existing->data), 20);
  EXPECT_EQ(walk(t, 0), (std::vector<intptr_t>{10, 20, 30, 50, 80}));
  // Equal keys to the left (mode 1) or right (mode 2).
  BTreeNode* n = nullptr;
  EXPECT_EQ(insert_into_btree(t, &n, key(30), key_compare, 2), 1);
  EXPECT_EQ(walk(t, 0), (std::vector<intptr_t>{10, 20, 30, 30, 50, 80}));
  testing::internal::CaptureStdout();
  n = nullptr;
  // A mode the function doesn't know prints a message and returns 0; the walk with mode 3 likewise
  // prints and returns null. The captured text also fixes the order of the two messages.
  EXPECT_EQ(insert_into_btree(t, &n, key(30), key_compare, 7), 0);
  EXPECT_EQ(next_btree_node(t, nullptr, 3), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Illegal mode in insert_into_btree().\nUnknown mode in next_btree_node()\n");
  struct Case {
    intptr_t k;
    int found;
    intptr_t lower, upper;  // 0: none
  };
  // 25 falls between 20 and 30, 5 lies below the smallest key and 90 above the largest, so those
  // two have one neighbour each. 0 can mean none because no key in the tree is 0.
  const Case kCases[] = {{25, 0, 20, 30}, {5, 0, 0, 10}, {90, 0, 80, 0}, {50, 1, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.k);
    BTreeNode *hit, *lo, *up;
    EXPECT_EQ(btree_find_with_neighbours(t, key(c.k), key_compare, &hit, &lo, &up), c.found);
    // Neighbours are compared only after a miss, so the zeros in the row for 50 are not used.
    if (!c.found) {
      EXPECT_EQ(lo ? key_of(lo->data) : 0, c.lower);
      EXPECT_EQ(up ? key_of(up->data) : 0, c.upper);
    }
  }
  EXPECT_EQ(key_of(btree_leftmost(t->root)->data), 10);
  EXPECT_EQ(key_of(btree_rightmost(t->root)->data), 80);
  btree_destroy(&t);
}

TEST(RedBlackTree, DumpShowsColours) {
  BTree* t = btree_create(0);
  for (intptr_t k : {2, 1, 3}) btree_insert_balanced(t, key(k), key_compare);
  testing::internal::CaptureStdout();
  btree_dump(t, [](void* d) { out_printf("%d", static_cast<int>(key_of(d))); });
  std::string out = testing::internal::GetCapturedStdout();
  // The dump starts with the largest key and indents by depth, so it reads as the tree turned on
  // its side: the root 2 has two spaces, its red children 3 and 1 have four. Two blank lines end
  // it.
  EXPECT_EQ(out, "    [R] 3\n  [B] 2\n    [R] 1\n\n\n");
  btree_free(&t);
}

TEST(PriorityQueue, BothDirections) {
  struct Case {
    int direction;
    std::vector<PqItem> expect;
  };
  const Case kCases[] = {{0, {1, 4, 5}}, {1, {5, 4, 1}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.direction);
    // With a null compare function the items are ordered by their own values: direction 0 pops the
    // smallest first, direction 1 the largest.
    PQueue* q = pqueue_create(nullptr, nullptr, 1, c.direction);
    for (PqItem v : {5, 1, 4}) pqueue_push(q, v);
    // In spite of its name this returns the item due to be popped next, which is 5 for direction
    // 1.
    EXPECT_EQ(pqueue_inquire_smallest(q), c.expect[0]);
    std::vector<PqItem> got;
    while (!pqueue_is_empty(q)) got.push_back(pqueue_pop(q));
    EXPECT_EQ(got, c.expect);
    // An empty queue answers -1, so a caller that stores -1 as an item must test for empty first.
    EXPECT_EQ(pqueue_pop(q), -1);
    pqueue_free(&q);
    EXPECT_EQ(q, nullptr);
  }
}

TEST(PriorityQueue, RandomAgainstSort) {
  std::mt19937 rng(7);
  PQueue* q = pqueue_create(
      [](void* user, PqItem a, PqItem b) {
        ++*static_cast<int*>(user);
        return a < b ? -1 : a > b ? 1 : 0;
      },
      new int(0), 4, 0);
  std::vector<PqItem> values;
  for (int i = 0; i < 500; ++i) {
    values.push_back(static_cast<PqItem>(rng() % 1000));
    pqueue_push(q, values.back());
  }
  std::sort(values.begin(), values.end());
  for (PqItem v : values) ASSERT_EQ(pqueue_pop(q), v);
  // The user pointer counts comparisons, which shows that it reaches the compare function. The
  // test deletes the counter before pqueue_free, because q->user can't be read once q is gone.
  EXPECT_GT(*static_cast<int*>(q->user), 0);
  delete static_cast<int*>(q->user);
  pqueue_free(&q);
}

// The positioned queue tells where each item sits; deleting by position
// keeps the heap and the positions right.
TEST(PositionedQueue, PositionsAndDelete) {
  std::map<PqItem, int> where;
  PQueued* q = pqueued_create(
      nullptr,
      [](void* user, PqItem item, int index) { (*static_cast<std::map<PqItem, int>*>(user))[item] = index; },
      &where, 2, 0);
  std::mt19937 rng(3);
  std::vector<PqItem> live;
  for (PqItem v = 1; v <= 200; ++v) {
    // The last three digits hold v, so 42 and v = 7 give 42007 and no two items agree. The map is
    // keyed by item, so duplicates would overwrite each other's position. The largest value,
    // 99999200, fits in 32 bits.
    PqItem item = static_cast<PqItem>(rng() % 100000) * 1000 + v;  // distinct
    int at = pqueued_push(q, item);
    // The position returned by the push must equal the last one reported through the callback for
    // that item.
    EXPECT_EQ(where[item], at);
    live.push_back(item);
  }
  for (int round = 0; round < 100; ++round) {
    PqItem victim = live[rng() % live.size()];
    int at = where.at(victim);
    ASSERT_EQ(q->heap[at], victim);
    EXPECT_EQ(pqueued_del(q, at), victim);
    where.erase(victim);
    live.erase(std::find(live.begin(), live.end(), victim));
    // Filling the hole may sift other items up or down, so the position of each remaining item is
    // compared, not just the one that was moved.
    for (int i = 0; i < q->size; ++i) ASSERT_EQ(where.at(q->heap[i]), i);
  }
  std::sort(live.begin(), live.end());
  for (PqItem v : live) ASSERT_EQ(pqueued_pop(q), v);
  EXPECT_TRUE(pqueued_is_empty(q));
  EXPECT_EQ(pqueued_del(q, 0), -1);
  pqueued_push(q, 9);
  EXPECT_EQ(pqueued_del(q, 0), 9);  // a single item: no sift
  EXPECT_TRUE(pqueued_is_empty(q));
  pqueued_free(&q);
}

}  // namespace
