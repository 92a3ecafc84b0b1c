#include "basictk/baselib/ziz_nametree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every event as "+path" / "-path" (the path while the node is
// still linked).
class Recorder : public zizNameTreeListener {
 public:
  void nodeCreated(zizNameNode* n) override { events.push_back("+" + std::string(zizNameTree::fullPath(n).c_str())); }
  void nodeDestroyed(zizNameNode* n) override { events.push_back("-" + std::string(n->name().c_str())); }
  std::vector<std::string> events;
};

std::vector<std::string> childNames(zizNameTree& t, zizNameNode* n) {
  std::vector<std::string> out;
  const dsArray* list = t.children(n);
  for (int i = 0; list && i < list->count(); ++i)
    out.push_back((*static_cast<zizNameNode**>(list->at(i)))->name().c_str());
  return out;
}

TEST(ZizNameTree, InsertMakesMissingFolders) {
  Recorder r;
  zizNameTree t(&r);
  zizNameNode* z = t.insertPath("/x/y/z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->kind(), zizNameNode::kFile);
  EXPECT_STREQ(zizNameTree::fullPath(z).c_str(), "/x/y/z");
  EXPECT_EQ(r.events, (std::vector<std::string>{"+/", "+/x", "+/x/y", "+/x/y/z"}));
  zizNameNode* x = t.lookup("/x");
  ASSERT_NE(x, nullptr);
  EXPECT_NE(x->asFolder(), nullptr);
  EXPECT_EQ(z->asFolder(), nullptr);
  EXPECT_EQ(t.children(z), nullptr);
  EXPECT_STREQ(zizNameTree::fullPath(t.root()).c_str(), "/");
  EXPECT_STREQ(zizNameTree::fullPath(x).c_str(), "/x");
}

TEST(ZizNameTree, Lookups) {
  zizNameTree t;
  zizNameNode* y = t.insertPath("/x/y");
  zizNameFolder* d = t.makeDirectory("/x/d");
  struct Case {
    const char* path;
    zizNameNode* node;
  };
  const Case kCases[] = {
      {"/x/y", y}, {"//x///y", y}, {"/x/y/", y}, {"/x/d", d}, {"/", t.root()}, {"//", t.root()},
      {"/x/Y", nullptr}, {"/x/y/z", nullptr}, {"x/y", nullptr}, {"", nullptr}, {"/nothing", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(t.lookup(c.path), c.node);
  }

  zizCSBuf rest;
  EXPECT_EQ(t.walk("/x/missing/deeper", rest), t.lookup("/x"));
  EXPECT_STREQ(rest.c_str(), "/missing/deeper");
  EXPECT_EQ(t.walk("/x/y", rest), y);
  EXPECT_TRUE(rest.isEmptyBuf());
  EXPECT_EQ(t.walk("/x/y/below", rest), nullptr);  // a file has nothing below
  EXPECT_EQ(t.walk("rel", rest), nullptr);
}

TEST(ZizNameTree, ReplaceRemoveAndFailures) {
  Recorder r;
  zizNameTree t(&r);
  zizNameNode* first = t.insertPath("/a/f");
  first->setContent(&r);
  t.insertPath("/a/g");
  r.events.clear();
  zizNameNode* second = t.insertPath("/a/f");  // replaces the file
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->content(), nullptr);
  EXPECT_EQ(r.events, (std::vector<std::string>{"-f", "+/a/f"}));
  EXPECT_EQ(childNames(t, t.lookup("/a")), (std::vector<std::string>{"g", "f"}));

  EXPECT_EQ(t.insertPath("/a"), nullptr);        // a folder has the path
  EXPECT_EQ(t.insertPath("/a/f/x"), nullptr);    // below a file
  EXPECT_EQ(t.makeDirectory("/a/f"), nullptr);
  EXPECT_EQ(t.makeDirectory("/a/f/x"), nullptr);
  EXPECT_EQ(t.insertPath("rel"), nullptr);
  EXPECT_EQ(t.makeDirectory("rel"), nullptr);
  EXPECT_EQ(t.insertPath("/"), nullptr);
  EXPECT_EQ(t.makeDirectory("/a"), t.lookup("/a"));  // an existing folder is answered

  t.insertPath("/a/sub/deep");
  zizNameFolder* a = t.lookup("/a")->asFolder();
  zizTime before = a->modified();
  r.events.clear();
  EXPECT_TRUE(t.removePath("/a/sub"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"-sub", "-deep"}));  // the folder first
  EXPECT_GE(a->modified().seconds(), before.seconds());
  EXPECT_EQ(t.lookup("/a/sub/deep"), nullptr);
  EXPECT_FALSE(t.removePath("/a/sub"));
  EXPECT_FALSE(t.removePath("/"));
  EXPECT_FALSE(t.removePath("a/g"));
  EXPECT_FALSE(a->removeChild(t.root()));
}

class Counter : public zizNameTreeListener {
 public:
  void nodeCreated(zizNameNode*) override { ++created; }
  void nodeDestroyed(zizNameNode*) override { ++destroyed; }
  int created = 0, destroyed = 0;
};

TEST(ZizNameTree, DeepPathsWithoutRecursion) {
  std::string path;
  for (int i = 0; i < 20000; ++i) path += "/d";
  Counter c;
  {
    zizNameTree t(&c);
    ASSERT_NE(t.insertPath((path + "/leaf").c_str()), nullptr);
    EXPECT_NE(t.lookup(path.c_str()), nullptr);
  }  // destroying the tree tells of every node
  EXPECT_EQ(c.created, 20000 + 2);
  EXPECT_EQ(c.destroyed, 20000 + 2);
}

}  // namespace
