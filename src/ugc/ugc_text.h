// Text forms of values in text bodies, and the text body's per-file state.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;

// Parses a value of a scalar kind (int, double, char, short, float, byte,
// unsigned short, unsigned int) into field; decimal_only refuses the
// hexadecimal forms. False when the text does not parse.
bool ugc_parse_scalar(const char* text, uint32_t kind, void* field, int allow_hex);
// Narrow text of a file to 16-bit text (cut to cap - 1 characters).
void ugc_text_to_wstr(const char* text, wchar16* out, int cap);
wchar16* ugc_text_to_new_wstr(const char* text);
// A field-name line ("@...") met while reading lines.
void ugc_text_field_name_line(ugc_file* file, const char* line);
void ugc_text_release_state(ugc_file* file);
