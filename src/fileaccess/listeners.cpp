#include "fileaccess/listeners.h"

#include "basictk/ctmemmgr/xar.h"

ListenerList::~ListenerList() {
  if (listeners_) XAR_FREE(&listeners_);
}

void ListenerList::add(Listener* listener) {
  int n = count();
  for (int i = 0; i < n; ++i)
    if (listeners_[i] == listener) return;
  xar_alloc_or_append(&listeners_, 1, int(sizeof(Listener*)), 1, &listener);
}

void ListenerList::remove(Listener* listener) {
  int n = count();
  for (int i = 0; i < n; ++i) {
    if (listeners_[i] == listener) {
      xar_remove(&listeners_, i, 1);
      return;
    }
  }
}

int ListenerList::notify(int argument) {
  int i = 0;
  for (; i < count(); ++i) listeners_[i]->notify(argument);
  return count();
}

int ListenerList::count() const { return listeners_ ? XAR_COUNT(&listeners_) : 0; }
