// The browser plug-in for model files: writes the viewer page for the
// model's address and has the browser load it into the same window. It
// never reads the model's data.
//
// One navigation per instance: the page address comes from the stream and
// the navigation waits for whichever of the stream and the window comes
// second; a later window change never navigates again. The plug-in
// replaces the procedure of the window it is given (and puts back only
// what it replaced), with its record in the window property
// "instance->pdata".
#pragma once

#include "platform/npapi/npapi.h"

extern "C" {
NPError NP_GetEntryPoints(NPPluginFuncs* funcs);
NPError NP_Initialize(NPNetscapeFuncs* funcs);
NPError NP_Shutdown();
// The registration values (MIME type, extensions, open name, version).
extern const NpRegistration zom_np_registration;
}
