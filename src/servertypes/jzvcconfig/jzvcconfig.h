// The types of the server's configuration interface: server objects
// (referenced, in a folder, iterated), parts, documents and family
// instances; ten kinds of dependency link; dependency nodes and graphs; the
// instructions of a dependency request; object configurations (workspace,
// baseline, latest); object queries; and the exception XJZVConfig. The
// classes are generated from jzvcconfig.types; the start-up row
// "jzvcconfig types" (jzvcconfigTypesLayer) registers them.
//
// The SOAP client proxy of the configuration service,
// JZVConfigurable_soapproxy, is generated from the same table into
// servertypes/jzvcconfig/jzvcconfig_proxies.h:
// zazSoapCall::proxyFor("jzvcconfig::JZVConfigurable", "jzvconfig") makes
// one once that row ran. A server fault reaches the caller
// as the exception it carries (jzvcconfig::XJZVConfig).
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/jzvcconfig/jzvcconfig_types.h"

// The module's start-up row, "jzvcconfig types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer jzvcconfigTypesLayer;

