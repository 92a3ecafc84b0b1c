// Helpers shared by the universal-file sources.
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/ziz_string.h"

// Splits "drive:rest" at the first colon; false unless both parts are non-empty.
bool uni_split_universal(const char* universal, zizCSBuf& drive, zizCSBuf& rest);
// A whole decimal number that fits 32 bits.
bool uni_whole_number(const char* text, int32_t& value);
// folder (without the last "/"), base name and version of "dir/name.ext.N"
// ("\" read as "/"); version 0 and the whole last component without one.
void uni_split_version(const char* name, std::string& folder, std::string& base, int32_t& version);
// Copies text into buffer of size bytes; false (buffer emptied when size > 0)
// when it does not fit with its terminator.
bool uni_copy_out(const char* text, char* buffer, int size);
