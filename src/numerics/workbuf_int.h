// Work arrays of the solvers: on the stack up to K elements, else a zeroed
// getmem block, released when the buffer goes out of scope.
#pragma once

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"

template <class T, int K>
class WorkBuf {
 public:
  explicit WorkBuf(long count) {
    if (count <= K) {
      p_ = local_;
      if (count > 0) std::memset(local_, 0, sizeof(T) * static_cast<size_t>(count));
    } else {
      p_ = static_cast<T *>(getmem(static_cast<int>(sizeof(T) * static_cast<size_t>(count))));
    }
  }
  ~WorkBuf() {
    if (p_ != local_) rlsmem(p_);
  }
  WorkBuf(const WorkBuf &) = delete;
  WorkBuf &operator=(const WorkBuf &) = delete;
  T *get() { return p_; }
  operator T *() { return p_; }

 private:
  T local_[K > 0 ? K : 1];
  T *p_;
};
