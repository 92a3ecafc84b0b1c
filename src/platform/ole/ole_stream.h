// The byte stream of a storage element. The com layer is gaining a general
// stream interface of its own; this one is only what storages need, kept
// apart under its own name until the two are made one.
#pragma once

#include <cstdint>

#include "platform/com/com.h"

constexpr uint32_t STREAM_SEEK_SET = 0;
constexpr uint32_t STREAM_SEEK_CUR = 1;
constexpr uint32_t STREAM_SEEK_END = 2;

class IStorageStream : public IUnknown {
 public:
  // OUT *done (may be null): bytes read; S_OK also at the end (fewer bytes).
  virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* done) = 0;
  virtual HRESULT Write(const void* buffer, uint32_t size, uint32_t* done) = 0;
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT GetSize(uint64_t* size) = 0;

 protected:
  ~IStorageStream() = default;
};
extern const IID IID_IStorageStream;
