// The control's property page: template 200 with the caption of string
// 200; it edits nothing (its data exchange is the class library's alone).
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/mfc/mfc.h"

class CQJactiveXPropPage : public CDialog, public IUnknown {
 public:
  // A new page holding one reference (the class factory's creator).
  static IUnknown* create();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return count_.add(); }
  uint32_t Release() override;

  std::string caption() const;
  // Moves nothing between the page and the control.
  void DoDataExchange() {}

 private:
  CQJactiveXPropPage();
  ~CQJactiveXPropPage() override;
  ComRefCount count_;
};
