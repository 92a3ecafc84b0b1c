// Model sub-types: the names written after "/" in a header's type field.
#pragma once

#include "basictk/baselib/wchar16.h"

enum { UGC_SUBTYPE_NONE = -2, UGC_SUBTYPE_DEFAULT = -3, UGC_SUBTYPE_COUNT = 21 };

const char* ugc_subtype_name(int index);  // "" for 0 and outside 1..21
int ugc_subtype_from_name(const char* name);  // -1 when unknown
const wchar16* ugc_subtype_label(int obj_type, int index);  // thread-local buffer
int ugc_subtype_allowed(int obj_type, int index);
int ugc_subtypes_of_type(int obj_type, int** list);  // a new expandable array
int ugc_default_subtype(int obj_type);
