#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "platform/com/com_container.h"
#include "platform/mfc/mfc.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/win32/win32_surface.h"

namespace {

const AfxDialogTemplate kDialogs[] = {{205, 380, 177}};
const uint32_t kPixels[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
const AfxBitmapResource kBitmaps[] = {{"SPINU", 0, 2, 2, kPixels}, {nullptr, 1, 2, 2, kPixels}};
const AfxStringResource kStrings[] = {{1, "Vistrel Raredud"}, {32796, "Off"}};
const AfxResources kResources{kDialogs, 1, kBitmaps, 2, kStrings, 2};

// A clean win32 layer with the module's resources, over the base fixture
// (the shared registry folder for the registration tests).
template <class Base>
class MfcFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    w32_test_reset();
    AfxSetResources(&kResources);
    AfxTestClearModalLog();
  }
  void TearDown() override {
    w32_test_reset();
    Base::TearDown();
  }
  static void pump() {
    MSG m;
    while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
  }
};

using MfcTest = MfcFixture<::testing::Test>;

// Records what its handlers saw.
class Probe : public CDialog {
 public:
  std::vector<std::string> seen;
  std::vector<POINT> points;
  int timers = 0;

 protected:
  BOOL OnInitDialog() override {
    seen.push_back("init");
    return TRUE;
  }
  int OnCreate() override {
    seen.push_back("create");
    return 0;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == 32797) ++timers;
  }
  void OnSize(UINT, int cx, int cy) override { seen.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
  void OnLButtonDown(UINT flags, POINT pt) override {
    seen.push_back(flags & MK_CONTROL ? "ldown ctrl" : "ldown");
    points.push_back(pt);
  }
  void OnRButtonUp(UINT, POINT pt) override {
    seen.push_back("rup");
    points.push_back(pt);
  }
  void OnMouseMove(UINT, POINT) override {
    seen.push_back("move");
    TrackMouseLeave();
  }
  void OnMouseLeave() override { seen.push_back("leave"); }
  BOOL OnCommand(WPARAM w, LPARAM) override {
    seen.push_back("command " + std::to_string(w & 0xFFFF));
    return TRUE;
  }
  void OnMeasureItem(int, MEASUREITEMSTRUCT* mi) override {
    mi->itemWidth = 35;
    mi->itemHeight = 18;
  }
  void OnDrawItem(int, DRAWITEMSTRUCT* di) override {
    CDC dc(di->hDC);
    dc.FillSolidRect(di->rcItem, di->itemState & ODS_CHECKED ? W32_RGB(1, 2, 3) : W32_RGB(9, 9, 9));
    dc.Detach();
  }
  void OnDestroy() override { seen.push_back("destroy"); }
};

TEST_F(MfcTest, DialogFromTemplateRoutesMessagesToHandlers) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, "parent", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 900, 400}, 0, 0));
  Probe dlg;
  EXPECT_FALSE(dlg.Create(999, &parent));
  ASSERT_TRUE(dlg.Create(205, &parent));
  EXPECT_EQ(CWnd::FromHandle(dlg.m_hWnd), &dlg);
  RECT r;
  dlg.GetClientRect(&r);
  EXPECT_EQ(r.right, 760);  // 380 units of 2 pixels
  EXPECT_EQ(r.bottom, 287);  // 177 units of 13/8 pixels, truncated
  EXPECT_EQ(w32_get_parent(dlg.m_hWnd), parent.m_hWnd);

  dlg.MoveWindow(0, 10, 300, 200);
  w32_send_message(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, (20 << 16) | 10);
  w32_send_message(dlg.m_hWnd, WM_RBUTTONUP, 0, (static_cast<uint32_t>(-3 & 0xFFFF) << 16) | 5);
  w32_send_message(dlg.m_hWnd, WM_MOUSEMOVE, 0, 0);
  w32_send_message(parent.m_hWnd, WM_MOUSEMOVE, 0, 0);  // the pointer left the dialog
  w32_send_message(dlg.m_hWnd, WM_COMMAND, 32796, 0);
  const std::vector<std::string> want = {"create", "init", "size 300x200", "ldown ctrl", "rup",
                                         "move", "leave", "command 32796"};
  EXPECT_EQ(dlg.seen, want);
  ASSERT_EQ(dlg.points.size(), 2u);
  EXPECT_EQ(dlg.points[0].x, 10);
  EXPECT_EQ(dlg.points[0].y, 20);
  EXPECT_EQ(dlg.points[1].y, -3);

  dlg.DestroyWindow();
  EXPECT_EQ(dlg.seen.back(), "destroy");
  EXPECT_EQ(dlg.m_hWnd, 0u);
}

TEST_F(MfcTest, TimersRunOnTheVirtualClock) {
  zizManualClock clock;
  Probe dlg;
  ASSERT_TRUE(dlg.Create(205, static_cast<HWND>(0)));
  ASSERT_EQ(dlg.SetTimer(32797, 80), 32797u);
  clock.advance(79'000);
  pump();
  EXPECT_EQ(dlg.timers, 0);
  for (int i = 0; i < 5; ++i) {
    clock.advance(80'000);
    pump();
  }
  EXPECT_EQ(dlg.timers, 5);
  dlg.KillTimer(32797);
  clock.advance(800'000);
  pump();
  EXPECT_EQ(dlg.timers, 5);
}

TEST_F(MfcTest, DialogsPaintTheModuleBackgroundAndModalsAreRecorded) {
  AfxSetDialogBkColor(W32_RGB(227, 228, 220), W32_RGB(8, 8, 8));
  Probe dlg;
  ASSERT_TRUE(dlg.Create(205, static_cast<HWND>(0)));
  dlg.ShowWindow(SW_SHOW);
  dlg.UpdateWindow();
  EXPECT_EQ(w32_surface_pixel(dlg.m_hWnd, 5, 5), 0x00E3E4DCu);

  EXPECT_EQ(AfxMessageBox("Could not register", MB_OK, "Registration Error"), IDOK);
  CDialog about(100);
  EXPECT_EQ(about.DoModal(), IDOK);
  ASSERT_EQ(AfxTestModalLog().size(), 2u);
  EXPECT_EQ(AfxTestModalLog()[0].caption, "Registration Error");
  EXPECT_EQ(AfxTestModalLog()[1].kind, "dialog");
  EXPECT_EQ(AfxTestModalLog()[1].id, 100u);
}

TEST_F(MfcTest, PopupMenusCheckItemsAndDrawThroughTheOwner) {
  Probe owner;
  ASSERT_TRUE(owner.Create(205, static_cast<HWND>(0)));
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  for (UINT id = 32783; id <= 32785; ++id) menu.AppendMenu(MF_OWNERDRAW, id, nullptr, id);
  EXPECT_EQ(menu.CheckMenuItem(32784, MF_CHECKED | MF_BYCOMMAND), static_cast<int>(MF_UNCHECKED));
  EXPECT_EQ(menu.CheckMenuItem(32784, MF_CHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(menu.CheckMenuItem(1, MF_CHECKED), -1);
  EXPECT_EQ(menu.GetMenuState(2, MF_BYPOSITION), MF_OWNERDRAW);
  ASSERT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN, 40, 60, &owner));
  ASSERT_EQ(AfxTestModalLog().back().kind, "popup");
  EXPECT_EQ(AfxTestModalLog().back().y, 60);

  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bm;
  ASSERT_TRUE(bm.CreateCompatibleBitmap(nullptr, 35, 54));
  dc.SelectObject(bm.m_hObject);
  EXPECT_EQ(AfxTestDrawPopup(dc.m_hDC, 0), 3);
  std::vector<uint32_t> px;
  int w, h;
  ASSERT_TRUE(w32_read_bitmap(bm.m_hObject, &px, &w, &h));
  EXPECT_EQ(px[0], 0x00090909u);
  EXPECT_EQ(px[static_cast<size_t>(20) * 35], 0x00010203u);  // the checked second item

  EXPECT_TRUE(AfxTestChooseMenuItem(32785));
  EXPECT_EQ(owner.seen.back(), "command 32785");
  EXPECT_FALSE(AfxTestChooseMenuItem(1));
}

TEST_F(MfcTest, BitmapsAndStringsByResource) {
  CBitmap a, b, none;
  ASSERT_TRUE(a.LoadBitmap("spinu"));
  ASSERT_TRUE(b.LoadBitmap(1u));
  EXPECT_FALSE(none.LoadBitmap("FLYU"));
  BITMAP info{};
  ASSERT_TRUE(a.GetBitmap(&info));
  EXPECT_EQ(info.bmWidth, 2);
  std::vector<uint32_t> px;
  int w, h;
  ASSERT_TRUE(w32_read_bitmap(a.m_hObject, &px, &w, &h));
  EXPECT_EQ(px, std::vector<uint32_t>(kPixels, kPixels + 4));
  std::string s;
  EXPECT_TRUE(AfxLoadString(32796, &s));
  EXPECT_EQ(s, "Off");
  EXPECT_FALSE(AfxLoadString(2, &s));
  EXPECT_EQ(s, "");
}

// ---- Property exchange and the control base ----

class Sample : public COleControl {
 public:
  std::string name = "initial";
  BOOL flag = TRUE;
  int16_t number = 0;
  uint32_t version = 0;
  int draws = 0;
  bool drew_through_view = false;

  void DoPropExchange(CPropExchange* px) override {
    px->ExchangeVersion(version, AfxMakeVersion(2, 0));
    COleControl::DoPropExchange(px);
    PX_String(px, "zomname", name, "");
    PX_Bool(px, "showBanner", flag);
    PX_Short(px, "count", number, 5);
  }
  void OnDraw(CDC* dc, const RECT& bounds, const RECT&) override {
    ++draws;
    drew_through_view = IsDrawingThroughViewObject();
    dc->FillSolidRect(bounds, W32_RGB(10, 20, 30));
  }
  const ComDispTable& GetDispatchTable() const override {
    static const ComDispMember m[] = {{3, "showToolbar", ComDispKind::Property, VT_BOOL, {}, 0, {}},
                                      {12, "getNumberSheets", ComDispKind::Method, VT_I2, {}, 0, {}}};
    static const ComDispTable t{m, 2};
    return t;
  }
  HRESULT OnInvoke(const ComDispMember& m, uint16_t flags, VARIANT* args, VARIANT* result) override {
    if (m.id == 3 && (flags & DISPATCH_PROPERTYPUT)) {
      flag = args[0].boolVal != 0;
      SetModifiedFlag();
    } else if (m.id == 3) {
      *result = com_variant_bool(flag);
    } else {
      *result = com_variant_i2(-1);
    }
    return S_OK;
  }
};

TEST_F(MfcTest, PropertyExchangeLoadsDefaultsAndSaves) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    std::string want_name;
    BOOL want_flag;
    int16_t want_number;
    uint32_t want_version;
  };
  const Case cases[] = {
      {"nothing given", {}, "", TRUE, 5, 0x20000},
      {"values and case", {{"ZOMNAME", "a.prt"}, {"showbanner", "false"}, {"count", "7"}}, "a.prt", FALSE, 7, 0x20000},
      {"older data", {{"_Version", "65536"}}, "", TRUE, 5, 0x10000},
      {"bad boolean keeps the flag", {{"showBanner", "maybe"}}, "", TRUE, 5, 0x20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* s = new Sample();
    auto bag = ComParamBag::make(c.params);
    ASSERT_EQ(s->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(s->name, c.want_name);
    EXPECT_EQ(s->flag, c.want_flag);
    EXPECT_EQ(s->number, c.want_number);
    EXPECT_EQ(s->version, c.want_version);
    s->Release();
  }
  auto* s = new Sample();
  s->name = "b.asm";
  s->flag = FALSE;
  auto out = ComParamBag::make({});
  s->version = AfxMakeVersion(2, 0);
  ASSERT_EQ(s->Save(out.get(), TRUE, TRUE), S_OK);
  ASSERT_NE(out->find("zomname"), nullptr);
  EXPECT_EQ(*out->find("zomname"), "b.asm");
  EXPECT_EQ(*out->find("showBanner"), "False");
  EXPECT_EQ(*out->find("_Version"), "131072");
  s->OnResetState();
  EXPECT_EQ(s->number, 5);
  EXPECT_EQ(s->name, "");
  s->Release();
}

TEST_F(MfcTest, ControlDispatchesDrawsAndActivates) {
  auto* s = new Sample();
  ComPtr<IDispatch> d = ComPtr<IDispatch>::adopt(static_cast<IDispatch*>(s));
  VARIANT r;
  VARIANT off = com_variant_str("FALSE");
  ASSERT_EQ(com_disp_call(d.get(), "SHOWTOOLBAR", DISPATCH_PROPERTYPUT, &off, 1, nullptr), S_OK);
  com_variant_clear(&off);
  EXPECT_TRUE(s->IsModified());
  ASSERT_EQ(com_disp_call(d.get(), "showtoolbar", DISPATCH_PROPERTYGET, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  VARIANT extra = com_variant_i2(1);
  EXPECT_EQ(com_disp_call(d.get(), "getNumberSheets", DISPATCH_METHOD, &extra, 1, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(com_disp_call(d.get(), "nothing", DISPATCH_METHOD, nullptr, 0, &r), DISP_E_UNKNOWNNAME);

  auto target = d.query<IOleCommandTarget>(IID_IOleCommandTarget);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->Exec(nullptr, OLECMDID_STOP, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);

  // A control that names no property page gives an empty list.
  auto pages = d.query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
  ASSERT_TRUE(pages);
  CAUUID ids{3, reinterpret_cast<GUID*>(&ids)};
  EXPECT_EQ(pages->GetPages(&ids), S_OK);
  EXPECT_EQ(ids.cElems, 0u);
  EXPECT_EQ(ids.pElems, nullptr);

  CWnd page;
  ASSERT_TRUE(page.CreateEx(0, "page", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 200, 100}, 0, 0));
  auto ole = d.query<IOleObject>(IID_IOleObject);
  RECT pos{0, 0, 120, 80};
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, page.m_hWnd, &pos), S_OK);
  ASSERT_TRUE(s->IsInPlaceActive());
  w32_update_window(s->m_hWnd);
  EXPECT_EQ(s->draws, 1);
  EXPECT_FALSE(s->drew_through_view);
  EXPECT_EQ(w32_surface_pixel(s->m_hWnd, 119, 79), 0x000A141Eu);

  auto view = d.query<IViewObject>(IID_IViewObject);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bm;
  bm.CreateCompatibleBitmap(nullptr, 10, 10);
  dc.SelectObject(bm.m_hObject);
  RECTL b{0, 0, 10, 10};
  ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, 0, dc.m_hDC, &b, nullptr), S_OK);
  EXPECT_TRUE(s->drew_through_view);
  EXPECT_FALSE(s->IsDrawingThroughViewObject());
  ole->Close(0);
  EXPECT_FALSE(s->IsInPlaceActive());
}

// ---- Factories and registration ----

IUnknown* make_sample() { return static_cast<IDispatch*>(new Sample()); }
constexpr CLSID kSampleClass = com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}");
constexpr AfxClassEntry kSampleClasses[] = {{kSampleClass, "QJACTIVEX.QJactiveXCtrl.1", make_sample}};

class MfcRegistryTest : public MfcFixture<RegistryDirTest> {
 protected:
  static std::string read_default(const std::string& key, const char* name = nullptr) {
    ZregKey k = 0;
    if (zreg_open_key(ZREG_CLASSES_ROOT, key.c_str(), &k) != ZREG_OK) return "<absent>";
    char buf[512];
    size_t size = sizeof buf;
    int rc = zreg_query_value(k, name, nullptr, buf, &size);
    zreg_close_key(k);
    return rc == ZREG_OK ? std::string(buf) : "<no value>";
  }
};

TEST_F(MfcRegistryTest, FactoriesServeClassObjectsAndCountObjects) {
  AfxInstallClasses(kSampleClasses, 1);
  ComPtr<IClassFactory> f;
  ASSERT_EQ(AfxDllGetClassObject(kSampleClass, IID_IClassFactory, f.out_void()), S_OK);
  EXPECT_EQ(AfxDllGetClassObject(com_guid("{00000000-0000-0000-0000-000000000001}"), IID_IClassFactory, f.out_void()),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(AfxDllGetClassObject(kSampleClass, IID_IClassFactory, f.out_void()), S_OK);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  ComPtr<IDispatch> obj;
  EXPECT_EQ(f->CreateInstance(f.get(), IID_IDispatch, obj.out_void()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, obj.out_void()), S_OK);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE);
  obj.reset();
  f->LockServer(TRUE);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE);
  f->LockServer(FALSE);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  AfxRemoveClasses();
}

// Class objects come from the installed table only: none before it is
// installed or after it is removed, and one still held then makes nothing.
TEST_F(MfcRegistryTest, ClassObjectsComeOnlyFromTheInstalledTable) {
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(AfxDllGetClassObject(kSampleClass, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  AfxInstallClasses(kSampleClasses, 1);
  ComPtr<IClassFactory> held;
  ASSERT_EQ(AfxDllGetClassObject(kSampleClass, IID_IClassFactory, held.out_void()), S_OK);
  AfxRemoveClasses();
  none = reinterpret_cast<void*>(1);
  EXPECT_EQ(AfxDllGetClassObject(kSampleClass, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  ComPtr<IDispatch> obj;
  EXPECT_EQ(held->CreateInstance(nullptr, IID_IDispatch, obj.out_void()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(obj);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
}

TEST_F(MfcRegistryTest, ControlRegistrationWritesTheClassKeys) {
  const std::string cls = "CLSID\\{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}";
  constexpr GUID tlid = com_guid("{7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17}");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(AfxOleRegisterControlClass(AfxGetInstanceHandle(), kSampleClass, "QJACTIVEX.QJactiveXCtrl.1", 1, 1,
                                           2, 131473, tlid, 2, 0));
  }
  EXPECT_EQ(read_default(cls), "Vistrel Raredud");
  EXPECT_EQ(read_default(cls + "\\InprocServer32"), AfxGetModulePath());
  EXPECT_EQ(read_default(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(read_default(cls + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(read_default(cls + "\\Version"), "2.0");
  EXPECT_EQ(read_default("QJACTIVEX.QJactiveXCtrl.1\\CLSID"), "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}");
  CLSID back{};
  ASSERT_EQ(com_clsid_from_progid("QJACTIVEX.QJactiveXCtrl.1", &back), S_OK);
  EXPECT_EQ(back, kSampleClass);
  ASSERT_TRUE(AfxOleUnregisterClass(kSampleClass, "QJACTIVEX.QJactiveXCtrl.1"));
  EXPECT_EQ(read_default(cls), "<absent>");
  EXPECT_EQ(read_default("QJACTIVEX.QJactiveXCtrl.1"), "<absent>");
}

}  // namespace
