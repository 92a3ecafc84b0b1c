// A server document as a user types it on a command line:
// "ozvws:/WORKSPACE/DOCUMENT", the document of that workspace (the drive
// "ozvws" the viewer opens workspace documents under) on the server that an
// option or ZEQ_SERVER names ("local" or the server's URL). It becomes the
// location properties a viewer page gives the control.
#pragma once

#include <string>

// The location type the properties must name.
inline constexpr const char kYkvServerProduct[] = "Ravenlock";
// The names of the location properties, in the order of their values.
inline constexpr const char kYkvLocationNames[] = "locType;serverURL;wsName;fromWS;pathToModel";

struct ykvServerDocument {
  std::string server, workspace, document;
};

// Whether the name is written as a server document ("ozvws:" ...).
bool ykvIsServerDocumentName(const std::string& name);
// The parts of "ozvws:/WORKSPACE/DOCUMENT" with the server given (empty:
// ZEQ_SERVER); false with the reason in why. No part may hold ";" (the
// property lists' separator); workspace and document hold no "/".
[[nodiscard]] bool ykvParseServerDocumentName(const std::string& name, const std::string& server,
                                              ykvServerDocument& out, std::string& why);
// The property values for kYkvLocationNames: "Ravenlock;SERVER;WS;true;DOCUMENT".
std::string ykvLocationValues(const ykvServerDocument& document);
