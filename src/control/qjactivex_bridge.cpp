// The control's link to its page and to a CAD session: host services for
// the children and the connection run on the first draw.
//
// Not available yet: the hosting browser is not looked up, so links are
// refused, status texts go nowhere and page calls answer "" (the answer of
// a page without the function); the first draw hands no server settings
// to the core.
#include "control/qjactivex_ctrl.h"

void CQJactiveXCtrl::findHostBrowser() {}

bool CQJactiveXCtrl::openLink(const char*) { return false; }

void CQJactiveXCtrl::setStatusText(const char*) {}

std::string CQJactiveXCtrl::getStatusText() { return {}; }

std::string CQJactiveXCtrl::callPageFunction(const char*, const char*) { return {}; }

void CQJactiveXCtrl::connectCadSession() {}
