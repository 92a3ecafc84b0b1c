// The installer action: puts the browser plug-in into the plug-in folder of
// the registered browser on a first installation, and takes it out when
// the feature "Complete" is removed.
#pragma once

#include <cstddef>

#include "platform/msi/msi.h"

// The plug-in's file name on this platform (the npqorzeq library).
constexpr const char* kPluginFileName = "npqorzeq.so";

// The longest path the action builds or takes from the registry, in
// characters with the NUL: longer ones are refused, never cut.
constexpr size_t kPlugstageMaxPath = 260;

// Fills dest[size] with the browser's plug-in folder ("<PATH>/Plugins/")
// followed by file. False when the browser's key or its "PATH" value cannot
// be read, or the value or the path is too long; dest is then unchanged.
bool getPluginFolder(char* dest, size_t size, const char* file);

// Copies <install_dir>/<file> into the plug-in folder, replacing a file
// there through a temporary file and a rename. The copy's success.
bool copyPlugin(const char* install_dir, const char* file);

// Deletes the plug-in from the plug-in folder. The deletion's success.
bool deletePlugin(const char* file);

// The custom action. Always 0: the action never fails the installation.
extern "C" unsigned SetupPlugin(MSIHANDLE session);
