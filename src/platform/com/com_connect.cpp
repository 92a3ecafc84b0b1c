/*
 * Keeps the sinks that listen to one event interface of a source and calls them when an event
 * fires. Advise stores a sink's IDispatch under a new cookie, fire invokes the stored sinks, and
 * Unadvise or clear gives their references back. The free functions do the same from outside: they
 * ask the source for its container, look the point up by interface id and forward the call.
 */
#include "platform/com/com_connect.h"

HRESULT ComConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ComConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  owner_->AddRef();
  *container = owner_;
  return S_OK;
}

HRESULT ComConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  IDispatch* d = nullptr;
  // The reference that QueryInterface returns is the one the list keeps, so no AddRef follows.
  if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d)
    return CONNECT_E_CANNOTCONNECT;
  *cookie = next_cookie_++;
  sinks_.push_back({*cookie, d});
  return S_OK;
}

HRESULT ComConnectionPoint::Unadvise(uint32_t cookie) {
  for (size_t i = 0; i < sinks_.size(); ++i)
    if (sinks_[i].cookie == cookie) {
      IDispatch* d = sinks_[i].sink;
      // The entry goes before Release, which may run sink code that calls back into this point.
      sinks_.erase(sinks_.begin() + static_cast<std::ptrdiff_t>(i));
      d->Release();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

void ComConnectionPoint::fire(DISPID id, VARIANT* args, uint32_t count) {
  std::vector<ComPtr<IDispatch>> now;
  now.reserve(sinks_.size());
  for (auto& s : sinks_) now.push_back(ComPtr<IDispatch>::attach(s.sink));
  for (auto& d : now) {
    DISPPARAMS p{args, nullptr, count, 0};
    // Answers and failures are dropped per sink, so one failing sink does not stop the rest.
    VARIANT result;
    com_variant_init(&result);
    d->Invoke(id, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &p, &result, nullptr);
    com_variant_clear(&result);
  }
}

void ComConnectionPoint::clear() {
  std::vector<Sink> gone;
  // Swapping first means a release that re-enters finds an empty list.
  gone.swap(sinks_);
  for (auto& s : gone) s.sink->Release();
}

namespace {
// The point of iid on source, or empty.
ComPtr<IConnectionPoint> find_point(IUnknown* source, REFIID iid) {
  ComPtr<IConnectionPoint> p;
  ComPtr<IConnectionPointContainer> c;
  if (SUCCEEDED(source->QueryInterface(IID_IConnectionPointContainer, c.out_void())) && c)
    c->FindConnectionPoint(iid, p.out());
  return p;
}
}  // namespace

HRESULT com_connect(IUnknown* source, REFIID iid, IUnknown* sink, uint32_t* cookie) {
  if (!source || !sink || !cookie) return E_POINTER;
  ComPtr<IConnectionPoint> p = find_point(source, iid);
  return p ? p->Advise(sink, cookie) : CONNECT_E_NOCONNECTION;
}

HRESULT com_disconnect(IUnknown* source, REFIID iid, uint32_t cookie) {
  if (!source) return E_POINTER;
  ComPtr<IConnectionPoint> p = find_point(source, iid);
  return p ? p->Unadvise(cookie) : CONNECT_E_NOCONNECTION;
}
