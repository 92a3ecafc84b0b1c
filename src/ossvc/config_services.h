// Start-up of the configuration services: binds, in the named-function
// registry, the calls that the layers below reach upward (the standard
// slots for core start-up, the slot search for message files, the
// text-language switch) and installs the file access layer's slot hooks.
// Called once by host start-up before the core starts; calling it again
// changes nothing.
#pragma once

void ossvc_config_install();
