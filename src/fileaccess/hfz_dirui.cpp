// Dialog methods of the standard file-system and UNC locations.
#include "fileaccess/hfz_dirui.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/codeset.h"
#include "coretools/ct_startup.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/msg_fmt.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_reg.h"
#include "fileaccess/vyk_dirent.h"

namespace {

// Answers what a file dialog asks of the standard file-system and UNC locations: their top-level
// folders, how a folder is displayed and the name of the top parent. dirui_register_ui_methods
// stores the host's labels and network filter in one process-wide settings object, then enters the
// stdfs_ and unc_ functions as methods of the two locations. The functions read the stored
// settings when they are called, not when they are registered. Until that registration has run,
// the labels are empty and the filter is null.
constexpr char kDrives[] = "hfzfs:drives";
constexpr char kNetworkRoot[] = "\\\\";
constexpr char kPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

struct DialogSettings {
  char labels[DIRUI_LABEL_COUNT][DIRUI_LABEL_MAX] = {};
  DiruiNetworkFilter filter = nullptr;
  bool registered = false;
};

// The function-local static is built on first use, so the settings exist however early a caller
// asks. Later calls share the same object.
DialogSettings& settings() {
  static DialogSettings s;
  return s;
}

// kind must have room for DIRUI_LABEL_MAX bytes; null means the caller does not want the label.
void put_kind(void* kind, int index) {
  if (kind != nullptr) std::snprintf(static_cast<char*>(kind), DIRUI_LABEL_MAX, "%s", dirui_kind_label(index));
}

// list is really a VykFile***. The array is made when the first object arrives, so a null list
// stays null if there is nothing to add. The pointer itself is stored, so the object must live as
// long as the list.
void append(void* list, VykFile* f) {
  if (f == nullptr) return;
  VykFile*** holder = static_cast<VykFile***>(list);
  if (*holder == nullptr) *holder = static_cast<VykFile**>(xar_alloc(0, sizeof(VykFile*), 4));
  XAR_APPEND(holder, 1, &f);
}

// A failed lookup of the location text counts as no match.
bool is_drives(const VykFile* f) {
  char text[HFZ_PATH_MAX] = "";
  return hfz_get_location_string(f, text, nullptr) == 0 && std::strcmp(text, kDrives) == 0;
}

// Changes A to Z only, so the result does not depend on the locale and bytes above 127 stay as
// they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// The text lives in the settings and changes with the next dirui_register_ui_methods, so copy it
// rather than keep the pointer.
const char* dirui_kind_label(int index) {
  if (index < 0 || index >= DIRUI_LABEL_COUNT) return "";
  return settings().labels[index];
}

int stdfs_top_level_folders(void* list, void*) {
  if (list == nullptr) return HFZ_E_INVALID_INPUT;
  append(list, hfz_new_from_path(kDrives));
  return 0;
}

int stdfs_get_ui_info(VykFile* file, VykFile*, void* path, void* name, void* kind, void*) {
  // Only the drives folder is described; for another object the answer 1 means that no output was
  // written.
  if (file == nullptr || file->type != HFZ_TYPE_DIRECTORY || !is_drives(file)) return 1;
  if (path) std::snprintf(static_cast<char*>(path), HFZ_PATH_MAX, "%s", kDrives);
  if (name) {
    char computer[HFZ_PATH_MAX] = "";
    os_get_computer_name(computer, sizeof computer);
    strtows(static_cast<wchar16*>(name), lower(computer).c_str());
  }
  put_kind(kind, DIRUI_LABEL_COMPUTER);
  return 0;
}

int stdfs_top_parent_name(VykFile*, void* out) {
  if (out) std::strcpy(static_cast<char*>(out), kDrives);
  return 0;
}

int unc_top_level_folders(void* list, void* argument) {
  if (list == nullptr) return HFZ_E_INVALID_INPUT;
  // Starts at 0, so a policy value that cannot be read leaves the network root visible.
  uint32_t hidden = 0;
  if (reg_get_dword(ZREG_CURRENT_USER, kPolicies, "NoNetHood", &hidden) && hidden != 0) return 0;
  DiruiNetworkFilter filter = settings().filter;
  // The pointer argument carries a plain number, cut back to int for the filter. With no filter
  // set the root is shown.
  if (filter != nullptr && filter(static_cast<int>(reinterpret_cast<intptr_t>(argument))) == 0)
    return 0;
  VykFile* root = nullptr;
  if (hfz_alloc_vyk_file(&root) != 0) return 0;
  if (hfz_claim_path(root, kNetworkRoot, HfzUNC) != 0) {
    hfz_free_vyk_file(&root);  // no network names on this platform
    return 0;
  }
  // unc_get_ui_info answers for directories only, so the type has to be set before the root goes
  // into the list.
  root->type = HFZ_TYPE_DIRECTORY;
  append(list, root);
  return 0;
}

int unc_get_ui_info(VykFile* file, VykFile*, void* path, void* name, void* kind, void*) {
  if (file == nullptr || file->type != HFZ_TYPE_DIRECTORY) return 1;
  char host[HFZ_PATH_MAX] = "", device[HFZ_PATH_MAX] = "";
  hfz_get_host(file, host);
  hfz_get_device(file, device);
  // The root text is two backslashes, so fewer than three characters means that no host is named
  // and the object is the network root itself.
  if (std::strlen(host) < 3) {
    if (path) std::strcpy(static_cast<char*>(path), kNetworkRoot);
    if (name) msg_sput_n(static_cast<wchar16*>(name), HFZ_PATH_MAX, MSG_DIRUI_NETWORK);
    put_kind(kind, DIRUI_LABEL_NETWORK);
    return 0;
  }
  if (std::strlen(device) > 1) return 1;  // a share: not answered
  char full[HFZ_PATH_MAX] = "";
  hfz_get_path(file, full);
  if (path) std::snprintf(static_cast<char*>(path), HFZ_PATH_MAX, "%s", lower(full).c_str());
  if (name) strtows(static_cast<wchar16*>(name), vyk_dir_base_name(file).c_str());
  put_kind(kind, DIRUI_LABEL_COMPUTER);
  return 0;
}

int unc_top_parent_name(VykFile*, void* out) {
  if (out) std::strcpy(static_cast<char*>(out), kNetworkRoot);
  return 0;
}

int dirui_register_std_fs_ui_methods() {
  // The methods are entered between hfz_loc_register_append and hfz_loc_register_setup. A missing
  // type or a refused append ends the call before a method is entered.
  if (!hfz_loc_type_is_registered(HfzStdFilesystem) || !hfz_loc_register_append(HfzStdFilesystem))
    return 0;
  hfz_loc_method_register(HfzStdFilesystem, HfzTopLevelFolders, PLM_CALL_PP,
                          HFZ_LOC_METHOD(PP, stdfs_top_level_folders));
  hfz_loc_method_register(HfzStdFilesystem, HfzGetUIInfo, PLM_CALL_FFPPPP,
                          HFZ_LOC_METHOD(FFPPPP, stdfs_get_ui_info));
  hfz_loc_method_register(HfzStdFilesystem, HfzTopParentName, PLM_CALL_FP,
                          HFZ_LOC_METHOD(FP, stdfs_top_parent_name));
  hfz_loc_register_setup(0);
  return 1;
}

int dirui_register_unc_ui_methods() {
  if (!hfz_loc_type_is_registered(HfzUNC) || !hfz_loc_register_append(HfzUNC)) return 0;
  hfz_loc_method_register(HfzUNC, HfzTopLevelFolders, PLM_CALL_PP,
                          HFZ_LOC_METHOD(PP, unc_top_level_folders));
  hfz_loc_method_register(HfzUNC, HfzGetUIInfo, PLM_CALL_FFPPPP,
                          HFZ_LOC_METHOD(FFPPPP, unc_get_ui_info));
  hfz_loc_method_register(HfzUNC, HfzTopParentName, PLM_CALL_FP,
                          HFZ_LOC_METHOD(FP, unc_top_parent_name));
  // The two browser methods are entered with no function behind them.
  hfz_loc_method_register(HfzUNC, HfzGetBrowserConfigVals, PLM_CALL_PPP, nullptr);
  hfz_loc_method_register(HfzUNC, HfzGetBrowserShortcuts, PLM_CALL_PPPP, nullptr);
  hfz_loc_register_setup(0);
  return 1;
}

int dirui_register_ui_methods(const char* const* labels, DiruiNetworkFilter filter) {
  DialogSettings& s = settings();
  // Labels are copied, so the host may release its array afterwards. A null label becomes empty,
  // and one of 70 bytes keeps its first 63.
  for (int i = 0; i < DIRUI_LABEL_COUNT; ++i)
    std::snprintf(s.labels[i], DIRUI_LABEL_MAX, "%s", labels && labels[i] ? labels[i] : "");
  s.filter = filter;
  // Labels and filter are refreshed on each call, but the methods are entered once. The mark is
  // set before the registrations run, so a failed one is not tried again.
  if (s.registered) return 0;
  s.registered = true;
  // The first allocation registers both locations.
  VykFile* any = nullptr;
  hfz_alloc_vyk_file(&any);
  hfz_free_vyk_file(&any);
  dirui_register_std_fs_ui_methods();
  return dirui_register_unc_ui_methods();
}
