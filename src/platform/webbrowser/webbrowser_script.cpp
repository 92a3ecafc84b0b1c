// The page's script: calls of registered functions with literal
// arguments, nothing else (see webbrowser.h).
#include <cstdlib>
#include <mutex>

#include "basictk/baselib/ziz_text.h"
#include "basictk/life/zom_life.h"
#include "platform/webbrowser/webbrowser_int.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

// The list holds one entry per name, because registration replaces an existing entry; call()
// relies on that when it looks a name up. The user pointer is kept as given and handed back to fn
// on each call.
struct Function {
  std::string name;
  WebScriptFunction fn;
  void* user;
};

// Guards functions(). It is not recursive, so no registered function may be called while it is
// held.
std::mutex& functions_lock() {
  static std::mutex m;
  return m;
}
std::vector<Function>& functions() {
  static std::vector<Function> f;
  return f;
}

// One error text per thread. A failure overwrites it, and run_script empties it once a text has
// parsed, so a script that then runs without errors leaves it empty.
thread_local ZizThreadKept<std::string> t_error;

constexpr size_t kMaxStatements = 64;
constexpr size_t kMaxArguments = 16;

// One value of a literal; texts are owned until the call is made.
struct Literal {
  // Selects the field that counts: text for VT_BSTR, number for VT_R8, flag for VT_BOOL. VT_NULL
  // needs none of them.
  VARTYPE vt = VT_EMPTY;
  std::u16string text;
  double number = 0;
  bool flag = false;
};

// Either a return with its optional value or a call; callee is the whole dotted name, such as
// "window.external.Save", and stays empty for a return.
struct Statement {
  bool is_return = false;
  std::u16string callee;
  std::vector<Literal> args;  // for a return: zero or one
};

bool ident_start(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool ident_char(char16_t c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// Recursive descent over the text with i_ as the only cursor. Each step returns false after fail()
// has recorded the position, and callers pass that straight up, so parsing ends at the first
// error.
class Parser {
 public:
  explicit Parser(std::u16string_view s) : s_(s) {}

  // Semicolons separate statements and empty ones are skipped without counting, so ";;a();" is one
  // statement. A line break does not separate: "a()\nb()" fails with "expected ';'".
  bool parse(std::vector<Statement>* out) {
    while (true) {
      space();
      if (i_ >= s_.size()) return true;
      if (s_[i_] == ';') {
        ++i_;
        continue;
      }
      // Tested before parsing, so the 64th statement is accepted and a 65th fails the whole
      // script.
      if (out->size() >= kMaxStatements) return fail("too many statements");
      Statement st;
      if (!statement(&st)) return false;
      out->push_back(std::move(st));
      space();
      // The ';' is only checked here; the top of the loop consumes it. At the end of the text it
      // may be left out.
      if (i_ < s_.size() && s_[i_] != ';') return fail("expected ';'");
    }
  }

 private:
  bool fail(const char* why) {
    *t_error = std::string("script error at ") + std::to_string(i_) + ": " + why;
    return false;
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  // Appends to *out instead of replacing it, which lets statement() build a dotted name piece by
  // piece.
  bool identifier(std::u16string* out) {
    if (i_ >= s_.size() || !ident_start(s_[i_])) return fail("expected a name");
    size_t from = i_;
    while (i_ < s_.size() && ident_char(s_[i_])) ++i_;
    *out += s_.substr(from, i_ - from);
    return true;
  }
  bool statement(Statement* st) {
    std::u16string name;
    if (!identifier(&name)) return false;
    // Compared before any dots are read, so "return" can't begin a callee's name.
    if (name == u"return") {
      st->is_return = true;
      space();
      if (i_ < s_.size() && s_[i_] != ';') {
        Literal l;
        if (!literal(&l)) return false;
        st->args.push_back(std::move(l));
      }
      return true;
    }
    // No blanks are skipped around the dots: "a.b()" is a call, while "a .b()" stops at the blank
    // and fails because no '(' follows.
    while (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      name += u'.';
      if (!identifier(&name)) return false;
    }
    st->callee = std::move(name);
    space();
    if (i_ >= s_.size() || s_[i_] != '(') return fail("only calls are run");
    ++i_;
    space();
    if (i_ < s_.size() && s_[i_] == ')') {
      ++i_;
      return true;
    }
    while (true) {
      // Also guards the literal after a comma. An empty list has returned above, so from here each
      // comma must be followed by a literal and "f(1,)" fails.
      if (st->args.size() >= kMaxArguments) return fail("too many arguments");
      Literal l;
      space();
      if (!literal(&l)) return false;
      st->args.push_back(std::move(l));
      space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ')') {
        ++i_;
        return true;
      }
      return fail("expected ',' or ')'");
    }
  }
  bool literal(Literal* l) {
    if (i_ >= s_.size()) return fail("expected a literal");
    char16_t c = s_[i_];
    // The first character decides the kind: a quote starts a text; a digit, '-' or '.' a number;
    // anything else must be one of the words true, false and null.
    if (c == '\'' || c == '"') return text(l, c);
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') return number(l);
    std::u16string word;
    if (!identifier(&word)) return false;
    if (word == u"true" || word == u"false") {
      l->vt = VT_BOOL;
      l->flag = word == u"true";
      return true;
    }
    if (word == u"null") {
      l->vt = VT_NULL;
      return true;
    }
    return fail("arguments must be literals");
  }
  // Starts on the opening quote and ends just past the matching one; the other kind of quote is
  // ordinary text inside. A backslash as the last character leaves the text unterminated.
  bool text(Literal* l, char16_t quote) {
    ++i_;
    l->vt = VT_BSTR;
    while (i_ < s_.size()) {
      char16_t c = s_[i_++];
      if (c == quote) return true;
      if (c != '\\') {
        l->text.push_back(c);
        continue;
      }
      if (i_ >= s_.size()) break;
      char16_t e = s_[i_++];
      switch (e) {
        case 'n': l->text.push_back('\n'); break;
        case 't': l->text.push_back('\t'); break;
        case 'r': l->text.push_back('\r'); break;
        case 'u': {
          uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size()) return fail("bad \\u escape");
            char16_t h = s_[i_++];
            int d = h >= '0' && h <= '9' ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (d < 0) return fail("bad \\u escape");
            v = v * 16 + static_cast<uint32_t>(d);
          }
          l->text.push_back(static_cast<char16_t>(v));
          break;
        }
        // Any other escaped character stands for itself, which covers quotes and the backslash;
        // "\x41" therefore gives "x41".
        default: l->text.push_back(e);
      }
    }
    return fail("unterminated text");
  }
  bool number(Literal* l) {
    size_t from = i_;
    if (s_[i_] == '-') ++i_;
    size_t digits = 0;
    while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.')) {
      ++i_;
      // Dots count as digits here but the sign does not, so 32 characters after a '-' still pass.
      if (++digits > 32) return fail("number too long");
    }
    std::string n = wchar16_to_utf8(s_.substr(from, i_ - from));
    char* end = nullptr;
    l->number = std::strtod(n.c_str(), &end);
    // The scan accepts any mix of digits and dots; strtod settles the rest. For "1.2.3" it stops
    // at the second dot, *end is not zero and the number is refused. A lone "-" has no digits.
    if (!digits || !end || *end) return fail("bad number");
    l->vt = VT_R8;
    return true;
  }

  std::u16string_view s_;
  size_t i_ = 0;
};

// The caller owns the result and must clear it, since a text gets a newly allocated BSTR.
VARIANT variant_of(const Literal& l) {
  VARIANT v;
  com_variant_init(&v);
  switch (l.vt) {
    case VT_BSTR:
      v.vt = VT_BSTR;
      v.bstrVal = webbrowser::bstr_of(l.text);
      break;
    case VT_BOOL: v = com_variant_bool(l.flag); break;
    case VT_NULL: v.vt = VT_NULL; break;
    case VT_R8:
      // Both 3 and 3.0 arrive as VT_I4 while 2.5 arrives as VT_R8, so a callee that wants a double
      // has to accept both types.
      if (l.number == static_cast<double>(static_cast<int32_t>(l.number)) && l.number >= -2147483648.0 &&
          l.number <= 2147483647.0)
        v = com_variant_i4(static_cast<int32_t>(l.number));
      else
        v = com_variant_r8(l.number);
      break;
    default: break;
  }
  return v;
}

// Looks the member up by name on the container's object, then invokes it as a method. A failing
// HRESULT from either step is reported as DISP_E_EXCEPTION, with the details only in t_error.
HRESULT call_external(webbrowser::Doc* doc, std::u16string_view member, std::vector<VARIANT>& args,
                      VARIANT* result) {
  ComPtr<IDispatch> ext = doc->page()->control() ? webbrowser::control_external(doc->page()->control())
                                                 : ComPtr<IDispatch>();
  if (!ext) {
    *t_error = "window.external is not available";
    return DISP_E_EXCEPTION;
  }
  // Copied because GetIDsOfNames takes a zero-terminated name and a view does not promise one.
  std::u16string name(member);
  const OLECHAR* names[1] = {name.c_str()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(ext->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
    *t_error = "window.external has no member " + wchar16_to_utf8(member);
    return DISP_E_EXCEPTION;
  }
  // DISPPARAMS wants the last argument first: f(1, 2) is passed as {2, 1}. These are plain copies
  // of the VARIANTs; args still owns the texts and call() clears them once.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS p{reversed.empty() ? nullptr : reversed.data(), nullptr,
               static_cast<uint32_t>(reversed.size()), 0};
  HRESULT hr = ext->Invoke(id, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &p, result, nullptr);
  if (FAILED(hr)) *t_error = "window.external." + wchar16_to_utf8(member) + " failed";
  return FAILED(hr) ? DISP_E_EXCEPTION : S_OK;
}

// Tries the close names first, then external members, then registered functions, so a function
// registered as "close" is not reached from script.
HRESULT call(webbrowser::Doc* doc, const Statement& st, VARIANT* result) {
  std::vector<VARIANT> args;
  for (auto& l : st.args) args.push_back(variant_of(l));
  HRESULT hr = S_OK;
  const std::u16string& c = st.callee;
  // The arguments are ignored, and a cancelled close still counts as success. On a page without a
  // control the call does nothing.
  if (c == u"window.close" || c == u"self.close" || c == u"top.close" || c == u"close") {
    if (doc->page()->control()) webbrowser::control_window_closing(doc->page()->control(), doc->parent() != nullptr);
  } else if (c.rfind(u"external.", 0) == 0 && c.find('.', 9) == std::u16string::npos) {
    // 9 is the length of "external.", as 16 below is that of "window.external.". A second dot, as
    // in "external.a.b", sends the name to the registered functions instead.
    hr = call_external(doc, std::u16string_view(c).substr(9), args, result);
  } else if (c.rfind(u"window.external.", 0) == 0 && c.find('.', 16) == std::u16string::npos) {
    hr = call_external(doc, std::u16string_view(c).substr(16), args, result);
  } else {
    std::string name = wchar16_to_utf8(c);
    WebScriptFunction fn = nullptr;
    void* user = nullptr;
    {
      // Held only to copy fn and user. The function runs after the lock is released, so it can
      // itself register functions or run script without deadlocking.
      std::lock_guard<std::mutex> g(functions_lock());
      for (auto& f : functions())
        if (f.name == name) {
          fn = f.fn;
          user = f.user;
        }
    }
    if (!fn) {
      *t_error = "no script function " + name;
      hr = DISP_E_EXCEPTION;
    } else if (FAILED(fn(doc->window(), args.data(), static_cast<uint32_t>(args.size()), result, user))) {
      *t_error = "script function " + name + " failed";
      hr = DISP_E_EXCEPTION;
    }
  }
  // Each path above ends here, failures included, so the argument texts are freed exactly once.
  for (auto& a : args) com_variant_clear(&a);
  return hr;
}

}  // namespace

// A null fn removes the name, a known name is replaced in place and a null name is ignored. Names
// match exactly, case included, against the whole dotted callee.
void webbrowser_register_script_function(const char* name, WebScriptFunction fn, void* user) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!name) return;
  std::lock_guard<std::mutex> g(functions_lock());
  auto& f = functions();
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i].name == name) {
      if (fn)
        f[i] = {name, fn, user};
      else
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  if (fn) f.push_back({name, fn, user});
}

void webbrowser_clear_script_functions() {
  std::lock_guard<std::mutex> g(functions_lock());
  functions().clear();
}

// The pointer belongs to the calling thread's text and holds until that text next changes, so copy
// it before running more script.
const char* webbrowser_last_script_error() { return t_error->c_str(); }

namespace webbrowser {

// Parses the whole text before running anything, so a syntax error in the last statement keeps the
// first from running. A non-null result must be an initialised VARIANT, because it is cleared
// first.
HRESULT run_script(Doc* doc, std::u16string_view text, VARIANT* result) {
  VARIANT scratch;
  com_variant_init(&scratch);
  VARIANT* out = result ? result : &scratch;
  com_variant_clear(out);
  if (text.size() > kMaxScriptChars) {
    *t_error = "script too long";
    return DISP_E_EXCEPTION;
  }
  std::vector<Statement> program;
  if (!Parser(text).parse(&program)) return DISP_E_EXCEPTION;
  t_error->clear();
  // The page's objects stay alive while the script runs, even when a call
  // replaces the control's page.
  doc->AddRef();
  HRESULT hr = S_OK;
  for (auto& st : program) {
    // Drops the previous call's value, so "a(); b()" yields b's result and a bare return yields an
    // empty one.
    com_variant_clear(out);
    if (st.is_return) {
      // Ownership of a text moves to the caller's VARIANT. Statements after the return are parsed
      // but not run.
      if (!st.args.empty()) *out = variant_of(st.args[0]);
      break;
    }
    hr = call(doc, st, out);
    if (FAILED(hr)) break;
  }
  doc->Release();
  com_variant_clear(&scratch);
  return hr;
}

}  // namespace webbrowser
