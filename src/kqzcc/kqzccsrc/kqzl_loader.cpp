#include "kqzcc/kqzccsrc/kqzl_loader.h"

jzvcldFileStream::~jzvcldFileStream() {
  tellListener();
  close();
}

bool jzvcldFileStream::closeResource() {
  tellListener();
  return zizFileDevice::closeResource();
}

void jzvcldFileStream::tellListener() {
  jzvcldCloseListener* listener = m_listener;
  m_listener = nullptr;
  if (listener) listener->closed(this);
}
