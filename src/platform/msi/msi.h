// The msi layer: the Windows Installer services that a custom action
// uses, kept in this process.
//
// A session holds properties (case-sensitive names, text values), the
// installed and action states of features and the run modes. Custom actions
// read properties with an in/out length, evaluate condition texts and set
// run modes; the installer (or a test) creates the session and fills it.
//
// Conditions: property names, integers, quoted texts ("..."), &Feature
// (the feature's action state) and !Feature (its installed state), the
// comparisons = and <>, NOT, AND and OR (the words in any case; NOT binds
// tightest, then AND, then OR) and parentheses. A lone operand is true when
// it is a non-empty text or a non-zero number; an absent property is the
// empty text. Two operands that both read as integers compare as numbers,
// two texts compare byte by byte, and a number against a text that is no
// number is unequal. A malformed condition is false.
#pragma once

#include <cstdint>

using MSIHANDLE = uintptr_t;

enum ZmsiStatus : int {
  ZMSI_OK = 0,
  ZMSI_E_INVALID_HANDLE = 6,
  ZMSI_E_INVALID_PARAMETER = 87,
  ZMSI_E_MORE_DATA = 234,  // the buffer was too small; the length says what is needed
};

enum ZmsiCondition : int {
  MSICONDITION_FALSE = 0,
  MSICONDITION_TRUE = 1,
};

// Feature states, as the installer numbers them.
constexpr int INSTALLSTATE_UNKNOWN = -1;  // no state, or no action
constexpr int INSTALLSTATE_ABSENT = 2;    // not installed / to be removed
constexpr int INSTALLSTATE_LOCAL = 3;     // on the local disk / to be installed there
constexpr int INSTALLSTATE_SOURCE = 4;    // run from the source

// Run modes a custom action may set.
constexpr int MSIRUNMODE_REBOOTATEND = 6;  // restart the machine after the installation

MSIHANDLE zmsi_create_session();
int zmsi_close_handle(MSIHANDLE session);

// A null or empty value removes the property.
int zmsi_set_property(MSIHANDLE session, const char* name, const char* value);
// IN/OUT *length: the buffer's size in characters (its NUL included), then
// the value's length without the NUL. A value that does not fit is cut to
// the buffer (NUL-terminated) and answers ZMSI_E_MORE_DATA. An absent
// property reads as "". buf may be null to ask the length.
int zmsi_get_property(MSIHANDLE session, const char* name, char* buf, uint32_t* length);

int zmsi_set_feature_states(MSIHANDLE session, const char* feature, int installed, int action);

// MSICONDITION_TRUE or MSICONDITION_FALSE (also for a malformed text or a
// bad handle).
int zmsi_evaluate_condition(MSIHANDLE session, const char* condition);

int zmsi_set_mode(MSIHANDLE session, int mode, bool on);
// False for a mode never set and for a bad handle.
bool zmsi_get_mode(MSIHANDLE session, int mode);
