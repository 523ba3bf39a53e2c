// Work run on a thread of a chosen stack size, for the tests of walks that must not nest as deep
// as their input (also used by the QEL tests).
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

// Runs the work on a thread whose stack has the given size (0: on the calling thread) and waits
// for it.
inline void KivRunOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  if (stackBytes == 0) {
    work();
    return;
  }
  pthread_attr_t attr;
  ASSERT_EQ(0, pthread_attr_init(&attr));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attr, stackBytes));
  pthread_t thread;
  auto body = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(0, pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}
