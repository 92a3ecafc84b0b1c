#include "session/ole/wole_entity.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basictk/baselib/ziz_text.h"
#include "basictk/report/dbg_err.h"

namespace {

WoleMissingLinkFn g_missingLink = nullptr;

// The working directory, however long.
std::string current_dir() {
  std::vector<char> buf(260);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The range of a cell on the first worksheet, or null.
ComPtr<IDispatch> cell_range(WoleEntity* entity, int32_t row, int32_t column) {
  if (!entity || !entity->site) return {};
  ComPtr<IDispatch> sheet = ComPtr<IDispatch>::adopt(entity->site->firstWorksheet());
  const std::string name = wole_cell_name(row, column);
  if (!sheet || name.empty()) return {};
  VARIANT arg = com_variant_str(name.c_str());
  VARIANT range;
  const HRESULT hr = com_disp_call(sheet.get(), "Range", DISPATCH_PROPERTYGET, &arg, 1, &range);
  com_variant_clear(&arg);
  if (FAILED(hr) || range.vt != VT_DISPATCH) {
    if (SUCCEEDED(hr)) com_variant_clear(&range);
    return {};
  }
  return ComPtr<IDispatch>::adopt(range.pdispVal);
}

}  // namespace

void wole_set_missing_link_callback(WoleMissingLinkFn fn) { g_missingLink = fn; }

int wole_obj_post_read(WoleEntity* entity) {
  if (!entity) return 0;
  OleWaitCursor wait;
  if (entity->linked && ::access(wchar16_to_narrow(entity->linkPath.c_str()).c_str(), R_OK) != 0)
    return g_missingLink ? g_missingLink(entity) : 0;
  const int64_t chunkCount = static_cast<int64_t>(entity->chunks.size());
  WSite* site = nullptr;
  if (entity->linked) {
    site = WSite::createLinked(entity->linkPath.c_str());
  } else if (chunkCount > 0) {
    std::vector<const uint8_t*> pointers;
    bool whole = true;
    for (const auto& c : entity->chunks) {
      whole = whole && c.size() == 256;
      pointers.push_back(c.data());
    }
    if (whole) site = WSite::createFromChunks(pointers.data(), chunkCount, entity->lastSize);
  }
  if (site) {
    SIZEL now{0, 0};
    if (SUCCEEDED(site->extent(&now)) && (now.cx != entity->extent.cx || now.cy != entity->extent.cy))
      site->setExtent(entity->extent);
    site->setPictureTarget(&entity->picture);
    entity->picture.filled = 0;
  }
  dbg_err_info("OLE", "wole_obj_post_read(%p,%" PRId64 ")", static_cast<void*>(entity),
               chunkCount * 256 + entity->lastSize);
  entity->chunks.clear();
  entity->chunks.shrink_to_fit();
  entity->lastSize = 0;
  entity->site = site;
  entity->loaded = true;
  std::memcpy(entity->placementLoaded, entity->placement, sizeof entity->placement);
  return 1;
}

int wole_obj_pre_write(WoleEntity* entity) {
  if (!entity || !entity->site) return 0;
  SIZEL e{0, 0};
  if (SUCCEEDED(entity->site->extent(&e))) entity->extent = e;
  entity->currentDir = current_dir();
  if (!entity->linked) {
    entity->chunks.clear();
    entity->lastSize = 0;
    if (!entity->site->saveToChunks(&entity->chunks, &entity->lastSize)) entity->chunks.clear();
  }
  dbg_err_info("OLE", "wole_obj_pre_write(%p,%" PRId64 ")", static_cast<void*>(entity),
               static_cast<int64_t>(entity->chunks.size()) * 256 + entity->lastSize);
  return 1;
}

#define WOLE_SITE_OR_ZERO \
  if (!entity || !entity->site) return 0;

int wole_obj_set_mode(WoleEntity* entity, uint32_t flags, bool set) {
  WOLE_SITE_OR_ZERO
  if (set)
    entity->site->setModeFlags(flags);
  else
    entity->site->clearModeFlags(flags);
  return 1;
}

int wole_obj_verb_names(WoleEntity* entity, std::vector<std::u16string>* names) {
  WOLE_SITE_OR_ZERO
  entity->site->verbs(nullptr, names);
  return names ? static_cast<int>(names->size()) : 0;
}

int wole_obj_verb_ids(WoleEntity* entity, std::vector<int32_t>* ids) {
  WOLE_SITE_OR_ZERO
  entity->site->verbs(ids, nullptr);
  return ids ? static_cast<int>(ids->size()) : 0;
}

int wole_obj_add_ref(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  return static_cast<int>(entity->site->addRef());
}

int wole_obj_release(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  WSite* site = entity->site;
  entity->site = nullptr;
  return static_cast<int>(site->release());
}

int wole_obj_is_runnable(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  return entity->site->isRunnable() ? 1 : 0;
}

int wole_obj_is_running(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  return entity->site->isRunning() ? 1 : 0;
}

int wole_obj_state(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  return entity->site->activationState();
}

int wole_obj_add_callback(WoleEntity* entity, WoleSiteCallback fn, uintptr_t word1, uintptr_t word2) {
  WOLE_SITE_OR_ZERO
  entity->site->addEventCallback(fn, word1, word2);
  return 1;
}

int wole_obj_remove_callback(WoleEntity* entity, WoleSiteCallback fn, uintptr_t word1) {
  WOLE_SITE_OR_ZERO
  entity->site->removeEventCallback(fn, word1);
  return 1;
}

uint8_t* wole_obj_bitmap(WoleEntity* entity, HDC hdc, double r, double g, double b) {
  if (!entity || !entity->site) return nullptr;
  // Each fraction gives its own channel.
  auto channel = [](double f) {
    return static_cast<unsigned>(std::floor(std::min(1.0, std::max(0.0, f)) * 255));
  };
  const RECT pos = entity->site->positionRect();
  return entity->site->renderToBitmap(hdc, pos.right - pos.left, pos.bottom - pos.top,
                                      W32_RGB(channel(r), channel(g), channel(b)));
}

int wole_obj_deactivate_at(WoleEntity* entity, const POINT* point, double out[4]) {
  WOLE_SITE_OR_ZERO
  WSite* site = entity->site;
  if (site->activationState() != -1) {
    site->closeObject();
    return 0;
  }
  if (!point || !out) {
    site->deactivate();
    return 1;
  }
  const RECT p = site->positionRect();
  constexpr int kSlack = 50;  // a click this near still belongs to the object
  if (point->x >= p.left - kSlack && point->x <= p.right + kSlack && point->y >= p.top - kSlack &&
      point->y <= p.bottom + kSlack)
    return -1;
  out[0] = p.left;
  out[1] = p.bottom;
  out[2] = p.right;
  out[3] = p.top;
  site->deactivate();
  return 1;
}

int wole_obj_set_host_names(WoleEntity* entity, const char16_t* app, const char16_t* object) {
  WOLE_SITE_OR_ZERO
  return SUCCEEDED(entity->site->setHostNames(app, object)) ? 1 : 0;
}

int wole_obj_refresh_rect(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  if (entity->site->activationState() == -1) entity->site->setPositionRect(entity->site->positionRect());
  return 1;
}

int wole_obj_do_verb(WoleEntity* entity, int32_t verb) {
  WOLE_SITE_OR_ZERO
  SIZEL before{0, 0};
  const bool had = SUCCEEDED(entity->site->extent(&before));
  if (entity->site->doVerb(verb) != 0) return -1;
  SIZEL after{0, 0};
  if (had && SUCCEEDED(entity->site->extent(&after)) && (after.cx != before.cx || after.cy != before.cy))
    entity->site->setExtent(before);
  return entity->site->isUIActive() ? 1 : 0;
}

int wole_obj_fit_extent(WoleEntity* entity, const RECT& pixels, HDC device, double out[2]) {
  WOLE_SITE_OR_ZERO
  const int dpiX = w32_get_device_caps(device, LOGPIXELSX), dpiY = w32_get_device_caps(device, LOGPIXELSY);
  if (dpiX <= 0 || dpiY <= 0) return 0;
  const int64_t cx = (static_cast<int64_t>(pixels.right) - pixels.left) * 2540 / dpiX;
  const int64_t cy = (static_cast<int64_t>(pixels.bottom) - pixels.top) * 2540 / dpiY;
  if (cx < INT32_MIN || cx > INT32_MAX || cy < INT32_MIN || cy > INT32_MAX) return 0;
  const SIZEL e{static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  entity->site->setExtent(e);
  if (out) {
    out[0] = e.cx * 72.0 / 2540.0;
    out[1] = e.cy * 72.0 / 2540.0;
  }
  return 1;
}

int wole_obj_insert(WoleEntity* entity, HWND owner) {
  if (!entity) return 0;
  OleWaitCursor wait;
  std::string file;
  bool newObject = false, link = false;
  WSite* site = WSite::createByDialog(owner, &file, &newObject, &link);
  if (!site) return 0;
  entity->linked = !newObject && link;
  entity->entityType = entity->linked ? kWoleLinkedEntityType : kWoleEmbeddedEntityType;
  if (entity->linked) entity->linkPath = widen(file);
  entity->site = site;
  return 1;
}

int wole_obj_create(WoleEntity* entity, const char16_t* progId) {
  if (!entity) return 0;
  OleWaitCursor wait;
  WSite* site = WSite::createByProgId(progId);
  if (!site) return 0;
  entity->progId = progId;
  entity->site = site;
  site->setPictureTarget(nullptr);
  return 1;
}

int wole_obj_place(WoleEntity* entity, HWND parent, const RECT& rect, HDC hdc) {
  WOLE_SITE_OR_ZERO
  if (entity->site->activationState() == -1) return 0;
  entity->site->setParentWindow(parent);
  entity->site->setPositionRect(rect);
  entity->site->draw(hdc, false);
  return 1;
}

int wole_obj_cell_get(WoleEntity* entity, int32_t row, int32_t column, std::u16string* text) {
  ComPtr<IDispatch> range = cell_range(entity, row, column);
  if (!range || !text) return 1;
  VARIANT value;
  if (FAILED(com_disp_call(range.get(), "Value", DISPATCH_PROPERTYGET, nullptr, 0, &value))) return 1;
  char buf[64];
  int rc = 0;
  switch (value.vt) {
    case VT_I4:
      std::snprintf(buf, sizeof buf, "%d", value.lVal);
      *text = widen(buf);
      break;
    case VT_R4:
      std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value.fltVal));
      *text = widen(buf);
      break;
    case VT_R8:
      std::snprintf(buf, sizeof buf, "%f", value.dblVal);
      *text = widen(buf);
      break;
    case VT_BSTR:
      *text = value.bstrVal ? std::u16string(value.bstrVal, com_bstr_len(value.bstrVal)) : std::u16string();
      break;
    default:
      rc = 1;  // 64-bit integers among them: our variants carry none
  }
  com_variant_clear(&value);
  return rc;
}

int wole_obj_cell_set(WoleEntity* entity, int32_t row, int32_t column, const std::u16string& text) {
  if (text.empty()) return 1;
  ComPtr<IDispatch> range = cell_range(entity, row, column);
  if (!range) return 1;
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = com_bstr_alloc_len(text.data(), text.size());
  const HRESULT hr = com_disp_call(range.get(), "Value", DISPATCH_PROPERTYPUT, &value, 1, nullptr);
  com_variant_clear(&value);
  return SUCCEEDED(hr) ? 0 : 1;
}

IDispatch* wole_obj_first_worksheet(WoleEntity* entity) {
  return entity && entity->site ? entity->site->firstWorksheet() : nullptr;
}

int wole_obj_show(WoleEntity* entity, bool show) {
  WOLE_SITE_OR_ZERO
  return entity->site->show(show);
}

int wole_obj_close(WoleEntity* entity) {
  WOLE_SITE_OR_ZERO
  entity->site->closeObject();
  return 1;
}

bool wole_is_ole_entity_type(int32_t type) {
  return type == kWoleEmbeddedEntityType || type == kWoleLinkedEntityType;
}
bool wole_is_ole_kind(int32_t kind) { return kind == 1 || kind == 2; }
int32_t wole_entity_type_of_kind(int32_t kind) {
  return kind == 1 ? kWoleEmbeddedEntityType : kind == 2 ? kWoleLinkedEntityType : -1;
}
int32_t wole_kind_of_entity_type(int32_t type) {
  return type == kWoleEmbeddedEntityType ? 1 : type == kWoleLinkedEntityType ? 2 : type;
}

void wole_close_all_sites() { WSite::closeAllSites(); }
