// The page host's set-up: the registry entries that make it this machine's
// browser, and the registration of a control library.
//
// As the browser it is
//   - the open command of ".html" documents (class "zom.PageHost"), which
//     the shell layer runs for the launcher's pages;
//   - the browser whose plug-in folder the installer action fills: the
//     "App Paths" key of the browser names the program, and its "PATH"
//     value the program's folder, so plug-ins go to <folder>/Plugins/;
//   - the keeper of its picture folder (current user,
//     "Software\QOR\ZEQ\PageHost", value "PictureFolder").
#pragma once

#include <string>

constexpr const char* kPagehostDocClass = "zom.PageHost";
constexpr const char* kPagehostSettingsKey = "Software\\QOR\\ZEQ\\PageHost";

// Registers program (an absolute path) as above; picture_folder may be
// empty (pictures then go beside their page). Makes <folder>/Plugins.
// 0, or a registry status (ZREG_E_*) with *error set.
int pagehost_register_browser(const std::string& program, const std::string& picture_folder,
                              std::string* error);

// Runs the installer action (SetupPlugin) as a first installation from
// install_dir, the folder that holds the plug-in library, so that the
// plug-in lies in the registered browser's plug-in folder. 0, or -1 with
// *error set when it is not there afterwards.
int pagehost_install_plugin(const std::string& install_dir, std::string* error);

// The registered picture folder, empty when none.
std::string pagehost_picture_folder();

// Loads the control library and runs its registration export
// (DllRegisterServer); the running program's own path asks the program's
// exports (a host that links the control). 0 on success; else -1 when it cannot be loaded or
// has no such export, or the export's own non-zero result; *error set.
long pagehost_register_library(const std::string& library, std::string* error);
