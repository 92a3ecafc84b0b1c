// The control's link to its page and to a CAD session: the host services
// of its children over the hosting browser, and the connection run on the
// first draw.
#include "control/bridge.h"
#include "control/qjactivex_ctrl.h"
#include "viewer/viewer_defs.h"

void CQJactiveXCtrl::findHostBrowser() {
  if (m_browser) return;
  m_browser = ctl_find_host_browser(GetClientSiteRaw());  // released by the destructor
}

bool CQJactiveXCtrl::openLink(const char* address) {
  findHostBrowser();
  return ctl_open_link(m_browser, address);
}

void CQJactiveXCtrl::setStatusText(const char* text) {
  findHostBrowser();
  ctl_set_status_text(m_browser, text);
}

std::string CQJactiveXCtrl::getStatusText() {
  findHostBrowser();
  return ctl_get_status_text(m_browser);
}

std::string CQJactiveXCtrl::callPageFunction(const char* function, const char* argument) {
  findHostBrowser();
  return ctl_call_page_function(m_browser, function, argument);
}

void CQJactiveXCtrl::connectCadSession() {
  CadServerInfo info =
      ctl_connect_cad_session(this, m_cadBridge, locParamNames().c_str(), locParamValues().c_str());
  ViewerDef::Viewer_setServerInfo(info.names.c_str(), info.values.c_str());
}
