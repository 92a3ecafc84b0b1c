// Part-writer options that the part-reading fuzz targets seed with.
#pragma once

#include "meshpart.h"

// A text body with two named colours.
inline meshpart::PartOptions seed_text_options() {
  meshpart::PartOptions o;
  o.colors = {{{0.8, 0.2, 0.2}, "red"}, {{0.2, 0.4, 0.9}, "blue"}};
  return o;
}

// The same as a binary body, with edge flags and areas.
inline meshpart::PartOptions seed_binary_options() {
  meshpart::PartOptions o = seed_text_options();
  o.binary = true;
  o.edge_flags = o.areas = true;
  return o;
}
