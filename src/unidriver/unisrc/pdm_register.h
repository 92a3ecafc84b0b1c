// Location drivers from libraries, and bridges registered as location
// types of the file access layer.
//
// A driver library exports an extern "C" factory named by a prefix
// followed by "_get_pdmlocation_m72"; it takes no arguments and answers a
// new PdmDriver (or null). The prefix is also the drive name.
//
// A bridge registered with a slot index 1..11 gets a location type of that
// index: the universal file system's methods with a claim of its own, which
// takes only names under the bridge's root text. Index 0 (or below) makes
// the drive alone. The slot table is changed on the host thread at start-up
// and shut-down only; it has no lock.
#pragma once

#include <cstdint>

#include "unidriver/unisrc/pdm_driver.h"

struct VykFile;
class PdmLocation;

constexpr int kPdmLocationSlots = 11;

// True when the library (an absolute path) loaded and its factory answered
// a driver. The library stays loaded: the driver's code lives there.
[[nodiscard]] bool pdm_location_load_driver(const char* prefix, const char* dllPath, PdmDriver** driver);

// Builds the bridge over the driver (which it then owns, also on failure
// once the bridge exists) and registers it. searchKind 0 points
// "PDM_WORKSPACE" at the root text, 7 "PDM_COMMONSPACE", others nothing.
[[nodiscard]] bool pdm_location_register(int index, const char* driveName, PdmDriver* driver, const char* kind,
                                         const char* title, const char* firstShortcut, const char* secondShortcut,
                                         int searchKind);

[[nodiscard]] bool pdm_location_load_and_register(int index, const char* prefix, const char* dllPath,
                                                  const char* kind, const char* title, const char* firstShortcut,
                                                  const char* secondShortcut, int searchKind);

// True when slot 1..11 held a bridge; its location type and drive go.
bool pdm_location_unregister(int index);

// The bridge of a slot; null for an empty slot or an index outside 1..11.
PdmLocation* pdm_location_in_slot(int index);

// The claim method of a bridged location type (HfzClaimLocation).
int pdm_location_claim(VykFile* file, const char* path, const char* firstColon, int* consumed);

// Registers the location type of an index over a root text; false (and
// the type unregistered) when the root is not a folder.
[[nodiscard]] bool pdm_location_register_type(int index, const wchar16* root);
