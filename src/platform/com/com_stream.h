// Streams and storage media of the com layer: the byte-stream interface a
// download hands its data through and a storage element is read and
// written through, fixed global memory blocks, the storage-medium record
// that names either with the object that releases it, and the data formats,
// data objects and advise sinks that hand media on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/com.h"

// A read that finds no data yet while more is coming.
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);

class ISequentialStream : public IUnknown {
 public:
  // Up to count bytes into buffer. OUT *done (may be null): the bytes read.
  // S_OK with *done > 0; S_FALSE with *done 0 at the end; E_PENDING when
  // nothing has arrived yet; another failure when the data went bad.
  virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* done) = 0;
  // OUT *done (may be null): the bytes written. STG_E_INVALIDFUNCTION for
  // a stream that is only read.
  virtual HRESULT Write(const void* bytes, uint32_t count, uint32_t* done) = 0;

 protected:
  ~ISequentialStream() = default;
};

constexpr uint32_t STREAM_SEEK_SET = 0;
constexpr uint32_t STREAM_SEEK_CUR = 1;
constexpr uint32_t STREAM_SEEK_END = 2;

class IStream : public ISequentialStream {
 public:
  // OUT *position (may be null): the new position from the start.
  // STG_E_INVALIDFUNCTION for a stream that cannot seek.
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  // OUT *size: the bytes the stream holds (so far, while it still grows).
  virtual HRESULT Stat(uint64_t* size) = 0;
  // Cuts or grows the stream (grown bytes are zeros); the position stays.
  // STG_E_INVALIDFUNCTION for a stream whose size is not the caller's to set.
  virtual HRESULT SetSize(uint64_t size) = 0;

 protected:
  ~IStream() = default;
};
inline constexpr IID IID_ISequentialStream = com_guid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
template <>
struct ComInterface<ISequentialStream> : ComExtends<IUnknown, IID_ISequentialStream> {};
inline constexpr IID IID_IStream = com_guid("{0000000C-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IStream> : ComExtends<ISequentialStream, IID_IStream> {};

// The counting and interface answers every stream object shares: one
// reference at creation, deleted when the count reaches 0.
class ComStreamBase : public ComObject<IStream> {
 public:
  HRESULT SetSize(uint64_t) override { return STG_E_INVALIDFUNCTION; }

 protected:
  ComStreamBase() = default;
  ~ComStreamBase() override = default;
};

// A copy of length 16-bit characters and a terminator in task memory (the
// receiver frees it with com_task_mem_free); null without memory.
OLECHAR* com_task_text(const OLECHAR* text, size_t length);

// ---- Global memory ---------------------------------------------------------
// A fixed block: the handle is the address. Null without memory.
using HGLOBAL = void*;
HGLOBAL com_global_alloc(uint64_t size);
void com_global_free(HGLOBAL block);  // null is ignored
uint64_t com_global_size(HGLOBAL block);  // 0 for null

// ---- Storage media ---------------------------------------------------------
constexpr uint32_t TYMED_NULL = 0;
constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_ISTREAM = 4;

struct STGMEDIUM {
  uint32_t tymed;
  union {
    HGLOBAL hGlobal;
    IStream* pstm;
  };
  // When set, releasing the medium releases this object and leaves the
  // data alone (the object owns it); else the data itself is freed.
  IUnknown* pUnkForRelease;
};

// Releases as the record says and leaves it TYMED_NULL.
void com_release_stg_medium(STGMEDIUM* medium);

// ---- Data formats, data objects and advise sinks ------------------------------
// A clipboard format with the target device, aspect, page index and the
// media (TYMED_ bits) it may come in; -1 words in an advise mean "any".
struct FORMATETC {
  uint16_t cfFormat;
  void* ptd;
  uint32_t dwAspect;
  int32_t lindex;
  uint32_t tymed;
};

class IAdviseSink : public IUnknown {
 public:
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;
  virtual void OnRename(IUnknown* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

 protected:
  ~IAdviseSink() = default;
};
inline constexpr IID IID_IAdviseSink = com_guid("{0000010F-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IAdviseSink> : ComExtends<IUnknown, IID_IAdviseSink> {};

// The advise calls of a data object, all that its containers here ask of it.
class IDataObject : public IUnknown {
 public:
  virtual HRESULT DAdvise(FORMATETC* format, uint32_t advf, IAdviseSink* sink, uint32_t* connection) = 0;
  virtual HRESULT DUnadvise(uint32_t connection) = 0;

 protected:
  ~IDataObject() = default;
};
inline constexpr IID IID_IDataObject = com_guid("{0000010E-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IDataObject> : ComExtends<IUnknown, IID_IDataObject> {};
