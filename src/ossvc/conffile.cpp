// Configuration file parser, the core's loader and the two dump writers.
#include "ossvc/conffile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/config_stage.h"
#include "coretools/ct_string.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "basictk/baselib/wchar16.h"
#include "fileaccess/fversion.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_sysdirs.h"
#include "ossvc/slots.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/report/dbg_err.h"
#include "ossvc/search.h"

namespace {

// Made on first use and not freed, so the mutex stays usable while static objects are being
// destroyed at program exit. The state object below is made the same way.
std::recursive_mutex& lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// One process-wide parser state. The names are, in order, the locked file, the ordinary
// configuration file and the declaration file. The view holds pointers into the strings of the
// read list, so it goes stale as soon as a file is added to that list.
struct State {
  std::u16string value;                 // the value text, cut back after each option
  std::vector<std::u16string> read;     // files read into table 0, newest first
  std::vector<const wchar16*> read_view;
  int locked = 0;
  std::u16string names[3] = {u"config.sup", u"config.vyk", u"config.cdb"};
};
State& state() {
  static State* s = new State;
  return *s;
}

bool is_space(wchar16 c) { return c < 128 && std::isspace(static_cast<int>(c)); }



// Copies what fits and cuts the rest silently. The room counts the terminator and must be at least
// 1, since room - 1 is unsigned arithmetic. The default expects a destination of CONF_LINE cells.
void put(wchar16* dst, const std::u16string& s, size_t room = CONF_LINE) {
  size_t n = std::min(s.size(), room - 1);
  std::copy(s.begin(), s.begin() + static_cast<long>(n), dst);
  dst[n] = 0;
}

// Removes trailing white space; true when a blank was among it.
bool trim_end(std::u16string& s) {
  // Only a space counts as a blank here; a tab or carriage return is removed without setting the
  // flag. The parser needs the difference to decide whether a final backslash continues a
  // multi-line value.
  bool blank = false;
  while (!s.empty() && is_space(s.back())) {
    if (s.back() == ' ') blank = true;
    s.pop_back();
  }
  return blank;
}

bool ends_with_backslash(const std::u16string& s) { return !s.empty() && s.back() == '\\'; }

// One line of at most CONF_LINE - 1 bytes; a longer one is drained and
// flagged. 0 a line; 162 the end; -1 a read error.
int read_line(VykFile* file, char* buffer, bool* too_long) {
  *too_long = false;
  int length = 0;
  // The buffer must have room for CONF_LINE + 1 bytes, which is why callers declare it slightly
  // larger than a line.
  int rc = hfz_fgets(file, CONF_LINE + 1, &length, buffer);
  // An end-of-file answer that still brought bytes is a last line without a newline, and it is
  // handled as a normal line. The end is reported when a read brings nothing.
  if (rc != 0 && !(rc == HFZ_E_QUIT && length > 0)) return rc == HFZ_E_QUIT ? CONF_END : -1;
  // A full buffer without a newline means the line goes on. The remainder is read away so that the
  // next call starts at a real line start and not in the middle of this one.
  if (length >= CONF_LINE && buffer[length - 1] != '\n') {
    *too_long = true;
    char rest[CONF_LINE + 1];
    int more = 0;
    while (hfz_fgets(file, sizeof rest, &more, rest) == 0 && more > 0 && rest[more - 1] != '\n') {
    }
  }
  if (length > 0 && buffer[length - 1] == '\n') buffer[--length] = 0;
  return 0;
}

// The hook and its on switch are separate: the parser calls the hook only when the switch is on
// and its own caller asked for recording.
ConfRecordFn recorder(bool* available) {
  int on = 0;
  ConfRecordFn fn = config_record_hook(&on);
  *available = on != 0;
  return fn;
}

template <class F>
F hook(const char* name) {
  return vyk_call_as<F>(name);
}

// Replaces control characters one for one, so that a damaged keyword can be shown in a message
// without disturbing the output.
std::u16string printable(const std::u16string& s) {
  std::u16string out = s;
  for (wchar16& c : out)
    if (c < 32 || c == 127) c = '.';
  return out;
}

}  // namespace

// Zero means an ordinary character. The line splitter tests only for non-zero, so a backslash or a
// caret counts as an opening quote there too.
int conf_quote_class(wchar16 c) {
  switch (c) {
    case '"': return 3;
    case '\'': return 1;
    case '\\': return 4;
    case '^': return 2;
    default: return 0;
  }
}

// Answers 1 for keyword and value, 2 for a keyword alone and 3 for a null or blank line. Both
// outputs may be null, otherwise each needs CONF_LINE cells, and they are emptied first. For
// example "  NAME   some value  " gives "NAME" and "some value" with answer 1; blanks inside the
// value stay.
int conf_split_line(const wchar16* line, wchar16* keyword, wchar16* values, int quoted) {
  if (keyword) keyword[0] = 0;
  if (values) values[0] = 0;
  if (!line) return 3;
  // In quoted mode a space belongs to the text, so keyword and value must be separated by other
  // white space such as a tab.
  auto skippable = [&](wchar16 c) { return is_space(c) && !(quoted && c == ' '); };
  const wchar16* p = line;
  while (*p && skippable(*p)) ++p;
  if (quoted && *p && conf_quote_class(*p)) ++p;
  const wchar16* start = p;
  while (*p && !skippable(*p)) ++p;
  if (p == start) return 3;
  std::u16string key(start, p);
  if (keyword) put(keyword, key);
  while (*p && skippable(*p)) ++p;
  if (!*p) return 2;
  if (quoted && conf_quote_class(*p)) ++p;
  std::u16string rest(p);
  trim_end(rest);
  if (values) put(values, rest);
  return 1;
}

// Reads one option, with its continuation lines, and looks it up in the rows without applying it.
// Answers 0 for an option, CONF_SKIP for a blank or comment line, CONF_FAULTY for a rejected one
// and CONF_END at the end. The line number and value pointers are required; row index, value id,
// user and keyword outputs may be null.
int parse_conf_keyword(VykFile* file, int, int* line_no, const wchar16* file_name, int* value_id,
                       std::u16string* value, wchar16* keyword_out, const config_option_row* rows,
                       int count, int* row_index, int report, char* line, int session, int* user,
                       int record) {
  const wchar16* fname = file_name ? file_name : u"";
  bool too_long = false;
  int rc = read_line(file, line, &too_long);
  if (rc == CONF_END) return CONF_END;
  // A read error is reported and then answered as the end of the file, because the reading loop
  // stops on nothing else.
  if (rc != 0) {
    dbg_err_info("parse_conf_keyword", "error reading file");
    return CONF_END;
  }
  // Counted after a successful read, so a counter starting at 0 gives 1 for the first line.
  // Continuation lines are counted as well, which keeps later messages on the right line.
  ++*line_no;
  bool on = false;
  ConfRecordFn tell = recorder(&on);
  bool recording = record && on;
  int text_kind = session ? 4192 : 4176;
  std::u16string whole = wchar16_from_narrow(line);
  size_t at = 0;
  // Skips any mix of white space and exclamation marks. "! mapkey x" and "!MAPKEY x" are both
  // recognised as a commented mapkey; a mixed-case "!Mapkey x" stays an ordinary comment.
  bool bang = false;
  while (at < whole.size() && (is_space(whole[at]) || whole[at] == '!')) bang |= whole[at++] == '!';
  bool commented_mapkey = bang && (whole.compare(at, 7, u"mapkey ") == 0 ||
                                   whole.compare(at, 7, u"MAPKEY ") == 0);
  // Must follow the mapkey test, which needs the space after the word: trimming first would hide a
  // bare "!mapkey ".
  bool blank_removed = trim_end(whole);
  // Common exit for a rejected line: it is recorded whole under an empty keyword, even when
  // reporting is off, so the hook still sees it.
  auto faulty = [&](const char* format, auto... args) {
    if (recording) tell(u"", wstr_dup(whole.c_str()), nullptr, *line_no, text_kind, fname, rows, 1);
    if (report) vyk_printf(format, args...);
    return CONF_FAULTY;
  };
  // Checked before splitting, because the copy into the fixed buffers below would otherwise cut
  // the text without a word.
  if (too_long || whole.size() >= CONF_LINE)
    return faulty("ERROR - %ws, line %-2d:  Line is too long.\n", fname, *line_no);
  wchar16 keyword[CONF_LINE], values[CONF_LINE];
  // A commented mapkey is split from the word itself, past the exclamation marks, so it goes
  // through the same lookup and continuation joining as a live one.
  int parts = conf_split_line(commented_mapkey ? whole.c_str() + at : whole.c_str(), keyword, values, 0);
  if (parts != 3 && keyword[0] == '!' && !commented_mapkey) {
    if (recording) tell(u"COMMENT", wstr_dup(whole.c_str()), whole.c_str(), *line_no, text_kind, fname, rows, 1);
    return CONF_SKIP;
  }
  if (parts == 3) {
    if (recording) tell(u"", wstr_dup(u""), nullptr, *line_no, text_kind, fname, rows, 1);
    return CONF_SKIP;
  }
  // Keeps the keyword within CONF_NAME cells including the terminator, the size of the callers'
  // keyword buffers. The usual cause is a missing separator, hence the wording of the message.
  if (wstr_len(keyword) >= CONF_NAME)
    return faulty("ERROR - %ws, line %-2d:  No space between values.\n", fname, *line_no);
  bool has_value = parts == 1;
  int exact = 0;
  // A result of -1 means the keyword is unknown. Other negative results mean the keyword exists
  // but its value is missing or does not match, and the messages below tell these cases apart.
  int index = config_find_row(keyword, has_value ? values : u"", rows, count, &exact);
  if (index == -1) {
    std::u16string shown = printable(keyword);
    return faulty("ERROR - %ws, linenum %-2d:  Keyword '%ws' is not valid.\n", fname, *line_no,
                  shown.c_str());
  }
  if (index < 0) {
    if (has_value)
      return faulty("ERROR - %ws, linenum %-2d: Invalid value '%ws' for keyword '%ws'.\n", fname,
                    *line_no, values, keyword);
    return faulty("ERROR - %ws, linenum %-2d: No value for keyword '%ws'.\n", fname, *line_no,
                  keyword);
  }
  if (!has_value && config_type_is_keyword(rows[index].type))
    return faulty("ERROR - %ws, linenum %-2d: No value for keyword '%ws'.\n", fname, *line_no,
                  keyword);
  *value = has_value ? values : u"";
  // The outputs are set only once the line has passed the lookup, so a line rejected above leaves
  // the caller's earlier contents alone.
  if (row_index) *row_index = index;
  if (value_id) *value_id = rows[index].value_id;
  if (user) *user = rows[index].user;
  if (keyword_out) put(keyword_out, keyword, CONF_NAME);
  if (wstr_cmp(keyword, u"MAPKEY") == 0) {
    // Joins mapkey lines while the text ends in a backslash. Each next line loses its leading
    // blanks, exclamation marks and an optional 17-character continuation tag. For example "a;\"
    // followed by "!mapkey(continued) b;\" and "mapkey(continued) c" becomes "a;b;c".
    while (ends_with_backslash(*value)) {
      // When the file ends inside a continuation, the end is answered and the option collected so
      // far is not handed on for setting.
      if (read_line(file, line, &too_long) != 0) return CONF_END;
      ++*line_no;
      std::u16string next = wchar16_from_narrow(line);
      trim_end(next);
      size_t p = 0;
      while (p < next.size() && (is_space(next[p]) || next[p] == '!')) ++p;
      std::u16string lower = next.substr(p, 17);
      for (wchar16& c : lower) c = wchar_lower(c);
      if (lower == u"mapkey(continued)") p += 17;
      while (p < next.size() && is_space(next[p])) ++p;
      std::u16string rest = next.substr(p);
      // The limit of 80 characters applies to each continuation after its tag is removed, and
      // includes its own closing backslash.
      if (too_long || rest.size() > 80)
        return faulty("ERROR - %ws, line %-2d:  Line is too long.\n", fname, *line_no);
      value->pop_back();
      *value += rest;
    }
  } else if (wstr_cmp(rows[index].type, u"#MULTILINE") == 0 && !blank_removed) {
    // Here the next line is added as it stands, leading blanks included: "a \" followed by "  b"
    // gives "a   b". A space after the backslash on the first line turns the joining off, and the
    // backslash then stays in the value.
    while (ends_with_backslash(*value)) {
      if (read_line(file, line, &too_long) != 0) return CONF_END;
      ++*line_no;
      value->pop_back();
      *value += wchar16_from_narrow(line);
      trim_end(*value);
    }
  }
  if (!recording) return 0;
  if (commented_mapkey) {
    std::u16string text = u"!mapkey " + *value;
    tell(u"COMMENT", wstr_dup(text.c_str()), text.c_str(), *line_no, text_kind, fname, rows, 1);
    if (value->size() > CONF_LINE) value->resize(CONF_LINE);
    return CONF_SKIP;
  }
  // For an accepted option the hook gets the row index in the place where the other records pass
  // the line number; the kind number (80 or 96) tells the two forms apart.
  tell(keyword, wstr_dup(value->c_str()), nullptr, index, session ? 96 : 80, fname, rows, 1);
  return 0;
}

int parse_conf_keyword_short(VykFile* file, int applied, int* line_no, const wchar16* file_name,
                             int* value_id, std::u16string* value, wchar16* keyword,
                             const config_option_row* rows, int count, int* row_index,
                             int report, char* line, int session, int record) {
  return parse_conf_keyword(file, applied, line_no, file_name, value_id, value, keyword, rows,
                            count, row_index, report, line, session, nullptr, record);
}

// Applies one parsed option through its row's setter. A row without a setter, or one closed by the
// locked file, is not an error: both answer 0, and the closed one may print a warning.
int process_conf_keyword_low(config_option_row* rows, int row_index, const wchar16* value,
                             int value_id, int, const wchar16* keyword, int* line_no, int user,
                             const char*, const wchar16* file_name, VykFile* file) {
  config_option_row& row = rows[row_index];
  if (!row.set) return 0;
  if (!row.settable) {
    if (dbg_code_is_off())
      vyk_printf("WARNING - %ws, linenum %-2d: Configuration file parameter '%ws' can not be reset.\n",
                 file_name ? file_name : u"", line_no ? *line_no : 0, keyword);
    return 0;
  }
  // A multi-line setter gets the open file as its first argument and the line counter as its
  // third, so it can read further lines and keep the numbering right. An ordinary setter gets the
  // value id and the keyword in those places.
  if (wstr_cmp(row.type, u"#MULTILINE") == 0 || wstr_cmp(value, u"#MULTILINE") == 0) {
    // A non-zero answer travels up as the status of the whole option, so a setter that answers
    // CONF_END would end the reading of the file.
    int answer = row.set(reinterpret_cast<intptr_t>(file), value, line_no, user);
    if (answer != 0) return answer;
  } else {
    row.set(value_id, value, keyword, user);
  }
  if (dbg_code_is(266344)) vyk_printf("process_conf_keyword_low: %ws set to %d\n", keyword, value_id);
  return 0;
}

// Reads, parses and applies one option. The file name is rewritten in place for a bare
// "config.vyk" and therefore needs CONF_LINE writable cells.
int conf_read_next_option(VykFile* file, int applied, int* line_no, wchar16* file_name,
                          config_option_row* rows, int count, int report, int record, int table) {
  State& s = state();
  if (table == 0 && file_name) {
    // Matches only the bare name. After the first call the name holds the full path, so the
    // default path is announced once per file and not once per line.
    if (wstr_cmp(file_name, u"config.vyk") == 0) {
      wchar16 current[CONF_LINE] = {0};
      // With fewer than 248 characters in the folder, the joined path has at most 247 + 11 = 258
      // characters.
      if (sysdirs_current_dir_w(current) == 0 && wstr_len(current) < 248) {
        std::u16string full = std::u16string(current) + u"/config.vyk";
        put(file_name, full);
        typedef int (*DefaultPath)(const wchar16*, const wchar16*, const wchar16*);
        hook<DefaultPath>("set_default_config_filename_path")(file_name, u"config.vyk", current);
      }
    }
    std::lock_guard<std::recursive_mutex> guard(lock());
    // This runs for every line, so the search keeps a file from being listed twice. The session
    // file is left out of the list.
    if (wstr_cmp(file_name, u"current_session.vyk") != 0 &&
        std::find(s.read.begin(), s.read.end(), std::u16string(file_name)) == s.read.end())
      s.read.insert(s.read.begin(), file_name);
  }
  char line[CONF_LINE + 2];
  wchar16 keyword[CONF_NAME] = {0};
  int value_id = 0, index = -1, user = 0;
  int status = parse_conf_keyword(file, applied, line_no, file_name, &value_id, &s.value, keyword,
                                  rows, count, &index, report, line, 0, &user, record);
  if (status != 0) return status;
  status = process_conf_keyword_low(rows, index, s.value.c_str(), value_id, 0, keyword, line_no,
                                    user, line, file_name, file);
  if (status != 0) return status;
  // While the locked switch is on, every row of the keyword is closed after its value has been
  // set. One keyword can own several rows, one per value, so closing just the matched row would
  // leave the others open to later files.
  if (s.locked)
    for (int i = config_row_find_name(keyword, rows, count, 0); i >= 0;
         i = config_row_find_name(keyword, rows, count, i + 1))
      rows[i].settable = 0;
  if (s.value.size() > CONF_LINE) s.value.resize(CONF_LINE);
  return 0;
}

// Answers 4 when the table or the file is not available and 0 once the file was read, even if some
// lines were faulty: these are skipped, and the loop runs on until CONF_END.
int config_read_table_file(int table, const wchar16* file_name, int report, int record) {
  config_option_row* rows = config_table_get(table);
  int count = config_table_rows(table);
  if (!rows || count <= 0 || !file_name) return 4;
  VykFile* file = hfz_open_path(wchar16_to_narrow(file_name).c_str(), "r", 0);
  if (!file) return 4;
  wchar16 name[CONF_LINE];
  // A private copy, because the option reader may replace the name with a full path.
  put(name, file_name);
  int line_no = 0, applied = 0;
  int status;
  while ((status = conf_read_next_option(file, applied, &line_no, name, rows, count, report,
                                         record, table)) != CONF_END)
    if (status == 0) ++applied;
  hfz_close_and_free(&file);
  return 0;
}

int config_locate_file(const wchar16* name, wchar16* path) {
  if (!name || !*name || !path) return 0;
  path[0] = 0;
  const char* from_cwd = std::getenv("ZOM_CONFIG_FROM_CWD");
  std::u16string dir;
  wchar16 buffer[CONF_LINE] = {0};
  // Set, not empty and not exactly "0" selects the current folder in place of the system folder.
  if (from_cwd && *from_cwd && std::strcmp(from_cwd, "0") != 0) {
    if (sysdirs_current_dir_w(buffer) != 0) return 0;
    dir = buffer;
  } else {
    // The slot store answers the system folder, also the one it works out
    // from the program's place: it is made before the first ask.
    vyk_search_components_init();
    const wchar16* system = get_system_directory();
    if (!system) return 0;
    dir = system;
  }
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  std::u16string full = dir + name;
  // A path that does not fit is refused here, since the final copy would cut it to the name of a
  // different file.
  if (full.size() >= CONF_LINE) return 0;
  // Opening for reading is the test: a file that exists but cannot be read counts as not found.
  VykFile* probe = hfz_open_path(wchar16_to_narrow(full).c_str(), "r", 0);
  if (!probe) return 0;
  hfz_close_and_free(&probe);
  put(path, full);
  return 1;
}

int config_read_configured_file(int table, const wchar16* name, int report, int record) {
  wchar16 path[CONF_LINE];
  if (!config_locate_file(name, path)) return 4;
  return config_read_table_file(table, path, report, record);
}

// The list ends with a null pointer and is compared without regard to case; the first match wins,
// and -1 means none.
int keyword_list_index(const wchar16* keyword, const char* const* keywords) {
  if (!keyword || !keywords) return -1;
  for (int i = 0; keywords[i]; ++i)
    if (wstr_icmp(keyword, wchar16_from_narrow(keywords[i]).c_str()) == 0) return i;
  return -1;
}

// Checks a single line against a plain keyword list. Answers 0 when it is good, 4 for a blank or
// comment line and 100 after a message. The keyword and value outputs are filled in all three
// cases; a null list skips the keyword check and leaves the index untouched.
int config_line_check(VykFile* messages, const wchar16* line, int line_no,
                      const wchar16* file_name, wchar16* values, wchar16* keyword,
                      const char* const* keywords, int* index, int quoted) {
  wchar16 key[CONF_LINE], vals[CONF_LINE];
  int parts = conf_split_line(line, key, vals, quoted);
  if (keyword) wstr_copy(keyword, key);
  if (values) wstr_copy(values, vals);
  if (parts == 3 || key[0] == '!') return 4;
  const wchar16* fname = file_name ? file_name : u"";
  auto say = [&](const char* second, const wchar16* arg) {
    std::string head = vyk_sprintf(nullptr, "ERROR - %ws, line %-2d:\n", fname, line_no);
    std::string tail = arg ? vyk_sprintf(nullptr, second, arg) : second;
    if (messages) {
      hfz_fputs(messages, head.c_str());
      hfz_fputs(messages, tail.c_str());
    } else {
      vyk_printf("%s%s", head.c_str(), tail.c_str());
    }
  };
  if (parts == 2) {
    say("No space between values.\n", nullptr);
    return 100;
  }
  if (keywords) {
    int i = keyword_list_index(key, keywords);
    if (index) *index = i;
    if (i < 0) {
      std::u16string shown = printable(key);
      say("Keyword  '%ws' is not valid.\n", shown.c_str());
      return 100;
    }
  }
  return 0;
}

// ---- File names and the core's loader ----

void config_file_names_set(const wchar16* locked, const wchar16* config, const wchar16* declaration) {
  // A null argument keeps the present name. Longer names are cut to 32 characters, which fits the
  // 33-cell buffers the getter expects.
  std::lock_guard<std::recursive_mutex> guard(lock());
  const wchar16* given[3] = {locked, config, declaration};
  for (int i = 0; i < 3; ++i)
    if (given[i]) state().names[i] = std::u16string(given[i]).substr(0, 32);
}

void config_file_names_get(wchar16* locked, wchar16* config, wchar16* declaration) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  wchar16* out[3] = {locked, config, declaration};
  for (int i = 0; i < 3; ++i)
    if (out[i]) put(out[i], state().names[i], 33);
}

int config_locked_switch_set(int on) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  int old = state().locked;
  state().locked = on;
  return old;
}

// The list is newest first and ends with a null that the count leaves out. It stays owned by the
// parser: use it before the next call, or before another file is read into table 0.
const wchar16* const* config_files_read_list(int* count) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  State& s = state();
  s.read_view.clear();
  for (const std::u16string& name : s.read) s.read_view.push_back(name.c_str());
  s.read_view.push_back(nullptr);
  if (count) *count = static_cast<int>(s.read.size());
  return s.read_view.data();
}

// Reads the files from the most general to the most specific, so a later file sets an option again
// unless the locked file closed it. A missing file is passed over, and the answer is 0 in any
// case.
int config_load_all(int report) {
  wchar16 locked[33], config[33], declaration[33];
  config_file_names_get(locked, config, declaration);
  // Both dumps run before any file is read, so they show the table as it stood before this load.
  if (dbg_code_is(-266332)) config_declaration_dump(0, declaration, "cad", "w");
  if (dbg_code_is(-2663776)) config_values_dump(0, config, nullptr);
  wchar16 text_dir[CONF_LINE] = {0};
  bool have_text = system_dir_subpath("/text", text_dir) == 0;
  auto in = [](const std::u16string& dir, const wchar16* name) {
    std::u16string d = dir;
    if (!d.empty() && d.back() != '/') d.push_back('/');
    return d + name;
  };
  if (have_text) {
    // The switch covers the locked file alone; left on, it would make the ordinary files close
    // their options as well.
    config_locked_switch_set(1);
    config_read_table_file(0, in(text_dir, locked).c_str(), report, 1);
    config_locked_switch_set(0);
    config_read_table_file(0, in(text_dir, config).c_str(), report, 1);
  }
  std::u16string home = get_user_home_dir();
  if (!home.empty()) config_read_table_file(0, in(home, config).c_str(), report, 1);
  wchar16 current[CONF_LINE] = {0}, found[CONF_LINE] = {0};
  // Avoids reading the home file a second time. The second comparison covers a home folder with a
  // final slash: "/home/a" and "/home/a/" count as the same place.
  if (sysdirs_current_dir_w(current) == 0 && std::u16string(current) != home &&
      std::u16string(current) + u"/" != home &&
      vyk_perform_search_no_ver(config, nullptr, "CURRENT_DIR", 0, found))
    config_read_table_file(0, found, report, 1);
  if (vyk_perform_search_no_ver(config, nullptr, "PDM_WORKSPACE", 0, found))
    config_read_table_file(0, found, report, 1);
  // The stage is only raised here; a later stage already reached is kept.
  if (config_stage_get() < 2) config_stage_set(2);
  config_pending_clear();
  return 0;
}

// Any output may be null and is then passed over. One path that cannot be composed makes the
// answer 0, but the remaining ones are still filled.
int config_file_paths(const wchar16* dir, const wchar16* subdir, wchar16* locked,
                      wchar16* config, wchar16* window_text, wchar16* menu, wchar16* development,
                      wchar16* toolkit) {
  wchar16 locked_name[33], config_name[33], declaration[33];
  config_file_names_get(locked_name, config_name, declaration);
  int ok = 1;
  auto compose = [&](const wchar16* name, wchar16* out) {
    if (out != nullptr && !compose_path_w(name, dir, subdir, out)) ok = 0;
  };
  compose(locked_name, locked);
  compose(config_name, config);
  compose(u"menu_def.vyk", menu);
  compose(u"vykdev.dat", development);
  compose(u"vyktk.dat", toolkit);
  if (window_text != nullptr) {
    wchar16 path[CONF_LINE];
    if (!compose_path_w(u"config.win", dir, subdir, path)) {
      window_text[0] = 0;
      ok = 0;
    } else {
      // The highest version number is appended: if that is 3, the text ends in "config.win.3". The
      // output needs CONF_LINE cells.
      std::u16string text = path;
      text += u'.';
      text += wchar16_from_narrow(std::to_string(get_highest_version_of(path)).c_str());
      wstr_copy_fit(text.c_str(), CONF_LINE, window_text);
    }
  }
  return ok;
}

// ---- Dumps ----

int config_name_compare(const wchar16* a, const wchar16* b) { return wstr_cmp(a, b); }

namespace {

struct Entry {
  std::u16string help;
  std::vector<std::pair<std::u16string, std::u16string>> values;  // value, help
};

// Gives the maps of both dumps their order, so the output is sorted by option name and not by
// table row.
struct ByName {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return config_name_compare(a.c_str(), b.c_str()) < 0;
  }
};

// A null file name gives null, which both dumps answer with -1.
VykFile* open_for_writing(const wchar16* file_name) {
  // A new version each time: earlier dumps stay for comparison.
  return file_name ? hfz_open_path(wchar16_to_narrow(file_name).c_str(), "w", 2) : nullptr;
}

}  // namespace

// Groups the visible rows by name, then writes one block per option. With access "w", the rows
// MODE/#KEYWORDHELP (help "Drawing mode"), MODE/FAST and MODE/FULL give the heading "MODE  ( -Aw )
// -h Drawing mode" and the values FAST and FULL between braces, in row order.
int config_declaration_dump(int table, const wchar16* file_name, const char* kind_word,
                            const char* access) {
  const config_option_row* rows = config_table_get(table);
  int count = config_table_rows(table);
  if (!rows) return -1;
  std::map<std::u16string, Entry, ByName> entries;
  for (int i = 0; i < count; ++i) {
    const config_option_row& row = rows[i];
    if (!row.visibility) continue;
    std::u16string help = row.help ? row.help : u"";
    // The first visible row of a name decides the form of its block; further rows each add their
    // type as one more value.
    auto found = entries.find(row.name);
    if (found != entries.end()) {
      found->second.values.emplace_back(row.type, help);  // row types are upper case
      continue;
    }
    Entry& e = entries[row.name];
    // An option of a standard type has no list of values, so a fixed format line stands in their
    // place and the help moves to the heading.
    if (config_type_is_standard(row.type)) {
      e.values.emplace_back(u"     ( -Fs )", u"");
      e.help = help;
    } else if (wstr_cmp(row.type, u"#EXCEPT") == 0) {
      if (row.list)
        if (const char* const* list = row.list(&row))
          for (int k = 0; list[k]; ++k) e.values.emplace_back(wchar16_from_narrow(list[k]), help);
    } else if (wstr_cmp(row.type, u"#KEYWORDHELP") == 0) {
      e.help = help;
    } else {
      e.values.emplace_back(row.type, help);
    }
  }
  VykFile* out = open_for_writing(file_name);
  if (!out) return -1;
  hfz_fputs(out, "# ASCII\n");
  if (vyk_is_bound("get_version_string")) {
    typedef const char* (*VersionFn)();
    const char* version = vyk_call_as<VersionFn>("get_version_string")();
    hfz_fprintf(out, "# %s\n", version ? version : "");
  }
  hfz_fprintf(out, "# DECLARATION_FILE 0 %s\n#\n", kind_word ? kind_word : "");
  for (const auto& [name, e] : entries) {
    std::string key = wchar16_to_narrow(name);
    if (!e.help.empty())
      hfz_fprintf(out, "%s  ( -A%s ) -h %s\n{\n", key.c_str(), access ? access : "", wchar16_to_narrow(e.help).c_str());
    else
      hfz_fprintf(out, "%s  ( -A%s )\n{\n", key.c_str(), access ? access : "");
    for (const auto& [value, help] : e.values) {
      if (!help.empty())
        hfz_fprintf(out, "   %s -h %s\n", wchar16_to_narrow(value).c_str(), wchar16_to_narrow(help).c_str());
      else
        hfz_fprintf(out, "   %s\n", wchar16_to_narrow(value).c_str());
    }
    hfz_fputs(out, "}\n");
  }
  hfz_close_and_free(&out);
  return 0;
}

// Writes one line per option with its present value. The values are gathered before the file is
// opened, so a missing table does not leave an empty file behind.
int config_values_dump(int table, const wchar16* file_name, ConfFilterFn filter) {
  const config_option_row* rows = config_table_get(table);
  int count = config_table_rows(table);
  if (!rows) return -1;
  std::map<std::u16string, std::string, ByName> values;
  for (int i = 0; i < count; ++i) {
    // Only the first row of a name counts, so an option with several value rows appears once. If
    // that first row is not visible, the name is left out altogether.
    if (!rows[i].visibility || config_row_find_name(rows[i].name, rows, count, 0) != i) continue;
    // A null value, for instance when there is nothing to show for the option, leaves it out of
    // the dump.
    if (const char* v = config_option_value_narrow(table, rows[i].name, filter))
      values[rows[i].name] = v;
  }
  VykFile* out = open_for_writing(file_name);
  if (!out) return -1;
  for (const auto& [name, value] : values)
    hfz_fprintf(out, "%-35s %s\n", wchar16_to_narrow(name).c_str(), value.c_str());
  hfz_close_and_free(&out);
  return 0;
}
