// The binary body: records as byte tokens with field declarators, predicted
// field headers, shapes and run-length coded values (ugc22_code.h).
//
// The reader checks every token against the bytes that arrived, accepts
// only field ids that the record declared, caps shapes by the room the
// dictionary declares and by the bytes left, and limits nesting; damaged or
// cut input ends in a status (99 damaged, 26 an illegal token, 100 no
// record token), never in a fault.
#pragma once

#include <cstdint>

struct ugc_file;
struct DD_TABLE;

enum { UGC22_MAX_FIELD_ID = 409600 };

// One self-contained top-level record (the record entry's kind decides
// between an embedded record and a pointer record, whose null is written as
// a null token and read back as null).
int ugc22_writestruct(ugc_file* file, DD_TABLE* entry, void* data);
int ugc22_readstruct(ugc_file* file, DD_TABLE* entry, void* dest);
void ugc22_release_state(ugc_file* file);
// The sum of the value sizes (ugc22_kind_size) of a record and everything
// below it, walked like the writer. 0; 92 bad arguments; 99 nesting too deep.
int ugc22_struct_data_size(ugc_file* file, int level, DD_TABLE* entry, void* data, void* parent,
                           int64_t* size);
