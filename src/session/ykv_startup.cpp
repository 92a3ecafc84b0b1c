// The session layer's row of the start-up table.
#include "session/ykv_startup.h"

#include "basictk/life/zom_life.h"
#include "session/ykv_urltable.h"

namespace {
constexpr ZomRow kUrlTableRows[] = {
    {"url table", zom_registers<ykvUrlTableInstall>, nullptr, ZOM_THREAD_HOST}};
}  // namespace

constinit const ZomLayer kYkvUrlTableLayer = {"url table", &kZomBaseLayer, kUrlTableRows, 1};
