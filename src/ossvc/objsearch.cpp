// Object search order switches and the order text.
#include "ossvc/objsearch.h"

#include <cstring>
#include <mutex>

namespace {

enum {
  kUser, kWorkspace, kCommon, kTempOverride, kCurrent, kFormat, kTrail, kProject,
  kDefSearch, kLibrary, kTexture, kPip, kTemplate, kViewSym,
};

const char* const kGroups[OBJ_SEARCH_SWITCHES] = {
    "USR_OBJECT_DIR,",  "PDM_WORKSPACE,",  "PDM_COMMONSPACE,",
    "TEMP_OVERRIDE_DIR,", "CURRENT_DIR,",  "VYK_FORMAT_DIR,SYS_FORMAT_DIR,",
    "TRAIL_EXECUTION_DIR,TRAIN_FILE_PATH,SYS_TRAIN_DIR,", "VYK_PROJECT_DIR,",
    "VYK_DEF_SEARCH,",  "VYK_LIBRARY_DIR,", "VYK_TEXTURE_LIBRARY,",
    "VYK_PIP_FITT_DIR,", "SYS_TEMPLATE_DIR,", "SYS_VIEW_SYM_DIR,",
};

std::recursive_mutex& lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}
ObjSearchSwitches g_switches = {1, {1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}};
ObjSearchSwitches g_saved = {1, {0}};
int g_pushed = 0;
char g_order[OBJ_ORDER_MAX + 1];

int set(int which, int on) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  int old = g_switches.on[which];
  if (old != on) {
    g_switches.on[which] = on;
    g_switches.changed = 1;
  }
  return old;
}
int get(int which) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  return g_switches.on[which];
}

}  // namespace

int obj_search_usr_object_set(int on) { return set(kUser, on); }
int obj_search_workspace_set(int on) { return set(kWorkspace, on); }
int obj_search_workspace_get() { return get(kWorkspace); }
int obj_search_commonspace_set(int on) { return set(kCommon, on); }
int obj_search_commonspace_get() { return get(kCommon); }
int obj_search_temp_override_set(int on) { return set(kTempOverride, on); }
int obj_search_current_set(int on) { return set(kCurrent, on); }
int obj_search_format_set(int on) { return set(kFormat, on); }
int obj_search_trail_set(int on) { return set(kTrail, on); }
int obj_search_project_set(int on) { return set(kProject, on); }
int obj_search_def_search_set(int on) { return set(kDefSearch, on); }
int obj_search_library_set(int on) { return set(kLibrary, on); }
int obj_search_library_get() { return get(kLibrary); }
int obj_search_texture_set(int on) { return set(kTexture, on); }
int obj_search_pip_set(int on) { return set(kPip, on); }
int obj_search_template_set(int on) { return set(kTemplate, on); }
int obj_search_view_sym_set(int on) { return set(kViewSym, on); }

ObjSearchSwitches* obj_search_switches_move(ObjSearchSwitches* source, ObjSearchSwitches* target) {
  if (!source || !target) return source;
  std::lock_guard<std::recursive_mutex> guard(lock());
  for (int i = 0; i < OBJ_SEARCH_SWITCHES; ++i) {
    target->on[i] = source->on[i];
    source->on[i] = 0;
  }
  source->on[kUser] = 1;
  source->changed = target->changed = 1;
  return source;
}

void obj_search_push() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (g_pushed) return;
  obj_search_switches_move(&g_switches, &g_saved);
  g_pushed = 1;
}

void obj_search_pop() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (!g_pushed) return;
  obj_search_switches_move(&g_saved, &g_switches);
  g_pushed = 0;
}

int obj_search_is_pushed() { return g_pushed; }

void obj_search_order_build() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  g_order[0] = 0;
  for (int i = 0; i < OBJ_SEARCH_SWITCHES; ++i)
    if (g_switches.on[i]) std::strcat(g_order, kGroups[i]);  // all fourteen fit
  g_switches.changed = 0;
}

int obj_search_order_changed() { return g_switches.changed; }

const char* obj_search_order_text() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (g_switches.changed) obj_search_order_build();
  return g_order;
}
