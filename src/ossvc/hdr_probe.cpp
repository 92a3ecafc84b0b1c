// The header probe.
#include "ossvc/hdr_probe.h"

#include <cstring>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"

namespace {

const char kName[] = "vykdevtest_get_header";

}  // namespace

int vykdevtest_get_header(const char* name, const char** header, int* count) {
  // One buffer per thread: the background loader may probe while the host does.
  thread_local char buffer[VYKDEVTEST_HEADER_ROOM];
  if (header) *header = nullptr;
  if (count) *count = 0;
  std::memset(buffer, 0, sizeof buffer);
  const char* shown = name != nullptr ? name : "";

  VykFile* file = nullptr;
  int rc = hfz_alloc_vyk_file(&file);
  if (rc != 0) {
    dbg_err_warn(kName, "hfz_alloc_vyk_file returned %d\n", rc);
    return 0;
  }
  int read = 0;
  bool ok = false;
  if (name == nullptr || (rc = hfz_set_path(file, name)) != 0) {
    if (name == nullptr) rc = HFZ_E_INVALID_INPUT;
    dbg_err_warn(kName, "hfz_parse_to_vyk_file of %s returned %d\n", shown, rc);
  } else if ((rc = hfz_open(file, file->version != 0 ? 0 : 1, "r")) != 0) {
    dbg_err_warn(kName, "hfz_fopen of %s returned %d\n", shown, rc);
  } else {
    rc = hfz_read_file(file, VYKDEVTEST_HEADER_READ, &read, buffer);
    // An empty file is readable: its header is simply empty.
    if (rc == HFZ_E_QUIT && read == 0) rc = 0;
    if (rc != 0 || read < 0 || read > VYKDEVTEST_HEADER_READ) {
      dbg_err_warn(kName, "hfz_read_file on %s returned %d\n", shown, rc);
      read = 0;
      hfz_close(file);
    } else if ((rc = hfz_close(file)) != 0) {
      dbg_err_warn(kName, "hfz_close returned %d\n", rc);
    } else {
      ok = true;
    }
  }
  if (!ok) std::memset(buffer, 0, sizeof buffer);
  hfz_free_vyk_file(&file);
  if (!ok) return 0;
  if (header) *header = buffer;
  if (count) *count = read;
  return 1;
}

int vykdevtest_header_readable(const char* name) {
  return vykdevtest_get_header(name, nullptr, nullptr);
}
