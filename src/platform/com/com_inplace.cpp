/*
 * Defines the interface ids of in-place activation and the document host's UI handler, each parsed
 * by com_guid from its braced text form.
 */
#include "platform/com/com_inplace.h"

const IID IID_IOleWindow = com_guid("{00000114-0000-0000-C000-000000000046}");
const IID IID_IOleInPlaceUIWindow = com_guid("{00000115-0000-0000-C000-000000000046}");
const IID IID_IOleInPlaceFrame = com_guid("{00000116-0000-0000-C000-000000000046}");
const IID IID_IOleInPlaceActiveObject = com_guid("{00000117-0000-0000-C000-000000000046}");
const IID IID_IDocHostUIHandler = com_guid("{BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}");
