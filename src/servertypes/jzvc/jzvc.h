// The types of the server's workspace interface: folder listings, document
// infos with their content items, database states, workspaces, add and
// check-in instructions, resolutions, results, conflicts and the exception
// XJZVC. The classes are generated from jzvc.types (interface class T with
// getters, implementation T_i with setters and full constructors, sequences
// and the naming dictionary); the start-up row "jzvc types"
// (jzvcTypesLayer) registers them.
//
// A conflict of severity 3 or more is a failure (0 debug, 1 information,
// 2 warning, 3 error, 4 fatal). DocItem.Kind: 0 a whole structured data
// file, 1 a section of one, 2 neutral data, 3 secondary data. Time stamps
// are decimal milliseconds, the seconds followed by "000"; DocItem.Size is
// 32-bit on the wire.
//
// The SOAP client proxy of the workspace service, JZV_soapproxy, is
// generated from the same table into servertypes/jzvc/jzvc_proxies.h:
// zazSoapCall::proxyFor("jzvc::JZV", "jzv") makes one once that
// row ran. A server fault reaches the caller as the
// exception it carries (jzvc::XJZVC).
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/jzvc/jzvc_types.h"

// The module's start-up row, "jzvc types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer jzvcTypesLayer;

