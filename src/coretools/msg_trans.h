// Translation checks and pseudo-translation of messages.
//
// msg_check_conversions finds argument references of a translated text that
// the message formatter could not handle. msg_piglatin_translate replaces
// vowels by accented letters and brackets and pads the text, so untranslated
// texts and too-small layouts show up.
#pragma once

#include "basictk/baselib/wchar16.h"

enum {
  MSG_CONV_MAX_PROBLEMS = 50,  // recorded per text; more are only counted
};

enum MsgConvProblem {
  MSG_CONV_PERCENT_BLANK = 0,
  MSG_CONV_NO_INDEX = 1,
  MSG_CONV_NO_PRECISION = 2,
  MSG_CONV_NO_CLOSE = 3,
  MSG_CONV_EMPTY_SPEC = 4,
  MSG_CONV_NO_LETTER = 5,
  MSG_CONV_BAD_LETTER = 6,
  MSG_CONV_COLOR_NOT_FIRST = 7,
  MSG_CONV_NOT_COMPLIANT = 8,
};

struct MsgConvRecord {
  int problem;
  int column;  // 1-based
};

// Number of problems found (all counted); the first 50 are recorded for the
// calling thread until its next check.
int msg_check_conversions(const char* text, int strict);
const MsgConvRecord* msg_conv_problems(int* recorded);
const char* msg_conv_problem_text(int problem);  // null outside 0-8

// Pseudo-translation of message into out (room units). 0 when it gave a
// yes/no answer or room < 1, else 1.
int msg_piglatin_translate(wchar16* out, const wchar16* message, int room);
