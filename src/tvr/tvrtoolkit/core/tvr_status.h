// Status codes of the graphics library.
//
// Every graphics call returns a TvrStatus, 0 for success. One list holds each
// code with its meaning, so the enum and tvrStatusText cannot drift apart.
// Codes from 3002 up are only recorded (tvrSetStatus), never returned; once
// one is recorded the status gate refuses every gated call until the process
// ends. Codes 1000-1099 only record a reason; later calls go on.
#pragma once

#include <cstdint>

typedef int32_t TvrStatus;

#define TVR_STATUS_LIST(X)                                                              \
  X(TVR_OK, 0, "success")                                                               \
  X(TVR_FAILED_WITH_MESSAGE, 1000, "failed; the reason is the status message")          \
  X(TVR_FAILED, 1001, "refused or failed")                                              \
  X(TVR_NOT_STARTED, 1002, "the library is not started")                                \
  X(TVR_SELF_COMBINED, 1003, "an object may not be combined with itself")               \
  X(TVR_IN_USE, 1004, "the object is still in use")                                     \
  X(TVR_WRONG_TYPE, 1005, "wrong handle type or kind")                                  \
  X(TVR_NULL_OUTPUT, 1006, "a required output pointer is null")                         \
  X(TVR_DUPLICATE_ID, 1007, "duplicate texture or symbol identifier")                   \
  X(TVR_DUPLICATE_SCHEME, 1008, "duplicate model-scheme name")                          \
  X(TVR_INVALID, 1009, "invalid value")                                                 \
  X(TVR_EXISTS, 1010, "the object already exists")                                      \
  X(TVR_NOT_FOUND, 1011, "not found")                                                   \
  X(TVR_TOOLKIT_FAILED, 1012, "the graphics toolkit failed to start")                   \
  X(TVR_NAME_TOO_LONG, 1014, "a name too long for its field")                           \
  X(TVR_WALK_STEP, 1015, "a walk step that cannot be taken")                            \
  X(TVR_NO_SPACE_BELOW, 1016, "no render-context space below the walk's root")          \
  X(TVR_FILE_ERROR, 1019, "a data file cannot be read or written")                      \
  X(TVR_NOT_RIGID, 1021, "a transform that is not a rigid motion with uniform scale")   \
  X(TVR_STATE, 1022, "a precondition of the object's state is not met")                 \
  X(TVR_UNKNOWN_KIND, 1023, "a kind the call does not recognise")                       \
  X(TVR_NOT_SUPPORTED, 1024, "not supported (or not available in this build)")          \
  X(TVR_SPACE_ERROR, 1025, "render-context space error or image not loadable")          \
  X(TVR_NO_OUTLINE_FONTS, 1026, "a TrueType font while session flag 0 is off")          \
  X(TVR_DATA_FILE_13, 1027, "the data-file layer reports its error 13")                 \
  X(TVR_PAGE_RANGE, 1029, "page or viewport geometry out of range")                     \
  X(TVR_STRUCTURE_LIMIT, 1030, "a model structure nests too deep or expands too far")    \
  X(TVR_GATE_CHANGE, 2000, "changing calls refuse above this status")                   \
  X(TVR_GATE_READ, 3000, "reading calls refuse above this status")                      \
  X(TVR_NOT_INITIALIZED, 3001, "the session is not initialised or was terminated")      \
  X(TVR_INCONSISTENT, 3002, "an object structure is no longer consistent")              \
  X(TVR_NO_DEFAULTS, 3003, "a default resource cannot be made at start-up")             \
  X(TVR_INTERNAL, 3004, "internal error")

enum TvrStatusCode : int32_t {
#define TVR_STATUS_ENUM(name, value, text) name = value,
  TVR_STATUS_LIST(TVR_STATUS_ENUM)
#undef TVR_STATUS_ENUM
};

// The meaning of a code; "" for a code not in the list.
const char* tvrStatusText(TvrStatus code);
