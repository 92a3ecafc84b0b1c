// Value coding of the binary body: integers in one to five bytes,
// characters and strings with an escape for bytes from 0xE0 up, doubles and
// floats through tables of common values and leading bytes, repeat tokens.
//
// Every writer checks the room left before it writes a token (nothing is
// written and false answered when it does not fit); every reader checks the
// bytes left before it decodes one (UGC22_SHORT, the cursor unmoved).
// Reals are written so that they read back bit for bit.
#pragma once

#include <cstdint>

struct Ugc22Out {
  unsigned char* p;
  unsigned char* end;
};
struct Ugc22In {
  const unsigned char* p;
  const unsigned char* end;
};

enum { UGC22_OK = 0, UGC22_SHORT = 1, UGC22_ILLEGAL = 2, UGC22_TOO_LONG = 3 };

enum : unsigned {
  UGC22C_DECL = 0xE0,
  UGC22C_NULL_PTR = 0xE1,
  UGC22C_STRUCT = 0xE2,
  UGC22C_POINTER = 0xE3,
  UGC22C_REPEAT1 = 0xE4,
  UGC22C_REPEATN = 0xE7,
  UGC22C_ESCAPE = 0xE8,
  UGC22C_DEPTH0 = 0xF0,
  UGC22C_DEPTHN = 0xF4,
  UGC22C_FIELD_ID = 0xF7,
  UGC22C_SHAPE1 = 0xF8,
  UGC22C_SHAPE2 = 0xF9,
  UGC22C_SHAPEN = 0xFA,
  UGC22C_SCALAR = 0xFB,
  UGC22C_SHAPE_D0 = 0xFC,
};

enum {
  UGC22_STRING_MAX = 4095,    // any string token, terminator excluded
  UGC22_PTR_STRING_MAX = 1023,
};

void ugc22_init_tables();

// The readers of runs of numbers (ugc22_read_numbers). Every path stores
// the same elements and stops at the same byte; they differ in what the
// processor must have: base runs on any, narrow adds the 256-bit block
// readers (AVX2, BMI1/2, POPCNT, LZCNT), wide the 512-bit window readers
// (AVX-512 F, BW, VL, VBMI, VBMI2). Auto is the widest the processor runs.
enum Ugc22Path { UGC22_PATH_AUTO = 0, UGC22_PATH_BASE = 1, UGC22_PATH_NARROW = 2, UGC22_PATH_WIDE = 3 };
// Whether this processor (and build) runs the path; auto always.
bool ugc22_path_runs(int path);
// Chooses the readers; false, with nothing changed, for an unknown path or
// one the processor cannot run. Start-up sets it from ZOM_UGC22_PATH, tests
// between reads; a read already started keeps the readers it began with.
bool ugc22_set_path(int path);
// The readers in use (never auto).
int ugc22_get_path();

bool ugc22_write_unsigned_int(Ugc22Out* o, uint32_t v);
bool ugc22_write_signed_int(Ugc22Out* o, int32_t v);
bool ugc22_write_char(Ugc22Out* o, uint8_t c);
// n bytes of text (no zero among them) and the terminator.
bool ugc22_write_string(Ugc22Out* o, const char* text, int64_t n);
bool ugc22_write_double(Ugc22Out* o, const double* v);
bool ugc22_write_float(Ugc22Out* o, const float* v);
bool ugc22_write_repeat(Ugc22Out* o, uint32_t n);

int ugc22_read_unsigned_int(Ugc22In* in, uint32_t* v);
int ugc22_read_signed_int(Ugc22In* in, int32_t* v);
int ugc22_read_char(Ugc22In* in, uint8_t* c);
// Copies at most cap - 1 bytes and a terminator; a longer text is consumed
// and cut (*cut set). A text longer than UGC22_STRING_MAX is UGC22_TOO_LONG.
int ugc22_read_string_buf(Ugc22In* in, char* buf, int cap, int* cut);
int ugc22_read_double(Ugc22In* in, double* v);
int ugc22_read_float(Ugc22In* in, float* v);
// A repeat token (0xE4-0xE7) at the cursor: UGC22_OK with n, else
// UGC22_ILLEGAL with nothing consumed.
int ugc22_read_repeat(Ugc22In* in, uint32_t* n);

// One element of a value kind (flags' kind and pointer bit). For strings
// `len` is the capacity in characters of a string in place.
bool ugc22_write_value(Ugc22Out* o, uint32_t flags, const void* elem, int len);
// Reads one element; strings in place are cut to len; pointer strings get a
// new block (getmem) stored through elem.
int ugc22_read_value(Ugc22In* in, uint32_t flags, void* elem, int len, int* cut);
// Numbers of one kind (not strings, not pointers) into contiguous storage
// of `room` elements, each value with the repeat token after it: takes
// pairs while whole ones stand in the input and fit in the room, and stops
// at anything else (a cut or other token, a run too long), leaving that to
// ugc22_read_value. Answers the elements stored (nothing is stored past
// them); the cursor is past their tokens.
int64_t ugc22_read_numbers(Ugc22In* in, uint32_t flags, void* dst, int64_t room);
// Whether two elements of a kind make a run (strings never do).
bool ugc22_equal(uint32_t flags, const void* a, const void* b);
int ugc22_kind_size(uint32_t flags);
