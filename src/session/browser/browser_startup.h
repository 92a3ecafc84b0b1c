// The browser streams' row of the start-up table: the streams as the HTTP
// client's transport, and their end (the download services' bindings stop,
// the stream log is written).
#pragma once

struct ZomLayer;

// One row ("transport") over the base layer.
extern const ZomLayer kBrowserTransportLayer;
