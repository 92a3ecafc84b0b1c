// The control library as its installer meets it: loaded by path, its
// registration export writes the keys that name that path, and the class
// objects answer through its own export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ctlres/ctlres.h"
#include "control/registration.h"
#include "platform/com/com.h"
#include "platform/com/com_container.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

using Library = RegistryDirTest;

std::string value_of(const char* path, const char* name) {
  ZregKey k = 0;
  if (zreg_open_key(ZREG_CLASSES_ROOT, path, &k) != ZREG_OK) return "<no key>";
  char buf[4096] = "";
  size_t size = sizeof buf;
  int rc = zreg_query_value(k, name, nullptr, buf, &size);
  zreg_close_key(k);
  return rc == ZREG_OK ? std::string(buf) : "<no value>";
}

TEST_F(Library, RegistersItsOwnPathAndServesThePropertyPage) {
  void* lib = dlopen(ZOM_QJACTIVEX_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Fn = HRESULT (*)();
  auto reg = reinterpret_cast<Fn>(dlsym(lib, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Fn>(dlsym(lib, "DllUnregisterServer"));
  auto get = reinterpret_cast<ComDllGetClassObject>(dlsym(lib, "DllGetClassObject"));
  auto can = reinterpret_cast<ComDllCanUnloadNow>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_TRUE(reg && unreg && get && can);
  ASSERT_EQ(reg(), S_OK);
  EXPECT_EQ(value_of("CLSID\\{" QJ_CLSID_CONTROL "}\\InprocServer32", nullptr), ZOM_QJACTIVEX_LIB);
  EXPECT_EQ(value_of("CLSID\\{" QJ_CLSID_PROPPAGE "}\\InprocServer32", nullptr), ZOM_QJACTIVEX_LIB);
  EXPECT_EQ(value_of(".prt", "Content Type"), "application/x-qor-part");
  {
    ComPtr<IClassFactory> f;
    ASSERT_EQ(get(CLSID_QJactiveXPropPage, IID_IClassFactory, f.out_void()), S_OK);
    ComPtr<IUnknown> page;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, page.out_void()), S_OK);
    EXPECT_EQ(can(), S_FALSE);
  }
  EXPECT_EQ(can(), S_OK) << "nothing lives and its core never ran";
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_EQ(value_of("CLSID\\{" QJ_CLSID_CONTROL "}", nullptr), "<no key>");
  dlclose(lib);
}

TEST_F(Library, ContainerMakesTheControlFromTheLibraryByClassId) {
  void* lib = dlopen(ZOM_QJACTIVEX_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
  ASSERT_EQ(reg(), S_OK);
  {
    ComTestContainer container;
    container.add_script_function("DrovikCommand", [](const std::vector<std::string>&) { return ""; });
    ASSERT_EQ(container.create(CLSID_QJactiveXCtrl, {{"zomname", "none.prt"}, {"zomtype", "jzv"}}),
              S_OK);
    // The control names its property page to the container, which makes
    // the page from the class id it is given.
    {
      auto pages = container.control().query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
      ASSERT_TRUE(pages);
      CAUUID ids{7, nullptr};
      ASSERT_EQ(pages->GetPages(&ids), S_OK);
      ASSERT_EQ(ids.cElems, 1u);
      EXPECT_EQ(ids.pElems[0], CLSID_QJactiveXPropPage);
      auto get = reinterpret_cast<ComDllGetClassObject>(dlsym(lib, "DllGetClassObject"));
      ComPtr<IClassFactory> f;
      ASSERT_EQ(get(ids.pElems[0], IID_IClassFactory, f.out_void()), S_OK);
      ComPtr<IUnknown> page;
      EXPECT_EQ(f->CreateInstance(nullptr, IID_IUnknown, page.out_void()), S_OK);
      com_task_mem_free(ids.pElems);
      EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
    }
    ASSERT_EQ(container.activate(600, 570), S_OK);
    MSG m;
    while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
    ASSERT_GE(container.script_calls().size(), 2u);
    EXPECT_EQ(container.script_calls()[0].function, "DrovikCommand");
    std::vector<uint32_t> picture;
    ASSERT_EQ(container.draw(600, 570, &picture), S_OK);
    // The banner at the top, drawn from the library's own resources.
    std::vector<uint32_t> banner;
    int w = 0, h = 0;
    ASSERT_TRUE(ctlres_bitmap_pixels("ZEQBANNER", &banner, &w, &h));
    for (int x : {0, 300, 590}) EXPECT_EQ(picture[40 * 600 + x], banner[40 * 606 + x]);
    container.destroy();
  }
  dlclose(lib);
}

}  // namespace
