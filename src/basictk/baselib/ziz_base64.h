// Base64 with the standard alphabet and "=" padding (the Basic
// authorization header and the BASE64 parts of multipart bodies).
#pragma once

#include <cstdint>

#include "basictk/baselib/ziz_string.h"

// Characters needed for count bytes, without the terminator.
inline int64_t http_base64_length(int64_t count) { return (count + 2) / 3 * 4; }

// Encodes count bytes into out (room for http_base64_length(count) + 1
// characters: the text is terminated); no line breaks. Answers the number
// of characters written, terminator not counted.
int64_t http_base64_encode(const void* bytes, int64_t count, char* out);
// The encoding of the text's bytes.
zizCSBuf http_base64_text(const char* text);

// Decodes groups of four characters. *count gives the room of out on entry
// (bytes beyond it are counted but not stored) and the number of decoded
// bytes on return. CR and LF are skipped wherever they stand (MIME breaks
// Base64 into lines). False for any other character outside the alphabet,
// "=" in the first or second place of a group, a "=" followed by anything
// but "=" in its group, more text after a padded group, or text that ends
// inside a group.
bool http_base64_decode(const char* text, void* out, int64_t* count);
// Decodes into a text; false (and out empty) when the text does not decode.
bool http_base64_decode_text(const char* text, zizCSBuf& out);
