// Revision identifiers of the header meta data: a revision number, an
// optional revision name and an iteration.
//
// Text form: the revision, a point and the iteration ("7.2", "A!7.2"); the
// revision is "name!number" when it has a name, else the number. Display
// form (16-bit): the name, or the number when the name is empty, a point and
// the iteration ("A.2"). A new identifier reads "0.0".
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

enum {
  UGC_REV_NAME_MAX = 31,   // characters of the name
  UGC_REV_TEXT_ROOM = 128, // text and display buffers
};

struct UgcRevision {
  int32_t number;
  wchar16 name[UGC_REV_NAME_MAX + 1];
  int32_t iteration;
};

void ugc_rev_init(UgcRevision* rev);  // "0.0"
void ugc_rev_copy(UgcRevision* to, const UgcRevision* from);
void ugc_rev_set_number(UgcRevision* rev, int32_t number);
void ugc_rev_set_name(UgcRevision* rev, const wchar16* name);  // cut to 31 characters; null empties
void ugc_rev_set_iteration(UgcRevision* rev, int32_t iteration);
void ugc_rev_next_iteration(UgcRevision* rev);

// Splits at the last point: the revision (ugc_rev_parse) and the iteration.
// 1 when both parse; the record holds what did.
int ugc_rev_from_text(const char* text, UgcRevision* rev);
// "name!number" (the last "!" separates; a name is one word): 1 when both
// convert. Without "!": the name is cleared and the text is the number or,
// when it is none, the name. 1 when that converted.
int ugc_rev_parse(UgcRevision* rev, const char* text);
// OUT buffer (UGC_REV_TEXT_ROOM): the revision part; the whole text form;
// the 16-bit display form.
void ugc_rev_format(const UgcRevision* rev, char* buffer);
void ugc_rev_to_text(char* buffer, const UgcRevision* rev);
void ugc_rev_display(const UgcRevision* rev, wchar16* buffer);

int ugc_rev_is_negative(const UgcRevision* rev);
int ugc_rev_is_positive(const UgcRevision* rev);
int ugc_rev_is_empty(const UgcRevision* rev);  // number 0, iteration 0, no name
void ugc_rev_negate(UgcRevision* rev);
// Unless both carry the same name, differing numbers decide (1 when a's is
// larger, else -1); then the iterations (0 when equal).
int ugc_rev_compare(const UgcRevision* a, const UgcRevision* b);
