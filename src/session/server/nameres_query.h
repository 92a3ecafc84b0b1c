// The model-name query: the documents of a picked item's model name on the
// server, one line each on the core's trace channel. It runs only while a
// session is current; a failed search writes one line on the standard
// output and nothing on the trace.
#pragma once

void nameres_query_server_model(const char* modelName);
