// The shell layer: "open this document", as the desktop's shell does it.
//
// A document is opened by the handler of its type (the extension of its
// name, ASCII case ignored): a handler hook that the process installed for
// the type (the page host installs one for ".html"; tests install their
// own), else the open command that the registry layer holds for the type,
// as on Windows: HKEY_CLASSES_ROOT\<.ext> names a class whose
// "shell\open\command" default value is the command. The command text is
// split into words (blanks separate, double quotes group and are removed)
// and run with posix_spawn, never through a shell; "%1" in a word stands
// for the document's path, which is appended as the last word when no word
// holds "%1". The path is always one argument, whatever it holds. The call
// waits for the command to end.
#pragma once

#include <string>
#include <vector>

enum ZshellStatus : int {
  ZSHELL_OK = 0,
  ZSHELL_E_FILE_NOT_FOUND = 2,   // no such document
  ZSHELL_E_NO_ASSOCIATION = 31,  // no handler for the document's type
  ZSHELL_E_NOT_SUPPORTED = 50,   // a verb other than "open"
  ZSHELL_E_INVALID = 87,         // no path
  ZSHELL_E_SPAWN = 1157,         // the command's program could not be started
  ZSHELL_E_FAILED = 1158,        // the command or the hook reported failure
  ZSHELL_E_UNAVAILABLE = 1021,   // no registry store (ZOM_REGISTRY_DIR unset)
};

// A handler for one document type: answers ZSHELL_OK or another status.
using ZshellOpenHook = int (*)(const char* verb, const char* path, void* ctx);

// Installs (or, with a null hook, removes) the handler for a type given as
// its extension with the dot (".html").
void zshell_set_type_hook(const char* extension, ZshellOpenHook hook, void* ctx);

// Performs verb (null means "open") on the document at path. Answers one of
// the statuses above: ZSHELL_OK when the hook or the command succeeded
// (the command's exit status 0).
int zshell_execute(const char* verb, const char* path);

// The argument list that the registry's open command gives for path,
// without running it. OUT *argv: the words. ZSHELL_OK, NO_ASSOCIATION,
// UNAVAILABLE, INVALID.
int zshell_open_command(const char* path, std::vector<std::string>* argv);

// A text for a status, for messages.
const char* zshell_status_text(int status);
