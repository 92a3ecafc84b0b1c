#include "ugc/ugc_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "coretools/ctmemmgr/ctmemmgr.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"

bool ugc_parse_scalar(const char* text, uint32_t kind, void* field, int allow_hex) {
  (void)allow_hex;
  if (!text) return false;
  while (*text == ' ') ++text;
  if (!*text) return false;
  char* end = nullptr;
  switch (kind) {
    case DD_DOUBLE:
    case DD_FLOAT: {
      double v = std::strtod(text, &end);
      if (end == text) return false;
      if (kind == DD_DOUBLE)
        *static_cast<double*>(field) = v;
      else
        *static_cast<float*>(field) = static_cast<float>(v);
      return true;
    }
    default: {
      long long v = std::strtoll(text, &end, 10);
      if (end == text) return false;
      switch (kind) {
        case DD_INT: case DD_INT2: *static_cast<int32_t*>(field) = static_cast<int32_t>(v); break;
        case DD_UINT: *static_cast<uint32_t*>(field) = static_cast<uint32_t>(v); break;
        case DD_CHAR: *static_cast<int8_t*>(field) = static_cast<int8_t>(v); break;
        case DD_BYTE: *static_cast<uint8_t*>(field) = static_cast<uint8_t>(v); break;
        case DD_SHORT: *static_cast<int16_t*>(field) = static_cast<int16_t>(v); break;
        case DD_USHORT: *static_cast<uint16_t*>(field) = static_cast<uint16_t>(v); break;
        default: return false;
      }
      return true;
    }
  }
}

void ugc_text_to_wstr(const char* text, wchar16* out, int cap) {
  if (cap <= 0) return;
  int i = 0;
  for (; text && text[i] && i < cap - 1; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}

wchar16* ugc_text_to_new_wstr(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  auto* w = static_cast<wchar16*>(getmem(static_cast<int>((n + 1) * sizeof(wchar16))));
  ugc_text_to_wstr(text, w, static_cast<int>(n + 1));
  return w;
}

void ugc_text_field_name_line(ugc_file* /*file*/, const char* /*line*/) {}
void ugc_text_release_state(ugc_file* /*file*/) {}
