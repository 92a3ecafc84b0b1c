// Installer sessions and the condition evaluator.
#include "platform/msi/msi.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

struct FeatureState {
  int installed = INSTALLSTATE_UNKNOWN;
  int action = INSTALLSTATE_UNKNOWN;
};

struct Session {
  std::map<std::string, std::string> properties;
  std::map<std::string, FeatureState> features;
  std::set<int> modes;
};

struct Sessions {
  std::mutex lock;
  std::map<MSIHANDLE, Session> open;
  MSIHANDLE next = 1;
};

Sessions& sessions() {
  static Sessions s;
  return s;
}

// ---- Conditions ----------------------------------------------------------

// Nesting deeper than this is taken as malformed, so a hostile text cannot
// exhaust the stack.
constexpr int kMaxDepth = 64;

struct Value {
  bool is_number = false;
  long long number = 0;
  bool is_text = false;  // a text that may also read as a number
  std::string text;
};

bool parse_integer(const std::string& text, long long* out) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
    if (v > (LLONG_MAX - 9) / 10) return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = text[0] == '-' ? -v : v;
  return true;
}

class Condition {
 public:
  Condition(const Session& session, const char* text) : s_(session), p_(text) {}

  // False when the text is malformed.
  bool evaluate(bool* result) {
    bool v = false;
    if (!disjunction(&v, 0)) return false;
    skip();
    if (*p_) return false;
    *result = v;
    return true;
  }

 private:
  void skip() {
    while (*p_ == ' ' || *p_ == '\t') ++p_;
  }
  static bool ident_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }
  // The keyword word at the cursor, consumed when it matches.
  bool keyword(const char* word) {
    skip();
    size_t n = strlen(word);
    if (strncasecmp(p_, word, n) != 0 || ident_char(p_[n])) return false;
    p_ += n;
    return true;
  }
  bool is_keyword_here() {
    skip();
    for (const char* w : {"AND", "OR", "NOT"}) {
      size_t n = strlen(w);
      if (strncasecmp(p_, w, n) == 0 && !ident_char(p_[n])) return true;
    }
    return false;
  }
  bool disjunction(bool* out, int depth) {
    if (!conjunction(out, depth)) return false;
    while (keyword("OR")) {
      bool rhs = false;
      if (!conjunction(&rhs, depth)) return false;
      *out = *out || rhs;
    }
    return true;
  }
  bool conjunction(bool* out, int depth) {
    if (!negation(out, depth)) return false;
    while (keyword("AND")) {
      bool rhs = false;
      if (!negation(&rhs, depth)) return false;
      *out = *out && rhs;
    }
    return true;
  }
  bool negation(bool* out, int depth) {
    if (depth > kMaxDepth) return false;
    if (keyword("NOT")) {
      if (!negation(out, depth + 1)) return false;
      *out = !*out;
      return true;
    }
    return term(out, depth);
  }
  bool term(bool* out, int depth) {
    skip();
    if (*p_ == '(') {
      ++p_;
      if (!disjunction(out, depth + 1)) return false;
      skip();
      if (*p_ != ')') return false;
      ++p_;
      return true;
    }
    Value lhs;
    if (!operand(&lhs)) return false;
    skip();
    bool equal_op;
    if (p_[0] == '<' && p_[1] == '>') {
      equal_op = false;
      p_ += 2;
    } else if (p_[0] == '=') {
      equal_op = true;
      p_ += 1;
    } else if (p_[0] == '<' || p_[0] == '>' || p_[0] == '~') {
      return false;  // comparisons this layer does not know
    } else {
      *out = lhs.is_text ? !lhs.text.empty() : lhs.number != 0;
      return true;
    }
    Value rhs;
    if (!operand(&rhs)) return false;
    bool same;
    if (lhs.is_number && rhs.is_number)
      same = lhs.number == rhs.number;
    else if (lhs.is_text && rhs.is_text)
      same = lhs.text == rhs.text;
    else
      same = false;  // a number against a text that is no number
    *out = equal_op ? same : !same;
    return true;
  }
  bool operand(Value* v) {
    skip();
    if (is_keyword_here()) return false;
    char c = *p_;
    if (c == '"') {
      const char* end = strchr(p_ + 1, '"');
      if (!end) return false;
      v->is_text = true;
      v->text.assign(p_ + 1, end);
      p_ = end + 1;
      return true;
    }
    if (c == '&' || c == '!') {
      ++p_;
      std::string name = identifier();
      if (name.empty()) return false;
      auto it = s_.features.find(name);
      FeatureState st = it == s_.features.end() ? FeatureState{} : it->second;
      v->is_number = true;
      v->number = c == '&' ? st.action : st.installed;
      return true;
    }
    if (isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && isdigit(static_cast<unsigned char>(p_[1])))) {
      std::string digits(1, *p_++);
      while (isdigit(static_cast<unsigned char>(*p_))) digits.push_back(*p_++);
      if (ident_char(*p_)) return false;
      if (!parse_integer(digits, &v->number)) return false;
      v->is_number = true;
      return true;
    }
    std::string name = identifier();
    if (name.empty() || isdigit(static_cast<unsigned char>(name[0]))) return false;
    auto it = s_.properties.find(name);
    v->is_text = true;
    v->text = it == s_.properties.end() ? "" : it->second;
    v->is_number = parse_integer(v->text, &v->number);
    return true;
  }
  std::string identifier() {
    const char* start = p_;
    while (ident_char(*p_)) ++p_;
    return std::string(start, p_);
  }

  const Session& s_;
  const char* p_;
};

}  // namespace

MSIHANDLE zmsi_create_session() {
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  MSIHANDLE h = s.next++;
  s.open[h];
  return h;
}

int zmsi_close_handle(MSIHANDLE session) {
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.open.erase(session) ? ZMSI_OK : ZMSI_E_INVALID_HANDLE;
}

int zmsi_set_property(MSIHANDLE session, const char* name, const char* value) {
  if (!name || !*name) return ZMSI_E_INVALID_PARAMETER;
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.open.find(session);
  if (it == s.open.end()) return ZMSI_E_INVALID_HANDLE;
  if (!value || !*value)
    it->second.properties.erase(name);
  else
    it->second.properties[name] = value;
  return ZMSI_OK;
}

int zmsi_get_property(MSIHANDLE session, const char* name, char* buf, uint32_t* length) {
  if (!name || !length) return ZMSI_E_INVALID_PARAMETER;
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.open.find(session);
  if (it == s.open.end()) return ZMSI_E_INVALID_HANDLE;
  auto prop = it->second.properties.find(name);
  const std::string value = prop == it->second.properties.end() ? "" : prop->second;
  uint32_t room = *length;
  *length = static_cast<uint32_t>(value.size());
  if (!buf) return ZMSI_OK;
  if (value.size() < room) {
    memcpy(buf, value.c_str(), value.size() + 1);
    return ZMSI_OK;
  }
  if (room > 0) {
    memcpy(buf, value.data(), room - 1);
    buf[room - 1] = '\0';
  }
  return ZMSI_E_MORE_DATA;
}

int zmsi_set_feature_states(MSIHANDLE session, const char* feature, int installed, int action) {
  if (!feature || !*feature) return ZMSI_E_INVALID_PARAMETER;
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.open.find(session);
  if (it == s.open.end()) return ZMSI_E_INVALID_HANDLE;
  it->second.features[feature] = FeatureState{installed, action};
  return ZMSI_OK;
}

int zmsi_evaluate_condition(MSIHANDLE session, const char* condition) {
  if (!condition) return MSICONDITION_FALSE;
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.open.find(session);
  if (it == s.open.end()) return MSICONDITION_FALSE;
  bool result = false;
  if (!Condition(it->second, condition).evaluate(&result)) return MSICONDITION_FALSE;
  return result ? MSICONDITION_TRUE : MSICONDITION_FALSE;
}

int zmsi_set_mode(MSIHANDLE session, int mode, bool on) {
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.open.find(session);
  if (it == s.open.end()) return ZMSI_E_INVALID_HANDLE;
  if (on)
    it->second.modes.insert(mode);
  else
    it->second.modes.erase(mode);
  return ZMSI_OK;
}

bool zmsi_get_mode(MSIHANDLE session, int mode) {
  Sessions& s = sessions();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.open.find(session);
  return it != s.open.end() && it->second.modes.count(mode) > 0;
}
