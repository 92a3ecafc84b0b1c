// A session read from the environment, made current, and the registration
// of its common space as the drive "ozvpub": a second road to the server
// for embedding code (the viewer's own road is the server API object).
#pragma once

#include <string>

// 0: a session is open and current; TVR_INVALID (1009): no server name;
// TVR_FAILED (1001): the session did not open. "local" opens the imitation
// database, any other name a real session with YKV_USER and YKV_PASSWD. The
// workspace name stands for the second name (kJzvDefaultWorkspace when
// none); the storage directory defaults to the local storage root below the
// temporary folder.
[[nodiscard]] int readSessionSettings(const char* serverName, const char* workspaceName, const char* storageDirectory);
// The road's end, at the stop of the server's start-up row: the session it
// made current closes (its connector flushes the cache index), and the XML
// platform initialisations it made are undone. A later read opens anew.
void ykvRegisterEnd();

// Registers "ozvpub" for the model path and writes its location text into
// out: over the host connection the address names (when known), else over
// a session from the environment on the imitation database ("local": no
// setting names a server for this road). False when no session opened.
[[nodiscard]] bool zomozvLocationRegister(const char* connectionAddress, const char* modelPath, std::string& out);

// Tests only: drops the drive of the last registration.
void zomozvLocationResetForTests();
