#include "kqzcc/kqzccsrc/kqzl_hashindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Handles are positions (plus one) in a table of texts the test keeps.
struct TextAt {
  const std::vector<std::string>* texts;
  std::string_view operator()(uint32_t handle) const { return (*texts)[handle - 1]; }
};
using Index = KQZLHashIndex<uint32_t, TextAt>;

// Hashes that put texts in few buckets near the table's end (whatever its
// size), so that probe runs are long, wrap around and cross one another.
using Hash = uint64_t (*)(std::string_view);
uint64_t fewBuckets(std::string_view text) { return UINT64_MAX - 10 + (text.size() % 3) * 4; }
uint64_t oneBucket(std::string_view) { return UINT64_MAX - 2; }
// Hashes that differ only above the 32 bits a slot of a narrow handle keeps.
uint64_t sameLowHalf(std::string_view text) { return (uint64_t(text.size() % 5) << 40) | 7; }
uint64_t real(std::string_view text) { return Index::hashOf(text); }

struct Case {
  const char* name;
  Hash hash;
  int count;   // texts filed
  int stride;  // every stride-th text erased, then every other one left
};

const Case kCases[] = {
    {"real hash", real, 500, 3},
    {"few buckets", fewBuckets, 60, 2},
    {"one bucket", oneBucket, 40, 3},
    {"one bucket, most erased", oneBucket, 40, 1},
    {"hashes alike in the bits kept", sameLowHalf, 60, 2},
};

// Every text of the model is found with its handle, and others are not.
void expectSame(const Index& index, const std::map<std::string, uint32_t>& model,
                const std::vector<std::string>& texts, Hash hash) {
  EXPECT_EQ(index.size(), model.size());
  for (const std::string& text : texts) {
    auto it = model.find(text);
    EXPECT_EQ(index.find(text, hash(text)), it == model.end() ? 0u : it->second) << text;
  }
}

TEST(KqzlHashIndex, FollowsAnOrderedMapThroughPutsAndErases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (int i = 0; i < c.count; ++i) texts.push_back("t" + std::to_string(i * 37 % 1000));
    Index index(TextAt{&texts});
    std::map<std::string, uint32_t> model;
    for (uint32_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(index.put(texts[i], c.hash(texts[i]), i + 1), 0u);
      model[texts[i]] = i + 1;
    }
    expectSame(index, model, texts, c.hash);
    // Erasing from the middle of runs moves later slots back.
    for (size_t i = 0; i < texts.size(); i += static_cast<size_t>(c.stride)) {
      if (i % 2 != 0 && c.stride > 1) continue;
      EXPECT_EQ(index.erase(texts[i], c.hash(texts[i])), model[texts[i]]);
      model.erase(texts[i]);
      EXPECT_EQ(index.erase(texts[i], c.hash(texts[i])), 0u) << "erased twice";
    }
    expectSame(index, model, texts, c.hash);
    // A put under a filed text replaces its handle and answers the old one.
    for (uint32_t i = 0; i < texts.size(); ++i) {
      const uint32_t old = index.put(texts[i], c.hash(texts[i]), i + 1);
      auto it = model.find(texts[i]);
      EXPECT_EQ(old, it == model.end() ? 0u : it->second);
      model[texts[i]] = i + 1;
    }
    expectSame(index, model, texts, c.hash);
    index.clear();
    model.clear();
    expectSame(index, model, texts, c.hash);
  }
}

TEST(KqzlHashIndex, EmptyAndReservedIndexesFindNothing) {
  std::vector<std::string> texts{"a"};
  Index index(TextAt{&texts});
  EXPECT_EQ(index.find("a", real("a")), 0u);
  EXPECT_EQ(index.erase("a", real("a")), 0u);
  index.prefetch(real("a"));
  index.reserve(1000);
  EXPECT_EQ(index.find("a", real("a")), 0u);
  EXPECT_EQ(index.put("a", real("a"), 1), 0u);
  EXPECT_EQ(index.find("a", real("a")), 1u);
  EXPECT_EQ(index.size(), 1u);
}

}  // namespace
