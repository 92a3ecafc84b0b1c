// Expression evaluator: operator-stack parse into postfix order, then a
// value-stack run.
#include "coretools/ct_expr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "coretools/ct_status.h"
#include "coretools/vyk_fmt.h"
#include "basictk/ctmemmgr/xar.h"

namespace {

enum ValueKind { kReal = 0, kString = 1, kBool = 2 };

struct Value {
  int kind;
  double real;
  int boolean;
  int length;
  wchar16 text[EXPR_STRING_MAX + 1];
};

enum Op {
  OP_ADD = 0, OP_SUB = 1, OP_MUL = 2, OP_DIV = 3, OP_POW = 4, OP_LPAREN = 5, OP_NEG = 7,
  OP_SIN = 9, OP_COS = 10, OP_TAN = 11, OP_ASIN = 12, OP_ACOS = 13, OP_ATAN = 14,
  OP_SINH = 15, OP_COSH = 16, OP_TANH = 17, OP_SQRT = 18, OP_LOG = 19, OP_LN = 20,
  OP_EXP = 21, OP_ABS = 22, OP_TRUE = 32, OP_FALSE = 33, OP_PI = 34, OP_ITOS = 35,
  OP_ATAN2 = 48, OP_MIN = 49, OP_MAX = 50, OP_IF = 51,
  OP_LT = 109, OP_GT = 110, OP_LE = 111, OP_GE = 112, OP_EQ = 113, OP_NE = 114,
  OP_AND = 115, OP_OR = 116, OP_NOT = 117,
  OP_END = -1,
};

struct Function {
  const char* name;
  bool takes_arguments;
  int code;
};

const Function kFunctions[] = {
    {"itos", true, OP_ITOS},   {"sin", true, OP_SIN},     {"cos", true, OP_COS},
    {"tan", true, OP_TAN},     {"asin", true, OP_ASIN},   {"acos", true, OP_ACOS},
    {"atan2", true, OP_ATAN2}, {"atan", true, OP_ATAN},   {"sinh", true, OP_SINH},
    {"cosh", true, OP_COSH},   {"tanh", true, OP_TANH},   {"sqrt", true, OP_SQRT},
    {"log", true, OP_LOG},     {"ln", true, OP_LN},       {"exp", true, OP_EXP},
    {"abs", true, OP_ABS},     {"true", false, OP_TRUE},  {"false", false, OP_FALSE},
    {"pi", false, OP_PI},      {"min", true, OP_MIN},     {"max", true, OP_MAX},
    {"if", true, OP_IF},
};

constexpr double kEqualTol = 1e-9;
constexpr int kNameMax = 32;
constexpr int kNumberMax = 500;

// Precedence row: 0 binds tightest.
int row_of(int op) {
  switch (op) {
    case OP_NEG: case OP_NOT: return 1;
    case OP_POW: return 2;
    case OP_MUL: case OP_DIV: return 3;
    case OP_ADD: case OP_SUB: return 4;
    case OP_LT: case OP_LE: case OP_GT: case OP_GE: return 5;
    case OP_EQ: case OP_NE: return 6;
    case OP_AND: case OP_OR: return 7;
    default: return 0;
  }
}
bool row_is_left(int row) { return row >= 2; }

// Operands an operator takes from the value stack.
int arity_of(int op) {
  switch (op) {
    case OP_TRUE: case OP_FALSE: case OP_PI: return 0;
    case OP_ATAN2: case OP_MIN: case OP_MAX: return 2;
    case OP_IF: return 3;
    case OP_NEG: case OP_NOT: return 1;
    default: return op >= 9 && op <= 35 ? 1 : 2;
  }
}

bool pops_before(int top, int incoming) {
  if (top == OP_LPAREN || incoming == OP_LPAREN) return false;
  if (top == OP_NEG && incoming == OP_POW) return false;
  int rt = row_of(top), ri = row_of(incoming);
  return rt < ri || (rt == ri && row_is_left(rt));
}

struct Item {
  int op;  // OP_END, an operator, or -2 for a value
  Value value;
};
constexpr int kValueItem = -2;

// Owns the parse's arrays; every exit path frees them.
struct Work {
  Item* out = nullptr;
  int* ops = nullptr;
  Value* stack = nullptr;
  ~Work() {
    if (out) XAR_FREE(&out);
    if (ops) XAR_FREE(&ops);
    if (stack) XAR_FREE(&stack);
  }
  void emit_op(int op) {
    Item it{};
    it.op = op;
    xar_alloc_or_append(&out, 1, sizeof(Item), 16, &it);
  }
  void emit_value(const Value& v) {
    Item it{};
    it.op = kValueItem;
    it.value = v;
    xar_alloc_or_append(&out, 1, sizeof(Item), 16, &it);
  }
  int op_count() const { return ops ? XAR_COUNT(&ops) : 0; }
  int top() const { return ops[op_count() - 1]; }
  void push_op(int op) { xar_alloc_or_append(&ops, 1, sizeof(int), 16, &op); }
  int pop_op() {
    int op = top();
    XAR_SHRINK(&ops, 1);
    return op;
  }
};

bool is_blank(wchar16 c) { return c == u' ' || c == u'\t' || c == u'\\'; }
bool is_end(wchar16 c) { return c == 0 || c == u'\n'; }
bool is_digit(wchar16 c) { return c >= u'0' && c <= u'9'; }
bool is_letter(wchar16 c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
wchar16 lower(wchar16 c) { return (c >= u'A' && c <= u'Z') ? static_cast<wchar16>(c + 32) : c; }

const wchar16* skip_blanks(const wchar16* p) {
  while (is_blank(*p)) ++p;
  return p;
}

const Function* find_function(const wchar16* name, int length) {
  if (length >= kNameMax) return nullptr;
  for (const Function& f : kFunctions) {
    int n = static_cast<int>(strlen(f.name));
    if (n != length) continue;
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = lower(name[i]) == static_cast<wchar16>(f.name[i]);
    if (same) return &f;
  }
  return nullptr;
}

// Reads a number at p; *end after it.
int scan_number(const wchar16* p, const wchar16** end, double* value) {
  const wchar16* s = p;
  while (is_digit(*p)) ++p;
  if (*p == u'.') {
    ++p;
    while (is_digit(*p)) ++p;
  }
  if (*p == u'e' || *p == u'E') {
    ++p;
    const wchar16* exp_start = p;
    if (*p == u'+' || *p == u'-') ++p;
    if (!is_digit(*p)) return E_CANT_PARSE;
    while (is_digit(*p)) ++p;
    int exponent = 0;
    bool negative = *exp_start == u'-';
    for (const wchar16* q = negative || *exp_start == u'+' ? exp_start + 1 : exp_start; q < p;
         ++q) {
      exponent = exponent * 10 + (*q - u'0');
      if (exponent > 1000) break;
    }
    if (negative) exponent = -exponent;
    if (exponent < -31 || exponent > 32) return E_CANT_PARSE;
  }
  int length = static_cast<int>(p - s);
  if (length >= kNumberMax) return E_CANT_PARSE;
  wchar16 buffer[kNumberMax];
  memcpy(buffer, s, static_cast<size_t>(length) * sizeof(wchar16));
  buffer[length] = 0;
  double d = 0;
  if (vyk_wsscanf(buffer, "%lf", &d) != 1) {
    int i = 0;
    if (vyk_wsscanf(buffer, "%d", &i) != 1) return E_CANT_PARSE;
    d = i;
  }
  *value = d;
  *end = p;
  return E_NO_ERROR;
}

// Operator at p (binary, comparison, logic); its code and length, or -1.
int scan_operator(const wchar16* p, int* length, bool* error) {
  *length = 1;
  *error = false;
  switch (p[0]) {
    case u'+': return OP_ADD;
    case u'-': return OP_SUB;
    case u'*': return OP_MUL;
    case u'/': return OP_DIV;
    case u'^': return OP_POW;
    case u'&': return OP_AND;
    case u'|': return OP_OR;
    case u'<':
      if (p[1] == u'=') { *length = 2; return OP_LE; }
      if (p[1] == u'>') { *length = 2; return OP_NE; }
      return OP_LT;
    case u'>':
      if (p[1] == u'=') { *length = 2; return OP_GE; }
      return OP_GT;
    case u'=':
      *length = 2;
      if (p[1] == u'<') return OP_LE;
      if (p[1] == u'>') return OP_GE;
      if (p[1] == u'=') return OP_EQ;
      *error = true;  // a lone "="
      return -1;
    case u'!':
      if (p[1] == u'=') { *length = 2; return OP_NE; }
      return OP_NEG;
    case u'~':
      if (p[1] == u'=') { *length = 2; return OP_NE; }
      return OP_NOT;
    default: return -1;
  }
}

bool starts_forbidden(wchar16 c, bool plus_too) {
  return c == u'*' || c == u',' || c == u'/' || c == u'^' || (plus_too && c == u'+');
}

int parse(const wchar16* text, Work& w) {
  const wchar16* p = skip_blanks(text);
  // At the start "-" is unary, "+" skipped, "(" accepted.
  if (starts_forbidden(*p, false)) return E_CANT_PARSE;
  if (*p == u'+') p = skip_blanks(p + 1);
  bool operand_expected = true;
  for (;;) {
    p = skip_blanks(p);
    wchar16 c = *p;
    if (is_end(c)) break;
    if (operand_expected && c == u'-') {
      // Unary minus: may itself be followed by "(", "-" or an operand.
      p = skip_blanks(p + 1);
      if (starts_forbidden(*p, true)) return E_CANT_PARSE;
      while (w.op_count() && pops_before(w.top(), OP_NEG)) w.emit_op(w.pop_op());
      w.push_op(OP_NEG);
      continue;
    }
    if (is_digit(c) || c == u'.') {
      Value v{};
      v.kind = kReal;
      int rc = scan_number(p, &p, &v.real);
      if (rc != E_NO_ERROR) return rc;
      w.emit_value(v);
      operand_expected = false;
      continue;
    }
    if (c == u'"') {
      Value v{};
      v.kind = kString;
      ++p;
      while (*p != u'"') {
        if (is_end(*p) || v.length == EXPR_STRING_MAX) return E_CANT_PARSE;
        v.text[v.length++] = *p++;
      }
      ++p;
      w.emit_value(v);
      operand_expected = false;
      continue;
    }
    if ((is_letter(c) && c != u'd' && c != u'D') || c == u'_') {
      const wchar16* s = p;
      while (is_letter(*p) || *p == u'_' || is_digit(*p)) ++p;
      const Function* f = find_function(s, static_cast<int>(p - s));
      if (!f) return E_CANT_PARSE;
      if (f->takes_arguments) {
        p = skip_blanks(p);
        if (*p != u'(') return E_CANT_PARSE;
        w.push_op(f->code);
        operand_expected = true;
      } else {
        w.push_op(f->code);
        operand_expected = false;
      }
      continue;
    }
    if (c == u'(' || c == u',') {
      const wchar16* after = skip_blanks(p + 1);
      if (starts_forbidden(*after, true)) return E_CANT_PARSE;
      if (c == u'(') {
        w.push_op(OP_LPAREN);
      } else {
        while (w.op_count() && w.top() != OP_LPAREN) w.emit_op(w.pop_op());
      }
      p = p + 1;
      operand_expected = true;
      continue;
    }
    if (c == u')') {
      while (w.op_count() && w.top() != OP_LPAREN) w.emit_op(w.pop_op());
      if (!w.op_count()) return E_CANT_PARSE;
      w.pop_op();
      ++p;
      operand_expected = false;
      continue;
    }
    int length = 0;
    bool error = false;
    int op = scan_operator(p, &length, &error);
    if (error || op < 0) return E_CANT_PARSE;
    p += length;
    if (op == OP_NEG || op == OP_NOT) {
      // Prefix operators: "!" alone is a unary minus, "~" the not.
      const wchar16* after = skip_blanks(p);
      if (starts_forbidden(*after, true)) return E_CANT_PARSE;
      while (w.op_count() && pops_before(w.top(), op)) w.emit_op(w.pop_op());
      w.push_op(op);
      operand_expected = true;
      continue;
    }
    const wchar16* after = skip_blanks(p);
    if (starts_forbidden(*after, true)) return E_CANT_PARSE;
    while (w.op_count() && pops_before(w.top(), op)) w.emit_op(w.pop_op());
    w.push_op(op);
    operand_expected = true;
  }
  while (w.op_count()) w.emit_op(w.pop_op());
  w.emit_op(OP_END);
  return E_NO_ERROR;
}

Value real_value(double d) {
  Value v{};
  v.kind = kReal;
  v.real = d;
  return v;
}
Value bool_value(bool b) {
  Value v{};
  v.kind = kBool;
  v.boolean = b ? 1 : 0;
  return v;
}

const double kDegToRad = atan(1.0) / 45.0;
const double kRadToDeg = 45.0 / atan(1.0);

bool near_equal(double a, double b) { return fabs(a - b) < kEqualTol; }

int power(double x, double p, double* r) {
  if (fabs(x) >= kEqualTol && fabs(log(fabs(x))) * fabs(p) > 85) {
    bool underflow = (fabs(x) < 1 && p > 0) || (fabs(x) > 1 && p < 0);
    *r = 0;
    return underflow ? int{E_NO_ERROR} : int{E_INVALID_INPUT};
  }
  if (fabs(x) < kEqualTol) {
    if (fabs(p) >= kEqualTol) {
      *r = 0;
      return E_NO_ERROR;
    }
    *r = 1;
    return E_INVALID_INPUT;
  }
  if (x > 0) {
    *r = pow(x, p);
    return E_NO_ERROR;
  }
  double k = round(p);
  if (fabs(p - k) > 0.0001) return E_INVALID_INPUT;
  double m = pow(-x, p);
  *r = fmod(fabs(k), 2.0) == 1.0 ? -m : m;
  return E_NO_ERROR;
}

int itos(double x, Value* out) {
  Value v{};
  v.kind = kString;
  double m = fabs(x);
  if (x < 0) v.text[v.length++] = u'-';
  if (m > kEqualTol) {
    double r = trunc(m + 0.5);
    if (!std::isfinite(r) || r >= 1e80) return E_INVALID_INPUT;
    if (r > 0) {
      char digits[96];
      int count = snprintf(digits, sizeof digits, "%.0f", r);
      // The sign and the digits must fit a string value.
      if (count < 0 || v.length + count > EXPR_STRING_MAX) return E_INVALID_INPUT;
      for (const char* d = digits; *d; ++d) v.text[v.length++] = static_cast<wchar16>(*d);
    }
  }
  *out = v;
  return E_NO_ERROR;
}

int unary_real(int op, double x, double* r) {
  switch (op) {
    case OP_NEG: *r = -x; return E_NO_ERROR;
    case OP_SIN: *r = sin(x * kDegToRad); return E_NO_ERROR;
    case OP_COS: *r = cos(x * kDegToRad); return E_NO_ERROR;
    case OP_TAN: {
      double s = x + 90;
      if (fabs(s - round(s / 180) * 180) <= kEqualTol * fabs(s)) return E_INVALID_INPUT;
      *r = tan(x * kDegToRad);
      return E_NO_ERROR;
    }
    case OP_ASIN:
    case OP_ACOS:
      if (x < -1 || x > 1) return E_INVALID_INPUT;
      *r = (op == OP_ASIN ? asin(x) : acos(x)) * kRadToDeg;
      return E_NO_ERROR;
    case OP_ATAN: *r = atan(x) * kRadToDeg; return E_NO_ERROR;
    case OP_SINH:
    case OP_COSH:
    case OP_TANH:
      if (fabs(x) > 85) return E_INVALID_INPUT;
      *r = op == OP_SINH ? sinh(x) : op == OP_COSH ? cosh(x) : tanh(x);
      return E_NO_ERROR;
    case OP_SQRT:
      if (x < 0) return E_INVALID_INPUT;
      *r = sqrt(x);
      return E_NO_ERROR;
    case OP_LOG:
    case OP_LN:
      if (x <= 0) return E_INVALID_INPUT;
      *r = op == OP_LOG ? log10(x) : log(x);
      return E_NO_ERROR;
    case OP_EXP:
      if (fabs(x) > 1 && fabs(log(fabs(x))) > 85) return E_INVALID_INPUT;
      *r = exp(x);
      return E_NO_ERROR;
    case OP_ABS: *r = fabs(x); return E_NO_ERROR;
    default: return E_CANT_PARSE;
  }
}

// Applies op to args (the last is the right operand).
int apply(int op, const Value* a, Value* out) {
  switch (op) {
    case OP_TRUE: *out = bool_value(true); return E_NO_ERROR;
    case OP_FALSE: *out = bool_value(false); return E_NO_ERROR;
    case OP_PI: *out = real_value(4 * atan(1.0)); return E_NO_ERROR;
    case OP_IF:
      if (a[0].kind != kBool) return E_INVALID_INPUT;
      *out = a[0].boolean ? a[1] : a[2];
      return E_NO_ERROR;
    case OP_NOT:
      if (a[0].kind != kBool) return E_INVALID_INPUT;
      *out = bool_value(a[0].boolean == 0);
      return E_NO_ERROR;
    case OP_ITOS:
      if (a[0].kind != kReal) return E_INVALID_INPUT;
      return itos(a[0].real, out);
    case OP_AND:
    case OP_OR:
      if (a[0].kind != kBool || a[1].kind != kBool) return E_INVALID_INPUT;
      *out = bool_value(op == OP_AND ? (a[0].boolean && a[1].boolean)
                                     : (a[0].boolean || a[1].boolean));
      return E_NO_ERROR;
    case OP_EQ:
    case OP_NE: {
      if (a[0].kind != a[1].kind) return E_INVALID_INPUT;
      bool same;
      if (a[0].kind == kReal) same = near_equal(a[0].real, a[1].real);
      else if (a[0].kind == kBool) same = a[0].boolean == a[1].boolean;
      else same = a[0].length == a[1].length &&
                  memcmp(a[0].text, a[1].text, sizeof(wchar16) * a[0].length) == 0;
      *out = bool_value(op == OP_EQ ? same : !same);
      return E_NO_ERROR;
    }
    case OP_ADD:
      if (a[0].kind == kString && a[1].kind == kString) {
        Value v = a[0];
        int room = v.length < EXPR_STRING_MAX ? EXPR_STRING_MAX - v.length : 0;
        int n = a[1].length < room ? a[1].length : room;
        memcpy(v.text + v.length, a[1].text, sizeof(wchar16) * n);
        v.length += n;
        v.text[v.length] = 0;
        *out = v;
        return n < a[1].length ? int{E_INVALID_INPUT} : int{E_NO_ERROR};
      }
      break;
    default: break;
  }
  int n = arity_of(op);
  for (int i = 0; i < n; ++i)
    if (a[i].kind != kReal) return E_INVALID_INPUT;
  double x = n > 0 ? a[0].real : 0, y = n > 1 ? a[1].real : 0, r = 0;
  switch (op) {
    case OP_ADD: r = x + y; break;
    case OP_SUB: r = x - y; break;
    case OP_MUL: r = x * y; break;
    case OP_DIV:
      if (y == 0) return E_INVALID_INPUT;
      r = x / y;
      break;
    case OP_POW: {
      int rc = power(x, y, &r);
      *out = real_value(r);
      return rc;
    }
    case OP_MIN: r = near_equal(x, y) ? x : (x < y ? x : y); break;
    case OP_MAX: r = near_equal(x, y) ? x : (x > y ? x : y); break;
    case OP_ATAN2:
      r = (fabs(x) < kEqualTol && fabs(y) < kEqualTol) ? 0
                                                       : atan2(x, y) * 180 / 3.141592653589793;
      break;
    case OP_LT: *out = bool_value(x < y && !near_equal(x, y)); return E_NO_ERROR;
    case OP_GT: *out = bool_value(x > y && !near_equal(x, y)); return E_NO_ERROR;
    case OP_LE: *out = bool_value(x < y || near_equal(x, y)); return E_NO_ERROR;
    case OP_GE: *out = bool_value(x > y || near_equal(x, y)); return E_NO_ERROR;
    default: {
      int rc = unary_real(op, x, &r);
      if (rc != E_NO_ERROR) return rc;
    }
  }
  *out = real_value(r);
  return E_NO_ERROR;
}

int run(Work& w, Value* result) {
  int depth = 0;
  for (int i = 0; w.out[i].op != OP_END; ++i) {
    const Item& it = w.out[i];
    if (it.op == kValueItem) {
      xar_alloc_or_append(&w.stack, 1, sizeof(Value), 16, &it.value);
      ++depth;
      continue;
    }
    int n = arity_of(it.op);
    if (depth < n) return E_CANT_PARSE;
    Value args[3];
    for (int k = 0; k < n; ++k) args[k] = w.stack[depth - n + k];
    Value v{};
    int rc = apply(it.op, args, &v);
    if (rc != E_NO_ERROR) return rc;
    if (n > 0) XAR_SHRINK(&w.stack, n);
    depth -= n;
    xar_alloc_or_append(&w.stack, 1, sizeof(Value), 16, &v);
    ++depth;
  }
  if (depth != 1) return E_CANT_PARSE;
  *result = w.stack[0];
  return E_NO_ERROR;
}

int evaluate(const wchar16* text, Value* result) {
  if (!text) return E_CANT_PARSE;
  Work w;
  int rc = parse(text, w);
  if (rc != E_NO_ERROR) return rc;
  return run(w, result);
}

ExprEvaluator g_evaluator = nullptr;  // null: the built-in one

}  // namespace

int expr_evaluate_default(const wchar16* text, double* result) {
  Value v{};
  int rc = evaluate(text, &v);
  if (rc != E_NO_ERROR) return rc;
  if (v.kind != kReal) return E_CANT_PARSE;
  if (result) *result = v.real;
  return E_NO_ERROR;
}

ExprEvaluator expr_set_evaluator(ExprEvaluator evaluator) {
  ExprEvaluator old = g_evaluator ? g_evaluator : expr_evaluate_default;
  g_evaluator = evaluator;
  return old;
}

int expr_evaluate(const wchar16* text, double* result) {
  ExprEvaluator e = g_evaluator ? g_evaluator : expr_evaluate_default;
  double r = 0;
  if (e(text, &r) != E_NO_ERROR) return 0;
  if (result) *result = r;
  return 1;
}

int expr_is_valid(const wchar16* text) { return expr_evaluate(text, nullptr); }

int real_equal_tol(double a, double b) {
  bool a_zero = fabs(a) <= 1e-30, b_zero = fabs(b) <= 1e-30;
  if (a_zero && b_zero) return 1;
  if (a_zero || b_zero) return 0;
  return fabs(a - b) <= 1e-12 * fabs(a) ? 1 : 0;
}

int expr_scan_name3(const wchar16* text, wchar16* name, const wchar16** end, int size) {
  if (!text || !name || size < 1) return E_NOT_FOUND;
  const wchar16* p = text;
  auto name_char = [](wchar16 c) {
    return is_letter(c) || is_digit(c) || c == u'_' || c == u':' || c == u'$';
  };
  for (;;) {
    wchar16 c = *p;
    if (c == 0 || (c == u'/' && p[1] == u'*')) return E_NOT_FOUND;
    if (c == u'"') {
      ++p;
      while (*p && *p != u'"') ++p;
      if (*p) ++p;
      continue;
    }
    if (is_digit(c) || c == u'.') {
      // A number and what is glued to it (an exponent) is no name.
      ++p;
      while (name_char(*p) || *p == u'.') ++p;
      continue;
    }
    if (is_letter(c) || c == u'_' || c == u'$') break;
    ++p;
  }
  int n = 0;
  const wchar16* s = p;
  while (is_letter(*p) || is_digit(*p) || *p == u'_' || *p == u':' || (p == s && *p == u'$')) {
    if (n >= size - 1) return E_BAD_SYMBOL;
    name[n++] = *p++;
  }
  name[n] = 0;
  if (end) *end = p;
  return E_NO_ERROR;
}
