// Registration of the tutorial resource bundle's MIME type and extension.
#pragma once

enum {
  TUTORIAL_MSG_FAILED = 14962722,        // any other failure
  TUTORIAL_MSG_REGISTRY_FAILED = 14962723,  // a registry write failed (355)
};

// Registers "application/x-drovik-tutorial" with the extension "trb", the
// class "drovikTutorial" and $VYK_DIRECTORY/bin/vyknethelper.bat as the open
// command, through the registry layer's classes root. 0; 92 when
// VYK_DIRECTORY is unset or empty or the program path does not fit; 355 when
// a registry write failed. A failure is shown as a catalogue message.
int tutorial_bundle_register();
