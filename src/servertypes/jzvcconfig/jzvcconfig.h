// The types of the server's configuration interface: server objects
// (referenced, in a folder, iterated), parts, documents and family
// instances; ten kinds of dependency link; dependency nodes and graphs; the
// instructions of a dependency request; object configurations (workspace,
// baseline, latest); object queries; and the exception XJZVConfig. The
// classes are generated from jzvcconfig.types; jzvcconfigRegisterTypes()
// registers them.
//
// The SOAP client proxy of the configuration service,
// JZVConfigurable_soapproxy, is generated from the same table into
// servertypes/jzvcconfig/jzvcconfig_proxies.h:
// zazSoapCall::proxyFor("jzvcconfig::JZVConfigurable", "jzvconfig") makes
// one once jzvcconfigRegisterTypes() ran. A server fault reaches the caller
// as the exception it carries (jzvcconfig::XJZVConfig).
#pragma once

#include "servertypes/jzvcconfig/jzvcconfig_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void jzvcconfigRegisterTypes();
