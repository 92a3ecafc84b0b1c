// The loopback server's SOAP endpoint: decodes a call with the SOAP reader,
// hands "jzvc-JZV-..." to the workspace service object and
// "jzvcconfig-JZVConfigurable-..." to the configuration service object, and
// writes the "...Response" envelope, or a "SOAP-ENV:Fault" carrying the
// exception the service raised (jzvc::XJZVC, jzvcconfig::XJZVConfig, or the
// toolkit's own for a call it cannot decode).
//
// The service objects are anything implementing the two interfaces: the
// scripted ones of this program, or an imitation database. The endpoint
// takes no lock; services called from several connections at once must be
// safe for that.
#pragma once

#include <string>

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"

// The two service objects a call may reach (not owned; either may be null,
// which answers its calls with a fault).
class zomServices {
 public:
  zomServices(jzvc::JZV* workspace, jzvcconfig::JZVConfigurable* configuration)
      : m_workspace(workspace), m_configuration(configuration) {}
  // The services; raise a toolkit exception when absent.
  jzvc::JZV& workspace();
  jzvcconfig::JZVConfigurable& configuration();

 private:
  jzvc::JZV* m_workspace;
  jzvcconfig::JZVConfigurable* m_configuration;
};

// The reply envelope for one request body. selfUrl is the endpoint's own
// address (remote object references in the call become proxies to it).
std::string zomSoapAnswer(const std::string& requestBody, const std::string& selfUrl, zomServices& services);

// Reads a standalone SOAP message, as zazSoapSerializer writes it, from the
// file; the unset value when it cannot be read (the reason on standard
// error).
xany zomReadValueFile(const std::string& path);
