// The module: class objects by class id, the property page, unloading.
#include <gtest/gtest.h>

#include "control/qjactivex_module.h"
#include "control/proppage.h"
#include "control/registration.h"
#include "platform/mfc/mfc.h"
#include "viewer/viewer_defs.h"
#include "basictk/life/zom_life.h"

namespace {

TEST(Module, PropertyPageComesFromItsClassObjectAndHoldsTheModule) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(CLSID_QJactiveXPropPage, IID_IClassFactory, factory.out_void()),
            S_OK);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  ComPtr<IUnknown> page;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, page.out_void()), S_OK);
  EXPECT_EQ(static_cast<CQJactiveXPropPage*>(page.get())->caption(), "General");
  EXPECT_EQ(static_cast<CQJactiveXPropPage*>(page.get())->m_nIDTemplate, 200u);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE) << "a live page keeps the library";
  page.reset();
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  // The module started: its dialog colours are set.
  EXPECT_EQ(AfxGetDialogBkColor(), W32_RGB(227, 228, 220));
  EXPECT_EQ(AfxGetDialogTextColor(), W32_RGB(8, 8, 8));
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(LIBID_QJactiveX, IID_IClassFactory, &none),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

// The class table is the module row's: no class object outside the row's
// run, and one held across the stop makes nothing; the next request starts
// the row again.
TEST(Module, ClassObjectsComeFromTheTableOfTheModuleRow) {
  ctl_core_end();  // nothing runs, as before a host's first request
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(AfxDllGetClassObject(CLSID_QJactiveXCtrl, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  ComPtr<IClassFactory> held;
  ASSERT_EQ(DllGetClassObject(CLSID_QJactiveXPropPage, IID_IClassFactory, held.out_void()), S_OK);
  EXPECT_TRUE(zom_life_running("control module"));
  ctl_core_end();
  EXPECT_FALSE(zom_life_running("control module"));
  none = reinterpret_cast<void*>(1);
  EXPECT_EQ(AfxDllGetClassObject(CLSID_QJactiveXPropPage, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  ComPtr<IUnknown> page;
  EXPECT_EQ(held->CreateInstance(nullptr, IID_IUnknown, page.out_void()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(page);
  ComPtr<IClassFactory> again;
  ASSERT_EQ(DllGetClassObject(CLSID_QJactiveXPropPage, IID_IClassFactory, again.out_void()), S_OK);
  EXPECT_EQ(again->CreateInstance(nullptr, IID_IUnknown, page.out_void()), S_OK);
}

TEST(Module, TheLibraryStaysOnceTheCoreRuns) {
  ViewerDef::Viewer_Initialize();
  ASSERT_TRUE(ctl_core_running());
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK) << "no object lives";
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
}

TEST(Module, AboutBoxIsTemplateHundredAndNamesTheVersion) {
  AfxTestClearModalLog();
  ctl_show_about_box();
  ASSERT_EQ(AfxTestModalLog().size(), 1u);
  EXPECT_EQ(AfxTestModalLog()[0].kind, "dialog");
  EXPECT_EQ(AfxTestModalLog()[0].id, 100u);
  EXPECT_NE(ctl_about_text().find("2.0.238.0"), std::string::npos);
}

}  // namespace
