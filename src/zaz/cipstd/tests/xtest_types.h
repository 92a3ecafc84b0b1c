// Small typed classes for the runtime's tests: a counted type with a count of
// live instances, an uncounted one, and one that refuses destruction; and a
// fatal-error catcher that lets zizFatalError return.
#pragma once

#include <string>
#include <vector>

#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"

namespace xtest {

inline int g_live = 0;
inline int g_preDestroyed = 0;

class Counted : public virtual xobject {
 public:
  Counted() { ++g_live; }
  static xrttistruct* _rtti() {
    static xrttistruct* d = [] {
      auto* s = new xrttistruct;
      s->init("xtest::Counted", true, 0, nullptr, 0, nullptr);
      return s;
    }();
    return d;
  }
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<Counted, xobject>(this, t); }
  void _preDestroy() override { ++g_preDestroyed; }
  bool _canDestroy() override { return m_canDestroy; }
  bool m_canDestroy = true;
  // For the invalid-count cases.
  void forceCount(int32_t c) { setRefCountRaw(c); }

 protected:
  ~Counted() override { --g_live; }
};

class Uncounted : public virtual xobject {
 public:
  Uncounted() { ++g_live; }
  static xrttistruct* _rtti() {
    static xrttistruct* d = [] {
      auto* s = new xrttistruct;
      s->init("xtest::Uncounted", false, 0, nullptr, 0, nullptr);
      return s;
    }();
    return d;
  }
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<Uncounted, xobject>(this, t); }
  bool _canDestroy() override { return m_canDestroy; }
  bool m_canDestroy = true;

 protected:
  ~Uncounted() override { --g_live; }
};

// Records fatal reports and lets zizFatalError return while alive.
class FatalCatcher {
 public:
  struct Report {
    std::string message;
    std::string file;
    int line;
  };
  FatalCatcher() { s_reports.clear(); m_old = zizSetFatalHook(&hook); }
  ~FatalCatcher() { zizSetFatalHook(m_old); }
  const std::vector<Report>& reports() const { return s_reports; }

 private:
  static int32_t hook(const char* message, const char* file, int line) {
    s_reports.push_back({message ? message : "", file ? file : "", line});
    return 0;
  }
  static inline std::vector<Report> s_reports;
  zizFatalHook m_old;
};

// Runs f, which must raise a typed exception; gives the caught exception held
// once (null when nothing or something else was thrown).
template <class F>
xrcptr catchTyped(F&& f) {
  try {
    f();
  } catch (xobject* e) {
    return xrcptr::adopting(e);
  } catch (...) {
  }
  return xrcptr();
}

// The caught exception as T, or null.
template <class T>
T* as(const xrcptr& held) { return xcastTo<T>(held.get()); }

}  // namespace xtest
