// Deferred exceptions: a heap copy of an exception raised in a worker thread, raised again later
// on the master's thread as the same class with the same message and fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "kiv/exception.h"

class ZovAnyDeferredException {
public:
  explicit ZovAnyDeferredException(std::int64_t worker) : worker_(worker) {}
  ZovAnyDeferredException(const ZovAnyDeferredException&) = delete;
  ZovAnyDeferredException& operator=(const ZovAnyDeferredException&) = delete;
  // Throws a copy of the held exception as its class and destroys this holder.
  [[noreturn]] virtual void raise() = 0;
  virtual ~ZovAnyDeferredException();
  std::int64_t getWorker() const { return worker_; }

private:
  std::int64_t worker_;
};

// The holder of one class: the copy owns its message (the worker's texts may not outlive it).
template <class T>
class KivDeferredException final : public ZovAnyDeferredException {
public:
  KivDeferredException(const T& exception, std::int64_t worker) : ZovAnyDeferredException(worker), held_(exception) {}
  [[noreturn]] void raise() override {
    T copy(static_cast<const T&>(held_));
    delete this;
    throw copy;
  }
  const T& getHeld() const { return held_; }

private:
  class Held : public T {
  public:
    explicit Held(const T& exception) : T(exception) {
      if (!this->ownsMessage_ && this->message_) {
        const std::size_t n = std::strlen(this->message_);
        char* text = new char[n + 1];
        std::memcpy(text, this->message_, n + 1);
        this->message_ = text;
        this->ownsMessage_ = 1;
      }
    }
  };
  Held held_;
};

// The holder of an exception of another kind than the solver's own (a standard or a caller's
// class, raised by a callback or a goal): the exception object itself is kept and raised again.
class ZovForeignDeferredException final : public ZovAnyDeferredException {
public:
  ZovForeignDeferredException(std::exception_ptr exception, std::int64_t worker)
      : ZovAnyDeferredException(worker), held_(std::move(exception)) {}
  [[noreturn]] void raise() override {
    std::exception_ptr held = held_;
    delete this;
    std::rethrow_exception(held);
  }

private:
  std::exception_ptr held_;
};
