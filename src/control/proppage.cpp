/*
 * A property page that locks the module from construction to destruction, so the library stays
 * loaded while a page exists.
 */
#include "control/proppage.h"

#include "ctlres/ctlres.h"

CQJactiveXPropPage::CQJactiveXPropPage() : CDialog(IDD_PROPPAGE_QJACTIVEX) { AfxOleLockApp(); }

CQJactiveXPropPage::~CQJactiveXPropPage() {
  DestroyWindow();
  AfxOleUnlockApp();
}

IUnknown* CQJactiveXPropPage::create() { return new CQJactiveXPropPage(); }

std::string CQJactiveXPropPage::caption() const {
  std::string s;
  AfxLoadString(IDS_QJACTIVEX_PPG_CAPTION, &s);
  return s;
}
