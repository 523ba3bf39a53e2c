// What the tests of the modelling layer share: exception-message helpers, display capture, a
// counting allocator and an idle expander. Tests include it directly or through their own
// support headers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "kiv/exception.h"
#include "kiv/expander.h"
#include "kiv/memory.h"

// The message of the exception the statement raises (fails when it raises none of that type).
#define EXPECT_THROW_TEXT(statement, Exception, text)   \
  do {                                                  \
    try {                                               \
      statement;                                        \
      ADD_FAILURE() << "no exception from " #statement; \
    } catch (const Exception& e) {                      \
      EXPECT_STREQ(e.getMessage(), text);               \
    }                                                   \
  } while (0)
#define EXPECT_RAISES(statement, Exception, text) EXPECT_THROW_TEXT(statement, Exception, text)

namespace kiv_test {

// The message of the exception of type E that f raises, or `none` when it raises nothing.
template <class E = KivException, class F>
std::string messageOf(F f, const char* none = "(no exception)") {
  try {
    f();
  } catch (const E& e) {
    return e.getMessage();
  }
  return none;
}

}  // namespace kiv_test

// What an object (or the object a pointer points to) writes on a stream through its display
// operation.
template <class T>
std::string displayed(const T& object) {
  std::ostringstream os;
  if constexpr (std::is_pointer_v<T>)
    object->display(os);
  else
    object.display(os);
  return os.str();
}

// Heap allocator object: checks that every block comes back with the size it was allocated with,
// counts the allocations and interns texts in a set of its own.
class CountingAllocator : public KivGenAlloc {
  KIV_RTTI_DECLARE(CountingAllocator)
public:
  ~CountingAllocator() override {
    for (auto& [p, size] : blocks_) std::free(p);
  }
  void* alloc(std::size_t size) override {
    void* p = std::malloc(size == 0 ? 1 : size);
    blocks_[p] = size;
    ++allocations;
    return p;
  }
  void free(void* p, std::size_t size) override {
    if (p == nullptr) return;
    auto it = blocks_.find(p);
    if (it == blocks_.end() || it->second != size) {
      ++badFrees;
      return;
    }
    blocks_.erase(it);
    std::free(p);
  }
  const char* intern(const char* text) override {
    if (text == nullptr) return nullptr;
    return symbols_.insert(text).first->c_str();
  }

  // Blocks handed out and not given back.
  std::size_t outstanding() const { return blocks_.size(); }

  long allocations = 0;
  // Releases of unknown blocks or with a wrong size.
  long badFrees = 0;

private:
  std::map<void*, std::size_t> blocks_;
  std::set<std::string> symbols_;
};

// An expander that does nothing: it lets an environment make its default evaluator.
class IdleExpander : public KivExpanderI {
public:
  using KivExpanderI::KivExpanderI;
  bool extractImpl(KivExtractableI*, void*&) override { return true; }
  bool removeImpl(KivExtractableI*, void*) override { return true; }
  bool changeImpl(KivChange*, void*&, KivExtractableI*) override { return true; }
  KivNum getObjValue() override { return 0; }
  KivNum getValue(KivObjectiveI*) override { return 0; }
  KivNum getValue(KivNumVarI*) override { return 0; }
  using KivAlgorithmI::getValue;
  void expand(KivModelI*, KivExtractableI*, void*, void*) override {}
  KivExtractableI* substitute(KivExtractableI*) override { return nullptr; }
  static KivAlgorithmI* Make(KivEnvI* env) { return new IdleExpander(env); }
};
