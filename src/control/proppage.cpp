#include "control/proppage.h"

#include "ctlres/ctlres.h"

CQJactiveXPropPage::CQJactiveXPropPage() : CDialog(IDD_PROPPAGE_QJACTIVEX) { AfxOleLockApp(); }

CQJactiveXPropPage::~CQJactiveXPropPage() {
  DestroyWindow();
  AfxOleUnlockApp();
}

IUnknown* CQJactiveXPropPage::create() { return new CQJactiveXPropPage(); }

HRESULT CQJactiveXPropPage::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid != IID_IUnknown) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  *object = static_cast<IUnknown*>(this);
  return S_OK;
}

uint32_t CQJactiveXPropPage::Release() {
  uint32_t left = count_.release();
  if (left == 0) delete this;
  return left;
}

std::string CQJactiveXPropPage::caption() const {
  std::string s;
  AfxLoadString(IDS_QJACTIVEX_PPG_CAPTION, &s);
  return s;
}
