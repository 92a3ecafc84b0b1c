// Helpers of the file-access tests: report capture and two test locations.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "basictk/report/dbg_err.h"

// Turns the reporters on for its scope and collects what they print.
class ReportCapture {
 public:
  explicit ReportCapture(int code = 1) {
    old_code_ = dbg_code_set(code);
    dbg_err_set_reports(1);
    dbg_err_set_stop_mode(0);
    testing::internal::CaptureStdout();
  }
  ~ReportCapture() { finish(); }
  // Everything printed so far (ends the capture).
  const std::string& text() {
    finish();
    return text_;
  }
  bool saw(const std::string& part) { return text().find(part) != std::string::npos; }

 private:
  void finish() {
    if (done_) return;
    done_ = true;
    text_ = testing::internal::GetCapturedStdout();
    dbg_err_set_reports(0);
    dbg_code_set(old_code_);
  }
  int old_code_ = 0;
  bool done_ = false;
  std::string text_;
};

// A test location: claims "<prefix>:dir/name", keeps the prefix as its
// device (slice 0) and the directory in slice 2, and opens in-memory files
// whose content is the path text.
struct TestLocCounters {
  int frees = 0;
  int hint_calls = 0;
  int last_open_version = -99;
};

inline TestLocCounters& test_loc_counters() {
  static TestLocCounters counters;
  return counters;
}

struct TestStream {
  std::string data;
  size_t at = 0;
};

namespace test_loc {

inline int device_idx(VykFile*) { return 0; }
inline int path_idx(VykFile*) { return 2; }

inline int claim_prefix(VykFile* f, const char* text, int* consumed, const char* const* prefixes,
                        int refusal) {
  for (const char* const* p = prefixes; *p; ++p) {
    size_t n = std::strlen(*p);
    if (std::strncmp(text, *p, n) != 0 || text[n] != ':') continue;
    if (hfz_set_part(f, 0, *p, static_cast<int>(n), 0) != 0) return HFZ_E_INVALID_INPUT;
    std::string rest = text + n + 1;
    size_t slash = consumed ? rest.rfind('/') : rest.size() - 1;
    size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    if (hfz_set_dir(f, rest.substr(0, name_at).c_str()) != 0) return HFZ_E_INVALID_INPUT;
    if (consumed) *consumed = static_cast<int>(n + 1 + name_at);
    return 0;
  }
  return refusal;
}

inline int claim_tst(VykFile* f, const char* text, const char*, int* consumed) {
  static const char* const kPrefixes[] = {"tst", "both", nullptr};
  return claim_prefix(f, text, consumed, kPrefixes, HFZ_E_NO_ACCESS);
}

inline int claim_alt(VykFile* f, const char* text, const char*, int* consumed) {
  static const char* const kPrefixes[] = {"alt", "both", nullptr};
  return claim_prefix(f, text, consumed, kPrefixes, HFZ_E_CANT_WRITE);
}

inline int location(VykFile* f, void* buffer, void* position, int16_t capacity) {
  std::string text;
  if (hfz_slice_len(f, 0) > 0 || hfz_slice_len(f, 2) > 0)
    text = std::string(hfz_slice(f, 0), hfz_slice_len(f, 0)) + ":" +
           std::string(hfz_slice(f, 2), hfz_slice_len(f, 2));
  int len = -1;
  int* pos = static_cast<int*>(position);
  if (!hfz_str_splice(text.c_str(), 0, -1, -1, static_cast<char*>(buffer), *pos, 0, &len, capacity))
    return 1;
  *pos += static_cast<int>(text.size());
  return 0;
}

inline int fopen(VykFile* f, void** slot, void* path, void* mode, int version, void*, int, int) {
  test_loc_counters().last_open_version = version;
  if (std::strchr(static_cast<const char*>(mode), 'x')) return HFZ_E_CANT_OPEN;
  auto* stream = new TestStream;
  stream->data = f->path;
  *slot = stream;
  std::strcpy(static_cast<char*>(path), f->path);
  return 0;
}

inline int close(VykFile*, void** slot) {
  delete static_cast<TestStream*>(*slot);
  *slot = nullptr;
  return 0;
}

inline int read(VykFile*, void** slot, void* buffer, void* count, int size) {
  auto* stream = static_cast<TestStream*>(*slot);
  size_t n = stream->data.size() - stream->at;
  if (n == 0) return HFZ_E_QUIT;
  if (n > static_cast<size_t>(size)) n = size;
  std::memcpy(buffer, stream->data.data() + stream->at, n);
  stream->at += n;
  if (count) *static_cast<int*>(count) = static_cast<int>(n);
  return 0;
}

inline int versioning(VykFile*) { return 1; }
// Highest is 10, next free 20: visible in the version an open is given.
inline int file_version(VykFile*, int kind, void* out) {
  *static_cast<int*>(out) = kind * 10;
  return 0;
}
inline int free_fn(VykFile*) {
  ++test_loc_counters().frees;
  return 0;
}
inline int hints(VykFile*) {
  ++test_loc_counters().hint_calls;
  return 0;
}

inline void register_common(int type) {
  hfz_loc_method_register(type, HfzDeviceIdx, PLM_CALL_F, HFZ_LOC_METHOD(F, device_idx));
  hfz_loc_method_register(type, HfzPathIdx, PLM_CALL_F, HFZ_LOC_METHOD(F, path_idx));
  hfz_loc_method_register(type, HfzGetLocationString, PLM_CALL_FPPS, HFZ_LOC_METHOD(FPPS, location));
  hfz_loc_method_register(type, HfzGetNeutralLocation, PLM_CALL_FPPS, HFZ_LOC_METHOD(FPPS, location));
}

}  // namespace test_loc

// Type 10 claims "tst:" and "both:" (refusing others with 7) and has
// streams; type 9 claims "alt:" and "both:" (refusing with 13).
constexpr int kTstType = HfzFavorites;
constexpr int kAltType = HfzCommonspace;

inline void ensure_test_locations() {
  static const bool done = [] {
    VykFile* f = nullptr;  // the standard locations first
    hfz_alloc_vyk_file(&f);
    hfz_free_vyk_file(&f);
    hfz_loc_register_setup(kTstType);
    test_loc::register_common(kTstType);
    hfz_loc_method_register(kTstType, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, test_loc::claim_tst));
    hfz_loc_method_register(kTstType, HfzFopen, PLM_CALL_FLPPIPII, HFZ_LOC_METHOD(FLPPIPII, test_loc::fopen));
    hfz_loc_method_register(kTstType, HfzCloseFile, PLM_CALL_FL, HFZ_LOC_METHOD(FL, test_loc::close));
    hfz_loc_method_register(kTstType, HfzReadFile, PLM_CALL_FLPPI, HFZ_LOC_METHOD(FLPPI, test_loc::read));
    hfz_loc_method_register(kTstType, HfzLocGetVersioning, PLM_CALL_F, HFZ_LOC_METHOD(F, test_loc::versioning));
    hfz_loc_method_register(kTstType, HfzGetFileVersion, PLM_CALL_FIP, HFZ_LOC_METHOD(FIP, test_loc::file_version));
    hfz_loc_method_register(kTstType, HfzFree, PLM_CALL_F, HFZ_LOC_METHOD(F, test_loc::free_fn));
    hfz_loc_method_register(kTstType, HfzSetContentHints, PLM_CALL_F, HFZ_LOC_METHOD(F, test_loc::hints));
    hfz_loc_register_setup(0);
    hfz_loc_register_setup(kAltType);
    test_loc::register_common(kAltType);
    hfz_loc_method_register(kAltType, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, test_loc::claim_alt));
    hfz_loc_register_setup(0);
    return true;
  }();
  (void)done;
}

// An object owned by the test, freed at scope end (closed first if open).
struct FileHolder {
  VykFile* f = nullptr;
  explicit FileHolder(VykFile* file = nullptr) : f(file) {}
  ~FileHolder() {
    if (f) hfz_close_and_free(&f);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  VykFile* operator->() const { return f; }
};

inline std::string slice_text(const VykFile* f, int part) {
  return std::string(hfz_slice(f, part), hfz_slice_len(f, part));
}

inline std::string full_path(const VykFile* f) {
  char buffer[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_path(f, buffer), 0);
  return buffer;
}
