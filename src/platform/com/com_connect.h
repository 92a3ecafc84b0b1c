// Connection points: how an object hands its events to the sinks that
// advised it. A source answers IConnectionPointContainer; each of its
// event interfaces is one IConnectionPoint; a sink is the IDispatch of the
// receiver, and every event is one Invoke on it (method call, the event's
// dispatch id, its arguments).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/com.h"

constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
 public:
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // OUT *container: the source, with a reference.
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // The sink must answer IDispatch (CONNECT_E_CANNOTCONNECT otherwise);
  // the point keeps a reference until Unadvise. OUT *cookie: the
  // connection's number, never 0.
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a number that is not connected.
  virtual HRESULT Unadvise(uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};
inline constexpr IID IID_IConnectionPoint = com_guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
template <>
struct ComInterface<IConnectionPoint> : ComExtends<IUnknown, IID_IConnectionPoint> {};

class IConnectionPointContainer : public IUnknown {
 public:
  // OUT *point: the point of an event interface, with a reference;
  // CONNECT_E_NOCONNECTION when the object has no such events.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};
inline constexpr IID IID_IConnectionPointContainer = com_guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
template <>
struct ComInterface<IConnectionPointContainer> : ComExtends<IUnknown, IID_IConnectionPointContainer> {};

// One connection point kept inside its source. Its references are the
// source's (AddRef and Release go to the owner), so it lives as long as
// the source does; the source calls clear() when it goes, which drops the
// sinks and breaks the cycles they may close.
class ComConnectionPoint final : public IConnectionPoint {
 public:
  ComConnectionPoint(IConnectionPointContainer* owner, const IID& iid) : owner_(owner), iid_(iid) {}
  ~ComConnectionPoint() { clear(); }
  ComConnectionPoint(const ComConnectionPoint&) = delete;
  ComConnectionPoint& operator=(const ComConnectionPoint&) = delete;

  // An object of its own: its identity is its own, its count the source's.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return com_query_interfaces(iid, object, static_cast<IConnectionPoint*>(this));
  }
  uint32_t AddRef() override { return owner_->AddRef(); }
  uint32_t Release() override { return owner_->Release(); }
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
  HRESULT Unadvise(uint32_t cookie) override;

  const IID& iid() const { return iid_; }
  bool connected() const { return !sinks_.empty(); }
  size_t sink_count() const { return sinks_.size(); }
  // Invokes the event on every sink, in the order they advised. The sinks
  // are taken before the first call, so a sink that advises or unadvises
  // while the event runs changes only later events. args run from the
  // last argument to the first, as in DISPPARAMS; sinks may write into
  // them (an event's by-reference answers, such as a cancel flag).
  void fire(DISPID id, VARIANT* args, uint32_t count);
  // Drops every sink.
  void clear();

 private:
  struct Sink {
    uint32_t cookie;
    IDispatch* sink;  // one reference
  };
  IConnectionPointContainer* owner_;
  IID iid_;
  uint32_t next_cookie_ = 1;
  std::vector<Sink> sinks_;
};

// Finds the point of iid on source and advises sink to it. OUT *cookie.
HRESULT com_connect(IUnknown* source, REFIID iid, IUnknown* sink, uint32_t* cookie);
HRESULT com_disconnect(IUnknown* source, REFIID iid, uint32_t cookie);
