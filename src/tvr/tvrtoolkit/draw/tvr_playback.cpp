// Primitive-data playback and the level-of-detail choice.
#include "tvr/tvrtoolkit/draw/tvr_playback.h"

#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

enum { kVisitBeforeRecord = 15, kVisitAfterRecord = 16 };
enum : uint8_t { kBuilt = 0, kNotBuilt = 1, kRequested = 2 };

typedef void (*BeforeRecordFn)(void* record, TvrWindow* window, void* client, int16_t* draw);
typedef void (*AfterRecordFn)(void* record, TvrWindow* window, void* client);

struct Playback {
  TvrPad* pad;
  TvrVisitCallbacks* visit;  // null: not visited
  int status;                // a handler's, kept apart from damage
  bool by_mark;              // only the part under the routed mark is drawn
  bool inside;               // in that part
};

int play_record(void* record, void* client) {
  auto* p = static_cast<Playback*>(client);
  const int32_t kind = *static_cast<int32_t*>(record);
  TvrTypeInfo* row = tvrTypeRow(kind);
  if (!row) return 0;
  if (p->by_mark) {
    // The routed part runs from the id record of the mark to the next id.
    if (kind == TVR_T_PRIM_ID) {
      if (p->inside) return 1;
      p->inside = static_cast<int32_t>(static_cast<TvrPrimWord*>(record)->value) ==
                  p->pad->routing.mark;
    }
    if (!p->inside) {
      if (!(row->flags & TVR_PRIM_ATTRIBUTE_KIND)) return 0;
      TvrPrimActivityHandler fn = p->visit ? row->activity_visit_handler : row->draw_handler;
      p->status = fn ? fn(record, p->pad) : 0;
      return p->status;
    }
  }
  if (!p->visit) {
    p->status = row->draw_handler ? row->draw_handler(record, p->pad) : 0;
    return p->status;
  }
  TvrWindow* w = p->pad->window;
  void* data = p->visit->words[0].data;
  int16_t draw = 1;
  if (auto fn = reinterpret_cast<BeforeRecordFn>(p->visit->words[kVisitBeforeRecord].fn))
    fn(record, w, data, &draw);
  if (draw == 1 && row->activity_visit_handler)
    p->status = row->activity_visit_handler(record, p->pad);
  if (p->status == 0 && draw == 1)
    if (auto fn = reinterpret_cast<AfterRecordFn>(p->visit->words[kVisitAfterRecord].fn))
      fn(record, w, data);
  return p->status;
}

bool passes(const TvrLodEntry& e, double threshold) {
  return static_cast<double>(e.key) * e.key > threshold;
}

void request(TvrSegment* s, TvrLodEntry& e) {
  if (e.state != kNotBuilt) return;
  // The level is marked asked for whatever the queue answers, so it is not
  // asked again every frame: a segment without a queue record (the only
  // refusal) has no background build, and the drawing keeps to the levels
  // it has.
  (void)itvrBGQSetLodRequest(s, e.key);
  e.state = kRequested;
}

void* data_of(const TvrLodEntry& e) { return e.block ? itvrMemMgrData(e.block) : nullptr; }

}  // namespace

TvrStatus itvrDisplayPrimData(TvrPad* pad, void* block) {
  if (!pad || !block) return TVR_OK;
  TvrWindow* w = pad->window;
  Playback p{pad, w && w->client_output ? w->visit_callbacks : nullptr, 0, false, false};
  if (p.visit) w->current_prim_id = -1;
  p.by_mark = pad->routing.by_mark && w && w->current_frame &&
              w->current_frame->space != TVR_SPACE_SYMBOL;
  itvrPrimdataForEach(block, play_record, &p);
  return p.status;
}

void* itvrSelectLodLevel(TvrPad* pad, TvrSegment* s, int32_t kind, double threshold) {
  if (!s || !s->lod_datas || s->num_primdatas == 0) return nullptr;
  TvrLodEntry* levels = s->lod_datas;
  const int32_t n = s->num_primdatas;
  // A GPU standing for a whole node draws only a level that passes, unless
  // every GPU is drawn anyway.
  const TvrWindow* w = pad ? pad->window : nullptr;
  const bool node_level = kind == 1 && (!w || w->frame.gpu_kind_filter != 2);
  if (n == 1) {
    TvrLodEntry& e = levels[0];
    if (e.state == kBuilt) return !node_level || passes(e, threshold) ? data_of(e) : nullptr;
    request(s, e);
    return nullptr;
  }
  if (node_level) {
    for (int32_t i = n - 1; i >= 0; --i) {
      if (!passes(levels[i], threshold)) continue;
      if (levels[i].state == kBuilt) return data_of(levels[i]);
      request(s, levels[i]);
    }
    return nullptr;
  }
  int32_t d = 0;
  while (levels[d].state != kBuilt && d < n - 1) {
    if (passes(levels[d], threshold)) request(s, levels[d]);
    ++d;
  }
  for (int32_t i = n - 1; i > d; --i) {
    if (!passes(levels[i], threshold)) continue;
    if (levels[i].state == kBuilt) return data_of(levels[i]);
    request(s, levels[i]);
  }
  // A default that is not built may be under construction by the worker.
  return levels[d].state == kBuilt ? data_of(levels[d]) : nullptr;
}

void* itvrSelectOversizeLevel(TvrSegment* s, double threshold) {
  if (!s || !s->lod_datas || s->num_primdatas == 0) return nullptr;
  TvrLodEntry* finest = &s->lod_datas[0];
  for (int32_t i = 1; i < s->num_primdatas; ++i)
    if (s->lod_datas[i].key > finest->key) finest = &s->lod_datas[i];
  if (passes(*finest, threshold)) return nullptr;
  if (finest->state == kBuilt) return data_of(*finest);
  request(s, *finest);
  return nullptr;
}
