// Graphics utilities: parsing, diagnostics, dynamic arrays, search paths,
// file names, byte swapping, unique names and the image factor.
#include "tvr/tvrtoolkit/core/tvr_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "coretools/codeset.h"
#include "coretools/ct_startup.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/baselib/ziz_thread_kept.h"

// ---- Line and number parsing ----

int tvri_split_keyword(char* line, char** word, char** rest) {
  // A line that ends with its first word gives *rest this shared empty text, so a caller can read
  // *rest without a null test. In that case *rest does not point into line.
  static char empty[1] = "";
  // The line is cut in place: a terminator replaces the one blank after the word, and trailing
  // blanks are stripped from the rest. Further blanks in front of the rest stay, so "color  1 0
  // \n" gives "color" and " 1 0". The casts to unsigned char are needed because isspace is
  // undefined for negative char values.
  char* p = line;
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  *word = p;
  while (*p && !isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') {
    *rest = empty;
    return 0;
  }
  *p++ = '\0';
  *rest = p;
  size_t n = strlen(p);
  while (n > 0 && isspace(static_cast<unsigned char>(p[n - 1]))) p[--n] = '\0';
  return 0;
}

// The search for a quote covers the whole text, so in `a "b c"` the value is b c and the a is
// ignored. A quoted value may be empty, since "" gives length 0 and succeeds, but an unquoted one
// must hold at least one character. On failure out is not written.
TvrStatus tvri_parse_string_value(const char* text, char* out, int out_size) {
  if (!text || !out || out_size <= 0) return TVR_FAILED;
  const char* start = nullptr;
  size_t len = 0;
  const char* quote = strchr(text, '"');
  if (quote) {
    const char* close = strchr(quote + 1, '"');
    if (!close) return TVR_FAILED;
    start = quote + 1;
    len = static_cast<size_t>(close - start);
  } else {
    start = text;
    while (*start && isspace(static_cast<unsigned char>(*start))) ++start;
    while (start[len] && !isspace(static_cast<unsigned char>(start[len]))) ++len;
    if (len == 0) return TVR_FAILED;
  }
  // One byte is kept for the terminator: an out_size of 4 takes at most three characters.
  if (len >= static_cast<size_t>(out_size)) return TVR_FAILED;
  memcpy(out, start, len);
  out[len] = '\0';
  return TVR_OK;
}

// The line is modified by the split even when the call fails afterwards. The keyword is copied
// before the value is parsed, so a line with a keyword but no value fails with keyword already
// filled. A blank line gives an empty keyword and fails in the same way.
TvrStatus tvri_parse_keyword_line(char* line, char* keyword, int keyword_size, char* value,
                                  int value_size) {
  if (!line || !keyword || keyword_size <= 0) return TVR_FAILED;
  char* word = nullptr;
  char* rest = nullptr;
  tvri_split_keyword(line, &word, &rest);
  if (strlen(word) >= static_cast<size_t>(keyword_size)) return TVR_FAILED;
  snprintf(keyword, static_cast<size_t>(keyword_size), "%s", word);
  return tvri_parse_string_value(rest, value, value_size);
}

namespace {
// n values (1-4) of the list; the formats of the four counts end with the
// same conversions, the fourth with a line end.
template <class T>
TvrStatus get_numbers(const char* name, const char* const formats[4], const char* text, T* out,
                      int n) {
  // n picks the format below, so it has to be checked before formats[n - 1] is read.
  if (n < 1 || n > 4) {
    dbg_err_warn(name, "Invalid number of tokens (%d)", n);
    return TVR_FAILED;
  }
  if (!text || !out) return TVR_FAILED;
  T v[4] = {};
  // All four addresses are passed whatever n is; sscanf evaluates surplus arguments and ignores
  // them. The format decides how many are filled, so with n = 2 the text "1 2 3" gives 2 and
  // passes, while "1 x" gives 1 and fails.
  int got = sscanf(text, formats[n - 1], &v[0], &v[1], &v[2], &v[3]);
  if (got != n) return TVR_FAILED;
  // Values go through v, so a list that is too short leaves the caller's out as it was.
  for (int i = 0; i < n; ++i) out[i] = v[i];
  return TVR_OK;
}
}  // namespace

TvrStatus tvri_parse_utils_get_doubles(const char* text, double* out, int n) {
  static const char* const kFormats[] = {"%lf", "%lf %lf", "%lf %lf %lf", "%lf %lf %lf %lf\n"};
  return get_numbers("tvri_parse_utils_get_doubles", kFormats, text, out, n);
}

TvrStatus tvri_parse_utils_get_ints(const char* text, int32_t* out, int n) {
  static const char* const kFormats[] = {"%d", "%d %d", "%d %d %d", "%d %d %d %d\n"};
  return get_numbers("tvri_parse_utils_get_ints", kFormats, text, out, n);
}

// ---- Diagnostics ----

int tvri_print_float_matrix(const float* values, int rows, int columns) {
  // Values are read row by row: in a matrix of 3 columns, row 1 column 2 is values[5]. A null
  // pointer ends the loop before its first pass and prints nothing. The format of the last column
  // ends the line.
  for (int r = 0; values && r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      itvrLogf(c + 1 < columns ? "%8f   " : "%8f\n", static_cast<double>(values[r * columns + c]));
  return 0;
}

int tvri_print_double_matrix(const double* values, int rows, int columns) {
  for (int r = 0; values && r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      itvrLogf(c + 1 < columns ? "%9g   " : "%9g\n", values[r * columns + c]);
  return 0;
}

int tvri_timer_start(TvrTimer* timer) {
  if (timer) get_time_of_day(&timer->seconds, &timer->microseconds);
  return 0;
}

void tvri_timer_elapsed(const TvrTimer* start, const TvrTimer* now, TvrTimer* out) {
  // From 10 s 900000 us to 12 s 100000 us the raw differences are 2 and -800000. The borrow turns
  // them into 1 s 200000 us, which keeps microseconds within 0 to 999999 for two normal readings
  // in order.
  int32_t s = now->seconds - start->seconds;
  int32_t us = now->microseconds - start->microseconds;
  if (us < 0) {
    --s;
    us += 1000000;
  }
  out->seconds = s;
  out->microseconds = us;
}

// The same record holds the start reading before this call and the duration after it, so each
// measurement needs its own tvri_timer_start. The report functions expect the duration.
int tvri_timer_stop(TvrTimer* timer) {
  if (!timer) return 0;
  TvrTimer now{};
  get_time_of_day(&now.seconds, &now.microseconds);
  TvrTimer start = *timer;
  tvri_timer_elapsed(&start, &now, timer);
  return 0;
}

int tvri_timer_report(const TvrTimer* timer, const char* name) {
  if (timer)
    itvrLogf("elapsed time for %s was %ld seconds, %ld microseconds\n", name ? name : "",
             static_cast<long>(timer->seconds), static_cast<long>(timer->microseconds));
  return 0;
}

int tvri_timer_report_rate(const TvrTimer* timer, const char*) {
  if (!timer) return 0;
  // Seconds and microseconds are joined into one number: 1 s 500000 us is 1.5, whose rate would be
  // 0.667. A zero duration takes the other branch and avoids the division.
  double elapsed = timer->seconds + timer->microseconds / 1e6;
  volatile double rate = elapsed > 0 ? 1.0 / elapsed : 0.0;  // computed, not shown
  (void)rate;
  return 0;
}

int tvri_mem_report(const char* title) {
  // Nothing is gathered or logged while the debug code is 0.
  if (dbg_code_get() == 0) return 0;
  int64_t blocks = 0, user = 0, system = 0, peak = 0;
  mem_get_stats(&blocks, &user, &system, &peak);
  if (title) itvrLogf("%s\n", title);
  itvrLogf("Num Blocks      :%d\n", static_cast<int>(blocks));
  itvrLogf("Application Size:%d\n", static_cast<int>(user));
  // The overhead is not a statistic of its own but what the system total holds beyond the
  // application's bytes.
  itvrLogf("Overhead        :%d\n", static_cast<int>(system - user));
  itvrLogf("Peak System Size:%d\n", static_cast<int>(peak));
  return 0;
}

int tvri_count_set_bits(uint32_t word) { return __builtin_popcount(word); }

// ---- Dynamic arrays ----

int32_t tvri_array_count(TvrArray array) { return array ? XAR_COUNT(&array) : 0; }

TvrStatus tvri_ptr_array_new(TvrArray* out) {
  if (!out) return TVR_FAILED;
  *out = static_cast<TvrArray>(xar_alloc(0, sizeof(void*), 1));
  return *out ? TVR_OK : TVR_FAILED;
}

// Replaces the whole content with n elements copied from source, creating the array first when
// *array is null. n = 0 needs no source and leaves an array of no elements. The elements are
// copied as pointers; what they point to is shared with the source.
TvrStatus tvri_ptr_array_set(TvrArray* array, int32_t* count, void* const* source, int32_t n) {
  if (!array || !count) return TVR_NULL_OUTPUT;
  if (n < 0 || (n > 0 && !source)) return TVR_INVALID;
  *count = n;
  if (!*array && tvri_ptr_array_new(array) != TVR_OK) return TVR_FAILED;
  // The resize comes before the copy because it may move the array; that is why it gets the
  // address and why *array is read again in the next line.
  XAR_RESIZE(array, n);
  if (n > 0) memcpy(*array, source, static_cast<size_t>(n) * sizeof(void*));
  return TVR_OK;
}

TvrStatus TvrArrayCreate(TvrArray* out) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  return tvri_ptr_array_new(out);
}

// Elements are compared as pointers, not by what they point to, and the first match wins.
// *out_index is -1 unless one is found, and a null elements pointer counts as an empty list.
TvrStatus tvri_ptr_find(void* const* elements, int32_t count, void* element, int32_t* out_index) {
  if (out_index) *out_index = -1;
  for (int32_t i = 0; elements && i < count; ++i) {
    if (elements[i] == element) {
      if (out_index) *out_index = i;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// Takes the element without looking for duplicates; TvrArrayAppendUnique does that search first.
// The array may move as it grows, so copies of the old *array must not be used afterwards. count
// is for callers that keep their own number beside the array and may be null.
TvrStatus tvri_array_append(TvrArray* array, int32_t* count, void* element) {
  if (!array) return TVR_NULL_OUTPUT;
  // The address of the parameter is passed because the array stores the pointer value itself, one
  // element of sizeof(void*) bytes.
  xar_alloc_or_append(array, 1, sizeof(void*), 1, &element);
  if (count) ++*count;
  return TVR_OK;
}

// Takes the element, not an index, and removes its first occurrence only. When the element is
// missing, neither the array nor count changes.
TvrStatus tvri_array_remove_at(TvrArray* array, int32_t* count, void* element) {
  if (!array) return TVR_NULL_OUTPUT;
  int32_t at = -1;
  if (tvri_ptr_find(*array, tvri_array_count(*array), element, &at) != TVR_OK) return TVR_NOT_FOUND;
  xar_remove(array, at, 1);
  if (count) --*count;
  return TVR_OK;
}

TvrStatus TvrArrayAppendUnique(TvrArray* array, void* element) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!array || !*array) return TVR_NULL_OUTPUT;
  if (!element) return TVR_INVALID;
  // An element that is already there is a success, not an error, and the array stays as it is. The
  // caller cannot tell from the status whether anything was added.
  if (tvri_ptr_find(*array, tvri_array_count(*array), element, nullptr) == TVR_OK) return TVR_OK;
  return tvri_array_append(array, nullptr, element);
}

TvrStatus TvrArrayFind(TvrArray array, void* element, int32_t* out_index) {
  // Written before the gate and argument checks, so the caller finds -1 after every kind of
  // failure.
  if (out_index) *out_index = -1;
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!array) return TVR_NULL_OUTPUT;
  if (!element) return TVR_INVALID;
  return tvri_ptr_find(array, tvri_array_count(array), element, out_index);
}

TvrStatus TvrArrayRemove(TvrArray* array, void* element) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!array || !*array) return TVR_NULL_OUTPUT;
  if (!element) return TVR_INVALID;
  return tvri_array_remove_at(array, nullptr, element);
}

TvrStatus TvrArrayFree(TvrArray* array) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!array) return TVR_NULL_OUTPUT;
  // A null array behind a valid address is accepted, so freeing an array that was not created
  // succeeds.
  if (*array) XAR_FREE(array);
  return TVR_OK;
}

TvrStatus TvrArrayReplicate(TvrArray array, TvrArray* out) {
  // Reading calls use a different gate from the changing ones: they pass up to TVR_GATE_READ but
  // also need a context, and they answer TVR_NOT_STARTED instead of TVR_FAILED.
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  if (array && out) {
    *out = nullptr;
    // The count comes from the array itself, so the caller need not know it. The local count only
    // satisfies tvri_ptr_array_set, which requires an address.
    int32_t n = tvri_array_count(array);
    int32_t count = 0;
    return tvri_ptr_array_set(out, &count, array, n);
  }
  return TVR_OK;
}

TvrStatus TvrArrayGetCount(TvrArray array, int32_t* out) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  if (out) *out = tvri_array_count(array);
  return TVR_OK;
}

// ---- Text directory and search paths ----

namespace {

const char* const kSearchPathNames[5] = {
    "TVR_MODEL_SEARCHPATH", "TVR_TEXTURE_SEARCHPATH", "TVR_APPEARANCE_SEARCHPATH",
    "TVR_LIGHT_SEARCHPATH", "TVR_FONT_SEARCHPATH",
};

// The text directory and the five search paths. The core's directory slots
// do not exist yet; these are kept here until they do.
struct SearchState {
  // Guards text_dir and paths. Every function here that touches them takes it first, and none
  // hands out a reference to the strings.
  std::mutex lock;
  std::string text_dir;
  std::string paths[5];
};
SearchState& search() {
  // Built on first use, which the language makes thread-safe, so calls do not depend on the order
  // in which static objects of different sources are set up.
  static SearchState s;
  return s;
}

bool file_exists(const std::string& path) {
  struct stat st;
  // Only regular files count, with symbolic links followed; a directory of the same name does not
  // end a search.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TvrStatus tvri_text_dir_init() {
  SearchState& s = search();
  std::lock_guard<std::mutex> hold(s.lock);
  // The environment is read here only. A later change of VYK_DIRECTORY has no effect until this
  // runs again, and running it again also drops every path set by TvrSetSearchPath.
  const char* dir = getenv("VYK_DIRECTORY");
  s.text_dir = dir ? std::string(dir) + "/text" : std::string();
  for (auto& p : s.paths) p.clear();
  return TVR_OK;
}

const char* tvri_text_dir() {
  static thread_local ZizThreadKept<std::string> t_copy;
  // Each thread gets its own copy, so the returned pointer stays usable after the lock is
  // released, whatever other threads do. It lasts until the same thread calls this again, because
  // the assignment may replace the buffer.
  std::string& copy = *t_copy;
  SearchState& s = search();
  std::lock_guard<std::mutex> hold(s.lock);
  copy = s.text_dir;
  return copy.c_str();
}

const char* tvri_search_path_name(int32_t key) {
  return key >= 0 && key < 5 ? kSearchPathNames[key] : nullptr;
}

TvrStatus TvrSetSearchPath(int32_t key, const char* path) {
  // The key is checked before it indexes paths, which has the five entries 0 to 4.
  if (tvrGateChange() != TVR_OK || key < 0 || key > 4) return TVR_FAILED;
  SearchState& s = search();
  std::lock_guard<std::mutex> hold(s.lock);
  // A null path clears the entry, after which a search for this key looks in the current directory
  // only.
  s.paths[key] = path ? path : "";
  return TVR_OK;
}

TvrStatus tvri_find_file_in_path(int32_t key, const char* file, char* out, int out_size) {
  if (tvrGateChange() != TVR_OK || key < 0 || key > 4 || !file || !*file) return TVR_FAILED;
  std::string list;
  {
    SearchState& s = search();
    std::lock_guard<std::mutex> hold(s.lock);
    // The list is copied under the lock and searched without it, so slow disk lookups do not hold
    // up other threads.
    list = s.paths[key];
  }
  // "CURRENT_DIR" first, then each directory of the path.
  std::string found;
  // The name is tried exactly as given, so an absolute name is found here too, without any use of
  // the path.
  if (file_exists(file)) {
    found = file;
  } else {
    size_t start = 0;
    // The list "a;;b/" is tried as a/file and b/file: the empty part is skipped, and no second
    // slash is added after b/. With an end at list.size(), start becomes size + 1 and the loop
    // stops; an empty list ends after one pass.
    while (start <= list.size() && found.empty()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(start, end - start);
      if (!dir.empty()) {
        std::string candidate = dir + (dir.back() == '/' ? "" : "/") + file;
        if (file_exists(candidate)) found = candidate;
      }
      start = end + 1;
    }
  }
  if (found.empty()) return TVR_FAILED;
  if (out) {
    // The terminator needs a byte of its own, hence >=. With a null out the call only tells
    // whether the file can be found.
    if (static_cast<int>(found.size()) >= out_size) return TVR_FAILED;
    memcpy(out, found.c_str(), found.size() + 1);
  }
  return TVR_OK;
}

// ---- File names ----

namespace {
int use_highest_version() {
  // Taken once for the process; host and worker both split names.
  static std::once_flag once;
  static int word = 0;
  // Changing the session flag after the first split has no effect, which keeps all names of one
  // process split by the same rule.
  std::call_once(once, [] { word = tvrGetSessionFlag(TVR_FLAG_NAME_VERSIONS) ? 1 : 0; });
  return word;
}
}  // namespace

namespace {
// The time of the file an open of the name reads: the name as given, else,
// for a name without a version, its highest version's.
int stat_file_time(const char* os_name, TvrFileTime* out) {
  struct stat st;
  bool got = stat(os_name, &st) == 0;
  if (!got) {
    // The plain name is not on disk, so the highest version is looked up and its full path is
    // tried instead. A name that already carries a version skips this, since another version would
    // be a different file.
    VykFile* f = hfz_new_from_path(os_name);
    int found = -1;
    char at[HFZ_PATH_MAX];
    if (f && hfz_get_version(f) <= 0 && hfz_get_file_version(f, 1, &found) == 0 && found > 0 &&
        hfz_set_version(f, found) == 0 && hfz_get_path(f, at) == 0)
      got = stat(at, &st) == 0;
    if (f) hfz_free_vyk_file(&f);
  }
  if (!got) return 1;
  out->modified_seconds = st.st_mtim.tv_sec;
  out->modified_nanoseconds = st.st_mtim.tv_nsec;
  out->size = st.st_size;
  out->valid = 1;
  return 0;
}

std::atomic<TvrFileTimeReader> g_file_time_reader{stat_file_time};

}  // namespace

TvrFileTimeReader tvri_set_file_time_reader(TvrFileTimeReader reader) {
  // The exchange is atomic, so a split on another thread sees either the old or the new reader.
  // The returned reader can be passed back in to restore it.
  return g_file_time_reader.exchange(reader ? reader : stat_file_time);
}

TvrStatus tvri_split_name(const HfzPath& path, int with_time, TvrNameSplit* out) {
  if (!out) return TVR_FAILED;
  std::memset(out, 0, sizeof *out);
  // Cleared fields read as 0, but -1 is what stands for no version and no type, so both are set
  // after the memset.
  out->version = -1;
  out->type = -1;
  out->path = path;
  int highest = use_highest_version();
  char narrow[HFZ_PATH_MAX];
  std::memcpy(narrow, path.c_str(), sizeof narrow);
  if (char* q = strchr(narrow, '?')) *q = '\0';

  VykFile* whole = nullptr;
  if (hfz_alloc_vyk_file(&whole) != 0 || !whole) return TVR_FAILED;
  hfz_set_path(whole, narrow);
  // Read after the query has been cut from narrow, so the reader gets a file name alone. If the
  // read fails, out->time stays zero with valid at 0, and the split still succeeds.
  if (with_time) {
    TvrFileTime t{};
    if (g_file_time_reader.load()(narrow, &t) == 0) out->time = t;
  }

  // Directory and name at the last separator of either kind.
  char* sep = nullptr;
  for (char* p = narrow; *p; ++p)
    if (*p == '\\' || *p == '/') sep = p;
  // For "a\b/c" the last separator is the slash, giving the directory "a\b" and the name "c".
  // Without a separator the whole text is the name and the directory is empty.
  const char* base = sep ? sep + 1 : narrow;
  std::string dir = sep ? std::string(narrow, static_cast<size_t>(sep - narrow)) : std::string();

  VykFile* part = nullptr;
  hfz_alloc_vyk_file(&part);
  if (part) hfz_set_path(part, base);

  // A version in the name itself comes first, read from the whole path and then from the bare
  // name. Only when neither has one and the session asks for versions is the disk searched.
  int v = hfz_get_version(whole);
  if (v <= 0 && part) v = hfz_get_version(part);
  if (highest && v <= 0) {
    int found = -1;
    if (hfz_get_file_version(whole, 1, &found) == 0 && found > 0) {
      v = found;
      // The found version is put into both records, so the name built from part below carries it.
      hfz_set_version(whole, v);
      if (part) hfz_set_version(part, v);
    } else {
      v = -1;
    }
  }
  out->version = v > 0 ? v : -1;

  char name_text[HFZ_PATH_MAX] = "";
  if (part) hfz_get_path_parts(part, (v > 0 && highest) ? 56 : 24, name_text);
  strtows(out->directory, dir.c_str());
  strtows(out->name, name_text);
  out->type = part ? hfz_get_obj_type(part) : -1;
  if (part) hfz_free_vyk_file(&part);
  hfz_free_vyk_file(&whole);
  return TVR_OK;
}

TvrStatus tvri_parse_file_name(const wchar16* file, wchar16* directory, wchar16* name,
                               int32_t* version, int32_t* file_type, TvrFileTime* time) {
  // All given outputs are reset before the first check, so none keeps an old value when the call
  // fails.
  if (version) *version = -1;
  if (time) memset(time, 0, sizeof *time);
  if (file_type) *file_type = -1;
  if (directory) directory[0] = 0;
  if (name) name[0] = 0;
  if (!file) return TVR_FAILED;
  // Too long for a path, as units or once narrowed.
  const HfzPath path = wstr_len(file) < HFZ_PATH_MAX ? HfzPath::from_wide(file) : HfzPath{};
  // An empty path from a non-empty name means the name did not fit. An empty name is let through
  // and split as it is.
  if (path.empty() && file[0]) return TVR_INVALID;
  TvrNameSplit split;
  if (tvri_split_name(path, time != nullptr, &split) != 0) return TVR_FAILED;
  if (directory) wstr_copy(directory, split.directory);
  if (name) wstr_copy(name, split.name);
  if (version) *version = split.version;
  if (file_type) *file_type = split.type;
  if (time) *time = split.time;
  return TVR_OK;
}

// ---- Binary data, names, strings, image factor ----

int32_t tvri_byte_order_tag() { return 29; }

void tvri_swab(const void* source, void* destination, int32_t bytes) {
  if (!source || !destination || bytes < 2) return;
  const auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  // Swaps the bytes of each 16-bit pair. Both bytes are read before either is written, so source
  // and destination may be the same buffer. With 5 bytes the pairs at 0 and 2 are swapped and byte
  // 4 is not written.
  for (int32_t i = 0; i + 1 < bytes; i += 2) {
    unsigned char a = s[i], b = s[i + 1];
    d[i] = b;
    d[i + 1] = a;
  }
}

namespace {
std::atomic<int> g_swabbing{0};
std::atomic<int32_t> g_unique_counter{0};
std::mutex g_image_factor_lock;
double g_image_factor = 1.0;
bool g_image_factor_set = false;
}  // namespace

void tvri_swab_flagged(const void* source, void* destination, int32_t bytes) {
  // A counter instead of a flag, so that with two swaps running at once the end of the first does
  // not report the work as over.
  g_swabbing.fetch_add(1);
  tvri_swab(source, destination, bytes);
  g_swabbing.fetch_sub(1);
}

int tvri_swab_active() { return g_swabbing.load() > 0; }

TvrStatus tvri_unique_name(const wchar16* base, wchar16* out) {
  if (!base || !out) return TVR_FAILED;
  // 60 units of base, an underscore, a number of up to 11 characters and the terminator make 73
  // units, within the 80 that out holds. The check comes before the counter moves, so a refused
  // base uses up no number.
  if (wstr_len(base) > 60) return TVR_INVALID;  // the result must fit a name
  vyk_wsprintf(out, "%ws_%08d", base, static_cast<int>(g_unique_counter.fetch_add(1)));
  return TVR_OK;
}

wchar16* tvri_wstrcpy(wchar16* dst, const wchar16* src) { return wstr_copy(dst, src); }
int tvri_wstrlen(const wchar16* s) { return wstr_len(s); }
wchar16* tvri_wstrchr(const wchar16* s, wchar16 c) { return wstr_chr(s, c); }
wchar16* tvri_wstrcat(wchar16* dst, const wchar16* src) { return wstr_cat(dst, src); }
int tvri_wstrcmp(const wchar16* a, const wchar16* b) { return wstr_cmp(a, b); }
wchar16* tvri_str_to_wstr(wchar16* dst, const char* src) { return strtows(dst, src); }
char* tvri_wstr_to_str(char* dst, const wchar16* src) { return vyk_sprintf(dst, "%ws", src); }

TvrStatus tvri_set_image_factor(void*, const char* text) {
  double v = 0;
  // A leading number is enough: "1.5 x" sets 1.5. Text that does not start with a number leaves
  // the former factor in place.
  if (!text || sscanf(text, "%lf", &v) != 1) return TVR_FAILED;
  std::lock_guard<std::mutex> hold(g_image_factor_lock);
  g_image_factor = v;
  g_image_factor_set = true;
  return TVR_OK;
}

double tvri_get_image_factor() {
  std::lock_guard<std::mutex> hold(g_image_factor_lock);
  // The first read without a setting stores 1.0 as the factor; a later set still replaces it.
  if (!g_image_factor_set) {
    g_image_factor = 1.0;
    g_image_factor_set = true;
  }
  return g_image_factor;
}
