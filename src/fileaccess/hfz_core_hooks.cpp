// Reports and the core's files through file-access objects.
#include "fileaccess/hfz_core_hooks.h"

#include "coretools/ct_file.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_sysdirs.h"
#include "fileaccess/hfz_wrap.h"
#include "fileaccess/wksp.h"
#include "basictk/bind/vyk_bind.h"
#include "coretools/ct_hooks.h"
#include "basictk/report/dbg_err.h"

namespace {

VykFile* as_file(void* f) { return static_cast<VykFile*>(f); }

// ---- Reports ----
int report_write(VykFile* file, const char* text) { return hfz_fprintf(file, "%s", text); }
// Open kind 0: the log is the file as named, never a new version.
VykFile* report_open(const char* path, const char* mode) { return hfz_open_path(path, mode, 0); }
void report_close(VykFile** file) { hfz_close_and_free(file); }

// ---- Core files ----
void* core_open(const char* path, const char* mode) { return hfz_open_path(path, mode, 0); }
void core_close(void* f) {
  VykFile* file = as_file(f);
  hfz_close_and_free(&file);
}
int core_read(void* f, int size, int* count, void* buffer) {
  return hfz_read_file(as_file(f), size, count, buffer);
}
int core_seek(void* f, int64_t offset) { return hfz_set_file_position(as_file(f), offset); }
int64_t core_size(void* f) {
  // The end position, with the reading position put back.
  int64_t at = 0, end = 0;
  if (hfz_get_file_position(as_file(f), &at) != 0) return -1;
  bool ok = hfz_unwind_file(as_file(f)) == 0 && hfz_get_file_position(as_file(f), &end) == 0;
  if (hfz_set_file_position(as_file(f), at) != 0 || !ok) return -1;
  return end;
}
int core_rewind(void* f) { return hfz_rewind(as_file(f)); }
FILE* core_stream(void* f) {
  FILE* stream = nullptr;
  return hfz_get_stream(as_file(f), &stream) == 0 ? stream : nullptr;
}
char* core_gets(void* f, char* buf, int n) {
  int length = 0;
  int rc = hfz_fgets(as_file(f), n, &length, buf);
  // The last line may end the data without a line feed.
  return rc == 0 || (rc == HFZ_E_QUIT && length > 0) ? buf : nullptr;
}
int core_puts(void* f, const char* text) { return hfz_fputs(as_file(f), text); }

}  // namespace

void hfz_install_core_hooks() {
  static const DbgErrFileHooks kReports = {report_write, report_open, report_close, hfz_stderr,
                                           fopen_tracked};
  static const CtFileOps kCore = {core_open,   core_close,  core_read, core_seek, core_size,
                                  core_rewind, core_stream, core_gets, core_puts};
  dbg_err_set_file_hooks(&kReports);
  ct_file_set_ops(&kCore);
  // The core runtime's start-up and message keys reach this layer by name.
  vyk_bind_as("init_system_directory", &init_system_directory);
  vyk_bind_as("system_dir_env_name", &system_dir_env_name);
  vyk_bind_as("init_standard_dirs", &init_standard_dirs);
  vyk_bind_as("wksp_is_product_name", &wksp_is_product_name);
  ct_hooks_install();  // the core's table takes the bindings above
}
