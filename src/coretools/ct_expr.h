// Expression evaluator: numeric expressions typed as 16-bit text with
// arithmetic, comparisons, logic, functions of angles in degrees, constants,
// string literals and an if-function. Parsed into postfix order with an
// operator stack, then evaluated on a value stack. Nothing is reported;
// failures are statuses.
#pragma once

#include "basictk/baselib/wchar16.h"

enum { EXPR_STRING_MAX = 80 };

// Evaluates through the evaluator slot: 1 with *result (may be null), else 0.
int expr_evaluate(const wchar16* text, double* result);
int expr_is_valid(const wchar16* text);
// The built-in evaluator: E_NO_ERROR, E_CANT_PARSE or E_INVALID_INPUT.
int expr_evaluate_default(const wchar16* text, double* result);
typedef int (*ExprEvaluator)(const wchar16* text, double* result);  // a status
ExprEvaluator expr_set_evaluator(ExprEvaluator evaluator);  // previous; null: the built-in

int real_equal_tol(double a, double b);

// Next name in text (quoted text skipped) into name (size units). *end
// (may be null) receives the position after it. E_NO_ERROR, E_NOT_FOUND
// at the end or before "/*", E_BAD_SYMBOL when it does not fit.
int expr_scan_name3(const wchar16* text, wchar16* name, const wchar16** end, int size);
