// The file access layer's row of the start-up table: the universal-file
// location type.
#pragma once

struct ZomLayer;

// One row ("file location") over the base layer.
extern const ZomLayer kHfzLocationLayer;
