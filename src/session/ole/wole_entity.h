// The OLE entities of drawings and their sites: restoring a site when a
// model was read, preparing the entity before it is written, and the
// operations a host runs on an entity's site. The entity record is this
// library's; the model code keeps such records for entity types 10016 and
// 10017 (which are entity types here, not file types).
//
// Functions on a site do nothing and answer 0 when the entity has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/ole/wole_picture.h"
#include "session/ole/wole_site.h"

constexpr int32_t kWoleEmbeddedEntityType = 10016;
constexpr int32_t kWoleLinkedEntityType = 10017;

struct WoleEntity {
  int32_t entityType = kWoleEmbeddedEntityType;
  bool linked = false;
  bool loaded = false;
  std::u16string linkPath;  // a local file for a linked entity
  std::u16string progId;
  std::u16string userType;
  SIZEL extent{0, 0};          // HIMETRIC, as saved
  std::string currentDir;      // the current directory at saving time
  uint8_t placement[40] = {};  // the drawing's placement of the object
  uint8_t placementLoaded[40] = {};
  std::vector<std::vector<uint8_t>> chunks;  // the saved storage, 256 bytes a chunk
  int32_t lastSize = 0;                      // bytes of the last chunk
  WSite* site = nullptr;
  WolePicture picture;
};

// Called for a linked entity whose file cannot be read; its answer is
// post_read's.
typedef int (*WoleMissingLinkFn)(WoleEntity* entity);
void wole_set_missing_link_callback(WoleMissingLinkFn fn);

int wole_obj_post_read(WoleEntity* entity);
int wole_obj_pre_write(WoleEntity* entity);
int wole_obj_set_mode(WoleEntity* entity, uint32_t flags, bool set);
int wole_obj_verb_names(WoleEntity* entity, std::vector<std::u16string>* names);
int wole_obj_verb_ids(WoleEntity* entity, std::vector<int32_t>* ids);
int wole_obj_add_ref(WoleEntity* entity);
int wole_obj_release(WoleEntity* entity);  // also forgets the site
int wole_obj_is_runnable(WoleEntity* entity);
int wole_obj_is_running(WoleEntity* entity);
int wole_obj_state(WoleEntity* entity);
int wole_obj_add_callback(WoleEntity* entity, WoleSiteCallback fn, uintptr_t word1, uintptr_t word2);
int wole_obj_remove_callback(WoleEntity* entity, WoleSiteCallback fn, uintptr_t word1);
// The object's drawing at the size of its rectangle on a background of
// fractions r, g, b (0..1); a getmem block the caller frees with rlsmem.
uint8_t* wole_obj_bitmap(WoleEntity* entity, HDC hdc, double r, double g, double b);
// out: left, bottom, right, top. 0 closed, 1 deactivated, -1 kept active.
int wole_obj_deactivate_at(WoleEntity* entity, const POINT* point, double out[4]);
int wole_obj_set_host_names(WoleEntity* entity, const char16_t* app, const char16_t* object);
int wole_obj_refresh_rect(WoleEntity* entity);
int wole_obj_do_verb(WoleEntity* entity, int32_t verb);
// The extent from a pixel rectangle on a device; out: the extent in points.
int wole_obj_fit_extent(WoleEntity* entity, const RECT& pixels, HDC device, double out[2]);
int wole_obj_insert(WoleEntity* entity, HWND owner);
int wole_obj_create(WoleEntity* entity, const char16_t* progId);
int wole_obj_place(WoleEntity* entity, HWND parent, const RECT& rect, HDC hdc);
// Row and column from 0. 0 done, 1 failed.
int wole_obj_cell_get(WoleEntity* entity, int32_t row, int32_t column, std::u16string* text);
int wole_obj_cell_set(WoleEntity* entity, int32_t row, int32_t column, const std::u16string& text);
IDispatch* wole_obj_first_worksheet(WoleEntity* entity);
int wole_obj_show(WoleEntity* entity, bool show);
int wole_obj_close(WoleEntity* entity);

bool wole_is_ole_entity_type(int32_t type);
bool wole_is_ole_kind(int32_t kind);
int32_t wole_entity_type_of_kind(int32_t kind);
int32_t wole_kind_of_entity_type(int32_t type);

void wole_close_all_sites();
