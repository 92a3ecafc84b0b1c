#include "unidriver/unisrc/pdm_register.h"

#include <cstring>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_uni.h"
#include "ossvc/dll_load.h"
#include "ossvc/slots.h"
#include "unidriver/unisrc/pdm_location.h"

namespace {

using PdmFactory = PdmDriver* (*)();

PdmLocation* g_slots[kPdmLocationSlots + 1] = {};

bool slot_index_valid(int index) { return index >= 1 && index <= kPdmLocationSlots; }

// The root must end the path there or be followed by a separator, so that
// a root "x://top" does not claim "x://topmost".
bool under_root(const char* path, const zizCSBuf& root) {
  const size_t length = root.bytes();
  if (length == 0 || std::strncmp(path, root.c_str(), length) != 0) return false;
  const char last = root.c_str()[length - 1];
  const char next = path[length];
  return last == '/' || last == ':' || next == '\0' || next == '/';
}

}  // namespace

bool pdm_location_load_driver(const char* prefix, const char* dllPath, PdmDriver** driver) {
  if (driver == nullptr) return false;
  *driver = nullptr;
  if (prefix == nullptr || dllPath == nullptr) return false;
  void* library = nullptr;
  if (!dll_load(dllPath, &library, nullptr) || library == nullptr) return false;
  const std::string symbol = std::string(prefix) + "_get_pdmlocation_m72";
  const std::u16string name = wchar16_from_narrow(dllPath);
  DllFunc entry = nullptr;
  if (!dll_getfunc_report(library, name.c_str(), symbol.c_str(), &entry) || entry == nullptr)
    return false;
  *driver = reinterpret_cast<PdmFactory>(entry)();
  return *driver != nullptr;
}

bool pdm_location_register_type(int index, const wchar16* root) {
  if (!slot_index_valid(index) || root == nullptr) return false;
  const int opened = hfz_loc_type_is_registered(index) ? hfz_loc_register_append(index)
                                                       : hfz_loc_register_setup(index);
  if (!opened) return false;
  hfz_loc_type_inherit_all(index, UniFilesystem);
  hfz_loc_method_register(index, HfzClaimLocation, PLM_CALL_FPPP,
                          HFZ_LOC_METHOD(FPPP, pdm_location_claim));
  hfz_loc_method_unregister(index, HfzTopLevelFolders);
  hfz_loc_register_setup(0);

  VykFile* folder = hfz_new_from_cpath(root);
  const bool isFolder = folder != nullptr && hfz_is_directory(folder);
  hfz_free_vyk_file(&folder);
  if (!isFolder) {
    hfz_location_unregister(index);
    return false;
  }
  return true;
}

bool pdm_location_register(int index, const char* driveName, PdmDriver* driver, const char* kind,
                           const char* title, const char* firstShortcut, const char* secondShortcut,
                           int searchKind) {
  if (driver == nullptr || driveName == nullptr) return false;
  if (index > kPdmLocationSlots) return false;
  if (index >= 1 && g_slots[index] != nullptr) return false;

  auto* bridge = new PdmLocation(driveName, driver, kind, title, firstShortcut, secondShortcut);
  if (bridge->registerLocation() <= 0) {
    delete bridge;
    return false;
  }
  zizCSBuf rootName, icon;
  zizWSBuf label;
  if (!bridge->uiInfo("", rootName, icon, label)) {
    delete bridge;
    return false;
  }
  const std::u16string root = wchar16_from_narrow(rootName.c_str());
  if (index >= 1) {
    if (!pdm_location_register_type(index, root.c_str())) {
      delete bridge;
      return false;
    }
    g_slots[index] = bridge;
  }
  const char16_t* key = searchKind == 0 ? u"PDM_WORKSPACE" : searchKind == 7 ? u"PDM_COMMONSPACE" : nullptr;
  if (key != nullptr) vyk_search_component_set_simple(key, root.c_str());
  return true;
}

bool pdm_location_load_and_register(int index, const char* prefix, const char* dllPath,
                                    const char* kind, const char* title, const char* firstShortcut,
                                    const char* secondShortcut, int searchKind) {
  PdmDriver* driver = nullptr;
  if (!pdm_location_load_driver(prefix, dllPath, &driver)) return false;
  return pdm_location_register(index, prefix, driver, kind, title, firstShortcut, secondShortcut,
                               searchKind);
}

bool pdm_location_unregister(int index) {
  if (!slot_index_valid(index) || g_slots[index] == nullptr) return false;
  hfz_location_unregister(index);
  delete g_slots[index];
  g_slots[index] = nullptr;
  return true;
}

PdmLocation* pdm_location_in_slot(int index) {
  return slot_index_valid(index) ? g_slots[index] : nullptr;
}

int pdm_location_claim(VykFile* file, const char* path, const char* firstColon, int* consumed) {
  if (file == nullptr || path == nullptr) return HFZ_E_INVALID_INPUT;
  if (unifs_claim_location(file, path, firstColon, consumed) != 0) return HFZ_E_INVALID_INPUT;
  char text[HFZ_PATH_MAX];
  int type = 0;
  if (hfz_get_location_string(file, text, &type) != 0) return HFZ_E_INVALID_INPUT;
  PdmLocation* bridge = pdm_location_in_slot(type);
  if (bridge == nullptr) return HFZ_E_INVALID_INPUT;
  zizCSBuf root;
  if (bridge->universalName("", root) && under_root(path, root)) return HFZ_E_NO_ERROR;
  return HFZ_E_INVALID_INPUT;
}
