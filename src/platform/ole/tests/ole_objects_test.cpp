// Objects by class id, saving and loading through storages, links, the
// Insert Object dialog and the wait cursor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ole/ole.h"
#include "platform/ole/tests/ole_test_object.h"
#include "platform/registry/registry.h"
#include "testsupport/scratch_dir.h"

using namespace oletest;

namespace {

// Drives objects of the test drawing class through the library calls that create, save, load, link
// and insert them, and checks the returned codes together with the traces the object leaves in its
// public members. The object tests open a storage over a scratch file and register the class
// through an OleTestClass, which must stay in scope while objects are made. The newest object is
// read through the factory's last pointer, which holds no reference. Tests that start from a file
// name use the OleRegistry fixture, which leads the extension to the class before the test body
// runs.
std::string temp_path(const char* tag) {
  std::string p = testsupport::process_scratch_dir().at(std::string("oleobj_") + tag + "_XXXXXX");
  const int fd = mkstemp(p.data());
  close(fd);
  return p;
}

// STGM_CREATE is needed because temp_path leaves an empty file under the name. The result code is
// dropped, so a failed create shows only as a null pointer.
ComPtr<IStorage> new_storage(const std::string& path) {
  ComPtr<IStorage> stg;
  StgCreateDocfile(path.c_str(), STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, stg.out());
  return stg;
}

TEST(OleObjects, CreateSaveAndLoadBack) {
  OleTestClass cls;
  const std::string path = temp_path("save");
  {
    // The inner block ends the object and the exclusive storage before the same file is opened
    // again for reading.
    ComPtr<IStorage> stg = new_storage(path);
    ASSERT_TRUE(stg);
    ComPtr<IOleEmbedding> obj;
    ASSERT_EQ(OleCreate(kDrawingClass, IID_IOleEmbedding, OLERENDER_DRAW, nullptr, nullptr, stg.get(),
                        obj.out_void()),
              S_OK);
    DrawingObject* made = cls.factory->last;
    EXPECT_EQ(made->initNews, 1);
    // Set directly and not through change(), so the object does not count as dirty. 42 differs
    // from the default 0, so finding it after the load proves that it went through the file.
    made->shapes.variant = 42;
    auto persist = obj.query<IPersistStorage>(IID_IPersistStorage);
    // The storage is transacted and the test does not commit it, so the load below also depends on
    // OleSave bringing the data into the file.
    ASSERT_EQ(OleSave(persist.get(), stg.get(), TRUE), S_OK);
    obj->Close(OLECLOSE_NOSAVE);
  }
  ComPtr<IStorage> stg;
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ, stg.out()), S_OK);
  ComPtr<IOleEmbedding> back;
  ASSERT_EQ(OleLoad(stg.get(), IID_IOleEmbedding, nullptr, back.out_void()), S_OK);
  // OleLoad made a second object through the factory, so last no longer points at the one from the
  // block above.
  EXPECT_EQ(cls.factory->last->shapes.variant, 42);
  EXPECT_EQ(cls.factory->last->loads, 1);
  back.reset();
  stg.reset();
  unlink(path.c_str());
}

TEST(OleObjects, LoadMakesOnlyClassesOfThisProcess) {
  const std::string path = temp_path("foreign");
  {
    // Declared first and so destroyed last: the object and its storage go before the class is
    // revoked.
    OleTestClass cls;
    ComPtr<IStorage> stg = new_storage(path);
    ComPtr<IPersistStorage> obj;
    ASSERT_EQ(OleCreate(kDrawingClass, IID_IPersistStorage, OLERENDER_DRAW, nullptr, nullptr, stg.get(),
                        obj.out_void()),
              S_OK);
    ASSERT_EQ(OleSave(obj.get(), stg.get(), TRUE), S_OK);
  }
  // The class is gone from the process: the storage names it, nothing is made.
  ComPtr<IStorage> stg;
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ, stg.out()), S_OK);
  ComPtr<IUnknown> obj;
  // The storage itself opened well, so the refusal comes from the class lookup and not from the
  // file.
  EXPECT_EQ(OleLoad(stg.get(), IID_IUnknown, nullptr, obj.out_void()), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(obj);
  unlink(path.c_str());
}

// A registry of its own in which .tdrw leads to Test.Drawing and that name to kDrawingClass.
class OleRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_registry.dir();
    // With an empty folder name the paths built from it would start at the file system root.
    ASSERT_FALSE(m_dir.empty());
    ASSERT_TRUE(set_class_default(".tdrw", "Test.Drawing"));
    ASSERT_TRUE(set_class_default("Test.Drawing\\CLSID", com_guid_to_string(kDrawingClass)));
  }
  TempRegistry m_registry;
  std::string m_dir;
};

TEST_F(OleRegistry, LinksNameLocalRegularFiles) {
  OleTestClass cls;
  const std::string file = m_dir + "/plan.tdrw";
  std::ofstream(file) << "drawing";
  const std::string stgPath = temp_path("link");
  ComPtr<IStorage> stg = new_storage(stgPath);
  // Widens byte by byte, which is right for ASCII paths only.
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };

  ComPtr<IOleEmbedding> obj;
  ASSERT_EQ(OleCreateLinkToFile(wide(file).c_str(), IID_IOleEmbedding, OLERENDER_DRAW, nullptr, nullptr, stg.get(),
                                obj.out_void()),
            S_OK);
  EXPECT_EQ(cls.factory->last->linkedFrom, wide(file));
  obj.reset();

  const std::string folder = m_dir + "/dir.tdrw";
  mkdir(folder.c_str(), 0700);
  const std::string link = m_dir + "/ln.tdrw";
  symlink("/dev/zero", link.c_str());
  // A folder, a symbolic link, a relative path, a web address and a missing file. Each ends in
  // .tdrw, so the class could be found and the refusal has to come from the check of the file.
  for (const std::string& bad : {folder, link, std::string("plan.tdrw"), std::string("http://h/x.tdrw"),
                                 m_dir + "/missing.tdrw"})
    EXPECT_EQ(OleCreateLinkToFile(wide(bad).c_str(), IID_IOleEmbedding, OLERENDER_DRAW, nullptr, nullptr,
                                  stg.get(), obj.out_void()),
              MK_E_CANTOPENFILE)
        << bad;
  // The reverse case: a regular local file whose extension leads to no class, hence the other
  // error code.
  const std::string other = m_dir + "/plan.other";
  std::ofstream(other) << "x";
  EXPECT_EQ(OleCreateLinkToFile(wide(other).c_str(), IID_IOleEmbedding, OLERENDER_DRAW, nullptr, nullptr,
                                stg.get(), obj.out_void()),
            REGDB_E_CLASSNOTREG);
  stg.reset();
  unlink(stgPath.c_str());
}

// Carries the scripted answer into choose() and brings back what the dialog passed to it.
struct Chosen {
  OleInsertChoice choice;
  int asked = 0;
  uint32_t flags = 0;
};

bool choose(const OLEUIINSERTOBJECT& d, OleInsertChoice* out, void* ctx) {
  auto* c = static_cast<Chosen*>(ctx);
  ++c->asked;
  c->flags = d.dwFlags;
  *out = c->choice;
  return true;
}

TEST_F(OleRegistry, InsertObjectDialog) {
  OleTestClass cls;
  const std::string stgPath = temp_path("dlg");
  ComPtr<IStorage> stg = new_storage(stgPath);
  char file[256] = {};
  void* made = nullptr;
  OLEUIINSERTOBJECT d{};
  d.cbStruct = sizeof d;
  d.dwFlags = 1250;
  d.lpszCaption = "Insert Object";
  d.lpszFile = file;
  d.cchFile = sizeof file;
  d.iid = IID_IOleEmbedding;
  d.oleRender = OLERENDER_DRAW;
  d.lpIStorage = stg.get();
  d.ppvObj = &made;

  ole_set_insert_object_chooser(nullptr, nullptr);
  EXPECT_EQ(OleUIInsertObject(&d), OLEUI_CANCEL);  // nobody to choose
  EXPECT_EQ(made, nullptr);

  Chosen c;
  c.choice.clsid = kDrawingClass;
  ole_set_insert_object_chooser(choose, &c);
  ASSERT_EQ(OleUIInsertObject(&d), OLEUI_OK);
  EXPECT_EQ(c.flags, 1250u);
  EXPECT_TRUE(d.dwFlags & IOF_SELECTCREATENEW);
  EXPECT_FALSE(d.dwFlags & IOF_CHECKLINK);
  ASSERT_NE(made, nullptr);
  // The pointer comes back untyped and with a reference for the caller. The cast has to name the
  // interface asked for in d.iid.
  static_cast<IOleEmbedding*>(made)->Release();
  made = nullptr;

  const std::string doc = m_dir + "/a.tdrw";
  std::ofstream(doc) << "x";
  c.choice = {};
  c.choice.fromFile = true;
  c.choice.file = doc;
  c.choice.link = true;
  // dwFlags is input and output: the first call left its answer there, so the starting value is
  // put back.
  d.dwFlags = 1250;
  ASSERT_EQ(OleUIInsertObject(&d), OLEUI_OK);
  EXPECT_TRUE(d.dwFlags & IOF_CHECKLINK);
  EXPECT_EQ(std::string(file), doc);
  ASSERT_NE(made, nullptr);
  static_cast<IOleEmbedding*>(made)->Release();
  // The chooser holds the address of c, a local variable, so it is taken out before the test
  // returns.
  ole_set_insert_object_chooser(nullptr, nullptr);
  stg.reset();
  unlink(stgPath.c_str());
}

TEST(OleObjects, WaitCursorCountsScopes) {
  EXPECT_EQ(OleWaitCursor::shown(), 0);
  {
    OleWaitCursor a;
    // Two live scopes must count as 2, which a plain on/off flag could not give.
    OleWaitCursor b;
    EXPECT_EQ(OleWaitCursor::shown(), 2);
  }
  EXPECT_EQ(OleWaitCursor::shown(), 0);
}

}  // namespace
