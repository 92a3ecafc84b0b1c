// The module: class objects by class id, the property page, unloading.
#include <gtest/gtest.h>

#include "control/qjactivex_module.h"
#include "control/proppage.h"
#include "control/registration.h"
#include "platform/mfc/mfc.h"
#include "viewer/viewer_defs.h"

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
