// Listener lists: a set of listener pointers notified in order.
#pragma once

// A listener: notified with one int.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void notify(int argument) = 0;
};

// Holds listener pointers (not owned) in an expandable array made on first
// use; a pointer is held at most once.
class ListenerList {
 public:
  ListenerList() = default;
  virtual ~ListenerList();
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  void add(Listener* listener);
  void remove(Listener* listener);  // the first equal element, if any
  // Calls each listener in order, re-reading the count before every call
  // (listeners may add or remove others); answers the count.
  int notify(int argument);
  int count() const;

 private:
  Listener** listeners_ = nullptr;
};
