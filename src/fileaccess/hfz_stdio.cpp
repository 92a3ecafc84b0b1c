// The standard-stream location.
#include "fileaccess/hfz_stdio.h"

#include <cstring>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_std.h"
#include "fileaccess/hfz_wrap.h"

namespace {

constexpr char kDevice[] = "stdio://";

bool name_is(const VykFile* f, const char* name) { return hfz_part_cmp(f, HFZ_PART_NAME, name, -1) == 0; }

int stdio_claim(VykFile* f, const char* text, const char* colon, int* consumed) {
  if (text == nullptr || std::strncmp(text, "stdio://", 8) != 0 || (colon != nullptr && colon != text + 5))
    return HFZ_E_INVALID_INPUT;
  const char* rest = text + 8;
  if (std::strcmp(rest, "err") != 0 && std::strcmp(rest, "in") != 0 && std::strcmp(rest, "out") != 0)
    return HFZ_E_INVALID_INPUT;
  if (hfz_set_part_str(f, 1, kDevice) != 0) return HFZ_E_INVALID_INPUT;
  if (consumed) *consumed = 8;
  return 0;
}

int stdio_location(VykFile* f, void* buffer, void* position, int16_t capacity) {
  if (buffer == nullptr || position == nullptr) return HFZ_E_INVALID_INPUT;
  return hfz_get_part_at(f, 1, static_cast<char*>(buffer), static_cast<int*>(position), capacity);
}

// Puts the chosen stream into the slot after the direction check.
template <typename Allowed>
int open_stream(VykFile* f, void** slot, Allowed allowed) {
  if (!hfz_valid(f)) return HFZ_E_NOT_VALID;
  FILE* fp = hfz_stdio_stream_of(f);
  if (fp == nullptr) return HFZ_E_NOT_VALID;
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  if (!allowed(fp == stdin)) return HFZ_E_CANT_OPEN;
  HfzStdStream* r = hfzfs_stream_new();
  r->stream = fp;
  *slot = r;
  return 0;
}

int stdio_open(VykFile* f, void** slot, void*, int flags, int, int) {
  return open_stream(f, slot, [&](bool in) { return !(in && (flags & HFZ_O_ACCMODE) == HFZ_O_WRONLY); });
}

int stdio_fopen(VykFile* f, void** slot, void*, void* mode, int, void*, int, int) {
  const char* m = static_cast<const char*>(mode);
  bool reading = m != nullptr && (m[0] == 'r' || m[0] == 'R');
  return open_stream(f, slot, [&](bool in) { return in == reading; });
}

// The record goes; the process's stream stays open (flushed).
int stdio_close(VykFile*, void** slot) {
  if (slot == nullptr || *slot == nullptr) return HFZ_E_INVALID_INPUT;
  auto* r = static_cast<HfzStdStream*>(*slot);
  if (r->stream != nullptr && r->stream != stdin) std::fflush(r->stream);
  rlsmem(r);
  *slot = nullptr;
  return 0;
}

int stdio_dir_open(VykFile*, void** slot, void*, void* pattern, void*, int) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  *slot = pattern;
  return 0;
}

int stdio_dir_close(VykFile*, void** slot) {
  if (slot != nullptr) *slot = nullptr;
  return 0;
}

typedef int (*DirFilter3)(VykFile*, const char*, void*);
typedef int (*DirFilter4)(VykFile*, const char*, int, void*);

// Lists the pending name once.
int stdio_dir_read_next(VykFile* dir, void** slot, void* entry_out, void* filter, void* user,
                        int filter_takes_kind) {
  if (slot == nullptr || *slot == nullptr) return HFZ_E_QUIT;
  std::string name = static_cast<const char*>(*slot);
  if (filter != nullptr) {
    int skip = filter_takes_kind ? reinterpret_cast<DirFilter4>(filter)(dir, name.c_str(), 0, user)
                                 : reinterpret_cast<DirFilter3>(filter)(dir, name.c_str(), user);
    if (skip != 0) {
      *slot = nullptr;
      return HFZ_E_QUIT;
    }
  }
  auto* entry = static_cast<VykFile*>(entry_out);
  *slot = nullptr;
  int rc = hfz_copy(dir, entry);
  if (rc == 0) {
    entry->handle = nullptr;
    entry->flags &= ~HFZ_FLAG_OPEN;
    rc = hfz_set_name(entry, name.c_str());
  }
  return rc;
}

int stdio_access(VykFile* f, int mode, int) {
  FILE* fp = hfz_stdio_stream_of(f);
  if (fp == nullptr) return HFZ_E_NOT_VALID;
  if (mode == 2) return fp != stdin ? 1 : 0;
  if (mode == 4) return fp == stdin ? 1 : 0;
  return 0;
}

int stdio_no_subset(VykFile*) { return 0; }

void reg(int method, int code, HfzLocFunc fn) { hfz_loc_method_register(HfzStdio, method, code, fn); }

}  // namespace

FILE* hfz_stdio_stream_of(const VykFile* f) {
  if (!hfz_valid(f)) return nullptr;
  if (name_is(f, "err")) return stderr;
  if (name_is(f, "out")) return stdout;
  if (name_is(f, "in")) return stdin;
  return nullptr;
}

int hfz_register_stdio_location() {
  if (!hfz_loc_register_setup(HfzStdio)) return 0;
  reg(HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, stdio_claim));
  reg(HfzGetLocationString, PLM_CALL_FPPS, HFZ_LOC_METHOD(FPPS, stdio_location));
  reg(HfzGetNeutralLocation, PLM_CALL_FPPS, HFZ_LOC_METHOD(FPPS, stdio_location));
  reg(HfzOpen, PLM_CALL_FLPIII, HFZ_LOC_METHOD(FLPIII, stdio_open));
  reg(HfzFopen, PLM_CALL_FLPPIPII, HFZ_LOC_METHOD(FLPPIPII, stdio_fopen));
  reg(HfzCloseFile, PLM_CALL_FL, HFZ_LOC_METHOD(FL, stdio_close));
  reg(HfzDirOpen, PLM_CALL_FLPPPI, HFZ_LOC_METHOD(FLPPPI, stdio_dir_open));
  reg(HfzDirClose, PLM_CALL_FL, HFZ_LOC_METHOD(FL, stdio_dir_close));
  reg(HfzDirReadNext, PLM_CALL_FLPPPI, HFZ_LOC_METHOD(FLPPPI, stdio_dir_read_next));
  reg(HfzAccess, PLM_CALL_FII, HFZ_LOC_METHOD(FII, stdio_access));
  reg(HfzDirCanOpenSubset, PLM_CALL_F, HFZ_LOC_METHOD(F, stdio_no_subset));
  const int shared[] = {HfzFgetc, HfzReadFile, HfzFgets, HfzWriteFile, HfzFputs, HfzCopyThruCookie,
                        HfzFlushFile};
  for (int m : shared) hfz_loc_type_inherit_method(HfzStdio, HfzStdFilesystem, m);
  hfz_loc_register_setup(0);
  return 1;
}
