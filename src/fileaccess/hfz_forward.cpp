// The forwarding location: streams that are other file-access objects.
#include <cstdint>

#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_scan.h"

namespace {

VykFile* inner(void** slot) {
  VykFile* f = slot != nullptr ? static_cast<VykFile*>(*slot) : nullptr;
  return hfz_valid(f) ? f : nullptr;
}

int fw_close(VykFile*, void** slot) {
  VykFile* in = inner(slot);
  if (in == nullptr) return HFZ_E_INVALID_INPUT;
  *slot = nullptr;
  return hfz_close_and_free(&in);
}
int fw_fgetc(VykFile*, void** slot) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_fgetc(in) : -1;
}
int fw_ungetc(VykFile*, void** slot, int c) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_ungetc(c, in) : -1;
}
int fw_read(VykFile*, void** slot, void* buffer, void* count, int size) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_read_file(in, size, static_cast<int*>(count), buffer) : HFZ_E_INVALID_INPUT;
}
int fw_fgets(VykFile*, void** slot, void* buffer, void* length, int size) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_fgets(in, size, static_cast<int*>(length), static_cast<char*>(buffer))
                       : HFZ_E_INVALID_INPUT;
}
int fw_write(VykFile*, void** slot, void* data, int length, int) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_write_file(in, length, data) : HFZ_E_INVALID_INPUT;
}
int fw_fputs(VykFile*, void** slot, void* text) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_fputs(in, static_cast<const char*>(text)) : HFZ_E_INVALID_INPUT;
}
int fw_flush(VykFile*, void** slot) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_fflush(in) : HFZ_E_INVALID_INPUT;
}
int fw_cookie(VykFile*, void** slot, VykFile*, void** destination_slot, void* cookie, void* eod) {
  VykFile *in = inner(slot), *out = inner(destination_slot);
  if (in == nullptr || out == nullptr) return HFZ_E_INVALID_INPUT;
  return hfz_copy_through_cookie(in, out, static_cast<const char*>(cookie), static_cast<int*>(eod));
}
int fw_setbuf(VykFile*, void** slot, void* buffer) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_setbuf(in, static_cast<char*>(buffer)) : HFZ_E_INVALID_INPUT;
}
int fw_get_position(VykFile*, void** slot, void* out) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_get_file_position(in, static_cast<int64_t*>(out)) : HFZ_E_INVALID_INPUT;
}
int fw_set_position(VykFile*, void** slot, void* at) {
  VykFile* in = inner(slot);
  if (in == nullptr || at == nullptr) return HFZ_E_INVALID_INPUT;
  return hfz_set_file_position(in, *static_cast<int64_t*>(at));
}
int fw_rewind(VykFile*, void** slot) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_rewind(in) : HFZ_E_INVALID_INPUT;
}
int fw_unwind(VykFile*, void** slot) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_unwind_file(in) : HFZ_E_INVALID_INPUT;
}
int fw_fseek(VykFile*, void** slot, void* buffer, int value, int offset, int length) {
  VykFile* in = inner(slot);
  return in != nullptr ? hfz_fseek(in, buffer, value, offset, length) : HFZ_E_INVALID_INPUT;
}

}  // namespace

int hfz_register_forwarding_location(int type) {
  int opened = hfz_loc_type_is_registered(type) ? hfz_loc_register_append(type)
                                                : hfz_loc_register_setup(type);
  if (!opened) return 0;
  const struct {
    int method, code;
    HfzLocFunc fn;
  } kMethods[] = {
      {HfzCloseFile, PLM_CALL_FL, HFZ_LOC_FUNC(fw_close)},
      {HfzFgetc, PLM_CALL_FL, HFZ_LOC_FUNC(fw_fgetc)},
      {HfzUngetc, PLM_CALL_FLI, HFZ_LOC_FUNC(fw_ungetc)},
      {HfzReadFile, PLM_CALL_FLPPI, HFZ_LOC_FUNC(fw_read)},
      {HfzFgets, PLM_CALL_FLPPI, HFZ_LOC_FUNC(fw_fgets)},
      {HfzWriteFile, PLM_CALL_FLPII, HFZ_LOC_FUNC(fw_write)},
      {HfzFputs, PLM_CALL_FLP, HFZ_LOC_FUNC(fw_fputs)},
      {HfzFlushFile, PLM_CALL_FL, HFZ_LOC_FUNC(fw_flush)},
      {HfzCopyThruCookie, PLM_CALL_FLFLPP, HFZ_LOC_FUNC(fw_cookie)},
      {HfzSetbuf, PLM_CALL_FLP, HFZ_LOC_FUNC(fw_setbuf)},
      {HfzGetFilePosition, PLM_CALL_FLP, HFZ_LOC_FUNC(fw_get_position)},
      {HfzSetFilePosition, PLM_CALL_FLP, HFZ_LOC_FUNC(fw_set_position)},
      {HfzRewindFile, PLM_CALL_FL, HFZ_LOC_FUNC(fw_rewind)},
      {HfzUnwindFile, PLM_CALL_FL, HFZ_LOC_FUNC(fw_unwind)},
      {HfzFseek, PLM_CALL_FLPIII, HFZ_LOC_FUNC(fw_fseek)},
  };
  for (const auto& m : kMethods) hfz_loc_method_register(type, m.method, m.code, m.fn);
  hfz_loc_register_setup(0);
  return 1;
}
