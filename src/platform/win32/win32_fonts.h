// The installed font faces: a table that start-up or a test fills, which
// font enumeration walks. Drawing still uses the layer's one fixed-metric
// font; the table answers which faces exist.
#pragma once

#include <cstdint>
#include <string>

struct W32FontFace {
  std::u16string face;
  uint8_t charset = 0;  // ANSI_CHARSET 0
  bool italic = false;
};

void w32_install_font(const W32FontFace& face);
void w32_clear_installed_fonts();
// Calls proc for each installed face of the character set, in installation
// order, until it answers 0. Answers the last answer (1 when none was called).
using W32FontEnumProc = int (*)(const W32FontFace& face, void* context);
int w32_enum_fonts(uint8_t charset, W32FontEnumProc proc, void* context);
